/*
 * Tests KdLogin, the login and session object, against a real system database that TestStore
 * supplies. initTestCase builds one system with account "001", years 2025 and 2026, two users and
 * their grants, and most tests log in through KdLogin and then check its error numbers, session
 * values, service calls and task locks. Locks and rights go through TaskExec: mode -1 takes or
 * records, 1 asks, 0 frees, and the rows this leaves in Zy_Session, Zy_TaskLock and Zy_SessionTask
 * are read straight from m_system. Several tests change heartbeat, host or process columns by SQL
 * to play sessions of other machines or of dead processes. cleanup requires each test to end with
 * no session, lock or task row, so every KdLogin must be shut down or destroyed before its test
 * returns.
 */
#include "db/accountschema.h"
#include "db/systemadmin.h"
#include "db/systemschema.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/kdlogin.h"
#include "platform/modalseam.h"
#include "kit/taskregister.h"
#include "silentrelay.h"
#include "smalldisk.h"
#include "testdb.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <thread>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The same text answers a wrong password and an unknown user, both with error 103 in
// refusedLogins_data, so a refused login does not show which of the two was wrong.
const QString kWrongPassword = QStringLiteral("口令不对(103)。");

// Each year of account "001" has a database of its own: a file beside the
// system file, or a schema.
QString yearDatabase(int year)
{
    // Callers compare spellings of this name: addingAYearIsChecked_data upper-cases the schema
    // name or puts "./" before the file name, to check that another spelling of the same database
    // is still refused.
    return TestStore::engine() == SqlEngine::PostgreSQL ? QStringLiteral("acc001_y%1").arg(year)
                                                        : QStringLiteral("acc001_%1.db").arg(year);
}

} // namespace

// Qt Test runs the private slots in declaration order, with init before and cleanup after each
// one, and each *_data slot feeds rows to the slot of the same name. State shared across tests
// lives in m_store and m_system. Tests that add a year remove it again with dropYear, so account
// "001" stays as initTestCase left it.
class TestKdLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void passwordsAreStoredHashed();
    void refusedLogins_data();
    void refusedLogins();
    void silentLoginFillsSessionValues_data();
    void silentLoginFillsSessionValues();
    void rightsOfTheOtherSide();
    void operatorsAndMonthEndServices();
    void yearsLogIntoTheirOwnDatabases();
    void addingAYearIsChecked_data();
    void addingAYearIsChecked();
    void addingAnAccountIsAllOrNothing();
    void missingYearDatabaseIsRefused();
    void missingSystemFileIsNotMade();
    void yearDatabaseOnAFullDiskIsToldSo();
    void silentServerIsNamedAtLogin();
    void lockIsExclusiveBetweenSessions();
    void onlyTheHolderFreesALock();
    void lockTakenWhileTheAccountIsInATransaction();
    void rightsTasks();
    void shutDownAndDestructorFreeLocks();
    void killedSessionLocksAreFreed();
    void racingProcessesNeverHoldALockTogether();
    void sessionElsewhereLivesByItsHeartbeat_data();
    void sessionElsewhereLivesByItsHeartbeat();
    void deadProcessHereIsClearedAtOnce_data();
    void deadProcessHereIsClearedAtOnce();
    void silentClerkIsToldAndLetsTheOthersGo_data();
    void silentClerkIsToldAndLetsTheOthersGo();
    void busySessionBeatsOnItsOwnThread();
    void beatHeldUpByALockIsStampedWhenItLands();
    void sessionHeardFromSinceItWasJudgedKeepsItsRow();
    void heldUpBeatSparesTheSilentUpToABound_data();
    void heldUpBeatSparesTheSilentUpToABound();
    void lockClearedAsDeadIsNoLongerHeld_data();
    void lockClearedAsDeadIsNoLongerHeld();
    void sessionReturnsAfterTheServerEndedItsConnections();
    void processStates();
    void outdatedSystemIsRefusedUntilUpgraded();
    void interactiveLogin();
    void cancelledDialogKeepsThePreviousSession();
    void defaultSystemConnectStringFromEnvironment();

private:
    // Logs in on side "DP" to account "001", year 2026. The password is chosen from the user name,
    // so only "demo" and "clerk" can succeed through this helper.
    bool login(KdLogin &login, const QString &user = QStringLiteral("demo"),
               const QString &date = QStringLiteral("2026-03-27"));
    int count(const QString &table);
    bool take(KdLogin &login, const QString &lock);
    QString addYear(int year);
    void dropYear(int year);

    // Gives systemConnectString() and folder(). The engine reported by TestStore::engine() decides
    // which tests skip and which names yearDatabase builds.
    TestStore m_store;
    // The test's own connection to the system database, opened in initTestCase. Tests use it to
    // read register rows and to change them behind the sessions' backs.
    KdDatabase m_system;
};

void TestKdLogin::initTestCase()
{
    // createSystem runs first, because the later calls write into the system tables it creates.
    m_system.Open(m_store.systemConnectString());
    SystemAdmin admin(m_system);
    admin.createSystem();
    // Account "001" starts with year 2025 and month 4. silentLoginFillsSessionValues reads these
    // back through Operate 100 and 101, along with the id and the three texts given here.
    admin.addAccount(QStringLiteral("001"), QStringLiteral("演示账套"), yearDatabase(2025), QStringLiteral("演示单位"),
                     QStringLiteral("RMB"), QStringLiteral("人民币"), 2025, 4);
    KdDatabase year2026;
    // Year 2026 gets a database of its own, and that database gets its schema here. The 2025
    // database gets no schema, and no test logs into 2025.
    year2026.Open(admin.addAccountYear(QStringLiteral("001"), 2026, yearDatabase(2026)));
    AccountSchema::create(year2026);
    // a calendar other than the natural months: March closes on the 25th
    m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Period SET dEnd = ? WHERE cAcc_ID = '001' AND iYear = 2026 AND iID = 3"),
                     {QDate(2026, 3, 25)});
    // Period 4 now starts on 26 March. So 2026-03-27, the default login date, falls in period 4,
    // and 2026-03-25 stays in period 3.
    m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Period SET dBegin = ? WHERE cAcc_ID = '001' AND iYear = 2026 AND iID = 4"),
                     {QDate(2026, 3, 26)});
    // These passwords are the ones login() picks by user name.
    admin.addUser(QStringLiteral("demo"), QStringLiteral("演示员"), QStringLiteral("secret"), QStringLiteral("财务部"));
    admin.addUser(QStringLiteral("clerk"), QStringLiteral("出纳"), QStringLiteral("clerk-pw"));
    admin.defineRight(QStringLiteral("AP0502"), QStringLiteral("结算"));
    // demo holds AP0502 and AP0401 for 2026 only. clerk holds only AR0502, so clerk is refused on
    // side "DP" with error 20 but let in on side "AR".
    admin.grant(QStringLiteral("demo"), QStringLiteral("001"), 2026, {QStringLiteral("AP0502"), QStringLiteral("AP0401")});
    admin.grant(QStringLiteral("clerk"), QStringLiteral("001"), 2026, {QStringLiteral("AR0502")});
}

void TestKdLogin::init()
{
    // refusedLogins and interactiveLogin check ModalSeam::shownDialogs, so the seam is reset
    // before every test.
    ModalSeam::reset();
}

void TestKdLogin::cleanup()
{
    // every login of a test has ended with it; a failed test leaves nothing to the next
    const int sessions = count(QStringLiteral("Zy_Session"));
    const int locks = count(QStringLiteral("Zy_TaskLock"));
    const int tasks = count(QStringLiteral("Zy_SessionTask"));
    // Rows are deleted before the checks. A failing QCOMPARE returns at once, and without this the
    // rows would be left to the next test.
    for (const char *table : {"Zy_Session", "Zy_TaskLock", "Zy_SessionTask"})
        m_system.Execute(QStringLiteral("DELETE FROM kdsystem.%1").arg(QLatin1String(table)));
    QCOMPARE(sessions, 0);
    QCOMPARE(locks, 0);
    QCOMPARE(tasks, 0);
}

bool TestKdLogin::login(KdLogin &login, const QString &user, const QString &date)
{
    // Any user other than "demo" gets "clerk-pw". Tests that need another password call Login
    // directly.
    const QString password = user == QLatin1String("demo") ? QStringLiteral("secret") : QStringLiteral("clerk-pw");
    return login.Login(QStringLiteral("DP"), QStringLiteral("001"), QStringLiteral("2026"), user, password, date,
                       m_store.systemConnectString());
}

int TestKdLogin::count(const QString &table)
{
    // A table name can't be bound as a parameter, so the name is checked against the three
    // register tables before it is put into the SQL text.
    const QString checked = KdDatabase::checkedName(
        table, {QStringLiteral("Zy_Session"), QStringLiteral("Zy_TaskLock"), QStringLiteral("Zy_SessionTask")});
    return m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.%1").arg(checked)).toInt();
}

bool TestKdLogin::take(KdLogin &login, const QString &lock)
{
    bool granted = false;
    // The return value says whether the call itself worked, and granted says whether the lock or
    // right was given. A failed call is only logged; take then returns false, because granted
    // stays false.
    if (!login.TaskExec(lock, -1, 0, granted))
        qWarning("TaskExec failed: %s", qPrintable(login.ErrMsg()));
    return granted;
}

// A further year of "001" that "demo" may log into; its database is not made.
QString TestKdLogin::addYear(int year)
{
    SystemAdmin admin(m_system);
    // The returned connect string is what a caller opens to create the schema, as
    // yearsLogIntoTheirOwnDatabases and yearDatabaseOnAFullDiskIsToldSo do.
    const QString connectString = admin.addAccountYear(QStringLiteral("001"), year, yearDatabase(year));
    // Only AP0502 is granted for the new year, which is enough for demo to log in on side "DP" in
    // yearsLogIntoTheirOwnDatabases.
    admin.grant(QStringLiteral("demo"), QStringLiteral("001"), year, {QStringLiteral("AP0502")});
    return connectString;
}

void TestKdLogin::dropYear(int year)
{
    // Removes the year's grants, periods and year row from the system tables; any database or file
    // of the year stays where it is. Callers run this through a qScopeGuard, so a failing check
    // still drops the year.
    for (const char *table : {"Zy_HoldAuth", "Zy_Period", "Zy_AccYear"})
        m_system.Execute(QStringLiteral("DELETE FROM kdsystem.%1 WHERE cAcc_Id = '001' AND iYear = ?")
                             .arg(QLatin1String(table)),
                         {year});
}

void TestKdLogin::passwordsAreStoredHashed()
{
    // The stored value is checked only for its Argon2id prefix and for not containing the plain
    // password.
    const QString stored = m_system.Scalar(QStringLiteral("SELECT cPassword FROM kdsystem.Zy_User WHERE cUser_Id = 'demo'")).toString();
    QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(!stored.contains(QLatin1String("secret")));

    SystemAdmin admin(m_system);
    admin.setPassword(QStringLiteral("demo"), QStringLiteral("changed"));
    KdLogin session;
    // After the change, the old password fails through login() and the new one works when given
    // directly.
    QVERIFY(!login(session));
    QVERIFY(session.Login(QStringLiteral("DP"), QStringLiteral("001"), QStringLiteral("2026"), QStringLiteral("demo"),
                          QStringLiteral("changed"), QStringLiteral("2026-03-27"), m_store.systemConnectString()));
    session.ShutDown();
    // Restores the password that login() and every later test rely on.
    admin.setPassword(QStringLiteral("demo"), QStringLiteral("secret"));
    // Setting the password of a user that doesn't exist throws KdError.
    QVERIFY_THROWS_EXCEPTION(KdError, admin.setPassword(QStringLiteral("nobody"), QStringLiteral("x")));
}

void TestKdLogin::refusedLogins_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("system");   // "" for the test store
    QTest::addColumn<int>("errNo");
    QTest::addColumn<QString>("errMsg");

    const QString date = QStringLiteral("2026-03-27");
    QTest::newRow("wrong password") << "001" << "2026" << "demo" << "guess" << date << "" << 103 << kWrongPassword;
    QTest::newRow("unknown user") << "001" << "2026" << "ghost" << "secret" << date << "" << 103 << kWrongPassword;
    QTest::newRow("no such account") << "999" << "2026" << "demo" << "secret" << date << "" << 101
                                     << KdLogin::errorText(101);
    QTest::newRow("no such year") << "001" << "2030" << "demo" << "secret" << date << "" << 101
                                  << KdLogin::errorText(101);
    QTest::newRow("no right of the side") << "001" << "2026" << "clerk" << "clerk-pw" << date << "" << 20
                                          << QStringLiteral("用户没有当前子系统的权限(20)。");
    // The message names both the date and the year. 2027-01-05 lies past the last period of 2026.
    QTest::newRow("date outside the year") << "001" << "2026" << "demo" << "secret" << "2027-01-05" << "" << 110
                                           << QStringLiteral("登录日期2027-01-05不在2026年度的会计期间内，请重新选择登录日期。");
    // An empty user with every other field filled gives error 1.
    QTest::newRow("missing user") << "001" << "2026" << "" << "secret" << date << "" << 1
                                  << QStringLiteral("缺少参数(1)。");
    // Every field is empty, but a system connect string is given, since the empty column means the
    // test store. This gives error 1 and no dialog. In interactiveLogin the system string is empty
    // too, and the login dialog opens.
    QTest::newRow("silent login without fields") << "" << "" << "" << "" << "" << "" << 1
                                                 << QStringLiteral("缺少参数(1)。");
    // A SQLite path in a folder that doesn't exist: the system database can't be opened, which
    // gives error 6.
    QTest::newRow("system database unreachable")
        << "001" << "2026" << "demo" << "secret" << date << "Driver=SQLite;System=/nonexistent/qelmar/system.db" << 6
        << QStringLiteral("打不开系统数据库(6)。");
}

// A server that takes the connection and never answers: the login gives
// up in time and tells the user so, not only the log.
void TestKdLogin::silentServerIsNamedAtLogin()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    // The guard closes the listener on every exit, also when a QVERIFY below returns early.
    auto closeListener = qScopeGuard([listener] { ::close(listener); });
    // The zeroed address leaves port 0, so bind takes a free port from the kernel. getsockname
    // then reads which port it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), length) == 0);
    // The socket listens but never accepts. The kernel completes the TCP handshake into the
    // backlog, yet nothing ever answers the database protocol, so only ConnectTimeout=2 ends the
    // wait.
    QVERIFY(::listen(listener, 4) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    const QString silent = QStringLiteral("Driver=PostgreSQL;Host=127.0.0.1;Port=%1;User=u;Database=qelmar;ConnectTimeout=2")
                               .arg(ntohs(address.sin_port));

    KdLogin session;
    QVERIFY(!session.Login(QStringLiteral("DP"), QStringLiteral("001"), QStringLiteral("2026"), QStringLiteral("demo"),
                           QStringLiteral("secret"), QStringLiteral("2026-03-27"), silent));
    QCOMPARE(session.ErrNo(), 6);
    // The error 6 text is followed by a note that names the 2-second timeout from the connect
    // string.
    QCOMPARE(session.ErrMsg(), QStringLiteral("打不开系统数据库(6)。数据库服务器在 2 秒内没有应答"));
}

void TestKdLogin::refusedLogins()
{
    QFETCH(QString, account);
    QFETCH(QString, year);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, date);
    QFETCH(QString, system);
    QFETCH(int, errNo);
    QFETCH(QString, errMsg);

    KdLogin session;
    // An empty system column picks the test store's connect string.
    QVERIFY(!session.Login(QStringLiteral("DP"), account, year, user, password, date,
                           system.isEmpty() ? m_store.systemConnectString() : system));
    QCOMPARE(session.ErrNo(), errNo);
    QCOMPARE(session.ErrMsg(), errMsg);
    // No refused case may open a dialog.
    QVERIFY(ModalSeam::shownDialogs().isEmpty());
    QVERIFY(!session.LoginFlag());
    QVERIFY(!session.AccountDb());
    QCOMPARE(count(QStringLiteral("Zy_Session")), 0);
    // ClearErr resets both the number and the text.
    session.ClearErr();
    QCOMPARE(session.ErrNo(), 0);
    QVERIFY(session.ErrMsg().isEmpty());
}

void TestKdLogin::silentLoginFillsSessionValues_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("month");
    // After initTestCase moved the end of period 3, 2026-03-25 is its last day, so the month is 3.
    // Two days later is already period 4.
    QTest::newRow("last day of a short March") << "2026-03-25" << 3;
    QTest::newRow("March day in the April period") << "2026-03-27" << 4;
    // The last day of the year falls in period 12.
    QTest::newRow("year end") << "2026-12-31" << 12;
}

void TestKdLogin::silentLoginFillsSessionValues()
{
    QFETCH(QString, date);
    QFETCH(int, month);

    KdLogin session;
    // QVERIFY2 prints the session's error text if the login fails.
    QVERIFY2(login(session, QStringLiteral("demo"), date), qPrintable(session.ErrMsg()));
    QCOMPARE(session.ErrNo(), 0);
    QVERIFY(session.LoginFlag());
    // iLoginMonth is the period that holds the date, not the calendar month of the date.
    QCOMPARE(session.iLoginMonth(), month);
    QCOMPARE(session.dLoginDate(), QDate::fromString(date, QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(session.cAccId(), QStringLiteral("001"));
    QCOMPARE(session.cIYear(), QStringLiteral("2026"));
    QCOMPARE(session.cUserId(), QStringLiteral("demo"));
    QCOMPARE(session.cUserName(), QStringLiteral("演示员"));
    // cLoginTextA carries the account name given to addAccount, and cLoginTextC carries the user
    // id.
    QCOMPARE(session.cLoginTextA(), QStringLiteral("演示账套"));
    QCOMPARE(session.cLoginTextC(), QStringLiteral("demo"));
    // The session's connect string is the one SystemAdmin gives for account "001", year 2026.
    QCOMPARE(session.cConnectString(), SystemAdmin(m_system).accountConnectString(QStringLiteral("001"), 2026));
    QVERIFY(session.AccountDb() && session.AccountDb()->IsOpen());
    QVERIFY(session.SessionId() > 0);
    QCOMPARE(count(QStringLiteral("Zy_Session")), 1);

    // Services 100 to 105 return the values given to addAccount in initTestCase: first year 2025,
    // first month 4, the id "001", then the three texts. Each is compared as a string, so ints and
    // strings match alike.
    const QList<QPair<int, QVariant>> values{{100, 2025},
                                             {101, 4},
                                             {102, QStringLiteral("001")},
                                             {103, QStringLiteral("RMB")},
                                             {104, QStringLiteral("人民币")},
                                             {105, QStringLiteral("演示单位")}};
    for (const auto &[service, expected] : values) {
        QVariant value;
        QVERIFY(session.Operate(service, value));
        QCOMPARE(value.toString(), expected.toString());
    }
}

void TestKdLogin::rightsOfTheOtherSide()
{
    // the clerk holds only a receivables right: the "AR" side lets him in
    KdLogin session;
    QVERIFY2(session.Login(QStringLiteral("AR"), QStringLiteral("001"), QStringLiteral("2026"), QStringLiteral("clerk"),
                           QStringLiteral("clerk-pw"), QStringLiteral("2026-05-02"), m_store.systemConnectString()),
             qPrintable(session.ErrMsg()));
    // 2026-05-02 falls in period 5, since only the boundary between March and April was moved.
    QCOMPARE(session.iLoginMonth(), 5);
    // a re-login must keep the side
    QVERIFY(!login(session));
    // Logging the same object in again on side "DP" is refused with error 105, and the "AR"
    // session stays logged in.
    QCOMPARE(session.ErrNo(), 105);
    QVERIFY(session.LoginFlag());
}

void TestKdLogin::operatorsAndMonthEndServices()
{
    KdLogin session;
    QVERIFY(login(session));

    // Operate 120 answers according to the type of the value passed in. An int gets the number of
    // users (2), and a QVariantList gets one row per user.
    QVariant countValue = 0;
    QVERIFY(session.Operate(120, countValue));
    QCOMPARE(countValue.toInt(), 2);
    QVariant rowsValue = QVariantList();
    QVERIFY(session.Operate(120, rowsValue));
    const QVariantList rows = rowsValue.toList();
    QCOMPARE(rows.size(), 2);
    // The rows come clerk first, demo second. Demo's row holds the id, name and department given
    // to addUser, then an empty fourth field.
    QCOMPARE(rows.at(1).toList(), (QVariantList{QStringLiteral("demo"), QStringLiteral("演示员"),
                                                QStringLiteral("财务部"), QString()}));
    QCOMPARE(rows.at(0).toList().at(0).toString(), QStringLiteral("clerk"));

    const auto endMonth = [this] {
        return m_system.Scalar(QStringLiteral("SELECT iEndMonth FROM kdsystem.Zy_SysEndMonth"
                                              " WHERE cAcc_Id = '001' AND iYear = 2026 AND cSys_Id = 'AP'"))
            .toInt();
    };
    // Service 202 writes the AP end month of 2026 into Zy_SysEndMonth; 5 is stored, then 0.
    QVariant month = 5;
    QVERIFY(session.Operate(202, month));
    QCOMPARE(endMonth(), 5);
    month = 0;
    QVERIFY(session.Operate(202, month));
    QCOMPARE(endMonth(), 0);
    // 13, -1 and a non-numeric text are all refused, and the stored month stays 0.
    for (const QVariant &bad : {QVariant(13), QVariant(-1), QVariant(QStringLiteral("五"))}) {
        QVariant value = bad;
        QVERIFY(!session.Operate(202, value));
    }
    QCOMPARE(endMonth(), 0);
    QVariant start = QDate(2026, 1, 1);
    // Service 200 accepts a date value.
    QVERIFY(session.Operate(200, start));
    QVariant unknown;
    // An unknown service number is refused.
    QVERIFY(!session.Operate(999, unknown));

    // OperateEx 204 for AP and 2026 fails while 2026 is the account's last year. Once 2027 is
    // added, it succeeds for 2026 and also for 2025.
    QVERIFY(!session.OperateEx(204, QStringLiteral("AP"), 2026));
    addYear(2027);
    // The guard drops 2027 at every exit, also after a failed check.
    const auto drop = qScopeGuard([this] { dropYear(2027); });
    QVERIFY(session.OperateEx(204, QStringLiteral("AP"), 2026));
    QVERIFY(session.OperateEx(204, QStringLiteral("AP"), 2025));
}

// Rows of one year must never show in another: each logs into its own tables.
void TestKdLogin::yearsLogIntoTheirOwnDatabases()
{
    // Year 2027 gets its own database and schema here, unlike the years made in other tests.
    KdDatabase year2027;
    year2027.Open(addYear(2027));
    const auto drop = qScopeGuard([this] { dropYear(2027); });
    AccountSchema::create(year2027);

    const auto loginYear = [this](KdLogin &session, const QString &year, const QString &date) {
        return session.Login(QStringLiteral("DP"), QStringLiteral("001"), year, QStringLiteral("demo"),
                             QStringLiteral("secret"), date, m_store.systemConnectString());
    };
    const auto hasDocument = [](KdLogin &session, const QString &vouchId) {
        return session.AccountDb()
                   ->Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cVouchID = ?"), {vouchId})
                   .toInt()
            > 0;
    };
    const QString insert = QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cFlag)"
                                          " VALUES (?, 'P0', ?, 'AP')");
    KdLogin in2026;
    KdLogin in2027;
    // Each login date must fall in the chosen year's periods: 2026-12-30 for 2026 and 2027-01-04
    // for 2027.
    QVERIFY2(loginYear(in2026, QStringLiteral("2026"), QStringLiteral("2026-12-30")), qPrintable(in2026.ErrMsg()));
    QVERIFY2(loginYear(in2027, QStringLiteral("2027"), QStringLiteral("2027-01-04")), qPrintable(in2027.ErrMsg()));
    QCOMPARE(in2027.cConnectString(), SystemAdmin(m_system).accountConnectString(QStringLiteral("001"), 2027));
    // Two years of one account must not share a connect string.
    QVERIFY(in2026.cConnectString() != in2027.cConnectString());

    // Each session writes one document row through its own AccountDb. If the two years shared a
    // database, each session would see the other's row.
    in2026.AccountDb()->Execute(insert, {12, QStringLiteral("Y2026")});
    in2027.AccountDb()->Execute(insert, {1, QStringLiteral("Y2027")});
    // A GL_mend row written only in 2026 checks a second table the same way.
    in2026.AccountDb()->Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (12, 1)"));

    QVERIFY(hasDocument(in2026, QStringLiteral("Y2026")));
    QVERIFY(!hasDocument(in2026, QStringLiteral("Y2027")));
    QVERIFY(hasDocument(in2027, QStringLiteral("Y2027")));
    QVERIFY(!hasDocument(in2027, QStringLiteral("Y2026")));
    QCOMPARE(in2027.AccountDb()->Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_mend")).toInt(), 0);

    // The 2026 database is the one every other test uses, so the rows written here are removed
    // again.
    in2026.AccountDb()->Execute(QStringLiteral("DELETE FROM Ap_Detail"));
    in2026.AccountDb()->Execute(QStringLiteral("DELETE FROM GL_mend"));
}

void TestKdLogin::addingAYearIsChecked_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("error");

    // The same 2026 database in a second spelling: upper case for a PostgreSQL schema, a "./"
    // prefix for a SQLite file. addAccountYear must see through it and refuse the name as
    // belonging to 2026.
    const QString otherSpelling = TestStore::engine() == SqlEngine::PostgreSQL
                                      ? yearDatabase(2026).toUpper()
                                      : QStringLiteral("./") + yearDatabase(2026);
    QTest::newRow("existing year") << "001" << 2026 << "acc001_other" << "账套001已有2026年度。";
    QTest::newRow("unknown account") << "777" << 2027 << "acc777" << "没有账套777。";
    // A database name of one space counts as empty.
    QTest::newRow("no database") << "001" << 2027 << " " << "年度数据库不能为空。";
    QTest::newRow("database of another year")
        << "001" << 2027 << otherSpelling
        << QStringLiteral("数据库%1已是账套001 2026年度的数据库，每个年度须有自己的数据库。").arg(otherSpelling);
    // The system database itself, named as a schema or as a file beside the system file.
    const QString systemItself =
        TestStore::engine() == SqlEngine::PostgreSQL ? QStringLiteral("KDSYSTEM") : QStringLiteral("./system.db");
    QTest::newRow("the system database")
        << "001" << 2027 << systemItself
        << QStringLiteral("数据库%1是系统数据库，不能存放账套年度的数据。").arg(systemItself);
}

void TestKdLogin::addingAYearIsChecked()
{
    QFETCH(QString, account);
    QFETCH(int, year);
    QFETCH(QString, database);
    QFETCH(QString, error);

    // Counted before the attempt, so the test can show the refusal left nothing behind.
    const int years = m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_AccYear")).toInt();
    const int periods = m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_Period")).toInt();
    SystemAdmin admin(m_system);
    try {
        admin.addAccountYear(account, year, database);
        // Reached only if addAccountYear did not throw.
        QFAIL("the year was added");
    } catch (const KdError &e) {
        QCOMPARE(e.description(), error);
    }
    // A refused year leaves no year row and no period rows behind.
    QCOMPARE(m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_AccYear")).toInt(), years);
    QCOMPARE(m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_Period")).toInt(), periods);
}

void TestKdLogin::addingAnAccountIsAllOrNothing()
{
    SystemAdmin admin(m_system);
    // refused with its first year: the account row does not stay either
    QVERIFY_THROWS_EXCEPTION(KdError, admin.addAccount(QStringLiteral("002"), QStringLiteral("乙"), yearDatabase(2026),
                                                       {}, QStringLiteral("RMB"), QStringLiteral("人民币"), 2026, 1));
    // Account "002" named 2026's database for its first year, so its account row is undone
    // together with the refused year.
    QVERIFY(!admin.hasAccount(QStringLiteral("002")));
    // Adding "001" again, with year 2030 and a new database, throws.
    QVERIFY_THROWS_EXCEPTION(KdError, admin.addAccount(QStringLiteral("001"), QStringLiteral("甲"), QStringLiteral("acc001_new"),
                                                       {}, QStringLiteral("RMB"), QStringLiteral("人民币"), 2030, 1));
    // No year 2030 row is left behind for "001".
    QVERIFY(!admin.hasAccountYear(QStringLiteral("001"), 2030));
}

// A registered year whose database is gone is refused, and not given an empty one.
void TestKdLogin::missingYearDatabaseIsRefused()
{
    // The year is registered but gets no schema, so its database does not exist.
    addYear(2028);
    const auto drop = qScopeGuard([this] { dropYear(2028); });
    KdLogin session;
    QVERIFY(!session.Login(QStringLiteral("DP"), QStringLiteral("001"), QStringLiteral("2028"), QStringLiteral("demo"),
                           QStringLiteral("secret"), QStringLiteral("2028-02-01"), m_store.systemConnectString()));
    // A registered year whose database can't be opened gives error 16.
    QCOMPARE(session.ErrNo(), 16);
    QCOMPARE(session.ErrMsg(), QStringLiteral("打不开年度数据库(16)。"));
    QVERIFY(!session.LoginFlag());
    // The failed login must not have created the database: there is no schema in pg_namespace on
    // PostgreSQL, and no file in the store folder on SQLite.
    const bool made = TestStore::engine() == SqlEngine::PostgreSQL
        ? m_system.Scalar(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {yearDatabase(2028)}).isValid()
        : QFile::exists(m_store.folder() + QLatin1Char('/') + yearDatabase(2028));
    QVERIFY(!made);
}

// A full disk shows itself while SQLite sets up the year file's log, as a
// failed write of the log's index: the user is told the disk is full, as
// every road after the login tells it.
void TestKdLogin::yearDatabaseOnAFullDiskIsToldSo()
{
    // The disk mounted by SmallDisk only serves a file database.
    if (TestStore::engine() != SqlEngine::SQLite)
        QSKIP("a disk of its own: SQLite only");
    SmallDisk disk(8);
    // If the small disk can't be mounted, the skip message gives the reason SmallDisk reports.
    if (!disk.mounted())
        QSKIP(qPrintable(disk.why()));
    SystemAdmin admin(m_system);
    const QString file = disk.path() + QStringLiteral("/acc001_2029.db");
    {
        // Made while the disk still has room. The connection closes at the end of the block,
        // before fill(), so the login below opens the file afresh.
        KdDatabase year;
        year.Open(admin.addAccountYear(QStringLiteral("001"), 2029, file));
        AccountSchema::create(year);
    }
    admin.grant(QStringLiteral("demo"), QStringLiteral("001"), 2029, {QStringLiteral("AP0502")});
    // The guard is made after the grant, so it drops the year's grant, periods and year row
    // together.
    const auto drop = qScopeGuard([this] { dropYear(2029); });
    // Fills the small disk before the login.
    QVERIFY(disk.fill());
    KdLogin session;
    QVERIFY(!session.Login(QStringLiteral("DP"), QStringLiteral("001"), QStringLiteral("2029"), QStringLiteral("demo"),
                           QStringLiteral("secret"), QStringLiteral("2029-02-01"), m_store.systemConnectString()));
    QCOMPARE(session.ErrNo(), 16);
    // The error 16 text is followed by a disk-full note and SQLite's own message.
    QCOMPARE(session.ErrMsg(), QStringLiteral("打不开年度数据库(16)。磁盘已满：database or disk is full"));
    // Once there is room again, the same session object logs in, which shows the year's file
    // itself was usable.
    disk.unfill();
    QVERIFY(session.Login(QStringLiteral("DP"), QStringLiteral("001"), QStringLiteral("2029"), QStringLiteral("demo"),
                          QStringLiteral("secret"), QStringLiteral("2029-02-01"), m_store.systemConnectString()));
    session.ShutDown();
}

void TestKdLogin::missingSystemFileIsNotMade()
{
    if (TestStore::engine() != SqlEngine::SQLite)
        QSKIP("SQLite system files only");
    // A path in the store folder that was never created.
    const QString path = m_store.folder() + QStringLiteral("/typo-system.db");
    KdLogin session;
    QVERIFY(!session.Login(QStringLiteral("DP"), QStringLiteral("001"), QStringLiteral("2026"), QStringLiteral("demo"),
                           QStringLiteral("secret"), QStringLiteral("2026-02-01"),
                           QStringLiteral("Driver=SQLite;System=") + path));
    QCOMPARE(session.ErrNo(), 6);
    // SQLite creates a missing file when it opens one by default. The login must not do so, so the
    // file is still absent after error 6.
    QVERIFY(!QFile::exists(path));
}

void TestKdLogin::lockIsExclusiveBetweenSessions()
{
    KdLogin first;
    KdLogin second;
    QVERIFY(login(first));
    QVERIFY(login(second));

    QVERIFY(take(first, QStringLiteral("SYSLOCK2")));
    QVERIFY(take(first, QStringLiteral("SYSLOCK2")));   // the holder again
    QVERIFY(!take(second, QStringLiteral("SYSLOCK2")));
    // A refused take leaves error 21 on the session that asked.
    QCOMPARE(second.ErrNo(), 21);
    bool free = true;
    // Mode 1 only asks, and free comes back false while first holds the lock.
    QVERIFY(second.TaskExec(QStringLiteral("SYSLOCK2"), 1, 0, free));
    QVERIFY(!free);
    // other names and other holders are independent
    QVERIFY(take(second, QStringLiteral("SYSLOCK10")));
    QVERIFY(!take(first, QStringLiteral("SYSLOCK10")));

    bool freed = false;
    // Mode 0 by the holder frees the lock and reports freed as true.
    QVERIFY(first.TaskExec(QStringLiteral("SYSLOCK2"), 0, 0, freed));
    QVERIFY(freed);
    QVERIFY(second.TaskExec(QStringLiteral("SYSLOCK2"), 1, 0, free));
    QVERIFY(free);
    // Both sessions still hold locks here. Their destructors free them before cleanup counts the
    // rows.
    QVERIFY(take(second, QStringLiteral("SYSLOCK2")));
}

// A save holds its account transaction open while it takes "SYSLOCK10": the
// register must not wait on the session's own transaction.
void TestKdLogin::lockTakenWhileTheAccountIsInATransaction()
{
    KdLogin session;
    QVERIFY(login(session));
    KdDatabase account;
    // A second connection to the session's account database, outside the session itself.
    account.Open(session.cConnectString());
    account.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t_work (n INTEGER)"));
    QElapsedTimer clock;
    clock.start();
    // The transaction is still open when take runs, and it commits only after take returns. A
    // register that waited on it could therefore only stop at a timeout.
    account.BeginTrans();
    account.Execute(QStringLiteral("INSERT INTO t_work (n) VALUES (1)"));
    QVERIFY(take(session, QStringLiteral("SYSLOCK10")));
    account.CommitTrans();
    // The 5 s bound fails the test if take waited on the open transaction.
    QVERIFY(clock.elapsed() < 5000);
}

void TestKdLogin::onlyTheHolderFreesALock()
{
    KdLogin holder;
    KdLogin other;
    QVERIFY(login(holder));
    QVERIFY(login(other));
    QVERIFY(take(holder, QStringLiteral("SYSLOCK2")));

    bool freed = true;
    // Freeing a lock that another session holds is a working call, but it returns freed as false
    // and leaves error 22.
    QVERIFY(other.TaskExec(QStringLiteral("SYSLOCK2"), 0, 0, freed));
    QVERIFY(!freed);
    QCOMPARE(other.ErrNo(), 22);
    QVERIFY(!take(other, QStringLiteral("SYSLOCK2")));
    // The lock stays with holder: one row in Zy_TaskLock.
    QCOMPARE(count(QStringLiteral("Zy_TaskLock")), 1);
}

void TestKdLogin::rightsTasks()
{
    KdLogin session;
    QVERIFY(login(session));
    bool granted = false;

    // Mode 1 on a right only asks whether the user holds it.
    QVERIFY(session.TaskExec(QStringLiteral("AP0502"), 1, 0, granted));
    QVERIFY(granted);
    QCOMPARE(count(QStringLiteral("Zy_SessionTask")), 0);   // a test records nothing
    // Mode -1 records the right for this session as one Zy_SessionTask row.
    QVERIFY(session.TaskExec(QStringLiteral("AP0502"), -1, 0, granted));
    QVERIFY(granted);
    QCOMPARE(count(QStringLiteral("Zy_SessionTask")), 1);
    // Mode 0 removes the row. A second mode 0 finds nothing to remove, so granted is false and
    // error 22 is set.
    QVERIFY(session.TaskExec(QStringLiteral("AP0502"), 0, 0, granted));
    QVERIFY(granted);
    QCOMPARE(count(QStringLiteral("Zy_SessionTask")), 0);
    QVERIFY(session.TaskExec(QStringLiteral("AP0502"), 0, 0, granted));
    QVERIFY(!granted);
    QCOMPARE(session.ErrNo(), 22);

    // a right the user does not hold, and one of another year's grant
    for (const int mode : {1, -1}) {
        // The error is cleared first, so error 20 comes from this call.
        session.ClearErr();
        QVERIFY(session.TaskExec(QStringLiteral("AP0808"), mode, 0, granted));
        QVERIFY(!granted);
        QCOMPARE(session.ErrNo(), 20);
    }
    // Refused rights leave no rows behind.
    QCOMPARE(count(QStringLiteral("Zy_SessionTask")), 0);

    // An empty name fails the call itself, with error 23.
    QVERIFY(!session.TaskExec(QString(), -1, 0, granted));
    QCOMPARE(session.ErrNo(), 23);
}

void TestKdLogin::shutDownAndDestructorFreeLocks()
{
    // waiting outlives both inner scopes and ends as the only session row.
    KdLogin waiting;
    QVERIFY(login(waiting));
    {
        KdLogin ending;
        QVERIFY(login(ending));
        QVERIFY(take(ending, QStringLiteral("SYSLOCK2")));
        bool granted = false;
        QVERIFY(ending.TaskExec(QStringLiteral("AP0502"), -1, 0, granted));
        // ShutDown ends the session: the login flag drops, later TaskExec calls fail with error 5,
        // its recorded rights are removed, and its lock becomes free for waiting.
        ending.ShutDown();
        QVERIFY(!ending.LoginFlag());
        QVERIFY(!ending.TaskExec(QStringLiteral("SYSLOCK2"), -1, 0, granted));
        QCOMPARE(ending.ErrNo(), 5);
        QCOMPARE(count(QStringLiteral("Zy_SessionTask")), 0);
        QVERIFY(take(waiting, QStringLiteral("SYSLOCK2")));
    }
    {
        // No ShutDown here, so the destructor alone must free SYSLOCK8.
        KdLogin destroyed;
        QVERIFY(login(destroyed));
        QVERIFY(take(destroyed, QStringLiteral("SYSLOCK8")));
    }
    QVERIFY(take(waiting, QStringLiteral("SYSLOCK8")));
    // Only waiting's row is left.
    QCOMPARE(count(QStringLiteral("Zy_Session")), 1);
}

void TestKdLogin::killedSessionLocksAreFreed()
{
    QProcess holder;
    // QELMAR_LOCKHOLDER gives the path of a helper program. It receives the system, account, year,
    // user, date and lock name as arguments, and the password on standard input.
    holder.start(QStringLiteral(QELMAR_LOCKHOLDER),
                 {m_store.systemConnectString(), QStringLiteral("001"), QStringLiteral("2026"), QStringLiteral("demo"),
                  QStringLiteral("2026-03-27"), QStringLiteral("SYSLOCK2")});
    QVERIFY(holder.waitForStarted());
    holder.write("secret\n");
    // Waits up to 30 s for the helper's first line, which must start with "locked".
    QVERIFY(holder.waitForReadyRead(30000));
    const QByteArray line = holder.readLine();
    QVERIFY2(line.startsWith("locked"), line.constData());

    KdLogin session;
    QVERIFY(login(session));
    QVERIFY(!take(session, QStringLiteral("SYSLOCK2")));   // the holder is alive

    ::kill(pid_t(holder.processId()), SIGKILL);
    // SIGKILL gives the helper no chance to shut its session down, so its rows stay until another
    // session clears them.
    QVERIFY(holder.waitForFinished(10000));
    // its process is gone: free on sight, with no wait for its heartbeat to
    // age (a few milliseconds here; the bound leaves room for a loaded machine)
    QElapsedTimer clock;
    clock.start();
    QVERIFY(take(session, QStringLiteral("SYSLOCK2")));
    // QVERIFY2 prints the elapsed milliseconds if the bound is missed.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // The killed session's row was removed as well, leaving only this one.
    QCOMPARE(count(QStringLiteral("Zy_Session")), 1);
}

// Sessions of several processes of this machine take and free one lock as
// fast as they can: each must see the others alive, never two at once.
void TestKdLogin::racingProcessesNeverHoldALockTogether()
{
    // Four processes of 60 rounds each. marker is a file path that all of them are given.
    constexpr int kProcesses = 4;
    constexpr int kRounds = 60;
    const QString marker = m_store.folder() + QStringLiteral("/holder");
    std::vector<std::unique_ptr<QProcess>> racers;
    for (int i = 0; i < kProcesses; ++i) {
        auto racer = std::make_unique<QProcess>();
        racer->start(QStringLiteral(QELMAR_LOCKHOLDER),
                     {m_store.systemConnectString(), QStringLiteral("001"), QStringLiteral("2026"),
                      QStringLiteral("demo"), QStringLiteral("2026-03-27"), QStringLiteral("SYSLOCK2"),
                      QString::number(kRounds), marker});
        QVERIFY(racer->waitForStarted());
        racer->write("secret\n");
        racers.push_back(std::move(racer));
    }
    for (const auto &racer : racers) {
        // Every process must print "ready" before any process gets "go", so that all of them start
        // their rounds at about the same time.
        QVERIFY(racer->waitForReadyRead(30000));
        QCOMPARE(racer->readLine().trimmed(), QByteArray("ready"));
    }
    for (const auto &racer : racers) {
        racer->write("go\n");
        QVERIFY(racer->waitForBytesWritten(5000));
    }
    int held = 0;
    for (const auto &racer : racers) {
        // Each process gets up to 120 s. Its output must be one line of 8 space-separated fields,
        // starting with "rounds".
        QVERIFY(racer->waitForFinished(120000));
        const QString line = QString::fromLocal8Bit(racer->readAllStandardOutput()).trimmed();
        const QStringList fields = line.split(QLatin1Char(' '));
        QVERIFY2(fields.size() == 8 && fields.at(0) == QLatin1String("rounds"), qPrintable(line));
        QVERIFY2(fields.at(5) == QLatin1String("0"), qPrintable(line));   // never a second holder
        QVERIFY2(fields.at(7) == QLatin1String("0"), qPrintable(line));   // every holder could free it
        // Field 3 is added into held, which must end above 0.
        held += fields.at(3).toInt();
    }
    QVERIFY(held > 0);
    // Once every process has finished, no lock row is left.
    QCOMPARE(count(QStringLiteral("Zy_TaskLock")), 0);
}

// Rows of sessions whose process cannot be asked from here: another host,
// another boot of the same host, another PID namespace under the same host
// name (a container on the host network, a cloned machine), or a row of an
// older version that says nothing. Its process id is free here, yet only
// the heartbeat may tell it dead.
void TestKdLogin::sessionElsewhereLivesByItsHeartbeat_data()
{
    // Each row is a SET fragment, pasted into the UPDATE below to change the identity columns of
    // the remote session.
    QTest::addColumn<QString>("identity");
    QTest::newRow("another host") << QStringLiteral("cHost = 'another-host'");
    QTest::newRow("another boot") << QStringLiteral("cBootId = 'a-boot-before-the-last'");
    // Adding one makes the namespace differ from that of this process.
    QTest::newRow("another PID namespace") << QStringLiteral("iPidNs = iPidNs + 1");
    // All three columns are NULL, so there is nothing to check the process table against.
    QTest::newRow("identity unknown") << QStringLiteral("cBootId = NULL, iPidNs = NULL, iProcStart = NULL");
}

void TestKdLogin::sessionElsewhereLivesByItsHeartbeat()
{
    QFETCH(QString, identity);
    KdLogin remote;
    KdLogin local;
    QVERIFY(login(remote));
    QVERIFY(login(local));
    QVERIFY(take(remote, QStringLiteral("SYSLOCK2")));
    // local judges a session dead after 300 s of silence.
    local.setDeadSessionSeconds(300);

    // The fragment goes in together with a process id that no process here has. Only the identity
    // columns keep the process check from deciding.
    m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET %1, iPid = 999999999 WHERE iSession_Id = ?")
                         .arg(identity),
                     {remote.SessionId()});
    QVERIFY(!take(local, QStringLiteral("SYSLOCK2")));   // its heartbeat is fresh
    bool free = true;
    QVERIFY(local.TaskExec(QStringLiteral("SYSLOCK2"), 1, 0, free));
    QVERIFY(!free);

    // Aging the heartbeat by 600 s, past local's 300 s, lets the next take clear remote together
    // with its lock.
    m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET iHeartbeat = iHeartbeat - 600 WHERE iSession_Id = ?"),
                     {remote.SessionId()});
    QVERIFY(take(local, QStringLiteral("SYSLOCK2")));

    // the cleared session comes back with its next heartbeat, without the lock
    QVERIFY(!take(remote, QStringLiteral("SYSLOCK2")));
    // remote's call brought its row back, so there are two session rows, with the lock held by
    // local.
    QCOMPARE(count(QStringLiteral("Zy_Session")), 2);
}

// A session of this machine whose process is gone, or whose process id now
// belongs to another process (this test program, started at another time),
// is dead at once, however fresh its heartbeat.
void TestKdLogin::deadProcessHereIsClearedAtOnce_data()
{
    QTest::addColumn<QString>("process");
    // A process id that no process here has.
    QTest::newRow("process gone") << QStringLiteral("iPid = 999999999");
    // This test's own pid with a start time one off. The pid is alive, but the start time marks it
    // as another process.
    QTest::newRow("process id reused") << QStringLiteral("iPid = %1, iProcStart = iProcStart + 1")
                                              .arg(QCoreApplication::applicationPid());
}

void TestKdLogin::deadProcessHereIsClearedAtOnce()
{
    QFETCH(QString, process);
    KdLogin gone;
    KdLogin local;
    QVERIFY(login(gone));
    QVERIFY(login(local));
    QVERIFY(take(gone, QStringLiteral("SYSLOCK2")));
    bool granted = false;
    // gone also records a right, which must be cleared together with its session.
    QVERIFY(gone.TaskExec(QStringLiteral("AP0502"), -1, 0, granted));

    m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET %1 WHERE iSession_Id = ?").arg(process),
                     {gone.SessionId()});
    // local keeps the default dead-after time and gone's heartbeat is fresh, so only the process
    // check can free the lock.
    QVERIFY(take(local, QStringLiteral("SYSLOCK2")));
    // The cleared session's recorded right is gone too.
    QCOMPARE(count(QStringLiteral("Zy_SessionTask")), 0);
    gone.ShutDown();
    // ShutDown of the session that was already cleared leaves local's row alone.
    QCOMPARE(count(QStringLiteral("Zy_Session")), 1);
}

// The probe of a clerk whose network falls silent inside a transaction that
// holds a document row and the posting lock, his program left running as a
// window stays open: he is told within 10 s, and the other clerk, waiting on
// that row and then asking for the lock, goes on within 30 s of the silence,
// whether the silent clerk ran on this machine or on another. Every wait at
// its default.
void TestKdLogin::silentClerkIsToldAndLetsTheOthersGo_data()
{
    QTest::addColumn<bool>("otherHost");
    QTest::newRow("same host") << false;
    QTest::newRow("other host") << true;
}

void TestKdLogin::silentClerkIsToldAndLetsTheOthersGo()
{
    if (TestStore::engine() != SqlEngine::PostgreSQL)
        QSKIP("a connection that falls silent is PostgreSQL's");
    QFETCH(bool, otherHost);
    // A's connect string is pointed at a local relay in front of the server. silence() makes A's
    // network fall silent, and resume() lets it through again.
    ConnectInfo server = ConnectInfo::parse(m_store.systemConnectString());
    SilentRelay relay(server.value(QStringLiteral("Host")), server.value(QStringLiteral("Port")).toInt());
    QVERIFY(relay.isListening());
    server.setValue(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    server.setValue(QStringLiteral("Port"), QString::number(relay.port()));

    KdLogin a;
    KdLogin b;
    QVERIFY2(a.Login(QStringLiteral("DP"), QStringLiteral("001"), QStringLiteral("2026"), QStringLiteral("demo"),
                     QStringLiteral("secret"), QStringLiteral("2026-03-27"), server.toString()),
             qPrintable(a.ErrMsg()));
    // B logs in directly, without the relay.
    QVERIFY(login(b));
    const qint64 sessionA = a.SessionId();
    // The guard runs on every exit. It resumes the relay, shuts A down and removes A's session
    // rows, in case A's own free never reached the server.
    const auto cleanup = qScopeGuard([&] {
        relay.resume();
        a.ShutDown();
        TaskRegister::removeSessions(m_system, {sessionA});   // its free may not have got through
    });
    KdDatabase &docsB = *b.AccountDb();
    // B creates the table in the account database that both sessions use, and puts one row in it.
    docsB.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS silent_doc (id INTEGER PRIMARY KEY, n INTEGER)"));
    docsB.Execute(QStringLiteral("DELETE FROM silent_doc"));
    docsB.Execute(QStringLiteral("INSERT INTO silent_doc (id, n) VALUES (1, 0)"));
    // In the other-host row, A's session can only be judged by its heartbeat, not by its process.
    if (otherHost)
        m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET cHost = 'another-host' WHERE iSession_Id = ?"),
                         {sessionA});

    KdDatabase &docsA = *a.AccountDb();
    // A holds the lock and, inside its transaction, a lock on row 1.
    QVERIFY(take(a, QStringLiteral("SYSLOCK2")));
    docsA.BeginTrans();
    docsA.Execute(QStringLiteral("UPDATE silent_doc SET n = 1 WHERE id = 1"));
    // The clock starts at the moment of silence, so all three times are measured from it.
    relay.silence();
    QElapsedTimer clock;
    clock.start();
    QString told;
    // A's next statement hangs on the silent link. The KdError it ends with carries the no-answer
    // text, and it is caught so the timing goes on.
    try {
        docsA.Execute(QStringLiteral("UPDATE silent_doc SET n = 2 WHERE id = 1"));
    } catch (const KdError &e) {
        told = e.description();
    }
    const qint64 toldMs = clock.elapsed();
    docsA.RollbackTrans();
    QVERIFY2(told.contains(QStringLiteral("数据库服务器没有应答")), qPrintable(told));

    // B's update of the same row waits until the server ends A's transaction. documentMs is when
    // that happened.
    docsB.Execute(QStringLiteral("UPDATE silent_doc SET n = 3 WHERE id = 1"));
    const qint64 documentMs = clock.elapsed();
    // Tries the lock every 200 ms for up to 60 s. A late release then shows up as a time in the
    // log rather than as a hang.
    while (!take(b, QStringLiteral("SYSLOCK2")) && clock.elapsed() < 60000)
        QThread::msleep(200);
    const qint64 lockMs = clock.elapsed();
    qInfo("silent clerk told after %.1f s; the other clerk had the document after %.1f s, the posting lock after %.1f s",
          toldMs / 1000.0, documentMs / 1000.0, lockMs / 1000.0);
    QVERIFY(toldMs < 10000);
    QVERIFY(documentMs < 30000);
    QVERIFY(lockMs < 30000);
    QCOMPARE(docsB.Scalar(QStringLiteral("SELECT n FROM silent_doc WHERE id = 1")).toInt(), 3);
}

// A session of another machine busy in one long call (here: this thread
// asleep, no event loop) stays alive by its heartbeat thread and keeps its lock.
void TestKdLogin::busySessionBeatsOnItsOwnThread()
{
    KdLogin busy;
    KdLogin other;
    QVERIFY(login(busy));
    QVERIFY(login(other));
    // busy beats every 100 ms.
    busy.setHeartbeatInterval(100);
    QVERIFY(take(busy, QStringLiteral("SYSLOCK2")));
    // With another host, busy's session can't be judged by its process, only by its heartbeat.
    m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET cHost = 'another-host' WHERE iSession_Id = ?"),
                     {busy.SessionId()});
    // other takes 2 s of silence for death.
    other.setDeadSessionSeconds(2);

    // For 4 s, twice the dead-after time, this thread sleeps with no event loop. Only a beat from
    // another thread can keep the heartbeat young.
    QThread::sleep(4);
    // sessions(m_system, 2) reports heartbeat ages, and the first entry's age must be at most 1 s.
    const qint64 age = TaskRegister::sessions(m_system, 2).constFirst().heartbeatAge;
    QVERIFY2(age <= 1, qPrintable(QString::number(age)));
    QVERIFY(!take(other, QStringLiteral("SYSLOCK2")));
    QVERIFY(busy.StillHolds(QStringLiteral("SYSLOCK2")));
    // StillHolds answers per lock name, so it is false for a lock the session never took.
    QVERIFY(!busy.StillHolds(QStringLiteral("SYSLOCK8")));
}

// A beat held up by another connection's lock (on the session's row, on
// SQLite on the system file) is stamped when it lands, not when it was
// sent: with two seconds of silence taken for death, a beat held up three
// seconds leaves the session alive. On PostgreSQL a clear meanwhile finds
// the session silent too long, yet leaves it: its row is held, and its
// beat may be waiting behind the holder.
void TestKdLogin::beatHeldUpByALockIsStampedWhenItLands()
{
    // PostgreSQL locks the session's row, while SQLite locks the whole system file.
    const bool server = TestStore::engine() == SqlEngine::PostgreSQL;
    KdLogin live;
    QVERIFY(login(live));
    // An interval of one hour keeps the session's own beats out of the way; the test sends the one
    // beat itself.
    live.setHeartbeatInterval(60 * 60 * 1000);
    QVERIFY(take(live, QStringLiteral("SYSLOCK2")));
    const qint64 id = live.SessionId();
    // The beat's connection carries the session id in its connect string.
    const QString connect = TaskRegister::taggedConnectString(m_store.systemConnectString(), id);

    KdDatabase holder;
    holder.Open(m_store.systemConnectString());
    holder.BeginTrans();   // on SQLite: the system file's write lock
    // On PostgreSQL the holder locks the session's row as well.
    if (server)
        holder.Scalar(QStringLiteral("SELECT iSession_Id FROM kdsystem.Zy_Session WHERE iSession_Id = ? FOR UPDATE"), {id});
    QString beatError;
    // The beat runs on a thread of its own and blocks behind the holder. Any error comes back
    // through beatError, since nothing may be checked on that thread.
    std::thread beat([&] {
        try {
            KdDatabase db;
            db.Open(connect);
            TaskRegister::touch(db, id, {QStringLiteral("001"), 2026, QStringLiteral("demo")});
        } catch (const KdError &e) {
            beatError = e.description();
        }
    });
    // 3 s of waiting, longer than the 2 s dead-after used below.
    QThread::sleep(3);
    std::future<int> clear;
    bool clearWaited = false;
    if (server) {
        // On PostgreSQL, a clear runs on its own connection while the row is held. If it has not
        // returned within 2 s, it waited for the holder.
        clear = std::async(std::launch::async, [&] {
            KdDatabase db;
            db.Open(m_store.systemConnectString());
            return TaskRegister::clearDeadSessions(db, 2, 0);
        });
        clearWaited = clear.wait_for(std::chrono::seconds(2)) != std::future_status::ready;
    }
    // Committing releases the held-up beat.
    holder.CommitTrans();
    beat.join();
    QVERIFY2(beatError.isEmpty(), qPrintable(beatError));
    // nor did the clear wait for the holder, its own beats held up meanwhile
    QVERIFY(!clearWaited);
    if (server)
        QCOMPARE(clear.get(), 0);
    // Had the beat been stamped when it was sent, the heartbeat would now be 3 s old, and this
    // clear with 2 s would remove the session.
    QCOMPARE(TaskRegister::clearDeadSessions(m_system, 2, 0), 0);
    QVERIFY(live.StillHolds(QStringLiteral("SYSLOCK2")));
    const qint64 age = TaskRegister::sessions(m_system, 2).constFirst().heartbeatAge;
    QVERIFY2(age <= 1, qPrintable(QString::number(age)));
}

// A session judged dead and heard from before it is removed keeps its row
// and locks: the removal goes by the heartbeat it judged.
void TestKdLogin::sessionHeardFromSinceItWasJudgedKeepsItsRow()
{
    KdLogin live;
    QVERIFY(login(live));
    // One beat an hour keeps the session's own beats from changing its heartbeat during the test.
    live.setHeartbeatInterval(60 * 60 * 1000);
    QVERIFY(take(live, QStringLiteral("SYSLOCK2")));
    // Ages the heartbeat by 600 s.
    const QString age = QStringLiteral("UPDATE kdsystem.Zy_Session SET iHeartbeat = iHeartbeat - 600 WHERE iSession_Id = ?");
    m_system.Execute(age, {live.SessionId()});
    // judged lists the sessions, with the live session marked dead.
    const QList<TaskRegister::SessionInfo> judged = TaskRegister::sessions(m_system);
    QVERIFY(judged.constFirst().dead);
    // A beat lands between the judging and the removal.
    TaskRegister::touch(m_system, live.SessionId(), {QStringLiteral("001"), 2026, QStringLiteral("demo")});
    // removeDeadSessions goes by the heartbeat recorded in judged. The row now has a newer one, so
    // nothing is removed.
    QCOMPARE(TaskRegister::removeDeadSessions(m_system, judged), 0);
    QVERIFY(live.StillHolds(QStringLiteral("SYSLOCK2")));

    m_system.Execute(age, {live.SessionId()});
    // Judged afresh after a second aging of 600 s, the session is removed together with its lock.
    QCOMPARE(TaskRegister::removeDeadSessions(m_system, TaskRegister::sessions(m_system)), 1);
    QVERIFY(!live.StillHolds(QStringLiteral("SYSLOCK2")));
}

// A session whose own beat just waited for a lock (on its row, on SQLite
// on the system file), or whose beats failed for a while, spares the
// others' silence for the dead-after time that follows, as their beats may
// have waited or failed alike; but only up to twice its own hold-up on top
// of the dead-after time: a session silent longer is dead however slow the
// beats are, and the lock it holds goes.
void TestKdLogin::heldUpBeatSparesTheSilentUpToABound_data()
{
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("silentFor");
    QTest::addColumn<bool>("spared");
    QTest::newRow("beat waited, the other slow") << false << 3 << true;
    QTest::newRow("beat waited, the other dead") << false << 600 << false;
    QTest::newRow("beats failed, the other slow") << true << 3 << true;
    QTest::newRow("beats failed, the other dead") << true << 600 << false;
}

void TestKdLogin::heldUpBeatSparesTheSilentUpToABound()
{
    QFETCH(bool, failed);
    QFETCH(int, silentFor);
    QFETCH(bool, spared);
    const TaskRegister::Owner owner{QStringLiteral("001"), 2026, QStringLiteral("demo")};
    KdLogin silent;
    KdLogin clearer;
    QVERIFY(login(silent));
    QVERIFY(login(clearer));
    silent.setHeartbeatInterval(60 * 60 * 1000);
    // Neither session beats on its own during the test.
    clearer.setHeartbeatInterval(60 * 60 * 1000);
    QVERIFY(take(silent, QStringLiteral("SYSLOCK2")));
    // id is the clearer's session. Its beats are the ones held up or failed, and the same id is
    // later passed to clearDeadSessions.
    const qint64 id = clearer.SessionId();
    if (failed) {
        // two beats 1.5 s apart that could not reach the database
        KdDatabase unreachable;
        for (int beat = 0; beat < 2; ++beat) {
            if (beat > 0)
                QThread::msleep(1500);
            QVERIFY_THROWS_EXCEPTION(KdError, TaskRegister::touch(unreachable, id, owner));
        }
    } else {
        // one beat held up 1.5 s by another connection's lock
        KdDatabase holder;
        holder.Open(m_store.systemConnectString());
        holder.BeginTrans();
        if (TestStore::engine() == SqlEngine::PostgreSQL)
            holder.Scalar(QStringLiteral("SELECT iSession_Id FROM kdsystem.Zy_Session WHERE iSession_Id = ? FOR UPDATE"),
                          {id});
        QString beatError;
        std::thread beat([&] {
            try {
                KdDatabase db;
                db.Open(m_store.systemConnectString());
                TaskRegister::touch(db, id, owner);
            } catch (const KdError &e) {
                beatError = e.description();
            }
        });
        // The beat waits about 1.5 s behind the holder.
        QThread::msleep(1500);
        holder.CommitTrans();
        beat.join();
        QVERIFY2(beatError.isEmpty(), qPrintable(beatError));
    }
    // the other session's silence, from a stamp of now
    TaskRegister::touch(m_system, silent.SessionId(), owner);
    // silent gets a stamp of now and is then aged by silentFor seconds: 3 in the slow rows, 600 in
    // the dead ones.
    m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET iHeartbeat = iHeartbeat - ? WHERE iSession_Id = ?"),
                     {silentFor, silent.SessionId()});

    // two seconds of silence taken for death, held up 1.5 s: spared up to 5 s
    QCOMPARE(TaskRegister::clearDeadSessions(m_system, 2, id), spared ? 0 : 1);
    QCOMPARE(silent.StillHolds(QStringLiteral("SYSLOCK2")), spared);
    if (!spared)
        return;
    // the hold-up spares for the dead-after time only
    QThread::msleep(2500);
    // After 2.5 s, past the 2 s that follow the hold-up, the 5.5 s of silence counts as death.
    QCOMPARE(TaskRegister::clearDeadSessions(m_system, 2, id), 1);
    QVERIFY(!silent.StillHolds(QStringLiteral("SYSLOCK2")));
}

// A session that went silent too long (its heartbeat aged by hand) loses
// its lock to another, also when its process lives on this machine (a
// clerk of a terminal server); it no longer holds it, also once its
// heartbeat has brought its session row back.
void TestKdLogin::lockClearedAsDeadIsNoLongerHeld_data()
{
    QTest::addColumn<QString>("host");
    // An empty host leaves the row naming this machine.
    QTest::newRow("this machine") << QString();
    QTest::newRow("another host") << QStringLiteral("another-host");
}

void TestKdLogin::lockClearedAsDeadIsNoLongerHeld()
{
    QFETCH(QString, host);
    KdLogin silent;
    KdLogin other;
    QVERIFY(login(silent));
    QVERIFY(login(other));
    silent.setHeartbeatInterval(60 * 60 * 1000);
    QVERIFY(take(silent, QStringLiteral("SYSLOCK2")));
    QVERIFY(silent.StillHolds(QStringLiteral("SYSLOCK2")));
    // other judges a session dead after 300 s of silence.
    other.setDeadSessionSeconds(300);
    if (!host.isEmpty())
        m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET cHost = ? WHERE iSession_Id = ?"),
                         {host, silent.SessionId()});
    // 200 s of silence, under other's 300 s.
    m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET iHeartbeat = iHeartbeat - 200 WHERE iSession_Id = ?"),
                     {silent.SessionId()});
    QVERIFY(!take(other, QStringLiteral("SYSLOCK2")));   // not yet past the limit
    // Another 200 s makes 400, past the limit.
    m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET iHeartbeat = iHeartbeat - 200 WHERE iSession_Id = ?"),
                     {silent.SessionId()});
    // a session of the same number in another system on the same server
    // keeps its connection
    const bool server = TestStore::engine() == SqlEngine::PostgreSQL;
    const QString backend = QStringLiteral("SELECT CAST(pg_backend_pid() AS INTEGER)");
    // A second TestStore gives another system database. On PostgreSQL, a connection tagged with
    // the same session id is opened there.
    TestStore otherSystem;
    KdDatabase namesake;
    QVariant namesakeBackend;
    if (server) {
        namesake.Open(TaskRegister::taggedConnectString(otherSystem.systemConnectString(), silent.SessionId()));
        namesakeBackend = namesake.Scalar(backend);
    }

    QVERIFY(take(other, QStringLiteral("SYSLOCK2")));
    // The clear ended the silent session's tagged connections in this system only, so the
    // namesake's backend pid is unchanged.
    if (server)
        QCOMPARE(namesake.Scalar(backend), namesakeBackend);
    // Only other's row is left.
    QCOMPARE(count(QStringLiteral("Zy_Session")), 1);
    // on PostgreSQL its connections were ended with it: the call reconnects
    // and brings its row back at once
    QVERIFY(!silent.StillHolds(QStringLiteral("SYSLOCK2")));
    // A 50 ms interval lets the heartbeat bring silent's row back, which QTRY_COMPARE waits for.
    silent.setHeartbeatInterval(50);
    QTRY_COMPARE(count(QStringLiteral("Zy_Session")), 2);
    // Back in the table, silent still doesn't hold the lock.
    QVERIFY(!silent.StillHolds(QStringLiteral("SYSLOCK2")));

    silent.ShutDown();
    QVERIFY(!silent.StillHolds(QStringLiteral("SYSLOCK2")));
    // After ShutDown, StillHolds leaves error 5.
    QCOMPARE(silent.ErrNo(), 5);
    QCOMPARE(count(QStringLiteral("Zy_Session")), 1);
}

// A server restart ends every connection; the session goes on over new ones
// and its row returns at once if it was cleared as dead meanwhile.
void TestKdLogin::sessionReturnsAfterTheServerEndedItsConnections()
{
    if (TestStore::engine() != SqlEngine::PostgreSQL)
        QSKIP("PostgreSQL only");
    KdLogin session;
    QVERIFY(login(session));
    // the heartbeat opens its connection with its first beat, an hour away
    session.setHeartbeatInterval(60 * 60 * 1000);
    QVERIFY(take(session, QStringLiteral("SYSLOCK2")));
    // Deleting both tables plays the session being cleared as dead.
    m_system.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_TaskLock"));
    m_system.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_Session"));
    // Ends every other client connection to this database within one query. pg_terminate_backend
    // runs only in the matching CASE branch, and string_agg collects the pids it ended as a comma
    // list.
    const QString ended = m_system.Scalar(QStringLiteral(
        "SELECT string_agg(CAST(pid AS TEXT), ',') FROM pg_stat_activity"
        " WHERE CASE WHEN datname = current_database() AND pid <> pg_backend_pid()"
        " AND backend_type = 'client backend' THEN pg_terminate_backend(pid) ELSE false END")).toString();
    // At least two pids means at least one comma.
    QVERIFY(ended.count(QLatin1Char(',')) >= 1);   // the session's system and account connections at least
    // Waits until none of those pids is left. Both sides are wrapped in commas, so pid 34, looked
    // up as ",34,", is not found inside ",345,".
    QTRY_COMPARE(m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity"
                                                " WHERE strpos(?, ',' || pid || ',') > 0"),
                                 {QLatin1Char(',') + ended + QLatin1Char(',')})
                     .toInt(),
                 0);

    // The row is still gone, since nothing from the session has run yet.
    QCOMPARE(count(QStringLiteral("Zy_Session")), 0);
    // StillHolds reconnects and brings the row back at once, but without the lock.
    QVERIFY(!session.StillHolds(QStringLiteral("SYSLOCK2")));
    QCOMPARE(count(QStringLiteral("Zy_Session")), 1);
    // The session goes on over its new connections and can take the lock again.
    QVERIFY(take(session, QStringLiteral("SYSLOCK2")));
    session.ShutDown();
    QCOMPARE(count(QStringLiteral("Zy_Session")), 0);
}

void TestKdLogin::processStates()
{
    using State = TaskRegister::ProcessState;
    // Describes this test process; the checks below compare its pid and start time.
    const TaskRegister::Process &self = TaskRegister::Process::current();
    QVERIFY(!self.bootId.isEmpty());
    QVERIFY(self.pidNamespace != 0);
    QVERIFY(self.startTime > 0);
    // A matching pid and start time gives Running.
    QCOMPARE(TaskRegister::processState(self.pid, self.startTime), State::Running);
    // A start time one off gives Gone, because the pid then counts as another process.
    QCOMPARE(TaskRegister::processState(self.pid, self.startTime + 1), State::Gone);
    // A start time of 0 gives nothing to compare, so the state is Unknown.
    QCOMPARE(TaskRegister::processState(self.pid, 0), State::Unknown);
    // A pid with no process gives Gone, even with a start time of 0.
    QCOMPARE(TaskRegister::processState(999999999, 0), State::Gone);

    // a process that has ended but is not yet reaped holds nothing any more
    const pid_t child = ::fork();
    // The child leaves at once through _exit, which runs no exit handlers of the parent's copied
    // state.
    if (child == 0)
        ::_exit(0);
    QVERIFY(child > 0);
    // Polled until the exited but unreaped child counts as Gone.
    QTRY_COMPARE(TaskRegister::processState(child, 0), State::Gone);
    QVERIFY(::kill(child, 0) == 0);   // still there as a zombie
    ::waitpid(child, nullptr, 0);
}

// A session table of an older version: logins are refused with what to do,
// until the upgrade adds the columns and keeps the rows.
void TestKdLogin::outdatedSystemIsRefusedUntilUpgraded()
{
    KdLogin old;
    QVERIFY(login(old));
    // Drops the three identity columns the process check reads.
    for (const char *column : {"cBootId", "iPidNs", "iProcStart"})
        m_system.Execute(QStringLiteral("ALTER TABLE kdsystem.Zy_Session DROP COLUMN %1").arg(QLatin1String(column)));

    KdLogin refused;
    QVERIFY(!login(refused));
    // Refused with error 6 and a message that names the admin command to run.
    QCOMPARE(refused.ErrNo(), 6);
    QVERIFY2(refused.ErrMsg().contains(QLatin1String("qelmar-admin create-system")), qPrintable(refused.ErrMsg()));

    // The upgrade adds the columns back.
    SystemSchema::upgrade(m_system);
    QVERIFY(m_system.ColumnExists(QStringLiteral("kdsystem.Zy_Session"), QStringLiteral("iProcStart")));
    // The upgrade keeps the old session row.
    QCOMPARE(count(QStringLiteral("Zy_Session")), 1);
    KdLogin upgraded;
    QVERIFY(login(upgraded));
    // the old row tells nothing of its process: its fresh heartbeat keeps it
    QVERIFY(take(old, QStringLiteral("SYSLOCK2")));
    // upgraded can't take the lock that old still holds.
    QVERIFY(!take(upgraded, QStringLiteral("SYSLOCK2")));
}

void TestKdLogin::interactiveLogin()
{
    // The login dialog reads the system from this variable, as every Login argument is empty.
    qputenv("QELMAR_SYSTEM", m_store.systemConnectString().toUtf8());
    // The queued handler plays the user in the modal dialog that Login opens.
    ModalSeam::queueDialog([](QDialog &dialog) {
        auto *account = dialog.findChild<QComboBox *>(QStringLiteral("cmbAccount"));
        auto *year = dialog.findChild<QComboBox *>(QStringLiteral("cmbYear"));
        auto *date = dialog.findChild<QDateEdit *>(QStringLiteral("txtDate"));
        // The handler rejects, which fails the login, if a control is missing, if more or fewer
        // than one account is offered, or if 2026 is not the year shown.
        if (!account || !year || !date || account->count() != 1 || year->currentText() != QLatin1String("2026"))
            return int(QDialog::Rejected);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtUser"))->setText(QStringLiteral("demo"));
        dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("secret"));
        date->setDate(QDate(2026, 6, 15));
        // Clicks OK, then returns the dialog's result as its exec value.
        dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
        return dialog.result();
    });

    KdLogin session;
    // With all seven fields empty, Login shows the dialog.
    const bool loggedIn = session.Login(QStringLiteral("AP"), {}, {}, {}, {}, {}, {});
    // Unset before any check, because a failing QVERIFY returns at once and would leave the
    // variable set for later tests.
    qunsetenv("QELMAR_SYSTEM");
    QVERIFY2(loggedIn, qPrintable(session.ErrMsg()));
    QCOMPARE(ModalSeam::shownDialogs(), QStringList{QStringLiteral("LoginDialog")});
    QCOMPARE(session.cUserId(), QStringLiteral("demo"));
    // 2026-06-15, entered in the dialog, falls in period 6.
    QCOMPARE(session.iLoginMonth(), 6);
    // cLoginTextB shows the system connect string in its display form.
    QCOMPARE(session.cLoginTextB(), ConnectInfo::parse(m_store.systemConnectString()).toDisplayString());
}

void TestKdLogin::cancelledDialogKeepsThePreviousSession()
{
    KdLogin session;
    QVERIFY(login(session));
    // Kept to show that the cancelled login leaves this session as it was.
    const qint64 id = session.SessionId();

    qputenv("QELMAR_SYSTEM", m_store.systemConnectString().toUtf8());
    ModalSeam::queueDialog([](QDialog &dialog) {
        dialog.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        return dialog.result();
    });
    // The OK button is never pressed, so nothing in the dialog reaches the session.
    const bool loggedIn = session.Login(QStringLiteral("AP"), {}, {}, {}, {}, {}, {});
    qunsetenv("QELMAR_SYSTEM");

    QVERIFY(!loggedIn);
    // A cancelled dialog gives error 100.
    QCOMPARE(session.ErrNo(), 100);
    QCOMPARE(session.ErrMsg(), QStringLiteral("登录过程被取消(100)。"));
    QVERIFY(session.LoginFlag());
    QCOMPARE(session.SessionId(), id);
    // The kept session still works against the register.
    QVERIFY(take(session, QStringLiteral("SYSLOCK2")));
}

void TestKdLogin::defaultSystemConnectStringFromEnvironment()
{
    // A value set in the environment is returned as it stands.
    qputenv("QELMAR_SYSTEM", "Driver=SQLite;System=/srv/qelmar/system.db");
    QCOMPARE(KdLogin::defaultSystemConnectString(), QStringLiteral("Driver=SQLite;System=/srv/qelmar/system.db"));
    qunsetenv("QELMAR_SYSTEM");
    // Without the variable, only the form of the default string is checked.
    QVERIFY(KdLogin::defaultSystemConnectString().startsWith(QLatin1String("Driver=")));

    // a relative account file lies beside the system file; a schema is taken as it is
    QCOMPARE(ConnectInfo::parse(ConnectInfo::accountConnectString(QStringLiteral("Driver=SQLite;System=/srv/q/system.db"),
                                                              QStringLiteral("a.db")))
                 .value(QStringLiteral("Database")),
             QStringLiteral("/srv/q/a.db"));
    // On PostgreSQL the year's name becomes the schema of the connect string, unchanged.
    QCOMPARE(ConnectInfo::parse(ConnectInfo::accountConnectString(QStringLiteral("Driver=PostgreSQL;Host=h;Database=q"),
                                                              QStringLiteral("acc1")))
                 .value(QStringLiteral("Schema")),
             QStringLiteral("acc1"));
}

QELMAR_TEST_MAIN(TestKdLogin)

#include "tst_db_kdlogin.moc"
