/*
 * Opens engine contexts with OpenEngine against a test system database and account, and checks
 * that they take the session values, the side's options, the start month, the last closed period
 * and the period calendar from the seeded rows. initTestCase seeds a user, twelve monthly periods,
 * options and closing flags once. Each test builds its own OpenEngine, and destroying one ends its
 * session in the register. Rights and named locks go through the context's task register.
 */
#include "common/engineopen.h"
#include "enginefixture.h"
#include "kit/kderror.h"
#include "kit/taskregister.h"
#include "kit/zzpubfun.h"
#include "testdb.h"

#include <QApplication>

// An engine context opened from connections, a user and a date, as a
// batch tool or a test opens one: the session's values, the side's options
// and closed months as the account holds them, and rights checked in the
// system database.
class TestEngineOpen : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    QString m_account;
    KdDatabase m_system, m_db;

    // Builds a login for account 001 and year 2026, the year the seeded periods cover; only the
    // user varies.
    EngineLogin login(const QString &user = QStringLiteral("u1")) const
    {
        EngineLogin l;
        l.accId = QStringLiteral("001");
        l.year = 2026;
        l.userId = user;
        l.date = QDate(2026, 5, 10);
        return l;
    }

private slots:
    void initTestCase()
    {
        m_account = m_store.accountConnectString(QStringLiteral("engineopen"));
        createEngineStore(m_store.systemConnectString(), m_account);
        m_system.Open(m_store.systemConnectString());
        m_db.Open(m_account);
        m_system.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_User (cUser_Id, cUser_Name, cPassword) VALUES ('u1', '出纳甲', 'none')"));
        // Each period runs from the first of its month to the day before the next month's first.
        for (int month = 1; month <= 12; ++month) {
            const QDate first(2026, month, 1);
            m_system.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Period (cAcc_ID, iYear, iID, dBegin, dEnd)"
                                            " VALUES ('001', 2026, ?, ?, ?)"),
                             {month, first, first.addMonths(1).addDays(-1)});
        }
        // cGoodClass has a null value and the default '2,2', which the session takes;
        // iStrsQuanDecDgt has the value 3, which is used instead of its default 2.
        m_db.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cValue, cDefault) VALUES"
                                    " ('AA', '01', 'iStrsQuanDecDgt', '3', '2'), ('AA', '30', 'cGoodClass', NULL, '2,2'),"
                                    " ('AP', '09', 'dAPStartDate', '2026-03-01', NULL),"
                                    " ('AP', '20', 'iRegDateStyle', '1', '0')"));
        // Periods 1 to 4 are flagged closed for AP, so the last closed period is 4.
        for (int period = 1; period <= 12; ++period)
            m_db.Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (?, ?)"), {period, period <= 4});
    }

    void opensWhatTheAccountHolds()
    {
        OpenEngine engine(m_db, m_system, login());
        const SessionContext &s = engine.ctx.values();
        QCOMPARE(s.cUserName, QStringLiteral("出纳甲"));
        QCOMPARE(s.cLocalExchName, QStringLiteral("人民币"));
        QCOMPARE(s.iQuanDecDgt, 3);
        QCOMPARE(engine.ctx.options().iRegDateStyle, 1);
        // dAPStartDate sets both the start date and the start month 3.
        QCOMPARE(engine.ctx.options().dStartDate, QDate(2026, 3, 1));
        QCOMPARE(s.iStartMonth, 3);
        QCOMPARE(s.iLastClosedPeriod, 4);
        QVERIFY(s.iSessionId > 0);
        QCOMPARE(s.cGoodClass, QStringLiteral("2,2"));
        QVERIFY2(engine.loadMessages.isEmpty(), qPrintable(engine.loadMessages.lastText()));
        // Periods follow the account's calendar.
        QVERIFY(engine.ctx.pubFun);
        QCOMPARE(engine.ctx.pubFun->GetPeriod(QDate(2026, 7, 31)), 7);
        // A date before the account year maps to period 0.
        QCOMPARE(engine.ctx.pubFun->GetPeriod(QDate(2025, 12, 31)), 0);
    }

    // Rights come from the system database: none held, none granted; a
    // named lock is this session's until it lets go.
    void checksRightsAndLocks()
    {
        OpenEngine engine(m_db, m_system, login());
        OpenEngine other(m_db, m_system, login(QStringLiteral("u2")));
        // granted starts true, so the check shows that TaskExec clears it while the user holds no
        // right.
        bool granted = true;
        QVERIFY(engine.ctx.tasks->TaskExec(QStringLiteral("AP0807"), -1, 0, granted));
        QVERIFY(!granted);
        m_system.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_HoldAuth (cUser_Id, cAcc_Id, iYear, cAuth_Id)"
                                        " VALUES ('u1', '001', 2026, 'AP0807')"));
        QVERIFY(engine.ctx.tasks->TaskExec(QStringLiteral("AP0807"), -1, 0, granted));
        QVERIFY(granted);
        QVERIFY(engine.ctx.tasks->TaskExec(QStringLiteral("AP0807"), 0, 0, granted));
        QVERIFY(granted);

        // The first session takes SYSLOCK2 and the second is refused. Only after the first calls
        // TaskExec with 0 is the second granted.
        QVERIFY(engine.ctx.tasks->TaskExec(QStringLiteral("SYSLOCK2"), -1, 0, granted) && granted);
        QVERIFY(other.ctx.tasks->TaskExec(QStringLiteral("SYSLOCK2"), -1, 0, granted) && !granted);
        QVERIFY(engine.ctx.tasks->StillHolds(QStringLiteral("SYSLOCK2")));
        QVERIFY(engine.ctx.tasks->TaskExec(QStringLiteral("SYSLOCK2"), 0, 0, granted) && granted);
        QVERIFY(other.ctx.tasks->TaskExec(QStringLiteral("SYSLOCK2"), -1, 0, granted) && granted);
    }

    // Closing the context ends its session in the register.
    void closesItsSession()
    {
        qint64 id = 0;
        {
            OpenEngine engine(m_db, m_system, login());
            // The id is read inside the block; once the destructor runs, the register must hold no
            // row with it.
            id = engine.values.iSessionId;
        }
        QCOMPARE(m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_Session WHERE iSession_Id = ?"), {id})
                     .toInt(),
                 0);
    }

    void refusesAnUnknownAccountYear()
    {
        EngineLogin l = login();
        // Periods were seeded for 2026 only, so opening a login for 2031 must throw KdError.
        l.year = 2031;
        QVERIFY_THROWS_EXCEPTION(KdError, OpenEngine(m_db, m_system, l));
    }
};

QELMAR_TEST_MAIN(TestEngineOpen)
#include "tst_db_engineopen.moc"
