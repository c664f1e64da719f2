// The host shell refuses a system database it would otherwise make empty,
// or one whose connect string carries a password, before it loads anything;
// its command line is read in Chinese before it needs a display.
#include "testdb.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// Runs the built shell as a child process and judges it only by its exit status, its exit code,
// what it writes and the files it leaves.
class TestShellSystem : public QObject
{
    Q_OBJECT

private slots:
    void refusedSystemOption_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("message");
        // %1 becomes a fresh temporary folder, so the named file cannot exist yet; the expected
        // message carries the same path.
        QTest::newRow("missing SQLite file") << QStringLiteral("Driver=SQLite;System=%1/system.db")
                                             << QStringLiteral("系统数据库不存在：%1/system.db");
        // The key is written in lower case with blanks around it; the test checks only that the
        // message text is contained in the output, not the whole output.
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
        // A shell that waited on a database or a display would fail this 30-second limit instead
        // of hanging the run.
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 2);
        const QString said = QString::fromLocal8Bit(shell.readAllStandardError());
        QVERIFY2(said.contains(message), qPrintable(said));
        // The refused file must still be absent after the shell ends, so the refusal comes before
        // anything creates it; for the password row the folder is simply left empty.
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/system.db")));
    }

    void commandLineNeedsNoDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");   // the start of what the shell says
        // Every refused command line ends with code 2 and writes to standard error; only --help
        // ends with 0 and writes to standard output, matching the stream chosen below.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--colour")} << 2
                                        << QStringLiteral("qelmar: 未知选项：--colour（见 --help）");
        QTest::newRow("value missing") << QStringList{QStringLiteral("--user")} << 2
                                       << QStringLiteral("qelmar: 选项 --user 缺少取值。");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("用法：qelmar [选项]");
        // Qt's own options are left to the application object
        QTest::newRow("Qt's option") << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                                    QStringLiteral("--system"),
                                                    QStringLiteral("Driver=SQLite;System=/nowhere/s.db")}
                                     << 2 << QStringLiteral("qelmar: 系统数据库不存在：/nowhere/s.db");
    }

    void commandLineNeedsNoDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, said);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With no display variables and no platform in the environment, a shell that built its GUI
        // application before reading its command line could not start, so each row also checks
        // that order.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        QProcess shell;
        shell.setProcessEnvironment(environment);
        shell.start(QStringLiteral(QELMAR_SHELL), arguments);
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
        QCOMPARE(shell.exitCode(), status);
        const QString text = QString::fromLocal8Bit(status == 0 ? shell.readAllStandardOutput()
                                                                : shell.readAllStandardError());
        QVERIFY2(text.startsWith(said), qPrintable(text));
        // None of these English words may appear, so each row's text must come from the shell's
        // own Chinese messages; "platform" also shows that the -platform option was not reported
        // back.
        for (const char *english : {"Usage", "Options", "Displays", "platform"})
            QVERIFY2(!text.contains(QLatin1String(english)), qPrintable(text));
    }
};

QELMAR_TEST_MAIN(TestShellSystem)
#include "tst_shellsystem.moc"
