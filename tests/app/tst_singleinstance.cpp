// A second start of the shell finds the running one and asks it to the front.
#include "singleinstance.h"
#include "testdb.h"

#include <QFile>
#include <QTemporaryDir>
#include <thread>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondStartReachesTheFirst()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shell.socket"));
        bool asked = false;
        // nobody listens yet
        QVERIFY(!SingleInstance(path).askRunningToFront(200));

        // a crashed shell left its socket file behind
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();

        SingleInstance first(path);
        int fronts = 0;
        first.onFront = [&fronts] { ++fronts; };
        QVERIFY(first.listen());

        // the running shell answers from its event loop
        std::thread second([&asked, path] { asked = SingleInstance(path).askRunningToFront(5000); });
        QTRY_COMPARE(fronts, 1);
        second.join();
        QVERIFY(asked);
    }
};

QELMAR_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
