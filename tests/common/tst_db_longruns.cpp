#include "common/locklease.h"
#include "common/progress.h"
#include "commonui/progressdialog.h"
#include "enginefixture.h"
#include "platform/modalseam.h"
#include "testdb.h"

#include <QApplication>
#include <QProgressDialog>

// What a long posting relies on between its documents: that it still holds
// its lock, and whether the user cancelled.
class TestLongRuns : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    QString m_account;
    std::unique_ptr<EngineSession> m_a;
    std::unique_ptr<EngineSession> m_b;

    int rows() { return m_a->account.Scalar(QStringLiteral("SELECT COUNT(*) FROM t_run")).toInt(); }

    // Another session finds `a` silent too long and takes its lock.
    void clearAAsDead()
    {
        m_a->system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET cHost = 'another-host',"
                                           " iHeartbeat = iHeartbeat - 600 WHERE iSession_Id = ?"),
                            {m_a->tasks->sessionId()});
        bool granted = false;
        QVERIFY(m_b->ctx.tasks->TaskExec(QStringLiteral("SYSLOCK2"), -1, 0, granted));
        QVERIFY(granted);
    }

    // A run over `count` items of the shape a posting has: one row each in
    // one transaction, the lease checked between items and before commit,
    // the progress stepped after each. Returns the items done.
    int run(EngineContext &ctx, int count, LockLease &lease)
    {
        KdTransaction transaction(ctx.db);
        ProgressRun progress(ctx, count, QStringLiteral("正在记账"));
        int done = 0;
        for (; done < count; ++done) {
            lease.check();
            ctx.db.Execute(QStringLiteral("INSERT INTO t_run (n) VALUES (?)"), {done});
            if (!progress.step(done + 1)) {
                ++done;
                break;
            }
        }
        lease.confirm();
        transaction.commit();
        return done;
    }

private slots:
    void initTestCase()
    {
        m_account = m_store.accountConnectString(QStringLiteral("runs"));
        createEngineStore(m_store.systemConnectString(), m_account);
        KdDatabase account;
        account.Open(m_account);
        account.Execute(QStringLiteral("CREATE TABLE t_run (n INTEGER)"));
    }

    void init()
    {
        ModalSeam::reset();
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("张三"));
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("李四"));
        bool granted = false;
        QVERIFY(m_a->ctx.tasks->TaskExec(QStringLiteral("SYSLOCK2"), -1, 0, granted));
        QVERIFY(granted);
        m_a->account.Execute(QStringLiteral("DELETE FROM t_run"));
    }

    void cleanup()
    {
        m_b->tasks->close();
        m_a->tasks->close();
        m_b.reset();
        m_a.reset();
    }

    void heldLockLetsTheRunCommit()
    {
        LockLease lease(m_a->ctx, QStringLiteral("SYSLOCK2"), 0);
        QCOMPARE(run(m_a->ctx, 5, lease), 5);
        QCOMPARE(rows(), 5);
    }

    // The lock went to another session: the run stops at its next check and
    // nothing of it stays.
    void lostLockRollsTheRunBack()
    {
        LockLease lease(m_a->ctx, QStringLiteral("SYSLOCK2"), 0);
        lease.confirm();
        clearAAsDead();
        try {
            run(m_a->ctx, 5, lease);
            QFAIL("the run went on without its lock");
        } catch (const LockLost &e) {
            QCOMPARE(e.description(), QStringLiteral("记账锁已失效，本次记账已全部撤销。"));
        }
        QCOMPARE(rows(), 0);
        QCOMPARE(m_a->account.TransLevel(), 0);
    }

    // Between items the register is asked at most once per interval; before
    // the commit always.
    void checkBeforeCommitIsNeverSkipped()
    {
        LockLease lease(m_a->ctx, QStringLiteral("SYSLOCK2"), 60 * 60 * 1000);
        clearAAsDead();
        lease.check();
        QVERIFY_THROWS_EXCEPTION(LockLost, run(m_a->ctx, 3, lease));
        QCOMPARE(rows(), 0);
    }

    void noRegisterIsNoLock()
    {
        EngineContext ctx;
        ctx.db = m_a->account;
        LockLease lease(ctx);
        QVERIFY_THROWS_EXCEPTION(LockLost, lease.confirm());
    }

    void cancelStopsBetweenItems_data()
    {
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<int>("done");
        QTest::newRow("never") << -1 << 6;
        QTest::newRow("after the first") << 1 << 1;
        QTest::newRow("in the middle") << 3 << 3;
        QTest::newRow("after the last") << 6 << 6;
    }
    void cancelStopsBetweenItems()
    {
        QFETCH(int, cancelAt);
        QFETCH(int, done);
        DialogProgress progress;
        m_a->ctx.progress = &progress;
        if (cancelAt > 0)
            ModalSeam::queueProgressCancel(cancelAt);
        LockLease lease(m_a->ctx);
        QCOMPARE(run(m_a->ctx, 6, lease), done);
        QCOMPARE(rows(), done);
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{QStringLiteral("frmProgress")});
        QVERIFY(!progress.dialog());     // ended with the run
    }

    // Without a sink every step goes on; a run that throws still ends its
    // dialog.
    void progressEndsWithTheRun()
    {
        LockLease lease(m_a->ctx);
        QCOMPARE(run(m_a->ctx, 4, lease), 4);

        DialogProgress progress;
        m_a->ctx.progress = &progress;
        clearAAsDead();
        LockLease lost(m_a->ctx, QStringLiteral("SYSLOCK2"), 0);
        QVERIFY_THROWS_EXCEPTION(LockLost, run(m_a->ctx, 4, lost));
        QVERIFY(!progress.dialog());
    }
};

QELMAR_TEST_MAIN(TestLongRuns)
#include "tst_db_longruns.moc"
