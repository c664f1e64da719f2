// The host shell refuses a system database it would otherwise make empty,
// or one whose connect string carries a password, before it loads anything.
#include "testdb.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class TestShellSystem : public QObject
{
    Q_OBJECT

private slots:
    void refusedSystemOption_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing SQLite file") << QStringLiteral("Driver=SQLite;System=%1/system.db")
                                             << QStringLiteral("系统数据库不存在：%1/system.db");
        QTest::newRow("password") << QStringLiteral("Driver=PostgreSQL;Host=localhost;Database=qelmar; password =x")
                                  << QStringLiteral("~/.pgpass");
    }

    void refusedSystemOption()
    {
        QFETCH(QString, system);
        QFETCH(QString, message);
        QTemporaryDir dir;
        if (system.contains(QLatin1String("%1"))) {
            system = system.arg(dir.path());
            message = message.arg(dir.path());
        }
        QProcess shell;
        shell.start(QStringLiteral(QELMAR_SHELL), {QStringLiteral("--system"), system});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 2);
        const QString said = QString::fromLocal8Bit(shell.readAllStandardError());
        QVERIFY2(said.contains(message), qPrintable(said));
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/system.db")));
    }
};

QELMAR_TEST_MAIN(TestShellSystem)
#include "tst_shellsystem.moc"
