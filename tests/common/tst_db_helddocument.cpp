#include "common/helddocument.h"
#include "common/vouchlocks.h"
#include "enginefixture.h"
#include "sessionclearing.h"
#include "testdb.h"
#include "testmoney.h"

#include <QApplication>
#include <QThread>
#include <thread>

// A save under a row lock asks, inside its transaction, whether the lock is
// still its own and the rows still as the window read them.
class TestHeldDocument : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    QString m_account;
    std::unique_ptr<EngineSession> m_a;
    std::unique_ptr<EngineSession> m_b;

    EngineContext &a() { return m_a->ctx; }
    EngineContext &b() { return m_b->ctx; }
    KdDatabase &db() { return m_a->account; }

    bool lock(EngineContext &ctx, const QString &id)
    {
        return LockVouchID(ctx, QStringLiteral("P0"), QStringLiteral("修改"), ctx.values().cUserName, GetStationName(),
                           id);
    }
    HeldDocument held(const QString &id)
    {
        HeldDocument doc(QStringLiteral("P0"), id);
        doc.watch(a(), QStringLiteral("SELECT * FROM Ap_Vouch WHERE cLink = ?"), {QStringLiteral("P0") + id});
        return doc;
    }
    QString refusal(const HeldDocument &doc)
    {
        KdTransaction transaction(a().db);
        const QString text = doc.refusal(a());
        transaction.commit();
        return text;
    }
    int lockRows(qint64 session)
    {
        return db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch WHERE iSession_Id = ?"), {session}).toInt();
    }

private slots:
    void initTestCase()
    {
        m_account = m_store.accountConnectString(QStringLiteral("held"));
        createEngineStore(m_store.systemConnectString(), m_account);
    }

    void init()
    {
        // fresh sessions: a cleared one is not reused
        m_a.reset();
        m_b.reset();
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("张三"));
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("李四"));
        db().Execute(QStringLiteral("DELETE FROM LockVouch"));
        db().Execute(QStringLiteral("DELETE FROM Ap_Vouch"));
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, cDwCode, iAmount, iRAmount, cFlag)"
                                    " VALUES ('P0D1', 'P0', 'D1', 'V01', ?, ?, 'AP')"),
                     {mv("1000"), mv("1000")});
    }

    void heldAndUnchangedPasses()
    {
        QVERIFY(lock(a(), QStringLiteral("D1")));
        const HeldDocument doc = held(QStringLiteral("D1"));
        QCOMPARE(refusal(doc), QString());
        QCOMPARE(refusal(doc), QString());
    }

    // What a window read is what it saves over: a row changed, audited or
    // gone since is refused with its own words.
    void changedRowsAreRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("expected");
        QTest::newRow("amount") << QStringLiteral("UPDATE Ap_Vouch SET iAmount = iAmount + 1")
                                << HeldDocument::documentTexts().changed;
        QTest::newRow("audited") << QStringLiteral("UPDATE Ap_Vouch SET cCheckMan = 'li'")
                                 << HeldDocument::documentTexts().changed;
        QTest::newRow("deleted") << QStringLiteral("DELETE FROM Ap_Vouch") << HeldDocument::documentTexts().gone;
    }
    void changedRowsAreRefused()
    {
        QFETCH(QString, change);
        QFETCH(QString, expected);
        QVERIFY(lock(a(), QStringLiteral("D1")));
        HeldDocument doc = held(QStringLiteral("D1"));
        db().Execute(change);
        QCOMPARE(refusal(doc), expected);
        // the window's own save read back
        doc.rewatch(a());
        QCOMPARE(refusal(doc), QString());
    }

    // Cleared as dead while the window was open: another clerk took the
    // lock and holds it, or has let it go again, or nobody touched it and
    // the session came back.
    void lockLostToAnotherSession()
    {
        QVERIFY(lock(a(), QStringLiteral("D1")));
        const HeldDocument doc = held(QStringLiteral("D1"));
        clearAsDead(*m_a, *m_b);
        QVERIFY(lock(b(), QStringLiteral("D1")));
        beatAgain(*m_a);
        QCOMPARE(refusal(doc), BusyRefusal(HeldDocument::documentTexts().busy, QStringLiteral("李四：修改")));
        UnLockVouchID(b(), QStringLiteral("P0"), QStringLiteral("D1"));
        QCOMPARE(refusal(doc), kLockLostText);
    }

    void sessionBackBeforeAnyoneTookTheLock()
    {
        QVERIFY(lock(a(), QStringLiteral("D1")));
        const HeldDocument doc = held(QStringLiteral("D1"));
        clearAsDeadAndReturn(*m_a, *m_b);
        // the row still names the session, which is registered again
        QCOMPARE(lockRows(a().values().iSessionId), 1);
        QVERIFY(SessionRevivalPending(a()));
        QCOMPARE(refusal(doc), kLockLostText);
        // inside a transaction nothing is dropped: a rollback would bring it back
        {
            KdTransaction transaction(a().db);
            QVERIFY(!DropLocksOfRevivedSession(a()));
        }
        QVERIFY(DropLocksOfRevivedSession(a()));
        QVERIFY(!DropLocksOfRevivedSession(a()));   // once
        QCOMPARE(lockRows(a().values().iSessionId), 0);
        QCOMPARE(refusal(doc), kLockLostText);
        // a lock taken afresh is trusted again
        QVERIFY(lock(a(), QStringLiteral("D1")));
        QCOMPARE(refusal(held(QStringLiteral("D1"))), QString());
    }

    // A lock taken while the session was cleared and not yet back: the
    // revival drops it before the next lock is taken.
    void lockTakenWhileClearedIsDroppedOnReturn()
    {
        clearAsDead(*m_a, *m_b);
        QVERIFY(lock(a(), QStringLiteral("D1")));
        const HeldDocument doc = held(QStringLiteral("D1"));
        QCOMPARE(refusal(doc), kLockLostText);   // its session is not registered
        beatAgain(*m_a);
        QVERIFY(lock(a(), QStringLiteral("D2")));  // drops the D1 row first
        QCOMPARE(refusal(doc), kLockLostText);
        QVERIFY(lock(b(), QStringLiteral("D1")));
    }

    // The check holds the lock row to the commit: a session clearing this
    // one as dead meanwhile waits for the save and takes the lock after it.
    void clearingWaitsForTheSave()
    {
        if (db().Engine() != SqlEngine::PostgreSQL)
            QSKIP("SQLite writers wait for each other's whole transaction anyway");
        QVERIFY(lock(a(), QStringLiteral("D1")));
        const HeldDocument doc = held(QStringLiteral("D1"));
        KdTransaction transaction(a().db);
        QCOMPARE(doc.refusal(a()), QString());
        clearAsDead(*m_a, *m_b);
        bool taken = false;
        Money seen;
        std::thread other([&] {
            taken = lock(b(), QStringLiteral("D1"));
            seen = b().db.Scalar(QStringLiteral("SELECT iAmount FROM Ap_Vouch WHERE cLink = 'P0D1'")).value<Money>();
        });
        QThread::msleep(500);
        a().db.Execute(QStringLiteral("UPDATE Ap_Vouch SET iAmount = ? WHERE cLink = 'P0D1'"), {mv("500")});
        transaction.commit();
        other.join();
        QVERIFY(taken);
        QCOMPARE(seen, m("500"));   // taken after the save, not under it
    }
};

QELMAR_TEST_MAIN(TestHeldDocument)
#include "tst_db_helddocument.moc"
