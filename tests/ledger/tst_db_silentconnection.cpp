#include "../common/enginefixture.h"
#include "common/vouchlocks.h"
#include "kit/connectinfo.h"
#include "ledger/posting.h"
#include "silentrelay.h"
#include "testdb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

// A clerk whose network falls silent in the middle of a posting (a dropped
// VPN, a hung switch), beside a clerk on the same machine whose network
// holds. The silent clerk's connections run through a relay that stops
// passing bytes between two statements of the posting.
class TestSilentConnection : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;

    // `connect` reached through the relay, with short waits for a test.
    static QString throughRelay(const QString &connect, int relayPort)
    {
        ConnectInfo info = ConnectInfo::parse(connect);
        info.setValue(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        info.setValue(QStringLiteral("Port"), QString::number(relayPort));
        info.setValue(QStringLiteral("ConnectTimeout"), QStringLiteral("2"));
        info.setValue(QStringLiteral("IdleInTransactionTimeout"), QStringLiteral("3"));
        return info.toString();
    }

    static QString seconds(const QElapsedTimer &clock)
    {
        return QString::number(clock.elapsed() / 1000.0, 'f', 1) + QStringLiteral(" s");
    }

private slots:
    // The silent clerk is told "数据库服务器没有应答" at the first give-up,
    // with one attempt to reach the server while the posting is abandoned;
    // the server ends the transaction left waiting; the other clerk is
    // refused with the holder named until the silent clerk's network is
    // back (or his heartbeat is past the limit, which the probe of the
    // login's tests measures), when the lock it could not free is freed and
    // the other posts.
    void postingOnASilentConnectionIsBounded()
    {
        if (TestStore::engine() != SqlEngine::PostgreSQL)
            QSKIP("a connection that falls silent is PostgreSQL's");
        const QString account = m_store.accountConnectString(QStringLiteral("silent"));
        createEngineStore(m_store.systemConnectString(), account);
        const ConnectInfo server = ConnectInfo::parse(account);
        SilentRelay relay(server.value(QStringLiteral("Host")), server.value(QStringLiteral("Port")).toInt());
        QVERIFY(relay.isListening());

        EngineSession a(throughRelay(m_store.systemConnectString(), relay.port()),
                        throughRelay(account, relay.port()), QStringLiteral("张三"));
        EngineSession b(m_store.systemConnectString(), account, QStringLiteral("李四"));
        b.account.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS silent_t (id INTEGER)"));
        const qint64 backendA = a.account.Scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();

        QElapsedTimer clock;
        clock.start();
        QString errA;
        const QString doneA = RunPosting(a.ctx, QStringLiteral("HX-A"), [&](QString &) {
            a.account.Execute(QStringLiteral("INSERT INTO silent_t (id) VALUES (1)"));
            relay.silence();
            a.account.Execute(QStringLiteral("INSERT INTO silent_t (id) VALUES (2)"));
            return true;
        }, &errA);
        qInfo("clerk A (silent network): \"%s\" after %s", qPrintable(errA), qPrintable(seconds(clock)));
        QVERIFY(doneA.isEmpty());
        QVERIFY2(errA.contains(QStringLiteral("数据库服务器没有应答")), qPrintable(errA));
        QVERIFY(!errA.contains(QStringLiteral("记账锁已失效")));

        // A's lock row stayed (its free never reached the server), and A's
        // process lives: B is refused, and told who holds the lock.
        clock.restart();
        QString errB;
        bool busy = false;
        QVERIFY(RunPosting(b.ctx, QStringLiteral("HX-B"), [](QString &) { return true; }, &errB, false, &busy)
                    .isEmpty());
        qInfo("clerk B while A is silent: \"%s\" after %s", qPrintable(errB), qPrintable(seconds(clock)));
        QVERIFY(busy);
        QCOMPARE(errB, BusyRefusal(PostText::LockBusy, QStringLiteral("张三")));

        // The server ends A's transaction: its row never lands and locks nothing.
        clock.restart();
        bool ended = false;
        while (!ended && clock.elapsed() < 30000) {
            ended = !b.account
                         .Scalar(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = ?"
                                                " AND state LIKE 'idle in transaction%'"),
                                 {backendA})
                         .isValid();
            if (!ended)
                QThread::msleep(200);
        }
        qInfo("A's transaction ended by the server after %s more", qPrintable(seconds(clock)));
        QVERIFY(ended);
        QCOMPARE(b.account.Scalar(QStringLiteral("SELECT COUNT(*) FROM silent_t")).toInt(), 0);

        // A's network is back: its next call of the register frees the lock.
        relay.resume();
        QThread::sleep(2);   // past the moment in which a silent server is not tried again
        clock.restart();
        a.tasks->touch();
        QVERIFY(b.tasks->isLockFree(TaskLock::Posting));
        QCOMPARE(RunPosting(b.ctx, QStringLiteral("HX-B"), [](QString &) { return true; }, &errB),
                 QStringLiteral("HX-B"));
        qInfo("clerk B once A's network is back: posted after %s", qPrintable(seconds(clock)));
    }
};

QELMAR_TEST_MAIN(TestSilentConnection)
#include "tst_db_silentconnection.moc"
