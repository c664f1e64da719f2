// qelmar-admin through its commands: refusals that must come before anything
// is made, and the session commands.
#include "admintool.h"
#include "testdb.h"

#include "db/demoaccount.h"
#include "db/systemadmin.h"
#include "common/engineopen.h"
#include "kit/accountversion.h"
#include "settings/subjectsettings.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/kdlogin.h"

#include <QDate>
#include <QDir>
#include <QTcpServer>
#include <QThread>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <future>
#include <tuple>

namespace {

// The result of one run of the tool, caught in memory: its return value and all it wrote to its
// two streams, so a test can compare whole messages.
struct Outcome
{
    // The tests below expect 0 when a command did its work, 1 when a server or file could not be
    // used or an upgrade was refused, 2 when the command line or its input was refused before
    // anything changed, and 3 when load-chart wrote some rows and refused others.
    int status = 0;
    QString out;
    QString err;
};

// Runs AdminTool::run in this process, with QTextStreams writing into the Outcome's strings, so no
// child process or console is involved and each call starts from fresh text.
Outcome admin(const QStringList &arguments)
{
    Outcome result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    // The program name goes first, as argv[0] would, so the tool's parser finds the command as the
    // second word; `arguments` never carries it.
    result.status = AdminTool::run(QStringList{QStringLiteral("qelmar-admin")} + arguments, out, err);
    return result;
}

} // namespace

// Qt Test runs each private slot as a test, feeding a `_data` slot's rows to the slot of the same
// name. All tests share the one system database and account 001 with its year 2026 that
// initTestCase makes, so a test that adds rows or years removes them or uses a year of its own.
class TestAdminTool : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any test; cleanup runs after each test function.
    void initTestCase();
    void cleanup();

    void commandsNeedAnExistingSystem_data();
    void commandsNeedAnExistingSystem();
    void passwordInTheSystemOptionIsRefused_data();
    void passwordInTheSystemOptionIsRefused();
    void createAccountChecksEveryOptionFirst_data();
    void createAccountChecksEveryOptionFirst();
    void enableRefusesAYearWhoseDatabaseIsGone();
    void olderAccountIsRefusedUntilUpgraded();
    void laterAccountIsLeftAlone();
    void demoOfAnEarlierBuildIsBroughtUpToDate();
    void optionsAreExplainedInChinese_data();
    void optionsAreExplainedInChinese();
    void optionDescriptionsLineUp();
    void sessionsAreListedAndCleared();
    void sessionHeardFromWhileClearedStays();
    void outdatedSystemIsUpgradedWhenOpened();
    void serverFailuresAreToldInTheUsersWords_data();
    void serverFailuresAreToldInTheUsersWords();
    void newAccountStartsWithTheStandardChart();
    void chartFileRowsAreCheckedOneByOne();
    void balanceFileIsRefusedWhole_data();
    void balanceFileIsRefusedWhole();
    void openingBalancesAreNeverReplacedSilently();
    void addUserRefusesATakenIdOrNoName_data();
    void addUserRefusesATakenIdOrNoName();
    void rightsAreListedAsGrantTakesThem();
    void sqliteFileProblemsAreNamed();

private:
    // The TestStore's system connect string, passed as --system to nearly every command and used
    // to open m_system.
    QString system() const { return m_store.systemConnectString(); }
    QString yearDatabase(int year) const;
    bool yearDatabaseExists(int year);
    bool login(KdLogin &session, int year = 2026);
    void addYear(int year);
    KdDatabase accountYear(int year);
    Outcome adminWithFile(const QStringList &arguments, const QString &option, const QString &text);
    QStringList glStart(const QString &start) const;
    QStringList openingBalances();

    // m_store supplies the folder for SQLite files and the system connect string; m_system is a
    // direct connection to that system database, opened once in initTestCase, through which tests
    // read what the tool left and alter rows behind its back.
    TestStore m_store;
    KdDatabase m_system;
};

// On PostgreSQL a year lives in a schema of the server's database, on SQLite in a file of its own
// in the store's folder; for 2026 the name is "adm_y2026" or "adm_2026.db".
QString TestAdminTool::yearDatabase(int year) const
{
    return TestStore::engine() == SqlEngine::PostgreSQL ? QStringLiteral("adm_y%1").arg(year)
                                                        : QStringLiteral("adm_%1.db").arg(year);
}

// Lets a test prove that a refused command made no year database, whichever engine the store uses.
bool TestAdminTool::yearDatabaseExists(int year)
{
    // Scalar gives an invalid QVariant when the query returns no row, so a valid result means the
    // schema is there.
    if (TestStore::engine() == SqlEngine::PostgreSQL)
        return m_system.Scalar(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {yearDatabase(year)})
            .isValid();
    // On SQLite the year's database is the file named by yearDatabase in the store's folder.
    return QFile::exists(QDir(m_store.folder()).filePath(yearDatabase(year)));
}

// Logs user "demo" with password "secret" into account 001 for `year`, with a login date of 27
// March of that year, against the shared system; false means refused, with the reason in
// session.ErrMsg().
bool TestAdminTool::login(KdLogin &session, int year)
{
    return session.Login(QStringLiteral("DP"), QStringLiteral("001"), QString::number(year), QStringLiteral("demo"),
                         QStringLiteral("secret"), QStringLiteral("%1-03-27").arg(year), system());
}

// A further year of account 001 in a database of its own, open to "demo".
void TestAdminTool::addYear(int year)
{
    // The year gets its own database named by yearDatabase, so it can be dropped or aged without
    // touching 2026.
    const Outcome added = admin({QStringLiteral("add-year"), QStringLiteral("--system"), system(),
                                 QStringLiteral("--account"), QStringLiteral("001"), QStringLiteral("--year"),
                                 QString::number(year), QStringLiteral("--database"), yearDatabase(year)});
    QVERIFY2(added.status == 0, qPrintable(added.err));
    // add-year alone gives "demo" no right to the new year; without this grant the login in the
    // tests that use the year would be refused for another reason than the one tested.
    const Outcome granted = admin({QStringLiteral("grant"), QStringLiteral("--system"), system(),
                                   QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--account"),
                                   QStringLiteral("001"), QStringLiteral("--year"), QString::number(year),
                                   QStringLiteral("--all")});
    QVERIFY2(granted.status == 0, qPrintable(granted.err));
}

// Order matters: the system database must exist before an account can be made in it, m_system can
// only open it once it exists, and the user must exist before grant can name it.
void TestAdminTool::initTestCase()
{
    // Fails the whole run at once if the store's system cannot be made, since every test relies on
    // it.
    const Outcome created = admin({QStringLiteral("create-system"), QStringLiteral("--system"), system()});
    QVERIFY2(created.status == 0, qPrintable(created.err));
    // Account 001, named 管理测试, with its 2026 year in the database yearDatabase(2026); the login
    // refusals below quote this name.
    const Outcome account = admin({QStringLiteral("create-account"), QStringLiteral("--system"), system(),
                                   QStringLiteral("--id"), QStringLiteral("001"), QStringLiteral("--name"),
                                   QStringLiteral("管理测试"), QStringLiteral("--database"), yearDatabase(2026),
                                   QStringLiteral("--year"), QStringLiteral("2026")});
    QVERIFY2(account.status == 0, qPrintable(account.err));
    m_system.Open(system());
    // The user is added through SystemAdmin rather than add-user, which the test further down
    // shows refusing before it asks for a password.
    SystemAdmin(m_system).addUser(QStringLiteral("demo"), QStringLiteral("演示员"), QStringLiteral("secret"));
    // --all gives "demo" every right on 2026, so the logins and TaskExec calls below are not
    // refused for want of a right.
    const Outcome granted = admin({QStringLiteral("grant"), QStringLiteral("--system"), system(),
                                   QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--account"),
                                   QStringLiteral("001"), QStringLiteral("--year"), QStringLiteral("2026"),
                                   QStringLiteral("--all")});
    QVERIFY2(granted.status == 0, qPrintable(granted.err));
}

// Empties the session, task-lock and session-task tables of the system schema after each test, so
// a session a test left behind neither shows in a later listing nor holds a lock a later login
// needs.
void TestAdminTool::cleanup()
{
    for (const char *table : {"Zy_Session", "Zy_TaskLock", "Zy_SessionTask"})
        m_system.Execute(QStringLiteral("DELETE FROM kdsystem.%1").arg(QLatin1String(table)));
}

// Opening a missing SQLite file would make an empty system database there.
void TestAdminTool::commandsNeedAnExistingSystem_data()
{
    // Each row is a command with every option but --system; the test adds a --system that names an
    // SQLite file that is not there.
    QTest::addColumn<QStringList>("arguments");
    // Rows cover the session commands, account and year creation, users, grants and enable, so
    // each must check for a system before doing its own work.
    QTest::newRow("sessions") << QStringList{QStringLiteral("sessions")};
    QTest::newRow("clear-session") << QStringList{QStringLiteral("clear-session"), QStringLiteral("--dead")};
    // x.db is checked after the run: a command that made the year database before finding no
    // system would leave it behind.
    QTest::newRow("create-account") << QStringList{QStringLiteral("create-account"), QStringLiteral("--id"),
                                                   QStringLiteral("002"), QStringLiteral("--name"), QStringLiteral("x"),
                                                   QStringLiteral("--database"), QStringLiteral("x.db"),
                                                   QStringLiteral("--year"), QStringLiteral("2026")};
    QTest::newRow("add-year") << QStringList{QStringLiteral("add-year"), QStringLiteral("--account"),
                                             QStringLiteral("001"), QStringLiteral("--year"), QStringLiteral("2027"),
                                             QStringLiteral("--database"), QStringLiteral("x.db")};
    QTest::newRow("add-user") << QStringList{QStringLiteral("add-user"), QStringLiteral("--id"), QStringLiteral("u"),
                                             QStringLiteral("--name"), QStringLiteral("u")};
    QTest::newRow("grant") << QStringList{QStringLiteral("grant"), QStringLiteral("--user"), QStringLiteral("demo"),
                                          QStringLiteral("--account"), QStringLiteral("001"), QStringLiteral("--year"),
                                          QStringLiteral("2026"), QStringLiteral("--all")};
    QTest::newRow("enable") << QStringList{QStringLiteral("enable"), QStringLiteral("--account"), QStringLiteral("001"),
                                           QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--side"),
                                           QStringLiteral("AP"), QStringLiteral("--start"),
                                           QStringLiteral("2026-01-01")};
}

// The command is run twice, against no file and against an empty file, and must refuse both with
// status 2 and create neither the system file nor the year database.
void TestAdminTool::commandsNeedAnExistingSystem()
{
    QFETCH(QStringList, arguments);
    // A path in the store's folder that no step ever creates.
    const QString file = m_store.folder() + QStringLiteral("/mistyped-system.db");
    const Outcome missing = admin(arguments + QStringList{QStringLiteral("--system"),
                                                          QStringLiteral("Driver=SQLite;System=") + file});
    QCOMPARE(missing.status, 2);
    // The message names the file exactly as given, so a user sees which path was mistyped.
    QCOMPARE(missing.err.trimmed(), QStringLiteral("系统数据库不存在：") + file);
    // The file must still be absent: opening the connect string would have made an empty database
    // there.
    QVERIFY(!QFile::exists(file));
    QVERIFY(!QFile::exists(m_store.folder() + QStringLiteral("/x.db")));

    // a file that is there but holds no system tables is not one either
    const QString empty = m_store.folder() + QStringLiteral("/empty.db");
    // A temporary QFile opened for writing creates a zero-length file and closes it when it goes
    // out of scope at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    const Outcome notSystem = admin(arguments + QStringList{QStringLiteral("--system"),
                                                            QStringLiteral("Driver=SQLite;System=") + empty});
    QCOMPARE(notSystem.status, 2);
    // Only the part of the message that says the file is not a system database is checked.
    QVERIFY2(notSystem.err.contains(QStringLiteral("不是系统数据库")), qPrintable(notSystem.err));
    QVERIFY(!QFile::exists(m_store.folder() + QStringLiteral("/x.db")));
    // Removed so the next data row again meets a missing file rather than this empty one.
    QFile::remove(empty);
}

// A command line shows in the process list to every user.
void TestAdminTool::passwordInTheSystemOptionIsRefused_data()
{
    // Each row is a command with a PostgreSQL --system that carries a password.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("system");
    const QString plain = QStringLiteral("Driver=PostgreSQL;Host=/nowhere;Database=qelmar;Password=secret");
    // The key spelled in capitals with spaces round the '=' and a braced value holding a ';' must
    // be refused as the plain Password=secret is.
    const QString spaced = QStringLiteral("Driver=PostgreSQL;Host=/nowhere;Database=qelmar; PASSWORD = {a;b}");
    QTest::newRow("sessions") << QStringList{QStringLiteral("sessions")} << plain;
    QTest::newRow("create-system, spaced and braced") << QStringList{QStringLiteral("create-system")} << spaced;
    // The folder is checked afterwards: the refusal must come before demo makes anything in it.
    QTest::newRow("demo") << QStringList{QStringLiteral("demo"), QStringLiteral("--folder"),
                                         m_store.folder() + QStringLiteral("/demo")}
                          << plain;
}

void TestAdminTool::passwordInTheSystemOptionIsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, system);
    // --system is added after the command's own options, so the check does not depend on where the
    // option stands.
    const Outcome refused = admin(arguments + QStringList{QStringLiteral("--system"), system});
    QCOMPARE(refused.status, 2);
    // The message points the user to PostgreSQL's password file instead of the connect string.
    QCOMPARE(refused.err.trimmed(),
             QStringLiteral("口令不能写在命令行的连接串里（别的用户看得到），请用 PostgreSQL 的口令文件 ~/.pgpass。"));
    // Holds for every row; only the demo row names this folder, so there it shows demo stopped
    // before creating it.
    QVERIFY(!QFile::exists(m_store.folder() + QStringLiteral("/demo")));
}

// Each row gives one option a bad value; the test supplies every other option of create-account
// correctly.
void TestAdminTool::createAccountChecksEveryOptionFirst_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // Values outside 1 to 12 and text that is no number get the same message, with the value given
    // quoted after it.
    QTest::newRow("month 13") << "--start-month" << "13" << QStringLiteral("账套启用月份应在1到12之间：13");
    QTest::newRow("month 0") << "--start-month" << "0" << QStringLiteral("账套启用月份应在1到12之间：0");
    QTest::newRow("month abc") << "--start-month" << "abc" << QStringLiteral("账套启用月份应在1到12之间：abc");
    // A name of only a space counts as empty.
    QTest::newRow("blank name") << "--name" << " " << QStringLiteral("选项 --name 不能为空。");
}

void TestAdminTool::createAccountChecksEveryOptionFirst()
{
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(QString, message);
    // A year and account number no other test uses, so the checks afterwards see only what this
    // run might have made.
    QStringList arguments{QStringLiteral("create-account"), QStringLiteral("--system"), system(),
                          QStringLiteral("--id"), QStringLiteral("002"), QStringLiteral("--database"),
                          yearDatabase(2030), QStringLiteral("--year"), QStringLiteral("2030")};
    // --name is added only when the row does not test it, so that option is never given twice.
    if (option != QLatin1String("--name"))
        arguments << QStringLiteral("--name") << QStringLiteral("第二账套");
    const Outcome refused = admin(arguments + QStringList{option, value});
    QCOMPARE(refused.status, 2);
    QCOMPARE(refused.err.trimmed(), message);
    // Neither the year's database nor the account row may exist: the bad option must be caught
    // before anything is created.
    QVERIFY(!yearDatabaseExists(2030));
    QVERIFY(!SystemAdmin(m_system).hasAccount(QStringLiteral("002")));
}

// Each row gives the exit status and the text the tool's answer must start with; help goes to the
// output stream with status 0, complaints to the error stream with status 2.
void TestAdminTool::optionsAreExplainedInChinese_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");      // the start of what the tool says
    QTest::newRow("unknown option") << QStringList{QStringLiteral("sessions"), QStringLiteral("--colour")} << 2
                                    << QStringLiteral("未知选项：--colour（见 --help）");
    QTest::newRow("value missing") << QStringList{QStringLiteral("sessions"), QStringLiteral("--system")} << 2
                                   << QStringLiteral("选项 --system 缺少取值。");
    // A switch such as --dead takes no value, so "--dead=yes" is refused rather than ignored.
    QTest::newRow("value not taken") << QStringList{QStringLiteral("clear-session"), QStringLiteral("--dead=yes")} << 2
                                     << QStringLiteral("选项 --dead 不带取值。");
    QTest::newRow("help") << QStringList{QStringLiteral("sessions"), QStringLiteral("--help")} << 0
                          << QStringLiteral("用法：qelmar-admin sessions [选项]");
    // The system named here does not exist either, yet the expected message is about the file, so
    // the file is looked at before the system is opened.
    QTest::newRow("missing file") << QStringList{QStringLiteral("load-chart"), QStringLiteral("--system"),
                                                 QStringLiteral("Driver=SQLite;System=/nowhere/s.db"),
                                                 QStringLiteral("--account"), QStringLiteral("001"),
                                                 QStringLiteral("--year"), QStringLiteral("2026"),
                                                 QStringLiteral("--file"), QStringLiteral("/nowhere/chart.csv")}
                                  << 2 << QStringLiteral("打不开文件/nowhere/chart.csv：文件不存在。");
}

void TestAdminTool::optionsAreExplainedInChinese()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    const Outcome outcome = admin(arguments);
    QCOMPARE(outcome.status, status);
    // The stream to read is chosen by the expected status.
    const QString text = (status == 0 ? outcome.out : outcome.err).trimmed();
    QVERIFY2(text.startsWith(said), qPrintable(text));
    // nothing of the parser's own English
    QVERIFY2(!text.contains(QStringLiteral("Usage")) && !text.contains(QStringLiteral("Displays"))
                 && !text.contains(QStringLiteral("No such")),
             qPrintable(text));
}

// In every command's help the options' descriptions start in one column,
// however long an option's name and value.
void TestAdminTool::optionDescriptionsLineUp()
{
    // Matches lines of the overall help that start with two spaces, a word and at least two
    // spaces, capturing the word as a command name; "  add-user   …" gives "add-user".
    static const QRegularExpression command(QStringLiteral("^  (\\S+)\\s{2,}"));
    // Matches an option line, starting "  -", lazily up to the first non-space that is followed by
    // two or more spaces, and stops before the next non-space; the match's length is therefore the
    // column where that line's description begins.
    static const QRegularExpression option(QStringLiteral("^  -.*?\\S\\s{2,}(?=\\S)"));
    // The overall help lists the commands; each is then asked for its own help.
    const QStringList overview = admin({QStringLiteral("--help")}).out.split(QLatin1Char('\n'));
    QStringList commands;
    for (const QString &line : overview) {
        if (const auto m = command.match(line); m.hasMatch())
            commands << m.captured(1);
    }
    // Without this, a parse that found no commands would let the loop below pass without checking
    // anything.
    QVERIFY(commands.contains(QStringLiteral("add-user")));
    for (const QString &name : commands) {
        // The description columns found in one command's help; one distinct value means they all
        // line up.
        QSet<int> starts;
        for (const QString &line : admin({name, QStringLiteral("--help")}).out.split(QLatin1Char('\n'))) {
            if (const auto m = option.match(line); m.hasMatch())
                starts << m.capturedLength();
        }
        // Exactly one column per command, so a command whose help had no option lines at all would
        // fail here too.
        QVERIFY2(starts.size() == 1, qPrintable(name));
    }
}

// A year listed in the system whose database has been removed must be refused by enable without
// recreating it; once an empty database is back, enable builds the tables and starts the side.
void TestAdminTool::enableRefusesAYearWhoseDatabaseIsGone()
{
    // The same command is run twice below, before and after the database returns.
    const QStringList enable{QStringLiteral("enable"), QStringLiteral("--system"), system(), QStringLiteral("--account"),
                             QStringLiteral("001"), QStringLiteral("--year"), QStringLiteral("2027"),
                             QStringLiteral("--side"), QStringLiteral("AP"), QStringLiteral("--start"),
                             QStringLiteral("2027-01-01")};
    const Outcome added = admin({QStringLiteral("add-year"), QStringLiteral("--system"), system(),
                                 QStringLiteral("--account"), QStringLiteral("001"), QStringLiteral("--year"),
                                 QStringLiteral("2027"), QStringLiteral("--database"), yearDatabase(2027)});
    QVERIFY2(added.status == 0, qPrintable(added.err));
    // Confirms the year was really made, so the refusal below is about its removal and not about
    // an add-year that failed.
    QVERIFY(yearDatabaseExists(2027));

    // Removes the year behind the tool's back: the schema with everything in it on PostgreSQL, the
    // file on SQLite.
    if (TestStore::engine() == SqlEngine::PostgreSQL)
        m_system.Execute(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(yearDatabase(2027)));
    else
        QVERIFY(QFile::remove(QDir(m_store.folder()).filePath(yearDatabase(2027))));
    const Outcome refused = admin(enable);
    QCOMPARE(refused.status, 2);
    // The message names account and year and says nothing was changed.
    QVERIFY2(refused.err.startsWith(QStringLiteral("账套001 2027年度的数据库不存在，未作改动")), qPrintable(refused.err));
    // The refusal must not have made the database again.
    QVERIFY(!yearDatabaseExists(2027));

    // with its database back, the same command starts the side
    KdDatabase year;
    // Opening the year's connect string brings an empty database back, as the first line of the
    // expected output below, which says the database had no tables, bears out.
    year.Open(SystemAdmin(m_system).accountConnectString(QStringLiteral("001"), 2027));
    const Outcome enabled = admin(enable);
    QVERIFY2(enabled.status == 0, qPrintable(enabled.err));
    // Two lines: the tables built at the current account version, then the payables side started
    // on the given date.
    QCOMPARE(enabled.out, QStringLiteral("账套001 2027年度的数据库原来没有表，已按第%1版建立。\n"
                                         "账套001 2027年度的AP系统已从2027-01-01启用。\n")
                              .arg(AccountVersion::Current));
}

namespace {

// The year's tables as a release before the invoice heads kept their lines'
// sums left them: no stored version, and neither the sums nor the triggers
// that keep them.
void makeOlder(KdDatabase &db)
{
    const bool pg = db.Engine() == SqlEngine::PostgreSQL;
    // With no version table, the upgrade and the login see an account year made by a release that
    // stored no version.
    db.Execute(QStringLiteral("DROP TABLE AccSchemaVersion"));
    for (const QString &table : QStringList{QStringLiteral("PurBillVouch"), QStringLiteral("PurBillVouchs"),
                                            QStringLiteral("SaleBillVouch"), QStringLiteral("SaleBillVouchs")}) {
        QStringList triggers;
        // PostgreSQL's catalogue is searched by the table's lower-case name with constraint
        // triggers left out; SQLite's by a case-insensitive table name. Each answer column is
        // named "name" so one Text call serves both.
        for (KdReader r = db.Query(pg ? QStringLiteral("SELECT tgname AS name FROM pg_trigger WHERE NOT tgisinternal"
                                                       " AND tgrelid = to_regclass(?)")
                                      : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"
                                                       " AND lower(tbl_name) = lower(?)"),
                                   {table.toLower()});
             r.Next();)
            triggers << r.Text(QStringLiteral("name"));
        // The names are dropped after the reader's loop has finished; PostgreSQL needs the table
        // in DROP TRIGGER, SQLite does not.
        for (const QString &trigger : triggers)
            db.Execute(pg ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(trigger, table)
                          : QStringLiteral("DROP TRIGGER %1").arg(trigger));
    }
    if (!pg) {   // SQLite drops no column a view reads
        QStringList views;
        // Any view whose SQL mentions iLines is taken to read one of the columns dropped below.
        for (KdReader r = db.Query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'"
                                                  " AND sql LIKE '%iLines%'"));
             r.Next();)
            views << r.Text(QStringLiteral("name"));
        for (const QString &view : views)
            db.Execute(QStringLiteral("DROP VIEW %1").arg(view));
    }
    // Each of the two invoice heads loses the same four columns; on PostgreSQL CASCADE also drops
    // whatever depends on them.
    for (const char *head : {"PurBillVouch", "SaleBillVouch"})
        for (const char *column : {"iLinesAmount_f", "iLinesAmount", "iLinesPaid_f", "iLinesPaid"})
            db.Execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2%3")
                           .arg(QLatin1String(head), QLatin1String(column), pg ? QStringLiteral(" CASCADE") : QString()));
}

// A command line as a shell splits it, with single quotes.
QStringList shellWords(const QString &line)
{
    // A word is either a run inside single quotes, taken without the quotes and spaces included,
    // or a run of non-spaces; "qelmar-admin upgrade --system 'Driver=SQLite;System=/a b.db'" gives
    // four words, the last being "Driver=SQLite;System=/a b.db".
    static const QRegularExpression word(QStringLiteral("'([^']*)'|(\\S+)"));
    QStringList words;
    for (const QRegularExpressionMatch &m : word.globalMatch(line))
        words << (m.hasCaptured(1) ? m.captured(1) : m.captured(2));
    return words;
}

} // namespace

// The login refuses an account year an earlier release made and names the
// command that brings it up to date; that command says what it changed, and
// run again that nothing changed; the login then goes through. `enable`, as
// scripts written before the command call it, upgrades and says so too.
void TestAdminTool::olderAccountIsRefusedUntilUpgraded()
{
    // A year of its own, so aging its tables leaves the 2026 year the other tests use untouched.
    addYear(2028);
    KdDatabase db = accountYear(2028);
    makeOlder(db);

    KdLogin session;
    // The first login must be refused because of the missing version, before anything is upgraded.
    QVERIFY(!login(session, 2028));
    QVERIFY2(session.ErrMsg().startsWith(QStringLiteral("账套001（管理测试）2028年度的数据库是旧版本程序建立的，须先升级")),
             qPrintable(session.ErrMsg()));
    // The command the message names is its last line, split as a shell would so that a quoted
    // connect string stays one word.
    const QStringList named = shellWords(session.ErrMsg().section(QLatin1Char('\n'), -1));
    QCOMPARE(named.mid(0, 2), (QStringList{QStringLiteral("qelmar-admin"), QStringLiteral("upgrade")}));

    // mid(1) drops "qelmar-admin" because admin adds the program name itself; the test runs
    // exactly the command the user was told to type.
    const Outcome upgraded = admin(named.mid(1));
    QVERIFY2(upgraded.status == 0, qPrintable(upgraded.err));
    const QStringList said = upgraded.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first line reports an upgrade from an unversioned release to AccountVersion::Current.
    QCOMPARE(said.value(0), QStringLiteral("账套001 2028年度的数据库已从未记版本号的旧版本升级到第%1版：")
                                .arg(AccountVersion::Current));
    // Each head's line lists the four columns makeOlder dropped, in that order.
    for (const char *head : {"PurBillVouch", "SaleBillVouch"})
        QVERIFY2(said.contains(QStringLiteral("  表%1增加字段iLinesAmount_f、iLinesAmount、iLinesPaid_f、iLinesPaid")
                                   .arg(QLatin1String(head))),
                 qPrintable(upgraded.out));
    // At least one line per trigger-bearing table makeOlder stripped, so four or more created
    // triggers are reported.
    QVERIFY2(said.filter(QRegularExpression(QStringLiteral("^  新建触发器"))).size() >= 4, qPrintable(upgraded.out));
    // The same login now goes through; ShutDown ends the session so it holds nothing into later
    // steps.
    QVERIFY(login(session, 2028));
    session.ShutDown();

    // Run again, the command finds the current version and reports it changed nothing.
    const Outcome again = admin(named.mid(1));
    QCOMPARE(again.status, 0);
    QCOMPARE(again.out, QStringLiteral("账套001 2028年度的数据库已是第%1版，未作改动。\n").arg(AccountVersion::Current));

    const QStringList enable{QStringLiteral("enable"), QStringLiteral("--system"), system(), QStringLiteral("--account"),
                             QStringLiteral("001"), QStringLiteral("--year"), QStringLiteral("2028"),
                             QStringLiteral("--side"), QStringLiteral("AP"), QStringLiteral("--start"),
                             QStringLiteral("2028-01-01")};
    // On a year already current, enable only starts the payables side.
    QCOMPARE(admin(enable).out, QStringLiteral("账套001 2028年度的AP系统已从2028-01-01启用。\n"));
    // Aged again, with AP already started, enable must upgrade first: its output starts with the
    // same first line upgrade gave and ends by saying the side's start date was kept.
    makeOlder(db);
    const Outcome enabledAgain = admin(enable);
    QVERIFY2(enabledAgain.out.startsWith(said.value(0) + QLatin1Char('\n')), qPrintable(enabledAgain.out));
    QVERIFY2(enabledAgain.out.endsWith(QStringLiteral("\nAP系统已于2028-01-01启用，启用日期未作改动。\n")),
             qPrintable(enabledAgain.out));
    // A third enable finds nothing to upgrade and the side started, and says only that.
    QCOMPARE(admin(enable).out, QStringLiteral("AP系统已于2028-01-01启用，未作改动。\n"));
}

// Tables a later release upgraded are neither used nor taken back by this one.
void TestAdminTool::laterAccountIsLeftAlone()
{
    addYear(2029);
    KdDatabase db = accountYear(2029);
    // Marks the year as upgraded by a release one version newer than this one.
    db.Execute(QStringLiteral("UPDATE AccSchemaVersion SET iVersion = ?"), {AccountVersion::Current + 1});

    KdLogin session;
    // The login refuses and names both the stored and the supported version.
    QVERIFY(!login(session, 2029));
    QCOMPARE(session.ErrMsg(), QStringLiteral("账套001（管理测试）2029年度的数据库已由新版本的程序升级（第%1版），"
                                              "本程序只能使用第%2版的账套，请使用新版本的程序登录。")
                                   .arg(AccountVersion::Current + 1)
                                   .arg(AccountVersion::Current));
    const Outcome refused = admin({QStringLiteral("upgrade"), QStringLiteral("--system"), system(),
                                   QStringLiteral("--account"), QStringLiteral("001"), QStringLiteral("--year"),
                                   QStringLiteral("2029")});
    // Status 1, unlike the refusals of bad input, and the message says nothing was changed.
    QCOMPARE(refused.status, 1);
    QCOMPARE(refused.err.trimmed(), QStringLiteral("错误：账套数据库已由新版本的程序升级（第%1版），"
                                                   "本程序只能升级到第%2版，未作改动。")
                                        .arg(AccountVersion::Current + 1)
                                        .arg(AccountVersion::Current));
    // The stored version is still the newer one, so the tool did not take it back.
    QCOMPARE(AccountVersion::stored(db), AccountVersion::Current + 1);
}

void TestAdminTool::sessionsAreListedAndCleared()
{
    const QStringList sessions{QStringLiteral("sessions"), QStringLiteral("--system"), system()};
    // Run first on the empty session table, which cleanup guarantees at the start of each test.
    const Outcome none = admin(sessions);
    QCOMPARE(none.status, 0);
    QCOMPARE(none.out, QStringLiteral("没有登录会话。\n"));

    KdLogin live;
    KdLogin dead;
    // Two sessions of the same user on the same year; one is later made to look dead.
    QVERIFY(login(live));
    QVERIFY(login(dead));
    bool granted = false;
    // TaskExec with -1 and 0 here reports in `granted` whether the lock or task was given; the
    // live session takes one lock and one task, the dead one one lock.
    QVERIFY(live.TaskExec(QStringLiteral("SYSLOCK2"), -1, 0, granted) && granted);
    QVERIFY(live.TaskExec(QStringLiteral("AP0502"), -1, 0, granted) && granted);
    QVERIFY(dead.TaskExec(QStringLiteral("SYSLOCK8"), -1, 0, granted) && granted);
    // a payment the live session holds open for a change, the vendor it
    // settles with, and an invoice deleted since it was locked: named as
    // the refusals name them, the one gone by its lock type and id
    KdDatabase &account = *live.AccountDb();
    // RETURNING gives the new row's Auto_ID, which becomes the payment's lock id so the listing
    // can find the payment by it.
    const QString payment = account.Scalar(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag)"
                                                          " VALUES ('49', '0000000017', 'AP') RETURNING Auto_ID"))
                                .toString();
    // The vendor and the voucher type let the listing name two of the voucher locks; lock type 25
    // with id 999 has no row anywhere and is shown as "25:999".
    account.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName) VALUES ('V01', '甲公司')"));
    account.Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag)"
                                   " VALUES ('49', '付款单', '3', 'RP')"));
    const QString edit = QStringLiteral("AP修改");
    // All three voucher locks belong to the live session, so the forced clear below must remove
    // them with it.
    for (const auto &[type, id, task] : {std::tuple{QStringLiteral("49"), payment, edit},
                                         std::tuple{QStringLiteral("91"), QStringLiteral("V01"), QStringLiteral("AP结算")},
                                         std::tuple{QStringLiteral("25"), QStringLiteral("999"), edit}})
        account.Execute(QStringLiteral("INSERT INTO LockVouch (cVouchType, ID, cauth, cUser, cWorkStation, iSession_Id)"
                                       " VALUES (?, ?, ?, '演示员', 'ws', ?)"),
                        {type, id, task, live.SessionId()});
    // the second session's process is gone
    m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET iPid = 999999999 WHERE iSession_Id = ?"),
                     {dead.SessionId()});

    const Outcome listed = admin(sessions);
    QCOMPARE(listed.status, 0);
    const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two session lines and a closing summary.
    QCOMPARE(lines.size(), 3);
    // Host and process are this test's own, since the session was opened in this process; the
    // heartbeat's seconds vary and are left out of the comparison.
    const QString livePrefix = QStringLiteral("会话%1  在用  用户 demo  账套 001  2026年度  主机 %2  进程 %3  心跳 ")
                                   .arg(live.SessionId())
                                   .arg(QSysInfo::machineHostName())
                                   .arg(QCoreApplication::applicationPid());
    QVERIFY2(lines.at(0).startsWith(livePrefix), qPrintable(lines.at(0)));
    // The line ends with the session's lock, its voucher locks and its task.
    QVERIFY2(lines.at(0).endsWith(QStringLiteral("秒前  锁 SYSLOCK2（记账或保存单据）  单据锁 25:999（AP修改）,"
                                                 "付款单 0000000017（AP修改）,供应商 V01 甲公司（AP结算）  任务 AP0502")),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("会话%1  已失效  ").arg(dead.SessionId())), qPrintable(lines.at(1)));
    // The seconds since the last heartbeat vary, hence a pattern instead of a fixed string.
    static const QRegularExpression deadTail(QStringLiteral("进程 999999999  心跳 \\d+ 秒前  锁 SYSLOCK8（锁定单据）$"));
    QVERIFY2(deadTail.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    // The summary names the command that removes dead sessions.
    QCOMPARE(lines.at(2), QStringLiteral("共2个会话，其中1个已失效（可用 clear-session --dead 清除）。"));

    const QStringList clear{QStringLiteral("clear-session"), QStringLiteral("--system"), system()};
    const QString liveId = QString::number(live.SessionId());
    // A live session is refused without --force, with status 2.
    const Outcome refused = admin(clear + QStringList{QStringLiteral("--id"), liveId});
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.startsWith(QStringLiteral("会话%1仍在用").arg(liveId)), qPrintable(refused.err));
    // An id no session has is named in the answer.
    QCOMPARE(admin(clear + QStringList{QStringLiteral("--id"), QStringLiteral("987654")}).err.trimmed(),
             QStringLiteral("没有会话987654。"));
    // clear-session needs either --id or --dead.
    QCOMPARE(admin(clear).status, 2);   // neither --id nor --dead

    const Outcome cleared = admin(clear + QStringList{QStringLiteral("--dead")});
    QCOMPARE(cleared.status, 0);
    QCOMPARE(cleared.out.trimmed(), QStringLiteral("已清除1个已失效的会话及其锁和任务。"));
    // The dead session's lock is gone; the one row left is the live session's.
    QCOMPARE(m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_TaskLock")).toInt(), 1);
    // A second --dead run finds nothing to remove.
    QCOMPARE(admin(clear + QStringList{QStringLiteral("--dead")}).out.trimmed(), QStringLiteral("没有已失效的会话。"));

    // --force removes a live session with its one lock and one task, as the message counts them.
    const Outcome forced = admin(clear + QStringList{QStringLiteral("--id"), liveId, QStringLiteral("--force")});
    QCOMPARE(forced.status, 0);
    QCOMPARE(forced.out.trimmed(), QStringLiteral("已清除会话%1（用户 demo）及其1个锁、1个任务。").arg(liveId));
    QCOMPARE(m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_TaskLock")).toInt(), 0);
    QCOMPARE(m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_SessionTask")).toInt(), 0);
    // The rows made in the account for this test are removed so later tests in 2026 see empty
    // tables.
    for (const char *table : {"LockVouch", "Ap_CloseBill", "Vendor", "Ap_VouchType"})
        account.Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    dead.ShutDown();
    live.ShutDown();
}

// A session listed as silent too long whose beat lands while clear-session
// --id removes it keeps its row and its lock: the removal goes by the
// heartbeat the listing judged. (On PostgreSQL the beat holds the session's
// row from before the listing to after it; on SQLite it holds the file, and
// the tool's opening waits for it, so the listing already hears it.)
void TestAdminTool::sessionHeardFromWhileClearedStays()
{
    // The session whose row is made to look silent and then beats while the clear is running.
    KdLogin session;
    QVERIFY(login(session));
    // An hour's interval keeps the session's own timer from beating during the test, so only the
    // beat below moves its heartbeat.
    session.setHeartbeatInterval(60 * 60 * 1000);
    bool granted = false;
    QVERIFY(session.TaskExec(QStringLiteral("SYSLOCK2"), -1, 0, granted) && granted);
    const qint64 id = session.SessionId();
    // Moves the heartbeat back 600 seconds so the session looks silent too long.
    m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET iHeartbeat = iHeartbeat - 600 WHERE iSession_Id = ?"),
                     {id});
    // A second connection opens a transaction that puts the 600 seconds back, holding the row on
    // PostgreSQL or the file on SQLite until it commits.
    KdDatabase beat;
    beat.Open(system());
    beat.BeginTrans();
    beat.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET iHeartbeat = iHeartbeat + 600 WHERE iSession_Id = ?"),
                 {id});
    // clear-session runs on another thread and must wait on the held row or file; the reference
    // capture is sound because get() is called before this function returns.
    std::future<Outcome> clearing = std::async(std::launch::async, [&] {
        return admin({QStringLiteral("clear-session"), QStringLiteral("--system"), system(), QStringLiteral("--id"),
                      QString::number(id)});
    });
    // A second's wait lets the tool reach that wait before the beat commits.
    QThread::msleep(1000);
    beat.CommitTrans();
    const Outcome cleared = clearing.get();
    // The removal is refused because the heartbeat it checks is no longer the one the listing
    // judged, and the lock stays held.
    QCOMPARE(cleared.status, 2);
    QVERIFY2(cleared.err.startsWith(QStringLiteral("会话%1仍在用").arg(id)), qPrintable(cleared.err));
    QVERIFY(session.StillHolds(QStringLiteral("SYSLOCK2")));
    session.ShutDown();
}

// An older system database gets the columns of this version when the tool
// opens it, and keeps its rows.
void TestAdminTool::outdatedSystemIsUpgradedWhenOpened()
{
    KdLogin old;
    QVERIFY(login(old));
    // Drops the session columns this version added, leaving the row of the session opened just
    // before.
    for (const char *column : {"cBootId", "iPidNs", "iProcStart"})
        m_system.Execute(QStringLiteral("ALTER TABLE kdsystem.Zy_Session DROP COLUMN %1").arg(QLatin1String(column)));

    // Opening the system for any command is enough to bring it up to date.
    const Outcome listed = admin({QStringLiteral("sessions"), QStringLiteral("--system"), system()});
    QVERIFY2(listed.status == 0, qPrintable(listed.err));
    // The columns must be back, and the old session's row still there.
    for (const char *column : {"cBootId", "iPidNs", "iProcStart"})
        QVERIFY(m_system.ColumnExists(QStringLiteral("kdsystem.Zy_Session"), QLatin1String(column)));
    // the old row says nothing of its process: its fresh heartbeat keeps it
    QVERIFY2(listed.out.startsWith(QStringLiteral("会话%1  在用").arg(old.SessionId())), qPrintable(listed.out));
    // A new login works on the upgraded table.
    KdLogin upgraded;
    QVERIFY(login(upgraded));
    upgraded.ShutDown();
    old.ShutDown();
}

// Why a server cannot be used, in the system's words and the engine's after
// them; never the connect string.
void TestAdminTool::serverFailuresAreToldInTheUsersWords_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("words");
    // A server is made to listen on a free local port and closed when the block ends, so the port
    // is free and the connection to it is refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        closedPort = probe.serverPort();
    }
    // The first row needs no server and runs on either engine.
    QTest::newRow("no server") << QStringLiteral("Driver=PostgreSQL;Host=127.0.0.1;Port=%1;User=postgres;Database=qelmar")
                                      .arg(closedPort)
                               << QStringLiteral("错误：无法连接数据库服务器，请检查服务器是否已启动");
    // This row needs a reachable PostgreSQL server, whose connect-string fields the environment
    // variable supplies; the database name is one the test never makes.
    if (TestStore::engine() == SqlEngine::PostgreSQL) {
        const QString server = qEnvironmentVariable("QELMAR_TEST_PG");
        QTest::newRow("no such database")
            << QStringLiteral("Driver=PostgreSQL;%1;Database=qelmar_not_made").arg(server)
            << QStringLiteral("错误：服务器上没有数据库“qelmar_not_made”，请先在服务器上建立它（createdb qelmar_not_made）");
    }
}

void TestAdminTool::serverFailuresAreToldInTheUsersWords()
{
    QFETCH(QString, system);
    QFETCH(QString, words);
    // create-system tries to connect, so it meets the failure before doing anything.
    const Outcome outcome = admin({QStringLiteral("create-system"), QStringLiteral("--system"), system});
    QCOMPARE(outcome.status, 1);
    QVERIFY2(outcome.err.startsWith(words), qPrintable(outcome.err));
    // A full-width opening parenthesis follows the system's words and begins the engine's own.
    QVERIFY2(outcome.err.contains(QStringLiteral("（")), qPrintable(outcome.err));   // the engine's words after them
    // Neither the connect string nor its parts are echoed to the user.
    QVERIFY2(!outcome.err.contains(QStringLiteral("Driver=")) && !outcome.err.contains(QStringLiteral("Port=")),
             qPrintable(outcome.err));
}

// Generates main for this test object; the moc include after it supplies the Q_OBJECT code for a
// class declared in a .cpp file.
QELMAR_TEST_MAIN(TestAdminTool)
#include "tst_db_admintool.moc"

// The run command makes the demo on first use and brings it up to date
// after: a demo account of an earlier build opens in this one.
void TestAdminTool::demoOfAnEarlierBuildIsBroughtUpToDate()
{
    // The demo makes its own user, so it gets a store and system of its own instead of the shared
    // one.
    TestStore store;   // a system of its own: the demo brings its own user
    // The demo's user password comes from the environment; it is removed again at once so no later
    // run sees it.
    qputenv("QELMAR_DEMO_PASSWORD", "demo-secret");
    const QStringList demo {QStringLiteral("demo"), QStringLiteral("--system"), store.systemConnectString(),
                            QStringLiteral("--folder"), store.folder()};
    const Outcome made = admin(demo);
    qunsetenv("QELMAR_DEMO_PASSWORD");
    QVERIFY2(made.status == 0, qPrintable(made.err));

    // The demo's account year is the current calendar year, as the expected lines assume.
    const int year = QDate::currentDate().year();
    const QString accountYear = QStringLiteral("账套%1 %2年度的数据库").arg(DemoAccount::AccountId).arg(year);
    {
        KdDatabase system;
        system.Open(store.systemConnectString());
        KdDatabase db;
        db.Open(SystemAdmin(system).accountConnectString(DemoAccount::AccountId, year));
        makeOlder(db);
    }
    // A second run finds the demo, says so, and upgrades the aged year.
    const Outcome upgraded = admin(demo);
    QVERIFY2(upgraded.status == 0, qPrintable(upgraded.err));
    const QStringList said = upgraded.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(said.value(0), QStringLiteral("演示账套%1已存在。").arg(DemoAccount::AccountId));
    QCOMPARE(said.value(1), QStringLiteral("%1已从未记版本号的旧版本升级到第%2版：").arg(accountYear).arg(AccountVersion::Current));

    // A third run leaves the year unchanged and says that it did.
    const Outcome again = admin(demo);
    QVERIFY(again.out.contains(QStringLiteral("%1已是第%2版，未作改动。").arg(accountYear).arg(AccountVersion::Current)));
}

// Finds account 001's year through the system database and opens it; the connection is returned by
// value to the caller.
KdDatabase TestAdminTool::accountYear(int year)
{
    KdDatabase db;
    db.Open(SystemAdmin(m_system).accountConnectString(QStringLiteral("001"), year));
    return db;
}

// The command with `option` naming a file that holds `text`.
Outcome TestAdminTool::adminWithFile(const QStringList &arguments, const QString &option, const QString &text)
{
    // The file is named after the option, as "file.csv" or "balances.csv", in the store's folder,
    // and truncated on each call so no rows of an earlier call remain.
    const QString path = QDir(m_store.folder()).filePath(option + QStringLiteral(".csv"));
    QFile file(path);
    // If the file cannot be written, a default Outcome comes back, with status 0 and empty
    // streams.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(text.toUtf8());
    file.close();
    // The option is added as "--file" or "--balances" with the file's path.
    return admin(arguments + QStringList{QStringLiteral("--") + option, path});
}

// An account made by the tool holds the chart, the settlement styles and
// their subjects, and a voucher kind, so that its payables side can take
// 2202 as its control subject and the tax subject at once, and make
// vouchers.
void TestAdminTool::newAccountStartsWithTheStandardChart()
{
    // Starting payables first lets the engine checks below run as on an account in use.
    const Outcome enabled = admin({QStringLiteral("enable"), QStringLiteral("--system"), system(), QStringLiteral("--account"),
                                   QStringLiteral("001"), QStringLiteral("--year"), QStringLiteral("2026"),
                                   QStringLiteral("--side"), QStringLiteral("AP"), QStringLiteral("--start"),
                                   QStringLiteral("2026-01-01")});
    QVERIFY2(enabled.status == 0, qPrintable(enabled.err));
    KdDatabase db = accountYear(2026);
    // 2202 must be a top-level subject, flagged both bsup and bend, with AP in cother.
    QCOMPARE(db.Scalar(QStringLiteral("SELECT ccode_name || '/' || igrade || '/' || cother FROM Code WHERE ccode = '2202'"
                                      " AND bsup = ? AND bend = ?"),
                       {true, true})
                 .toString(),
             QStringLiteral("应付账款/1/AP"));
    // Under the 4-2-2-2 scheme 22210101 splits as 2221/01/01, so it is grade 3.
    QCOMPARE(db.Scalar(QStringLiteral("SELECT igrade FROM Code WHERE ccode = '22210101'")).toInt(), 3);
    QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM SettleStyle")).toInt(), 6);
    // The payables style 6 in RMB is booked to 2201.
    QCOMPARE(db.Scalar(QStringLiteral("SELECT cCode FROM Ap_SStyleCode WHERE cSettleStyle = '6' AND cFlag = 'AP'"
                                      " AND cexch_name = '人民币'"))
                 .toString(),
             QStringLiteral("2201"));
    // The voucher kind's sign 记 and its text 记账凭证 joined.
    QCOMPARE(db.Scalar(QStringLiteral("SELECT cSign || ctext FROM dsign")).toString(), QStringLiteral("记记账凭证"));

    // CheckControlSubject returns an empty string when 2202 is accepted as a control subject, and
    // fills in the code it takes.
    OpenEngine engine(db, m_system, {QStringLiteral("001"), 2026, QStringLiteral("demo"), QDate(2026, 3, 27)});
    QString code, currency;
    QCOMPARE(CheckControlSubject(engine.ctx, QStringLiteral("2202"), &code, &currency), QString());
    QCOMPARE(code, QStringLiteral("2202"));
}

// Each refused row of a chart file is named with its reason; the others
// are written, and a parent that gains a child stops being a leaf. The
// settings that name such a parent (the seeded styles' bank subject, a
// control and a basic subject here) are listed, for vouchers refuse it.
void TestAdminTool::chartFileRowsAreCheckedOneByOne()
{
    // The setup gives the report something to list: a voucher line on 1221, a vendor control
    // subject, a basic subject and a bad-debt opposite subject, all naming parents the file gives
    // children.
    KdDatabase db = accountYear(2026);
    // A voucher line on 1221 makes it a subject in use, so a child of it is refused.
    db.Execute(QStringLiteral("INSERT INTO GL_accvouch (ccode, iperiod, csign, ino_id, inid, coutno_id) VALUES ('1221', 1, '记', 1, 1, 'T1')"));
    db.Execute(QStringLiteral("INSERT INTO Ap_CtrlCode (iTag, cKeyCode, cFlag, cCtrlCode, cPreCode) VALUES (2, '0001', 'AP', '2202', '1123')"));
    db.Execute(QStringLiteral("UPDATE Ap_InputCode SET cApCode = '2202' WHERE cNum = '31'"));
    db.Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, cHzCode, cDyCode) VALUES (1, '1231', '1002')"));
    const QString csv = QStringLiteral("科目编码,名称,类别,方向,币种,末级\n"
                                       "100201,工商银行,资产,借,,1\n"
                                       "100202,\"中行, 美元\",资产,借,美元,1\n"
                                       "10020,坏编码,资产,借,,1\n"
                                       "122101,其他,资产,借,,1\n"
                                       "990101,无上级,资产,借,,1\n"
                                       "2202,重复,负债,贷,,1\n"
                                       "660305,错方向,损益,左,,1\n"
                                       "1a01,字母,资产,借,,1\n"
                                       "220201,人民币户,负债,贷,,1,供应商,AP\n");
    const Outcome loaded = adminWithFile({QStringLiteral("load-chart"), QStringLiteral("--system"), system(),
                                          QStringLiteral("--account"), QStringLiteral("001"), QStringLiteral("--year"),
                                          QStringLiteral("2026")},
                                         QStringLiteral("file"), csv);
    // Status 3 tells a script that some rows were refused though others were written.
    QCOMPARE(loaded.status, 3);   // a script sees the refused rows
    const QStringList lines = loaded.out.trimmed().split(QLatin1Char('\n'));
    // The refused rows in file order with their reasons, the count written and refused, then each
    // setting whose subject is no longer a leaf: the styles' bank subject 1002 for both sides, the
    // basic and the control subject 2202, and the bad-debt subject 1002.
    QCOMPARE(lines, (QStringList{
                        QStringLiteral("第3行：币种“美元”不存在"),
                        QStringLiteral("第4行：科目编码[10020]不符合编码方案4-2-2-2！"),
                        QStringLiteral("第5行：上级编码[1221]已被使用，不能增加下级！"),
                        QStringLiteral("第6行：上级编码[9901]不存在！"),
                        QStringLiteral("第7行：科目2202已存在"),
                        QStringLiteral("第8行：余额方向“左”应为借或贷"),
                        QStringLiteral("第9行：科目编码“1a01”只能由数字组成"),
                        QStringLiteral("已写入科目 2 行，拒绝 7 行。"),
                        QStringLiteral("以下设置所用的科目已不是末级科目，凭证不能记入，请在初始设置中改为其下级科目："),
                        QStringLiteral("  应付结算方式科目设置（2 现金支票 人民币）：1002 银行存款"),
                        QStringLiteral("  应付结算方式科目设置（3 转账支票 人民币）：1002 银行存款"),
                        QStringLiteral("  应付结算方式科目设置（4 银行汇票 人民币）：1002 银行存款"),
                        QStringLiteral("  应付结算方式科目设置（5 电汇 人民币）：1002 银行存款"),
                        QStringLiteral("  应收结算方式科目设置（2 现金支票 人民币）：1002 银行存款"),
                        QStringLiteral("  应收结算方式科目设置（3 转账支票 人民币）：1002 银行存款"),
                        QStringLiteral("  应收结算方式科目设置（4 银行汇票 人民币）：1002 银行存款"),
                        QStringLiteral("  应收结算方式科目设置（5 电汇 人民币）：1002 银行存款"),
                        QStringLiteral("  应付基本科目设置：2202 应付账款"),
                        QStringLiteral("  应付控制科目设置（供应商0001 应付科目）：2202 应付账款"),
                        QStringLiteral("  坏账准备设置（对方科目）：1002 银行存款"),
                    }));
    // 1002 stopped being a leaf when 100201 was written under it; 100201 is grade 2 under 4-2.
    QCOMPARE(db.Scalar(QStringLiteral("SELECT bend FROM Code WHERE ccode = '1002'")).toBool(), false);
    QCOMPARE(db.Scalar(QStringLiteral("SELECT igrade FROM Code WHERE ccode = '100201'")).toInt(), 2);
    // 220201, the row with two more columns, is written with bsup true.
    QCOMPARE(db.Scalar(QStringLiteral("SELECT bsup FROM Code WHERE ccode = '220201'")).toBool(), true);

    // a heading in other words is skipped, not refused; 是 is a leaf
    const Outcome second = adminWithFile({QStringLiteral("load-chart"), QStringLiteral("--system"), system(),
                                          QStringLiteral("--account"), QStringLiteral("001"), QStringLiteral("--year"),
                                          QStringLiteral("2026")},
                                         QStringLiteral("file"),
                                         QStringLiteral("编码,名称,类别,方向,币种,末级\n140301,主材,资产,借,,是\n"));
    // Status 0: every row was written.
    QCOMPARE(second.status, 0);
    QVERIFY2(second.out.startsWith(QStringLiteral("已写入科目 1 行，拒绝 0 行。\n")), qPrintable(second.out));
    QCOMPARE(db.Scalar(QStringLiteral("SELECT bend FROM Code WHERE ccode = '140301'")).toBool(), true);
    // The settings made for this test are taken back so later tests in 2026 do not see them
    // listed.
    db.Execute(QStringLiteral("DELETE FROM GL_accvouch"));
    db.Execute(QStringLiteral("DELETE FROM Ap_CtrlCode"));
    db.Execute(QStringLiteral("DELETE FROM Ar_BadPara"));
    db.Execute(QStringLiteral("UPDATE Ap_InputCode SET cApCode = NULL"));
}

// gl-start for account 001 in 2026 from `start`; callers add --balances through adminWithFile, or
// --replace.
QStringList TestAdminTool::glStart(const QString &start) const
{
    return {QStringLiteral("gl-start"), QStringLiteral("--system"), system(), QStringLiteral("--account"),
            QStringLiteral("001"),      QStringLiteral("--year"),   QStringLiteral("2026"),
            QStringLiteral("--start"),  start};
}

// The general ledger's opening as "code period side amount", by code.
QStringList TestAdminTool::openingBalances()
{
    QStringList rows;
    KdDatabase db = accountYear(2026);
    // Sorted by code as text, so "1122" comes before "140301".
    KdReader r = db.Query(QStringLiteral("SELECT cCode, iPeriod, cbegind_c, mb FROM GL_accsum ORDER BY cCode"));
    while (r.Next())
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(r.Text(QStringLiteral("cCode")))
                    .arg(r.Int(QStringLiteral("iPeriod")))
                    .arg(r.Text(QStringLiteral("cbegind_c")), r.Amount(QStringLiteral("mb")).toString());
    return rows;
}

// A balance file with any refused row, no row, or debits and credits that
// differ writes nothing, not even the start date.
void TestAdminTool::balanceFileIsRefusedWhole_data()
{
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("refused rows") << QStringLiteral("科目,方向,金额,外币金额\n"
                                                    "220201,贷,1500.00\n2221,贷,10\n1122,借,-5\n220201,贷,1\n"
                                                    "1001,借,100,20\n")
                                  << QStringList{QStringLiteral("第3行：科目2221不存在或不是末级科目"),
                                                 QStringLiteral("第4行：金额“-5”不是正确的金额"),
                                                 QStringLiteral("第5行：科目220201重复"),
                                                 QStringLiteral("第6行：科目1001不核算外币，不能有外币金额"),
                                                 QStringLiteral("期初余额有4行不能读入，未作改动。")};
    // Without a heading, one cent apart: totals are shown with thousands separators and two
    // decimals.
    QTest::newRow("a cent apart") << QStringLiteral("1001,借,1000.01\n4001,贷,1000\n")
                                  << QStringList{QStringLiteral("期初余额借贷不平：借方合计1,000.01，贷方合计1,000.00，未作改动。")};
    // A single debit row fails the balance check with a credit total of 0.00.
    QTest::newRow("one side") << QStringLiteral("100201,借,100\n")
                              << QStringList{QStringLiteral("期初余额借贷不平：借方合计100.00，贷方合计0.00，未作改动。")};
    // A heading alone holds no balance and is refused as well.
    QTest::newRow("heading only") << QStringLiteral("科目,方向,金额\n")
                                  << QStringList{QStringLiteral("期初余额文件中没有余额，未作改动。")};
}

void TestAdminTool::balanceFileIsRefusedWhole()
{
    QFETCH(QString, csv);
    QFETCH(QStringList, said);
    // Status 2 with exactly the lines of the row, every refused line before the summary.
    const Outcome refused = adminWithFile(glStart(QStringLiteral("2026-01-01")), QStringLiteral("balances"), csv);
    QCOMPARE(refused.status, 2);
    QCOMPARE(refused.err.trimmed().split(QLatin1Char('\n')), said);
    // No balance written.
    QCOMPARE(openingBalances(), QStringList());
    KdDatabase db = accountYear(2026);
    // Not even the start date is stored.
    QVERIFY(!db.Scalar(QStringLiteral("SELECT 1 FROM AccInformation WHERE cSysID = 'GL' AND cName = 'dGLStartDate'"))
                 .isValid());
}

// Balances already there go only by an explicit --replace, which says how
// many it replaced; a start date alone keeps them, in its own month. The
// set balances by each row's own side: 2241 opens on the debit side and
// 1122 on the credit side, against their subjects' usual ones.
void TestAdminTool::openingBalancesAreNeverReplacedSilently()
{
    // Debits 500000 + 120000 + 3000.10 = 623000.10 and credits 1000.10 + 85000 + 537000 =
    // 623000.10, so the file balances.
    const QString opening = QStringLiteral("科目,方向,金额\n"
                                           "100201,借,500000\n140301,借,120000\n2241,借,3000.10\n"
                                           "1122,贷,1000.10\n220201,贷,85000\n4001,贷,537000\n");
    const Outcome started = adminWithFile(glStart(QStringLiteral("2026-01-01")), QStringLiteral("balances"), opening);
    QVERIFY2(started.status == 0, qPrintable(started.err));
    // Six rows written, then the ledger started.
    QCOMPARE(started.out, QStringLiteral("已写入总账期初余额 6 行。\n总账已从2026-01-01启用。\n"));
    // Expected in code order, all in period 1 for a January start, each on its own row's side.
    const QStringList first{QStringLiteral("100201 1 借 500000.00"), QStringLiteral("1122 1 贷 1000.10"),
                            QStringLiteral("140301 1 借 120000.00"), QStringLiteral("220201 1 贷 85000.00"),
                            QStringLiteral("2241 1 借 3000.10"),     QStringLiteral("4001 1 贷 537000.00")};
    QCOMPARE(openingBalances(), first);

    // A two-row file that balances on its own, 100 on each side.
    const QString correction = QStringLiteral("100201,借,100\n4001,贷,100\n");
    const Outcome kept = adminWithFile(glStart(QStringLiteral("2026-01-01")), QStringLiteral("balances"), correction);
    // Refused without --replace; the message counts the balances already there.
    QCOMPARE(kept.status, 2);
    QCOMPARE(kept.err.trimmed(),
             QStringLiteral("总账已有期初余额6行，未作改动；要以文件中的余额替换它们，请加 --replace。"));
    QCOMPARE(openingBalances(), first);
    // --replace with no file to replace from is refused as well.
    QCOMPARE(admin(glStart(QStringLiteral("2026-01-01")) << QStringLiteral("--replace")).status, 2);   // without a file

    // the start date alone, moved a month: the balances follow it
    const Outcome moved = admin(glStart(QStringLiteral("2026-02-01")));
    QVERIFY2(moved.status == 0, qPrintable(moved.err));
    QCOMPARE(moved.out, QStringLiteral("原有总账期初余额 6 行保留不变。\n总账已从2026-02-01启用。\n"));
    QStringList inFebruary;
    // QString(row) takes a copy because replace changes the string in place and `row` is const.
    for (const QString &row : first)
        inFebruary << QString(row).replace(QStringLiteral(" 1 "), QStringLiteral(" 2 "));
    QCOMPARE(openingBalances(), inFebruary);

    // With --replace the six balances give way to the file's two, back in period 1.
    const Outcome replaced = adminWithFile(glStart(QStringLiteral("2026-01-01")) << QStringLiteral("--replace"),
                                           QStringLiteral("balances"), correction);
    QVERIFY2(replaced.status == 0, qPrintable(replaced.err));
    QCOMPARE(replaced.out, QStringLiteral("已替换总账期初余额：原有 6 行，写入 2 行。\n总账已从2026-01-01启用。\n"));
    QCOMPARE(openingBalances(), (QStringList{QStringLiteral("100201 1 借 100.00"), QStringLiteral("4001 1 贷 100.00")}));
}

void TestAdminTool::addUserRefusesATakenIdOrNoName_data()
{
    // The taken-id rows show that ids are compared without regard to case; empty and blank names
    // are both refused.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("said");
    QTest::newRow("taken") << "demo" << QStringLiteral("另一个") << QStringLiteral("用户demo已存在。");
    QTest::newRow("taken, other case") << "DEMO" << QStringLiteral("另一个") << QStringLiteral("用户DEMO已存在。");
    QTest::newRow("no name") << "ls" << "" << QStringLiteral("选项 --name 不能为空。");
    QTest::newRow("blank name") << "ls" << "  " << QStringLiteral("选项 --name 不能为空。");
}

// Refused before a password is asked for, with no engine's words.
void TestAdminTool::addUserRefusesATakenIdOrNoName()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, said);
    // No password is supplied, so the refusal must come before one would be asked for.
    const Outcome refused = admin({QStringLiteral("add-user"), QStringLiteral("--system"), system(),
                                   QStringLiteral("--id"), id, QStringLiteral("--name"), name});
    QCOMPARE(refused.status, 2);
    QCOMPARE(refused.err.trimmed(), said);
    // Still only the one user made in initTestCase.
    QCOMPARE(m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_User")).toInt(), 1);
    QCOMPARE(m_system.Scalar(QStringLiteral("SELECT cUser_Name FROM kdsystem.Zy_User")).toString(), QStringLiteral("演示员"));
    // SystemAdmin itself refuses a null name by throwing KdError.
    QVERIFY_THROWS_EXCEPTION(KdError, SystemAdmin(m_system).addUser(QStringLiteral("ls"), QString(), QStringLiteral("pw")));
}

// Every right listed is one grant takes, by side, the receivables side's
// too on an account that has not started it: all but the vouchers' here.
void TestAdminTool::rightsAreListedAsGrantTakesThem()
{
    // rights needs no --system.
    const Outcome listed = admin({QStringLiteral("rights")});
    QCOMPARE(listed.status, 0);
    const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString columns = QStringLiteral("权限编号  名称");
    QStringList headings;
    QHash<QString, QString> sideOf;
    // A line ending in a full-width colon is a side heading and must be followed by the column
    // line; every other line is a right whose id is its first word, filed under the last heading
    // seen.
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).endsWith(QStringLiteral("："))) {
            headings << lines.at(i);
            QCOMPARE(lines.value(i + 1), columns);
        } else if (lines.at(i) != columns) {
            // headings.value gives an empty string if a right were listed before any heading.
            sideOf.insert(lines.at(i).section(QLatin1Char(' '), 0, 0), headings.value(headings.size() - 1));
        }
    }
    QCOMPARE(headings, (QStringList{QStringLiteral("应付系统："), QStringLiteral("应收系统："), QStringLiteral("两系统共用：")}));
    QVERIFY2(lines.contains(QStringLiteral("AP0508    凭证处理")), qPrintable(listed.out));
    QVERIFY2(lines.contains(QStringLiteral("AR0103    远程应用")), qPrintable(listed.out));
    QCOMPARE(sideOf.value(QStringLiteral("AP0103")), QStringLiteral("应付系统："));
    QCOMPARE(sideOf.value(QStringLiteral("AR0103")), QStringLiteral("应收系统："));
    QCOMPARE(sideOf.value(QStringLiteral("AS003")), QStringLiteral("两系统共用："));
    QCOMPARE(sideOf.value(QStringLiteral("AS005")), QStringLiteral("应付系统："));
    QStringList ids = sideOf.keys();
    // The vouchers' right AP0508 is left out of the grant, as the test's description says.
    ids.removeOne(QStringLiteral("AP0508"));
    // More than a hundred ids, so the list cannot have been cut short.
    QVERIFY(ids.size() > 100);
    const QStringList grant{QStringLiteral("grant"), QStringLiteral("--system"), system(), QStringLiteral("--user"),
                            QStringLiteral("demo"), QStringLiteral("--account"), QStringLiteral("001"),
                            QStringLiteral("--year"), QStringLiteral("2026")};
    // The ids go as one comma-separated list, and the answer counts them.
    const Outcome granted = admin(grant + QStringList{QStringLiteral("--rights"), ids.join(QLatin1Char(','))});
    QVERIFY2(granted.status == 0, qPrintable(granted.err));
    QCOMPARE(granted.out.trimmed(), QStringLiteral("已授予用户demo在账套001 2026年度的%1项权限。").arg(ids.size()));
    // An unknown right is named, with the command that lists them.
    const Outcome unknown = admin(grant + QStringList{QStringLiteral("--rights"), QStringLiteral("AP9999")});
    QCOMPARE(unknown.err.trimmed(), QStringLiteral("没有权限AP9999（各权限的编号见 qelmar-admin rights）。"));
    // Gives back all rights so later tests keep their full grant.
    QVERIFY(admin(grant + QStringList{QStringLiteral("--all")}).status == 0);
}

// An SQLite file that cannot be used says why: its folder is missing, or
// it holds something other than a database.
void TestAdminTool::sqliteFileProblemsAreNamed()
{
    const QString folder = m_store.folder();
    // A missing folder is named rather than left for the engine's error, with status 1.
    const Outcome noFolder = admin({QStringLiteral("create-system"), QStringLiteral("--system"),
                                    QStringLiteral("Driver=SQLite;System=%1/gone/s.db").arg(folder)});
    QCOMPARE(noFolder.status, 1);
    QCOMPARE(noFolder.err.trimmed(), QStringLiteral("错误：数据库文件所在的文件夹不存在：%1/gone").arg(folder));

    // A separate SQLite system, so the check on a year file's folder runs on SQLite whichever
    // engine the store uses.
    const QString sqliteSystem = QStringLiteral("Driver=SQLite;System=%1/sqlite-system.db").arg(folder);
    QCOMPARE(admin({QStringLiteral("create-system"), QStringLiteral("--system"), sqliteSystem}).status, 0);
    // The year database's folder is missing, and the same message names it.
    const Outcome yearNoFolder = admin({QStringLiteral("create-account"), QStringLiteral("--system"), sqliteSystem,
                                        QStringLiteral("--id"), QStringLiteral("009"), QStringLiteral("--name"),
                                        QStringLiteral("无目录"), QStringLiteral("--database"),
                                        folder + QStringLiteral("/gone/a.db"), QStringLiteral("--year"),
                                        QStringLiteral("2026")});
    QCOMPARE(yearNoFolder.status, 1);
    QCOMPARE(yearNoFolder.err.trimmed(), QStringLiteral("错误：数据库文件所在的文件夹不存在：%1/gone").arg(folder));

    const QString text = folder + QStringLiteral("/notes.txt");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' is no SQLite file, so opening it as the system gives the not-a-database
    // message.
    file.write(QByteArray(4096, 'x'));
    file.close();
    const Outcome notDatabase = admin({QStringLiteral("sessions"), QStringLiteral("--system"),
                                       QStringLiteral("Driver=SQLite;System=") + text});
    QCOMPARE(notDatabase.status, 1);
    QCOMPARE(notDatabase.err.trimmed(), QStringLiteral("错误：文件不是数据库：") + text);
}
