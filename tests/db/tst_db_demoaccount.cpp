/*
 * Tests how the demo account is built and how a payables or receivables side is enabled in an
 * account. init gives each test a fresh TestStore and a system database with its system tables.
 * cleanup closes that connection before it drops the store. The demo tests call
 * DemoAccount::create, open the year's account database through the connect string SystemAdmin
 * builds, and check its rows with COUNT queries against fixed expectations; one of them goes on to
 * open an engine session and close January. The set-up tests run AccountSetup::enable on a bare
 * account that has only its schema, then read the GL_mend flags and the AccInformation rows it
 * wrote.
 */
#include "testdb.h"

#include "../common/enginefixture.h"
#include "../ledger/ledgerinvariant.h"

#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "db/demoaccount.h"
#include "db/demoledger.h"
#include "db/systemadmin.h"
#include "kit/kdbillno.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/kdlogin.h"
#include "kit/money.h"
#include "ledger/monthclose.h"

#include <QApplication>

// Qt test class; QTest runs each private slot as a test, with init before each one and cleanup
// after it, so no test sees another's data.
class TestDemoAccount : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void demoIsCreatedOnceAndRerunChangesNothing();
    void demoHoldsWhatTheProgramReads();
    void demoUserLogsInWithItsPasswordOnly();
    void demoHasAQuarterOfDocumentsPostedThroughTheLedger();
    void demoIsALivingLedgerThatClosesItsFirstMonth();

    void enableClosesTheMonthsBeforeTheStart_data();
    void enableClosesTheMonthsBeforeTheStart();
    void enableTwiceKeepsTheFirstStartAndTheUsersOptions();
    void enableRefusesABadSideOrStart_data();
    void enableRefusesABadSideOrStart();
    void rightsCatalogueHasUniqueNamedIds();

private:
    QString demoDatabase() const;
    int count(KdDatabase &db, const QString &sql, const QVariantList &params = {});

    // Owns the temporary store, whether a folder of files or a server database; it is recreated
    // for each test and reset in cleanup.
    std::unique_ptr<TestStore> m_store;
    KdDatabase m_system;
    // Plain-text password the demo user is created with; demoUserLogsInWithItsPasswordOnly logs in
    // with it.
    const QString m_password = QStringLiteral("Rk7-demo-pass");
    // The demo is built for the current calendar year, so every demo query and period row is keyed
    // by this year rather than a fixed one.
    const int m_year = QDate::currentDate().year();
};

void TestDemoAccount::init()
{
    // A new store per test means DemoAccount::exists starts false and no account rows are left
    // over from an earlier test.
    m_store = std::make_unique<TestStore>();
    m_system.Open(m_store->systemConnectString());
    // The system tables must exist before any DemoAccount or SystemAdmin call reads or writes
    // kdsystem rows.
    SystemAdmin(m_system).createSystem();
}

void TestDemoAccount::cleanup()
{
    // Closes the connection before resetting the store it points into, so the store is never
    // destroyed under an open connection.
    m_system.Close();
    m_store.reset();
}

QString TestDemoAccount::demoDatabase() const
{
    // On PostgreSQL the demo lives in a database named demo_acc; on the other engine it is a file
    // inside the test store's folder, so cleanup removes it with the store.
    return TestStore::engine() == SqlEngine::PostgreSQL ? QStringLiteral("demo_acc")
                                                        : m_store->folder() + QStringLiteral("/demo.db");
}

int TestDemoAccount::count(KdDatabase &db, const QString &sql, const QVariantList &params)
{
    // Any single-value query works through this helper. A NULL result, such as MAX over no rows,
    // converts to 0.
    return db.Scalar(sql, params).toInt();
}

void TestDemoAccount::demoIsCreatedOnceAndRerunChangesNothing()
{
    // Before create, exists must report false on the freshly made system database.
    QVERIFY(!DemoAccount::exists(m_system));
    QVERIFY(DemoAccount::create(m_system, demoDatabase(), m_password, m_year));
    QVERIFY(DemoAccount::exists(m_system));

    KdDatabase account;
    account.Open(SystemAdmin(m_system).accountConnectString(DemoAccount::AccountId, m_year));
    // Row counts and the stored hash are captured after the first create so the rerun can be
    // compared against them.
    const int options = count(account, QStringLiteral("SELECT COUNT(*) FROM AccInformation"));
    const int vendors = count(account, QStringLiteral("SELECT COUNT(*) FROM Vendor"));
    const int rights = count(m_system, QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_HoldAuth"));
    const QString hash = m_system.Scalar(QStringLiteral("SELECT cPassword FROM kdsystem.Zy_User WHERE cUser_Id = ?"),
                                         {DemoAccount::UserId}).toString();

    // A second create with a different password must return false. Comparing the hash afterwards
    // proves the rerun did not overwrite the demo user's password.
    QVERIFY(!DemoAccount::create(m_system, demoDatabase(), QStringLiteral("another"), m_year));

    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM AccInformation")), options);
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM Vendor")), vendors);
    QCOMPARE(count(m_system, QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_HoldAuth")), rights);
    QCOMPARE(m_system.Scalar(QStringLiteral("SELECT cPassword FROM kdsystem.Zy_User WHERE cUser_Id = ?"),
                             {DemoAccount::UserId}).toString(), hash);
}

void TestDemoAccount::demoHoldsWhatTheProgramReads()
{
    QVERIFY(DemoAccount::create(m_system, demoDatabase(), m_password, m_year));
    KdDatabase account;
    account.Open(SystemAdmin(m_system).accountConnectString(DemoAccount::AccountId, m_year));

    // The demo's AP side starts on the first day of its year.
    QCOMPARE(AccountSetup::startDate(account, QStringLiteral("AP")), QDate(m_year, 1, 1));
    // started in January: no month counts as closed
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM GL_mend")), 12);
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM GL_mend WHERE bFlag_AP <> 0")), 0);
    // the option loaders find their rows, code levels with a default
    QVERIFY(count(account, QStringLiteral("SELECT COUNT(*) FROM AccInformation WHERE cSysID = 'AP'")) >= 14);
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM AccInformation WHERE cSysID = 'AA'"
                                           " AND cName IN ('cGoodClass', 'cCustClass', 'cAreaClass', 'cProvClass',"
                                           " 'cDepLevel', 'cSettleLevel', 'cGradeLevel') AND cDefault <> ''")),
             7);
    QCOMPARE(account.Scalar(QStringLiteral("SELECT cVenName FROM Vendor WHERE cVenCode = '0001'")).toString(),
             QStringLiteral("北京华冶钢铁贸易有限公司"));
    QCOMPARE(account.Scalar(QStringLiteral("SELECT cother FROM code WHERE ccode = '1123'")).toString(),
             QStringLiteral("AP"));
    // Twelve rows for this currency name in exch; the other currency is the account's own.
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM exch WHERE cexch_name = '美元'")), 12);
    QCOMPARE(account.Scalar(QStringLiteral("SELECT cTypeName FROM Ap_VouchType WHERE cTypeCode = '49'")).toString(),
             QStringLiteral("付款单"));
    QCOMPARE(account.Scalar(QStringLiteral("SELECT cApCode FROM Ap_InputCode WHERE cNum = '31'")).toString(),
             QStringLiteral("220201"));
    // the standard costs and prices come back as written, one by one and summed
    const KdRecordsetPtr seal = account.OpenRecordset(
        QStringLiteral("SELECT iInvSCost, iInvSPrice FROM Inventory WHERE cInvCode = ?"), {QStringLiteral("010003")});
    // Amounts are read through Amount and compared as Money, so the decimal values must match
    // exactly with no floating-point tolerance.
    QCOMPARE(seal->Amount(QStringLiteral("iInvSCost")), Money::fromString(QStringLiteral("2.2")));
    QCOMPARE(seal->Amount(QStringLiteral("iInvSPrice")), Money::fromString(QStringLiteral("2.5")));
    const KdRecordsetPtr totals = account.OpenRecordset(
        QStringLiteral("SELECT SUM(iInvSCost) AS iInvSCost, SUM(iInvSPrice) AS iInvSPrice FROM Inventory"));
    // Summing over the whole Inventory table checks every item's standard cost and price at once
    // against the expected totals.
    QCOMPARE(totals->Amount(QStringLiteral("iInvSCost")), Money::fromString(QStringLiteral("556153.8")));
    QCOMPARE(totals->Amount(QStringLiteral("iInvSPrice")), Money::fromString(QStringLiteral("717104.3")));

    // The system database holds twelve period rows for the demo account in this year.
    QCOMPARE(count(m_system, QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_Period WHERE cAcc_ID = ? AND iYear = ?"),
                   {DemoAccount::AccountId, m_year}),
             12);
    // The demo user holds exactly as many rights for the year as the AP catalogue lists, so no
    // right is missing or granted twice.
    QCOMPARE(count(m_system, QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_HoldAuth WHERE cUser_Id = ? AND iYear = ?"),
                   {DemoAccount::UserId, m_year}),
             int(AccountSetup::rightIds(QStringLiteral("AP")).size()));
}

void TestDemoAccount::demoHasAQuarterOfDocumentsPostedThroughTheLedger()
{
    QVERIFY(DemoAccount::create(m_system, demoDatabase(), m_password, m_year));
    KdDatabase account;
    account.Open(SystemAdmin(m_system).accountConnectString(DemoAccount::AccountId, m_year));

    // Most documents audited, some waiting, in both currencies.
    const QString invoices = QStringLiteral("SELECT COUNT(*) FROM PurBillVouch WHERE cexch_name = ? AND %1");
    // Both templates take a currency parameter and a %1 condition, which is filled with the
    // audited or waiting test.
    const QString others = QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch WHERE cexch_name = ? AND %1");
    const QString audited = QStringLiteral("cPBVVerifier IS NOT NULL"), waiting = QStringLiteral("cPBVVerifier IS NULL");
    // Each currency must have at least one audited invoice and one checked other document; the
    // currency string is the failure message.
    for (const char *currency : {"人民币", "美元"}) {
        const QVariantList c{QString::fromUtf8(currency)};
        QVERIFY2(count(account, invoices.arg(audited), c) > 0, currency);
        QVERIFY2(count(account, others.arg(QStringLiteral("cCheckMan IS NOT NULL")), c) > 0, currency);
    }
    // Waiting invoices are counted only in the first currency, while waiting other documents are
    // counted across both.
    const int waitingInvoices = count(account, invoices.arg(waiting), {QStringLiteral("人民币")});
    const int waitingOthers = count(account, QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch WHERE cCheckMan IS NULL"));
    QVERIFY(waitingInvoices > 0 && waitingOthers > 0);
    // Audited invoices in that currency must outnumber the waiting ones.
    QVERIFY(count(account, invoices.arg(audited), {QStringLiteral("人民币")}) > waitingInvoices);

    // Each audited document has the rows its posting writes, and only those have rows.
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM PurBillVouch h WHERE cPBVVerifier IS NOT NULL"
                                           " AND NOT EXISTS (SELECT 1 FROM Ap_Detail d WHERE d.cCoVouchType ="
                                           " h.cPBVBillType AND d.cCoVouchID = h.cPBVCode AND d.cCancelNo ="
                                           " 'JZ' || h.cPBVBillType || h.cPBVCode)")),
             0);
    // Comparing the checked flag with EXISTS through <> counts mismatches in both directions. A
    // checked document without detail rows and an unchecked one with rows both fail.
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch a WHERE (cCheckMan IS NOT NULL) <>"
                                           " EXISTS (SELECT 1 FROM Ap_Detail d WHERE d.cCoVouchType = a.cVouchType"
                                           " AND d.cCoVouchID = a.cVouchID)")),
             0);
    checkLedgerBalances(account);
    // The open-item view shows each posted document with the balance it
    // holds (document currency; other documents against the side negated).
    // Documents no payment has touched still hold their whole amount.
    const QString untouched = QStringLiteral(
        " v.cVouchType IN ('01', 'P0') AND NOT EXISTS (SELECT 1 FROM Ap_Detail x WHERE x.cCoVouchType = v.cVouchType"
        " AND x.cCoVouchID = v.cVouchID AND x.cProcStyle = '9P')");
    // For each untouched invoice or other document, the view's balance must equal the sum of the
    // invoice lines' original amounts. COALESCE falls back to the Ap_Vouch amount when the
    // document has no invoice lines.
    const QString openItems = QStringLiteral(
        "SELECT COUNT(*) FROM AP_Cancel1 v WHERE v.iRAmount_f IS NOT NULL AND v.iRAmount_f ="
        " COALESCE((SELECT SUM(l.iOriSum) FROM PurBillVouch h INNER JOIN PurBillVouchs l ON l.PBVID = h.PBVID"
        " WHERE h.cPBVBillType = v.cVouchType AND h.cPBVCode = v.cVouchID),"
        " (SELECT a.iRAmount_f FROM Ap_Vouch a WHERE a.cVouchType = v.cVouchType AND a.cVouchID = v.cVouchID)) AND")
        + untouched;
    // Counts distinct documents with AP detail rows whose iFlag is below 3; the open-item view
    // must show exactly that many rows.
    const int posted = count(account, QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT cCoVouchType, cCoVouchID"
                                                     " FROM Ap_Detail WHERE iFlag < 3 AND cFlag = 'AP') d"));
    QVERIFY(posted > 0);
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM AP_Cancel1")), posted);
    // Every untouched row in the view must pass the amount check, so the two counts are equal.
    QCOMPARE(count(account, openItems), count(account, QStringLiteral("SELECT COUNT(*) FROM AP_Cancel1 v WHERE") + untouched));

    // The cards number on after the demo's documents.
    KdBillNoDb numbers(account);
    // PreviewNumber returns the next number each card would take; both must be non-empty.
    const QString invoice = numbers.PreviewNumber(QStringLiteral("01"));
    const QString other = numbers.PreviewNumber(QStringLiteral("P0"));
    QVERIFY(!invoice.isEmpty() && !other.isEmpty());
    // No existing code may sort at or after the preview. The comparison is on strings, so it
    // assumes codes of equal width.
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM PurBillVouch WHERE cPBVCode >= ?"), {invoice}), 0);
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch WHERE cVouchType = 'P0' AND cVouchID >= ?"), {other}),
             0);
}

namespace {

// Month-end record stub that accepts every close and never carries a year forward, so CloseMonth
// can run without the real record.
class KeptRecord : public MonthEndRecord
{
public:
    // Stays -1 until recordLastClosed is called.
    int last = -1;
    bool recordLastClosed(int month) override
    {
        last = month;
        return true;
    }
    bool yearCarriedForward(const QString &, int) override { return false; }
};

} // namespace

// Enough business for every report: audited documents over vendors, months
// and both currencies, payments written off in full and in part, a
// prepayment and a note; the first month vouchered, so that it closes
// under the option that asks for every voucher first.
void TestDemoAccount::demoIsALivingLedgerThatClosesItsFirstMonth()
{
    QVERIFY(DemoAccount::create(m_system, demoDatabase(), m_password, m_year));
    const QString connect = SystemAdmin(m_system).accountConnectString(DemoAccount::AccountId, m_year);
    KdDatabase account;
    account.Open(connect);
    const int audited = count(account, QStringLiteral("SELECT COUNT(*) FROM PurBillVouch WHERE cPBVVerifier IS NOT NULL"))
                        + count(account, QStringLiteral("SELECT COUNT(*) FROM Ap_Vouch WHERE cCheckMan IS NOT NULL"));
    // At least 20 audited documents across both tables; the failure message shows the actual
    // count.
    QVERIFY2(audited >= 20, qPrintable(QString::number(audited)));
    // Counts distinct values of a column over invoice and other-document detail rows: eight or
    // more vendors, exactly three periods and exactly two currencies.
    const QString spread = QStringLiteral("SELECT COUNT(DISTINCT %1) FROM Ap_Detail WHERE cVouchType IN ('01', 'P0')");
    QVERIFY(count(account, spread.arg(QStringLiteral("cDwCode"))) >= 8);
    QCOMPARE(count(account, spread.arg(QStringLiteral("iPeriod"))), 3);
    QCOMPARE(count(account, spread.arg(QStringLiteral("cexch_name"))), 2);
    // Four distinct write-off numbers for the payment-settlement style.
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(DISTINCT cCancelNo) FROM Ap_Detail WHERE cProcStyle = '9P'")), 4);
    QVERIFY(count(account, QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE bPrepay = 1")) > 0);
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM Ap_Note")), 1);
    checkLedgerBalances(account);

    // Every period-1 detail row carries a voucher id, and no later row carries any. That is the
    // state the voucher-first option needs to close January and refuse February.
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE iPeriod = 1 AND COALESCE(cPZID, '') = ''")),
             0);
    QVERIFY(count(account, QStringLiteral("SELECT COUNT(*) FROM GL_accvouch WHERE iperiod = 1")) > 0);
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE iPeriod > 1 AND cPZID IS NOT NULL")), 0);

    KdDatabase system;
    system.Open(m_store->systemConnectString());
    // The session logs in as the demo user on the AP side, dated on the last day of January.
    EngineLogin login;
    login.accId = DemoAccount::AccountId;
    login.year = m_year;
    login.userId = DemoAccount::UserId;
    login.date = QDate(m_year, 1, 31);
    login.side = QStringLiteral("AP");
    login.calendar = false;
    // A second system connection is opened for the session, separate from m_system.
    OpenEngine session(account, system, login);
    EngineContext &ctx = session.ctx;
    // The account must have the option that requires every voucher before a close; the February
    // refusal below depends on it.
    QVERIFY(VouchersBeforeClose(ctx));
    const MonthEndChecks checks = RunMonthEndChecks(ctx, 1);
    // An empty refusal text means January may close; the last argument is the last closed period,
    // here none.
    QCOMPARE(CloseRefusal(checks, ctx.options().iRegDateStyle, true, 0), QString());
    KeptRecord record;
    int last = 0;
    // CloseMonth reports the closed month through last; on failure the engine's last message
    // becomes the test message.
    QVERIFY2(CloseMonth(ctx, 1, record, last), qPrintable(ctx.messages.lastText()));
    QCOMPARE(last, 1);
    // February is not vouchered: the option holds it, and says so.
    session.values.iLastClosedPeriod = 1;
    const MonthEndChecks february = RunMonthEndChecks(ctx, 2);
    QVERIFY(CloseRefusal(february, ctx.options().iRegDateStyle, true, 1).contains(QStringLiteral("全部制单")));
    // Every kind of February's business takes its voucher from the
    // account's own settings: settlement styles and note subjects included.
    try {
        DemoLedger::voucherMonth(ctx, m_year, 2);
    } catch (const KdError &e) {
        QFAIL(qPrintable(e.description()));
    }
}

void TestDemoAccount::demoUserLogsInWithItsPasswordOnly()
{
    QVERIFY(DemoAccount::create(m_system, demoDatabase(), m_password, m_year));
    // Login takes its year and date as strings, so both are formatted here; the date falls inside
    // January.
    const QString date = QDate(m_year, 1, 15).toString(Qt::ISODate);
    const QString year = QString::number(m_year);

    KdLogin refused;
    // The wrong password must be refused, while the same account, year and user are otherwise
    // valid.
    QVERIFY(!refused.Login(QStringLiteral("DP"), DemoAccount::AccountId, year, DemoAccount::UserId,
                           QStringLiteral("wrong"), date, m_store->systemConnectString()));

    KdLogin login;
    QVERIFY2(login.Login(QStringLiteral("DP"), DemoAccount::AccountId, year, DemoAccount::UserId, m_password,
                         date, m_store->systemConnectString()),
             qPrintable(login.ErrMsg()));
    bool granted = false;
    // TaskExec must succeed and set granted for AP0502, which the demo user holds.
    QVERIFY(login.TaskExec(QStringLiteral("AP0502"), 1, 0, granted));
    QVERIFY(granted);
    login.ShutDown();
}

// A fresh account with its tables, for the set-up tests.
static void openFreshAccount(TestStore &store, KdDatabase &account)
{
    // A separate account named acc in the store, with only its schema and no side enabled.
    account.Open(store.accountConnectString(QStringLiteral("acc")));
    AccountSchema::create(account);
}

void TestDemoAccount::enableClosesTheMonthsBeforeTheStart_data()
{
    // Each row gives a side, its start date and how many months before the start should be flagged
    // closed.
    QTest::addColumn<QString>("side");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("closed");
    QTest::newRow("AP in January") << "AP" << QDate(2026, 1, 1) << 0;
    // Start on 17 April closes January to March, so three months are flagged and the highest
    // flagged period is 3.
    QTest::newRow("AP mid-April") << "AP" << QDate(2026, 4, 17) << 3;
    QTest::newRow("AR in December") << "AR" << QDate(2026, 12, 1) << 11;
}

void TestDemoAccount::enableClosesTheMonthsBeforeTheStart()
{
    QFETCH(QString, side);
    QFETCH(QDate, start);
    QFETCH(int, closed);
    KdDatabase account;
    openFreshAccount(*m_store, account);

    // Year 2026 matches every start date in the data rows.
    QCOMPARE(AccountSetup::enable(account, side, 2026, start), AccountSetup::Outcome::Enabled);

    QCOMPARE(AccountSetup::startDate(account, side), start);
    // Picks the flag column of the side being enabled and that of the other side, which must stay
    // untouched.
    const QString flag = side == QLatin1String("AP") ? QStringLiteral("bFlag_AP") : QStringLiteral("bFlag_AR");
    const QString other = side == QLatin1String("AP") ? QStringLiteral("bFlag_AR") : QStringLiteral("bFlag_AP");
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM GL_mend WHERE %1 <> 0").arg(flag)), closed);
    // The highest flagged period equals the count, so the closed months are exactly 1 to closed.
    // For January the MAX is NULL, which count turns into 0.
    QCOMPARE(count(account, QStringLiteral("SELECT MAX(iPeriod) FROM GL_mend WHERE %1 <> 0").arg(flag)), closed);
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM GL_mend WHERE %1 <> 0").arg(other)), 0);
    const QString startName = side == QLatin1String("AP") ? QStringLiteral("dAPStartDate") : QStringLiteral("dARStartDate");
    // The start-date option is stored with a fixed cID per side.
    const QString startId = side == QLatin1String("AP") ? QStringLiteral("09") : QStringLiteral("11");
    QCOMPARE(account.Scalar(QStringLiteral("SELECT cID FROM AccInformation WHERE cSysID = ? AND cName = ?"),
                            {side, startName}).toString(),
             startId);
}

void TestDemoAccount::enableTwiceKeepsTheFirstStartAndTheUsersOptions()
{
    KdDatabase account;
    openFreshAccount(*m_store, account);
    // an option the user set before the side was started
    account.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cValue, cDefault)"
                                   " VALUES ('AP', '01', 'iDealVertStyle', '3', '2')"));

    QCOMPARE(AccountSetup::enable(account, QStringLiteral("AP"), 2026, QDate(2026, 3, 1)),
             AccountSetup::Outcome::Enabled);
    // The second call is refused as AlreadyEnabled and leaves the March start in place.
    QCOMPARE(AccountSetup::enable(account, QStringLiteral("AP"), 2026, QDate(2026, 6, 1)),
             AccountSetup::Outcome::AlreadyEnabled);

    QCOMPARE(AccountSetup::startDate(account, QStringLiteral("AP")), QDate(2026, 3, 1));
    // Start in March flags January and February, so two months are closed.
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM GL_mend WHERE bFlag_AP <> 0")), 2);
    QCOMPARE(account.Scalar(QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = 'AP' AND cName = 'iDealVertStyle'"))
                 .toString(),
             QStringLiteral("3"));
    // Enabling writes the year's twelve GL_mend rows once; the second call adds none.
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM GL_mend")), 12);

    // the other side starts on the same year's rows
    QCOMPARE(AccountSetup::enable(account, QStringLiteral("AR"), 2026, QDate(2026, 5, 1)),
             AccountSetup::Outcome::Enabled);
    // AR reuses the same twelve rows; starting in May sets its flag on four months and leaves the
    // AP flags as they were.
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM GL_mend")), 12);
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM GL_mend WHERE bFlag_AP <> 0")), 2);
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM GL_mend WHERE bFlag_AR <> 0")), 4);
}

void TestDemoAccount::enableRefusesABadSideOrStart_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<QDate>("start");
    // Refused inputs: a side other than AP or AR, a start outside the year being enabled, and a
    // null QDate.
    QTest::newRow("unknown side") << "GL" << QDate(2026, 1, 1);
    QTest::newRow("start in another year") << "AP" << QDate(2025, 12, 1);
    QTest::newRow("no start") << "AP" << QDate();
}

void TestDemoAccount::enableRefusesABadSideOrStart()
{
    QFETCH(QString, side);
    QFETCH(QDate, start);
    KdDatabase account;
    openFreshAccount(*m_store, account);

    const int options = count(account, QStringLiteral("SELECT COUNT(*) FROM AccInformation"));
    // enable must throw KdError. The counts that follow show it wrote no option rows and no period
    // rows before throwing.
    QVERIFY_THROWS_EXCEPTION(KdError, AccountSetup::enable(account, side, 2026, start));
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM AccInformation")), options);
    QCOMPARE(count(account, QStringLiteral("SELECT COUNT(*) FROM GL_mend")), 0);
}

void TestDemoAccount::rightsCatalogueHasUniqueNamedIds()
{
    for (const QString &side : {QStringLiteral("AP"), QStringLiteral("AR")}) {
        const QStringList ids = AccountSetup::rightIds(side);
        // Putting the ids into a set shrinks the size if any id repeats, so equal sizes mean the
        // list holds no duplicates.
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), ids.size());
        // Both sides must list their own 0502 and 0808 rights, plus AR050204 and AS003 whatever
        // the side.
        for (const QString &id : {side + QStringLiteral("0502"), side + QStringLiteral("0808"),
                                  QStringLiteral("AR050204"), QStringLiteral("AS003")})
            QVERIFY2(ids.contains(id), qPrintable(id));
        // Every right in the catalogue needs a non-empty name; the failure message shows the id.
        for (const AccountSetup::Right &right : AccountSetup::rights(side))
            QVERIFY2(!right.name.isEmpty(), qPrintable(right.id));
    }
}

QELMAR_TEST_MAIN(TestDemoAccount)
#include "tst_db_demoaccount.moc"
