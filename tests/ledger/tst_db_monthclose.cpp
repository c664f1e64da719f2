/*
 * Tests month-end close, its cancel and the related lists, using three sessions on one account
 * store: the payables user, a receivables user, and a second payables user who holds locks or
 * changes GL_mend concurrently. Each test starts from one GL_mend row per month, with February
 * closed on both sides and March as the start month, and build() adds the single fixture a data
 * row names. CloseMonth and CancelClose take a MonthEndRecord (here FakeRecord) and an in/out
 * last-closed month. The tests check that the GL_mend flag, the record and that int agree. cleanup
 * requires the ledger invariant and that the other session can still take the posting lock.
 */
#include "../common/closerace.h"
#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "common/vouchlocks.h"
#include "ledger/cancelops.h"
#include "ledger/monthclose.h"
#include "ledger/posting.h"
#include "kit/kderror.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

// The login object's record as a test sees it.
class FakeRecord : public MonthEndRecord
{
public:
    // Appends every month it is asked to store to calls. With refuse set it returns false and
    // leaves last untouched, so only calls shows that a refused store was attempted.
    bool recordLastClosed(int month) override
    {
        calls << month;
        if (refuse)
            return false;
        last = month;
        return true;
    }
    // Ignores both arguments and reports the fixed carried flag, which cancelRefusals sets per
    // row.
    bool yearCarriedForward(const QString &, int) override { return carried; }

    // -1 means nothing was recorded. Tests compare against it to prove that a failed close never
    // wrote the record.
    int last = -1;
    bool refuse = false;
    bool carried = false;
    QList<int> calls;
};

// Cleared in init; GL_mend is refilled there with twelve open months.
const QStringList kTables{QStringLiteral("Ap_Detail"),     QStringLiteral("Ap_Vouch"),       QStringLiteral("Ap_CloseBill"),
                          QStringLiteral("PurBillVouch"),  QStringLiteral("PurBillVouchs"),  QStringLiteral("Ap_Note"),
                          QStringLiteral("Ap_Note_Sub"),   QStringLiteral("Ar_BadPara"),     QStringLiteral("AccInformation"),
                          QStringLiteral("GL_mend")};

} // namespace

// Month-end close and its cancel on both engines: each check refuses on a
// fixture that trips it, a clean month closes, and the flag and the login
// record move together or not at all.
class TestMonthClose : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_ap;
    // Opened with the "AR" system argument. It serves the data rows whose side is AR, which then
    // compare bFlag_AR.
    std::unique_ptr<EngineSession> m_ar;
    // A second user of the payables account. It holds task locks, runs the concurrent GL_mend
    // updates, and must be able to take the posting lock at cleanup.
    std::unique_ptr<EngineSession> m_other;

    KdDatabase &db() { return m_ap->account; }

    // Sets the flags of a system through `last`.
    void closeThrough(const QString &column, int last)
    {
        // Rewrites the flag of every month in one statement. With last 2, periods 1 and 2 become 1
        // and periods 3 to 12 become 0, so the call also reopens any later month. column is pasted
        // into the SQL text, so it must be a GL_mend column name.
        db().Execute(QStringLiteral("UPDATE GL_mend SET %1 = CASE WHEN iPeriod <= ? THEN 1 ELSE 0 END").arg(column), {last});
    }

    // The payables side closed through `last`, as its session knows it.
    void payablesClosedThrough(int last)
    {
        closeThrough(QStringLiteral("bFlag_AP"), last);
        // Keeps the session's cached month in step with the flags. The "closed" case of
        // closeFailures sets the two apart on purpose.
        m_ap->values.iLastClosedPeriod = last;
    }

    int flagOf(const QString &column, int period)
    {
        // The "row" case of closeFailures deletes March's row and then expects 0 from this call.
        return db().Scalar(QStringLiteral("SELECT %1 FROM GL_mend WHERE iPeriod = ?").arg(column), {period}).toInt();
    }

    void setOption(bool vouchersFirst)
    {
        // Deleting first leaves exactly one bZDMonth row. It is stored under the AR system id as
        // the text True or False.
        db().Execute(QStringLiteral("DELETE FROM AccInformation WHERE cName = 'bZDMonth'"));
        db().Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cName, cValue) VALUES ('AR', 'bZDMonth', ?)"),
                     {vouchersFirst ? QStringLiteral("True") : QStringLiteral("False")});
    }

    // Writes one 100.00 credit row for vendor V01 in `period`. The dates use month max(period, 1),
    // so an opening row in period 0 is dated January 5 and a period 3 row March 5.
    void detailRow(const QString &procStyle, int period, const QString &type, const QString &id,
                   const QString &cancelNo = QStringLiteral("N1"), int iflag = 0, const QString &flag = QStringLiteral("AP"))
    {
        // The row records its own document, as a posting writes it.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cCoVouchType, cCoVouchID,"
                                    " dVouchDate, dRegDate, cDwCode, cFlag, cProcStyle, cCancelNo, iFlag, iCAmount,"
                                    " iCAmount_f, cexch_name) VALUES (?, ?, ?, ?, ?, ?, ?, 'V01', ?, ?, ?, ?, ?, ?, '人民币')"),
                     {period, type, id, type, id, QDate(2026, qMax(period, 1), 5), QDate(2026, qMax(period, 1), 5), flag,
                      procStyle, cancelNo, iflag, mv("100"), mv("100")});
    }

    void apVouch(const QString &id, const QDate &date, const QString &checkMan, const QString &subject = {})
    {
        // An empty checkMan is stored as NULL, which is what every unaudited fixture passes.
        // subject fills cCode, which the transfer fixtures vary.
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, iAmount,"
                                    " iAmount_f, iRAmount, iRAmount_f, cFlag, cCheckMan, cCode)"
                                    " VALUES (?, 'P0', ?, ?, 'V01', ?, ?, ?, ?, 'AP', ?, ?)"),
                     {QStringLiteral("P0") + id, id, date, mv("100"), mv("100"), mv("100"), mv("100"),
                      checkMan.isEmpty() ? QVariant() : checkMan, subject});
    }

    // The fixture of one case, by name.
    void build(const QString &fixture)
    {
        // A name that matches no branch builds nothing. Every name beginning with "transfer" takes
        // the transfer branch.
        if (fixture == QLatin1String("unaudited document")) {
            apVouch(QStringLiteral("Q1"), QDate(2026, 3, 10), {});
        } else if (fixture == QLatin1String("unaudited document of an earlier month")) {
            apVouch(QStringLiteral("Q1"), QDate(2026, 2, 10), {});
        } else if (fixture == QLatin1String("unaudited invoice")) {
            db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cVenCode, iNetlock)"
                                        " VALUES (1, '01', 'P001', ?, 'V01', 0)"),
                         {QDate(2026, 3, 31)});
            db().Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, iOriSum, iSum) VALUES (2, 1, ?, ?)"),
                         {mv("100"), mv("100")});
        } else if (fixture == QLatin1String("open payment") || fixture == QLatin1String("payment of an invoice")) {
            // Writes payment F1, dated February 3 in period 2, with 50.00 still open. The only
            // difference between the two fixtures is cCoVouchType: NULL for "open payment" and
            // "01" for "payment of an invoice".
            db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                        " iAmount, iAmount_f, iRAmount, iRAmount_f, iPayForOther, cCoVouchType)"
                                        " VALUES ('49', 'F1', 'AP', ?, 2, 'V01', ?, ?, ?, ?, 0, ?)"),
                         {QDate(2026, 2, 3), mv("50"), mv("50"), mv("50"), mv("50"),
                          fixture == QLatin1String("open payment") ? QVariant() : QStringLiteral("01")});
        } else if (fixture == QLatin1String("posting without voucher")) {
            detailRow(QStringLiteral("P0"), 3, QStringLiteral("P0"), QStringLiteral("Q1"));
        } else if (fixture == QLatin1String("opening row without voucher")) {
            detailRow(QStringLiteral("P0"), 0, QStringLiteral("P0"), QStringLiteral("Q1"));
        } else if (fixture == QLatin1String("write-off without voucher")) {
            // A 9P row with iFlag 6 and no voucher. The data expects check 4 to catch it.
            detailRow(QStringLiteral("9P"), 3, QStringLiteral("49"), QStringLiteral("F1"), QStringLiteral("HX1"), 6);
        } else if (fixture == QLatin1String("note step without voucher")) {
            db().Execute(QStringLiteral("INSERT INTO Ap_Note (cLink, cVouchType, cVouchID, cDwCode, cFlag, dReceiptDate)"
                                        " VALUES ('N1', '51', 'N1', 'V01', 'AP', ?)"),
                         {QDate(2026, 3, 1)});
            // The note has no ledger row. Only its 9A sub-row dated March 20 stands without a
            // voucher, and the data expects check 5 to catch it.
            db().Execute(QStringLiteral("INSERT INTO Ap_Note_Sub (cLink, cProcStyle, cCancelNo, dDate, cFlag)"
                                        " VALUES ('N1', '9A', 'PJ1', ?, 'AP')"),
                         {QDate(2026, 3, 20)});
        } else if (fixture == QLatin1String("merge without voucher")) {
            detailRow(QStringLiteral("BZ"), 3, QStringLiteral("P0"), QStringLiteral("Q1"), QStringLiteral("BZ1"));
        } else if (fixture.startsWith(QLatin1String("transfer"))) {
            // Two February documents get March ledger rows under the same cancel number ZZ1. They
            // differ only in cCode, which is one subject or two, and the data expects check 6 to
            // fail only with two.
            const bool two = fixture == QLatin1String("transfer over two subjects");
            // Documents of an earlier month, kept out of the balance invariant.
            apVouch(QStringLiteral("Q1"), QDate(2026, 2, 1), {}, QStringLiteral("220201"));
            apVouch(QStringLiteral("Q2"), QDate(2026, 2, 1), {},
                    two ? QStringLiteral("220202") : QStringLiteral("220201"));
            detailRow(QStringLiteral("9L"), 3, QStringLiteral("P0"), QStringLiteral("Q1"), QStringLiteral("ZZ1"));
            detailRow(QStringLiteral("9L"), 3, QStringLiteral("P0"), QStringLiteral("Q2"), QStringLiteral("ZZ1"));
        } else if (fixture == QLatin1String("bad-debt provision")) {
            // A provision dated March 31. Only the receivables side reports it, as check 6.
            db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, dJtDate) VALUES (1, ?)"), {QDate(2026, 3, 31)});
        }
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("close"));
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_ar = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("王五"),
                                               QStringLiteral("AR"));
        m_other = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("李四"));
        // The year is set on all three sessions; the per-test settings are reset in init.
        for (EngineSession *s : {m_ap.get(), m_ar.get(), m_other.get()})
            s->values.iYear = 2026;
    }

    void init()
    {
        clearTables(db(), kTables);
        // Adds one GL_mend row per month with every system's flag open. The close and cancel under
        // test act on these rows.
        for (int period = 1; period <= 12; ++period)
            db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag, bFlag_AP, bFlag_AR, bFlag_PU, bFlag_SA, bflag_IA)"
                                        " VALUES (?, 0, 0, 0, 0, 0, 0)"),
                         {period});
        // Started in March, February closed.
        for (EngineSession *s : {m_ap.get(), m_ar.get()}) {
            // Both the payables and receivables sessions start in March with February closed, with
            // purchasing, sales and ledger not started and iRegDateStyle 0. Individual tests
            // change these.
            s->values.iStartMonth = 3;
            s->values.iLastClosedPeriod = 2;
            s->values.bPUStarted = s->values.bSAStarted = s->values.bGLStarted = false;
            s->options.iRegDateStyle = 0;
            s->ctx.messages.takeAll();
        }
        closeThrough(QStringLiteral("bFlag_AP"), 2);
        closeThrough(QStringLiteral("bFlag_AR"), 2);
    }

    void cleanup()
    {
        checkLedgerBalances(db());
        // Fails if any test left the posting lock held, for example by a close that did not
        // release it.
        QVERIFY(canTakePostingLock(m_other->ctx));
    }

    void checks_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("side");
        QTest::addColumn<int>("failing");         // 0: every check passes
        QTest::addColumn<bool>("vouchersFirst");
        QTest::addColumn<int>("regDateStyle");
        QTest::addColumn<bool>("closes");
        // failing is the 1-based number of the one check expected to answer no. closes is the
        // expected overall result, which can be true even though a check fails.
        QTest::newRow("unaudited document") << "unaudited document" << "AP" << 1 << false << 0 << false;
        QTest::newRow("unaudited invoice") << "unaudited invoice" << "AP" << 1 << false << 0 << false;
        // Posting by business date: counted, but it does not hold the close.
        QTest::newRow("unaudited, business date") << "unaudited document" << "AP" << 1 << false << 1 << true;
        // A February document passes check 1 under document date but fails it under business date.
        // The close goes ahead in both cases.
        QTest::newRow("earlier month, document date") << "unaudited document of an earlier month" << "AP" << 0 << false
                                                      << 0 << true;
        QTest::newRow("earlier month, business date") << "unaudited document of an earlier month" << "AP" << 1 << false
                                                      << 1 << true;
        // The open payment is dated February, yet it fails check 2 and holds the close.
        QTest::newRow("payment of an earlier month") << "open payment" << "AP" << 2 << false << 0 << false;
        QTest::newRow("settlement made from an invoice") << "payment of an invoice" << "AP" << 0 << false << 0 << true;
        // Checks 3 to 6 hold the close only when vouchersFirst is on; with it off, the same
        // failing check 3 lets March close.
        QTest::newRow("posting without voucher") << "posting without voucher" << "AP" << 3 << true << 0 << false;
        QTest::newRow("without voucher, option off") << "posting without voucher" << "AP" << 3 << false << 0 << true;
        // A period 0 opening row without a voucher does not fail check 3.
        QTest::newRow("opening row") << "opening row without voucher" << "AP" << 0 << true << 0 << true;
        QTest::newRow("write-off without voucher") << "write-off without voucher" << "AP" << 4 << true << 0 << false;
        QTest::newRow("note step without voucher") << "note step without voucher" << "AP" << 5 << true << 0 << false;
        QTest::newRow("merge without voucher") << "merge without voucher" << "AP" << 6 << true << 0 << false;
        QTest::newRow("transfer over two subjects") << "transfer over two subjects" << "AP" << 6 << true << 0 << false;
        QTest::newRow("transfer on one subject") << "transfer on one subject" << "AP" << 0 << true << 0 << true;
        QTest::newRow("bad-debt provision") << "bad-debt provision" << "AR" << 6 << true << 0 << false;
    }

    // Each check refuses on its fixture and the close refuses with it,
    // leaving the flag and the record alone.
    void checks()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, side);
        QFETCH(int, failing);
        QFETCH(bool, vouchersFirst);
        QFETCH(int, regDateStyle);
        QFETCH(bool, closes);
        // Rows with side AR run on the receivables session, and the flag compared below becomes
        // bFlag_AR.
        EngineSession &s = side == QLatin1String("AR") ? *m_ar : *m_ap;
        s.options.iRegDateStyle = regDateStyle;
        setOption(vouchersFirst);
        build(fixture);
        // The six results are indexed 0 to 5. Every one must pass except the one at failing - 1,
        // and failing 0 expects all six to pass.
        const MonthEndChecks checks = RunMonthEndChecks(s.ctx, 3);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(checks[i], i + 1 != failing);
        // CloseAllowed decides from the check results and the two settings alone. It must agree
        // with the real close below.
        QCOMPARE(CloseAllowed(checks, regDateStyle, vouchersFirst), closes);

        FakeRecord record;
        // last starts at the closed month 2 and must become 3 only when the close succeeds.
        int last = 2;
        QCOMPARE(CloseMonth(s.ctx, 3, record, last), closes);
        const QString column = QStringLiteral("bFlag_") + side;
        QCOMPARE(flagOf(column, 3), closes ? 1 : 0);
        QCOMPARE(record.last, closes ? 3 : -1);
        QCOMPARE(last, closes ? 3 : 2);
        // The first message is taken, which is the refusal when one is given.
        const QString text = s.ctx.messages.all().isEmpty() ? QString() : s.ctx.messages.all().constFirst().text;
        if (closes) {
            QCOMPARE(s.ctx.messages.lastText(), MonthCloseText::Closed);
            // A success, not a warning.
            QCOMPARE(s.ctx.messages.all().constLast().style, int(MsgStyle::Information));
        } else {
            // The refusal names the check, and the option when it is the reason.
            const QString hint = failing > 2 ? QStringLiteral("（选项要求结账前全部制单）") : QString();
            // The expected refusal is the caption of the failing check, a fixed suffix and the
            // hint. CloseRefusal must build the same text from the check results alone.
            QCOMPARE(text, CheckCaption(failing, 2, false) + QStringLiteral("：否") + hint);
            QCOMPARE(CloseRefusal(checks, regDateStyle, vouchersFirst, 2), text);
        }
        // A failing check must list at least one detail row. With failing 0 the call is still made
        // for check 1, but its result may be empty.
        QVERIFY(!MonthEndDetails(s.ctx, qMax(failing, 1), 3).isEmpty() || failing == 0);
    }

    // A month outside the year has nothing to check: refused, never "是" six times.
    void monthsOutsideTheYearAreRefused()
    {
        // Both values just outside 1 to 12 are tried. RunMonthEndChecks must throw KdError with
        // that description, and MonthEndDetails must throw as well.
        for (int month : {0, 13}) {
            try {
                RunMonthEndChecks(m_ap->ctx, month);
                // Reached only if no exception was thrown.
                QFAIL("checked");
            } catch (const KdError &e) {
                QCOMPARE(e.description(), QStringLiteral("会计月份不合法"));
            }
            QVERIFY_THROWS_EXCEPTION(KdError, MonthEndDetails(m_ap->ctx, 1, month));
        }
    }

    void closeFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("no row for the month") << "row" << MonthCloseText::CloseFailed;
        QTest::newRow("login refuses the record") << "record" << MonthCloseText::RecordFailed;
        QTest::newRow("purchasing still open") << "purchasing" << MonthCloseText::PurchasingOpen;
        // A month already closed by someone else is refused with a text that names the month, not
        // with a shared constant.
        QTest::newRow("closed meanwhile") << "closed" << QStringLiteral("三月已结账");
        QTest::newRow("another user posting") << "lock" << MonthCloseText::CloseFailed;
        // The busy refusal names the user who holds the lock.
        QTest::newRow("another user saving a settlement")
            << "settling" << BusyRefusal(PostText::LockBusy, QStringLiteral("李四"));
    }

    // A close that fails leaves the flag, the login record and the
    // session's month as they were, and never reports success.
    void closeFailures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        FakeRecord record;
        // Holds the other user's task lock in the two lock cases. It is released at the end, and
        // cleanup then checks that the posting lock is free.
        std::unique_ptr<NamedTaskLock> busy;
        if (failure == QLatin1String("row")) {
            // With March's GL_mend row gone, the close has no flag to set.
            db().Execute(QStringLiteral("DELETE FROM GL_mend WHERE iPeriod = 3"));
        } else if (failure == QLatin1String("record")) {
            record.refuse = true;
        } else if (failure == QLatin1String("purchasing")) {
            // Purchasing has started but is closed only through February, so the payables close of
            // March has to wait.
            m_ap->values.bPUStarted = true;
            closeThrough(QStringLiteral("bFlag_PU"), 2);
        } else if (failure == QLatin1String("closed")) {
            m_ap->values.iLastClosedPeriod = 2;   // stale: another user closed March
        } else {
            const bool settling = failure == QLatin1String("settling");
            // The other session takes either the settlement-saving lock or the posting lock.
            // QVERIFY stops the row if the lock was not granted.
            busy = std::make_unique<NamedTaskLock>(m_other->ctx, settling ? TaskLock::SettleSaving : TaskLock::Posting);
            QVERIFY(busy->granted());
        }
        // In the "closed" case the flags are set through March behind the stale cached month, so
        // March's flag must stay 1 after the refused close.
        const int flagBefore = failure == QLatin1String("closed") ? 1 : 0;
        if (failure == QLatin1String("closed"))
            closeThrough(QStringLiteral("bFlag_AP"), 3);
        int last = 2;
        // last is the caller's month, and a failed close must leave it at 2.
        QVERIFY(!CloseMonth(m_ap->ctx, 3, record, last));
        QCOMPARE(last, 2);
        QCOMPARE(record.last, -1);
        // For "row" the flag reads 0 because the month no longer exists.
        QCOMPARE(flagOf(QStringLiteral("bFlag_AP"), 3), failure == QLatin1String("row") ? 0 : flagBefore);
        const QStringList texts = messageTexts(m_ap->ctx);
        QVERIFY2(texts.contains(message), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(!texts.contains(MonthCloseText::Closed));
        busy.reset();
    }

    // Another user reopens March after this user's window read the months:
    // before the close of April began, or while it waited for the close's
    // locks. April is not closed over an open March.
    void closeAfterAMonthReopened_data()
    {
        QTest::addColumn<bool>("whileClosing");
        QTest::newRow("reopened before the close") << false;
        QTest::newRow("reopened while closing") << true;
    }
    void closeAfterAMonthReopened()
    {
        QFETCH(bool, whileClosing);
        // The flags and the cached month both say closed through March.
        payablesClosedThrough(3);
        FakeRecord record;
        int last = 3;
        // Starts true, so the check below proves that CloseMonth itself returned false.
        bool closed = true;
        const auto close = [&] { closed = CloseMonth(m_ap->ctx, 4, record, last); };
        const auto reopenMarch = [this] {
            // The reopen goes through the other user's own connection, not through this session's.
            m_other->account.Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 0 WHERE iPeriod = 3"));
        };
        if (whileClosing) {
            // Runs the other session's callable while the payables session's close is in progress.
            underCloseLocks(m_other->ctx, m_ap->ctx, close, reopenMarch);
        } else {
            reopenMarch();
            close();
        }
        QVERIFY(!closed);
        QCOMPARE(last, 3);
        QCOMPARE(record.last, -1);
        QCOMPARE(flagOf(QStringLiteral("bFlag_AP"), 3), 0);
        // April must stay open as well as March.
        QCOMPARE(flagOf(QStringLiteral("bFlag_AP"), 4), 0);
        const QStringList texts = messageTexts(m_ap->ctx);
        QVERIFY2(texts.contains(QStringLiteral("三月未结账")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(!texts.contains(MonthCloseText::Closed));
    }

    // With purchasing closed through the month the close goes on.
    void closesAfterPurchasing()
    {
        // Purchasing closed through March lets the payables close proceed. The record is asked
        // once, for 3, and the receivables flag stays 0, so the close touches only its own side.
        m_ap->values.bPUStarted = true;
        closeThrough(QStringLiteral("bFlag_PU"), 3);
        FakeRecord record;
        int last = 2;
        QVERIFY(CloseMonth(m_ap->ctx, 3, record, last));
        QCOMPARE(record.calls, QList<int>{3});
        QCOMPARE(flagOf(QStringLiteral("bFlag_AP"), 3), 1);
        QCOMPARE(flagOf(QStringLiteral("bFlag_AR"), 3), 0);
    }

    // Closed through May from a start in March: three cancels reopen May,
    // April and March, the fourth finds nothing closed; only the side's
    // last closed month is touched each time.
    void cancelReopensLastMonth()
    {
        payablesClosedThrough(5);
        FakeRecord record;
        for (int expected : {4, 3, 2}) {
            // Reset to 0 each time, so the value read after the call comes from CancelClose.
            int last = 0;
            // The month passed is the one being reopened, one above the expected new last closed
            // month.
            QVERIFY(CancelClose(m_ap->ctx, expected + 1, record, last));
            QCOMPARE(last, expected);
            QCOMPARE(record.last, expected);
            QCOMPARE(m_ap->ctx.messages.lastText(), MonthCloseText::Reopened);
            QCOMPARE(m_ap->ctx.messages.all().constLast().style, int(MsgStyle::Information));
            // The new month is fed back into the session's cache, which the next cancel reads.
            m_ap->values.iLastClosedPeriod = last;
            for (int period = 1; period <= 12; ++period)
                QCOMPARE(flagOf(QStringLiteral("bFlag_AP"), period), period <= expected ? 1 : 0);
        }
        int last = 0;
        // February is before the March start month, so the cancel is refused. last still comes
        // back as 2 although 0 was passed in, and February's flag stays set.
        QVERIFY(!CancelClose(m_ap->ctx, 2, record, last));
        QCOMPARE(last, 2);
        QCOMPARE(m_ap->ctx.messages.lastText(), MonthCloseText::NothingClosed);
        QCOMPARE(flagOf(QStringLiteral("bFlag_AP"), 2), 1);
    }

    // A cancel and a close waiting for the locks while another user closes
    // or reopens a month read the last closed month again under them: the
    // months stay closed from the first on, never one open under a closed
    // one. Closed through March; the other user closes April or reopens
    // March. The cancel of March is refused either way, and tells the last
    // closed month as it now stands: April is not reopened in its place.
    void closeAndCancelAgainstAnotherUser_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("otherCloses");
        QTest::addColumn<int>("otherReopens");
        // closedThrough is the flag state expected after both users have acted, and messages is
        // the whole message list of this session.
        QTest::addColumn<int>("closedThrough");
        QTest::addColumn<QStringList>("messages");
        const QString failed = MonthCloseText::CloseFailed;
        // The other user closes April, so the cancel of March is refused and names April, which
        // then stays closed.
        QTest::newRow("cancel while April closes") << true << 4 << 0 << 4 << QStringList{"四月已结账"};
        QTest::newRow("cancel while March reopens") << true << 0 << 3 << 2 << QStringList{"三月未结账"};
        // The close of April finds April already closed, and a failure text follows the month
        // text.
        QTest::newRow("April's close while April closes") << false << 4 << 0 << 4 << QStringList{"四月已结账", failed};
    }

    void closeAndCancelAgainstAnotherUser()
    {
        QFETCH(bool, cancel);
        QFETCH(int, otherCloses);
        QFETCH(int, otherReopens);
        QFETCH(int, closedThrough);
        QFETCH(QStringList, messages);
        payablesClosedThrough(3);
        FakeRecord record;
        int last = 3;
        bool done = false;
        // The first callable is this user's cancel or close; the second is the other user's flag
        // update.
        underCloseLocks(
            m_other->ctx, m_ap->ctx,
            [&] { done = cancel ? CancelClose(m_ap->ctx, 3, record, last) : CloseMonth(m_ap->ctx, 4, record, last); },
            [&] {
                if (otherCloses)
                    m_other->account.Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 1 WHERE iPeriod = ?"),
                                             {otherCloses});
                if (otherReopens)
                    m_other->account.Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 0 WHERE iPeriod = ?"),
                                             {otherReopens});
            });
        for (int period = 1; period <= 12; ++period)
            QCOMPARE(flagOf(QStringLiteral("bFlag_AP"), period), period <= closedThrough ? 1 : 0);
        QCOMPARE(messageTexts(m_ap->ctx), messages);
        QVERIFY(!done);
        // For a cancel, last reports the month now closed through (4 or 2); for a close it stays
        // at 3.
        QCOMPARE(last, cancel ? closedThrough : 3);
        QCOMPARE(record.last, -1);
    }

    void cancelRefusals_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reopens");
        QTest::newRow("ledger closed the same month") << "gl same" << MonthCloseText::GlClosedAp << false;
        QTest::newRow("ledger closed a month earlier") << "gl earlier" << QString() << true;
        QTest::newRow("ledger not started") << "gl off" << QString() << true;
        QTest::newRow("year carried forward") << "carried" << MonthCloseText::YearCarried << false;
        QTest::newRow("login refuses the record") << "record" << MonthCloseText::ReopenFailed << false;
    }

    void cancelRefusals()
    {
        QFETCH(QString, reason);
        QFETCH(QString, message);
        QFETCH(bool, reopens);
        payablesClosedThrough(4);
        // With the general ledger not started, its flags do not stop the cancel.
        m_ap->values.bGLStarted = reason != QLatin1String("gl off");
        // The ledger's bFlag is set through April in the "gl same" row and through March
        // otherwise.
        closeThrough(QStringLiteral("bFlag"), reason == QLatin1String("gl same") ? 4 : 3);
        FakeRecord record;
        // Starts at 4, so a refused cancel can be seen leaving it there and a successful one
        // moving it to 3.
        record.last = 4;
        record.carried = reason == QLatin1String("carried");
        record.refuse = reason == QLatin1String("record");
        int last = 4;
        // Only the two ledger rows that do not block reopen April. The others leave the flag, the
        // record and last at 4, with the row's message last.
        QCOMPARE(CancelClose(m_ap->ctx, 4, record, last), reopens);
        QCOMPARE(last, reopens ? 3 : 4);
        QCOMPARE(record.last, reopens ? 3 : 4);
        QCOMPARE(flagOf(QStringLiteral("bFlag_AP"), 4), reopens ? 0 : 1);
        QCOMPARE(m_ap->ctx.messages.lastText(), reopens ? MonthCloseText::Reopened : message);
    }

    // The detail of settlements lists earlier months as well; the
    // provision is listed on the receivables side.
    void details()
    {
        // Both fixtures go into the shared store. Each side lists only its own: the payables
        // session the payment, the receivables session the provision.
        build(QStringLiteral("open payment"));
        build(QStringLiteral("bad-debt provision"));
        // Check 2's details for March include F1 from February. Column 1 is the document number,
        // column 2 the date, and column 3 begins with the vendor code.
        const QVector<QStringList> payments = MonthEndDetails(m_ap->ctx, 2, 3);
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments.at(0).at(1), QStringLiteral("F1"));
        QCOMPARE(payments.at(0).at(2), QStringLiteral("2026-02-03"));
        QVERIFY(payments.at(0).at(3).startsWith(QStringLiteral("V01")));
        const QVector<QStringList> other = MonthEndDetails(m_ar->ctx, 6, 3);
        QCOMPARE(other.size(), 1);
        QCOMPARE(other.at(0).at(0), QStringLiteral("坏账计提"));
        // The payables session's check 6 details stay empty although the provision row exists.
        QVERIFY(MonthEndDetails(m_ap->ctx, 6, 3).isEmpty());
    }

    // Operations with a voucher or in a closed month are never listed; the
    // amount range filters on the amount shown.
    void cancelList()
    {
        // Of three posting rows, Q1 is in March without a voucher, Q2 in March gets voucher PZ1
        // just below, and Q3 is in February. Only Q1 may be listed.
        detailRow(QStringLiteral("P0"), 3, QStringLiteral("P0"), QStringLiteral("Q1"), QStringLiteral("JZP0Q1"));
        detailRow(QStringLiteral("P0"), 3, QStringLiteral("P0"), QStringLiteral("Q2"), QStringLiteral("JZP0Q2"));
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = 'PZ1' WHERE cCancelNo = 'JZP0Q2'"));
        detailRow(QStringLiteral("P0"), 2, QStringLiteral("P0"), QStringLiteral("Q3"), QStringLiteral("JZP0Q3"));
        // An exchange loss of 50.00 on the payables side shows as -50.00.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dRegDate, cDwCode, cFlag,"
                                    " cProcStyle, cCancelNo, iFlag, iDAmount, iDAmount_f) VALUES (3, 'P0', 'Q1', ?,"
                                    " 'V01', 'AP', '9M', 'HD1', 3, ?, 0)"),
                     {QDate(2026, 3, 25), mv("50")});
        // A default filter sets no bounds.
        CancelOpFilter all;
        const QVector<CancelOpRow> docs = ListCancelOps(m_ap->ctx, CancelOpType::DocumentPosting, all);
        QCOMPARE(docs.size(), 1);
        QCOMPARE(docs.at(0).cancelNo, QStringLiteral("JZP0Q1"));
        QCOMPARE(docs.at(0).amount, Money::fromString(QStringLiteral("100")));
        const QVector<CancelOpRow> exchange = ListCancelOps(m_ap->ctx, CancelOpType::ExchGainLoss, all);
        QCOMPARE(exchange.size(), 1);
        QCOMPARE(exchange.at(0).amount, Money::fromString(QStringLiteral("-50")));
        CancelOpFilter positive;
        // With amountFrom set to Money(), the -50.00 exchange row drops out, so the bound applies
        // to the signed amount.
        positive.amountFrom = Money();
        QVERIFY(ListCancelOps(m_ap->ctx, CancelOpType::ExchGainLoss, positive).isEmpty());
        CancelOpFilter later;
        later.from = QDate(2026, 3, 20);
        // Q1's row is dated March 5, before the from date of March 20, so nothing is left.
        QCOMPARE(ListCancelOps(m_ap->ctx, CancelOpType::DocumentPosting, later).size(), 0);

        // Invoice postings are offered only while purchasing is not started.
        QCOMPARE(CancelOpTypes(m_ap->values).constFirst(), CancelOpType::InvoicePosting);
        // Once purchasing has started, five types remain and the first is document posting.
        m_ap->values.bPUStarted = true;
        const QVector<CancelOpType> types = CancelOpTypes(m_ap->values);
        QCOMPARE(types.size(), 5);
        QCOMPARE(CancelOpTypeText(types.constFirst(), false), QStringLiteral("应付单记账"));
    }

    void captions()
    {
        QCOMPARE(CheckCaption(1, 11, false), QStringLiteral("本年单据全部记账"));
        QCOMPARE(CheckCaption(6, 4, true), QStringLiteral("截止到本月未制单其他处理"));
        // ClosingMonth gives the start month when nothing is recorded as closed, and otherwise the
        // month after the last closed one: start 4 gives 4, and last closed 11 gives 12.
        SessionContext s;
        s.iStartMonth = 4;
        QCOMPARE(ClosingMonth(s), 4);
        s.iLastClosedPeriod = 11;
        QCOMPARE(ClosingMonth(s), 12);
    }
};

QELMAR_TEST_MAIN(TestMonthClose)
#include "tst_db_monthclose.moc"
