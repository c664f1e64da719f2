/*
 * Sets up a system store with one account, three users of whom two hold rights to it, and a
 * logged-in session, then checks the session helpers that read that account: the operator combo,
 * the span of periods a ledger side has rows in, period start and end dates, and the exchange-rate
 * lookup. initTestCase must run first, since the helpers read the global session database, goLogin
 * and goPubFun that it fills in, and cleanupTestCase clears them again. March is cut short so that
 * period boundaries differ from calendar months.
 */
#include "commonui/combos.h"
#include "common/currency.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/periodspan.h"
#include "commonui/sessionengine.h"
#include "db/accountschema.h"
#include "db/systemadmin.h"
#include "kit/kddatabase.h"
#include "platform/kdlogin.h"
#include "kit/zzpubfun.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>

// Helpers that ask the login object and the general ledger's public object
// of a logged-in session.
class TestSessionHelpers : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    KdDatabase m_system;
    KdLogin m_login;
    ZzPubFun m_pubFun;

private slots:
    void initTestCase()
    {
        m_system.Open(m_store.systemConnectString());
        SystemAdmin admin(m_system);
        admin.createSystem();
        // PostgreSQL takes the account as a database name on the server; the other engine takes a
        // file inside the store folder.
        const QString database = TestStore::engine() == SqlEngine::PostgreSQL
                                     ? QStringLiteral("acc001") : m_store.folder() + QStringLiteral("/acc001.db");
        const QString connectString =
            admin.addAccount(QStringLiteral("001"), QStringLiteral("测试账套"), database, QStringLiteral("测试单位"),
                             QStringLiteral("RMB"), QStringLiteral("人民币"), 2026, 1);
        // The account database is opened before its schema is created, and the schema exists
        // before any test inserts rows into it.
        gSession.oDB = std::make_unique<KdDatabase>();
        gSession.oDB->Open(connectString);
        AccountSchema::create(*gSession.oDB);
        // March closes on the 25th
        m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Period SET dEnd = ? "
                                        "WHERE cAcc_ID = '001' AND iYear = 2026 AND iID = 3"), {QDate(2026, 3, 25)});
        // Period 4 then begins the day after March's new end, so the 26th to the 31st of March
        // belong to period 4, which the date and exchange-rate tests rely on.
        m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Period SET dBegin = ? "
                                        "WHERE cAcc_ID = '001' AND iYear = 2026 AND iID = 4"), {QDate(2026, 3, 26)});
        admin.addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("pw1"));
        admin.addUser(QStringLiteral("u2"), QStringLiteral("李四"), QStringLiteral("pw2"));
        // u3 gets no grant on account 001, so it must stay out of the operator list.
        admin.addUser(QStringLiteral("u3"), QStringLiteral("王五"), QStringLiteral("pw3"));
        admin.grant(QStringLiteral("u1"), QStringLiteral("001"), 2026, {QStringLiteral("AP0401")});
        admin.grant(QStringLiteral("u2"), QStringLiteral("001"), 2026, {QStringLiteral("AP0401")});
        // The login date of 27 March falls in period 4 after the change above.
        QVERIFY2(m_login.Login(QStringLiteral("DP"), QStringLiteral("001"), QStringLiteral("2026"), QStringLiteral("u1"),
                               QStringLiteral("pw1"), QStringLiteral("2026-03-27"), m_store.systemConnectString()),
                 qPrintable(m_login.ErrMsg()));
        // The helpers reach the login and the ledger object through these globals, so both must be
        // set before any test runs.
        goLogin = &m_login;
        m_pubFun.Init(QStringLiteral("AP"), m_login.AccountDb(), gSession.oDB.get(), QStringLiteral("001"), 2026,
                      QStringLiteral("张三"), QDate(2026, 3, 27));
        goPubFun = &m_pubFun;
    }

    void cleanupTestCase()
    {
        // The globals are cleared before the database and the login they point at are released.
        goPubFun = nullptr;
        goLogin = nullptr;
        gSession.oDB.reset();
        m_login.ShutDown();
    }

    void fillUserListAddsTheOperatorsOfTheAccount()
    {
        QComboBox users;
        FillUserList(&users);
        // Only u1 and u2 hold a grant, so u3 is left out; index -1 shows that filling selects no
        // entry.
        QCOMPARE(users.count(), 2);
        QVERIFY(users.findText(QStringLiteral("张三")) >= 0);
        QVERIFY(users.findText(QStringLiteral("李四")) >= 0);
        QCOMPARE(users.currentIndex(), -1);
    }

    // From the first to the last period with rows of the side; period 0
    // (the opening rows) and the other side do not count.
    void ledgerPeriodSpanCountsTheSidesPeriods()
    {
        KdDatabase &db = *gSession.oDB;
        // With no rows at all the span is 0.
        QCOMPARE(LedgerPeriodSpan(db, QStringLiteral("AP")), 0);
        for (const auto &[flag, period] : {std::pair{"AP", 0}, std::pair{"AP", 3}, std::pair{"AP", 7},
                                           std::pair{"AR", 1}, std::pair{"AR", 12}})
            db.Execute(QStringLiteral("INSERT INTO Ap_Detail (cFlag, iPeriod) VALUES (?, ?)"),
                       {QString::fromLatin1(flag), period});
        // AP rows sit in periods 0, 3 and 7; period 0 is skipped, so the span runs from 3 to 7,
        // which is 5 periods. AR runs from 1 to 12, giving 12.
        QCOMPARE(LedgerPeriodSpan(db, QStringLiteral("AP")), 5);
        QCOMPARE(LedgerPeriodSpan(db, QStringLiteral("AR")), 12);
        // Emptying the table lets later checks start from a ledger without rows.
        db.Execute(QStringLiteral("DELETE FROM Ap_Detail"));
        // A database that was never opened yields 0 rather than failing.
        KdDatabase closed;
        QCOMPARE(LedgerPeriodSpan(closed, QStringLiteral("AP")), 0);
    }

    void periodDatesFollowTheCalendar()
    {
        QCOMPARE(GetPeriodDate(SessionEngineContext(), 3, true), QDate(2026, 3, 1));
        // Period 3 ends on the 25th and period 4 starts on the 26th because of initTestCase;
        // period 12 keeps the calendar end, and period 13 does not exist, so its date is invalid.
        QCOMPARE(GetPeriodDate(SessionEngineContext(), 3, false), QDate(2026, 3, 25));
        QCOMPARE(GetPeriodDate(SessionEngineContext(), 4, true), QDate(2026, 3, 26));
        QCOMPARE(GetPeriodDate(SessionEngineContext(), 12, false), QDate(2026, 12, 31));
        QVERIFY(!GetPeriodDate(SessionEngineContext(), 13, true).isValid());
    }

    void exchRateByDayOrByPeriod()
    {
        // Two dollar rates: a daily one (itype 2) of 6.9 dated 27 March, and a period one (itype
        // 1) of 7.1 for period 4 with no date.
        gSession.oDB->Execute(QStringLiteral("INSERT INTO exch (cexch_name, iPeriod, itype, nflat, cDate) "
                                             "VALUES (?, 4, 2, 6.9, ?), (?, 4, 1, 7.1, NULL)"),
                              {QStringLiteral("美元"), QDate(2026, 3, 27), QStringLiteral("美元")});
        // Setting 1 reads the rate of the exact day, so the 28th, which has no row, gives 0.
        gSession.iXchgRateStl = 1;
        QCOMPARE(GetExchRate(SessionEngineContext(), QStringLiteral("美元"), QDate(2026, 3, 27)), 6.9);
        QCOMPARE(GetExchRate(SessionEngineContext(), QStringLiteral("美元"), QDate(2026, 3, 28)), 0.0);
        gSession.iXchgRateStl = 2;
        // the 27th of March lies in accounting month 4
        QCOMPARE(GetExchRate(SessionEngineContext(), QStringLiteral("美元"), QDate(2026, 3, 27)), 7.1);
        // A currency without any rows gives 0 rather than an error.
        QCOMPARE(GetExchRate(SessionEngineContext(), QStringLiteral("欧元"), QDate(2026, 3, 27)), 0.0);
    }
};

QELMAR_TEST_MAIN(TestSessionHelpers)
#include "tst_db_sessionhelpers.moc"
