// qelmar-admin through its commands: refusals that must come before anything
// is made, and the session commands.
#include "admintool.h"
#include "testdb.h"

#include "db/systemadmin.h"
#include "common/engineopen.h"
#include "settings/subjectsettings.h"
#include "kit/kddatabase.h"
#include "platform/kdlogin.h"

#include <QDir>
#include <QTcpServer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace {

struct Outcome
{
    int status = 0;
    QString out;
    QString err;
};

Outcome admin(const QStringList &arguments)
{
    Outcome result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.status = AdminTool::run(QStringList{QStringLiteral("qelmar-admin")} + arguments, out, err);
    return result;
}

} // namespace

class TestAdminTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void commandsNeedAnExistingSystem_data();
    void commandsNeedAnExistingSystem();
    void passwordInTheSystemOptionIsRefused_data();
    void passwordInTheSystemOptionIsRefused();
    void createAccountChecksEveryOptionFirst_data();
    void createAccountChecksEveryOptionFirst();
    void enableRefusesAYearWhoseDatabaseIsGone();
    void optionsAreExplainedInChinese_data();
    void optionsAreExplainedInChinese();
    void sessionsAreListedAndCleared();
    void outdatedSystemIsUpgradedWhenOpened();
    void serverFailuresAreToldInTheUsersWords_data();
    void serverFailuresAreToldInTheUsersWords();
    void newAccountStartsWithTheStandardChart();
    void chartFileRowsAreCheckedOneByOne();
    void generalLedgerStartsWithItsOpeningBalances();

private:
    QString system() const { return m_store.systemConnectString(); }
    QString yearDatabase(int year) const;
    bool yearDatabaseExists(int year);
    bool login(KdLogin &session);
    KdDatabase accountYear(int year);
    Outcome adminWithFile(const QStringList &arguments, const QString &option, const QString &text);

    TestStore m_store;
    KdDatabase m_system;
};

QString TestAdminTool::yearDatabase(int year) const
{
    return TestStore::engine() == SqlEngine::PostgreSQL ? QStringLiteral("adm_y%1").arg(year)
                                                        : QStringLiteral("adm_%1.db").arg(year);
}

bool TestAdminTool::yearDatabaseExists(int year)
{
    if (TestStore::engine() == SqlEngine::PostgreSQL)
        return m_system.Scalar(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {yearDatabase(year)})
            .isValid();
    return QFile::exists(QDir(m_store.folder()).filePath(yearDatabase(year)));
}

bool TestAdminTool::login(KdLogin &session)
{
    return session.Login(QStringLiteral("DP"), QStringLiteral("001"), QStringLiteral("2026"), QStringLiteral("demo"),
                         QStringLiteral("secret"), QStringLiteral("2026-03-27"), system());
}

void TestAdminTool::initTestCase()
{
    const Outcome created = admin({QStringLiteral("create-system"), QStringLiteral("--system"), system()});
    QVERIFY2(created.status == 0, qPrintable(created.err));
    const Outcome account = admin({QStringLiteral("create-account"), QStringLiteral("--system"), system(),
                                   QStringLiteral("--id"), QStringLiteral("001"), QStringLiteral("--name"),
                                   QStringLiteral("管理测试"), QStringLiteral("--database"), yearDatabase(2026),
                                   QStringLiteral("--year"), QStringLiteral("2026")});
    QVERIFY2(account.status == 0, qPrintable(account.err));
    m_system.Open(system());
    SystemAdmin(m_system).addUser(QStringLiteral("demo"), QStringLiteral("演示员"), QStringLiteral("secret"));
    const Outcome granted = admin({QStringLiteral("grant"), QStringLiteral("--system"), system(),
                                   QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--account"),
                                   QStringLiteral("001"), QStringLiteral("--year"), QStringLiteral("2026"),
                                   QStringLiteral("--all")});
    QVERIFY2(granted.status == 0, qPrintable(granted.err));
}

void TestAdminTool::cleanup()
{
    for (const char *table : {"Zy_Session", "Zy_TaskLock", "Zy_SessionTask"})
        m_system.Execute(QStringLiteral("DELETE FROM kdsystem.%1").arg(QLatin1String(table)));
}

// Opening a missing SQLite file would make an empty system database there.
void TestAdminTool::commandsNeedAnExistingSystem_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("sessions") << QStringList{QStringLiteral("sessions")};
    QTest::newRow("clear-session") << QStringList{QStringLiteral("clear-session"), QStringLiteral("--dead")};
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

void TestAdminTool::commandsNeedAnExistingSystem()
{
    QFETCH(QStringList, arguments);
    const QString file = m_store.folder() + QStringLiteral("/mistyped-system.db");
    const Outcome missing = admin(arguments + QStringList{QStringLiteral("--system"),
                                                          QStringLiteral("Driver=SQLite;System=") + file});
    QCOMPARE(missing.status, 2);
    QCOMPARE(missing.err.trimmed(), QStringLiteral("系统数据库不存在：") + file);
    QVERIFY(!QFile::exists(file));
    QVERIFY(!QFile::exists(m_store.folder() + QStringLiteral("/x.db")));

    // a file that is there but holds no system tables is not one either
    const QString empty = m_store.folder() + QStringLiteral("/empty.db");
    QFile(empty).open(QIODevice::WriteOnly);
    const Outcome notSystem = admin(arguments + QStringList{QStringLiteral("--system"),
                                                            QStringLiteral("Driver=SQLite;System=") + empty});
    QCOMPARE(notSystem.status, 2);
    QVERIFY2(notSystem.err.contains(QStringLiteral("不是系统数据库")), qPrintable(notSystem.err));
    QVERIFY(!QFile::exists(m_store.folder() + QStringLiteral("/x.db")));
    QFile::remove(empty);
}

// A command line shows in the process list to every user.
void TestAdminTool::passwordInTheSystemOptionIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("system");
    const QString plain = QStringLiteral("Driver=PostgreSQL;Host=/nowhere;Database=qelmar;Password=secret");
    const QString spaced = QStringLiteral("Driver=PostgreSQL;Host=/nowhere;Database=qelmar; PASSWORD = {a;b}");
    QTest::newRow("sessions") << QStringList{QStringLiteral("sessions")} << plain;
    QTest::newRow("create-system, spaced and braced") << QStringList{QStringLiteral("create-system")} << spaced;
    QTest::newRow("demo") << QStringList{QStringLiteral("demo"), QStringLiteral("--folder"),
                                         m_store.folder() + QStringLiteral("/demo")}
                          << plain;
}

void TestAdminTool::passwordInTheSystemOptionIsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, system);
    const Outcome refused = admin(arguments + QStringList{QStringLiteral("--system"), system});
    QCOMPARE(refused.status, 2);
    QCOMPARE(refused.err.trimmed(),
             QStringLiteral("口令不能写在命令行的连接串里（别的用户看得到），请用 PostgreSQL 的口令文件 ~/.pgpass。"));
    QVERIFY(!QFile::exists(m_store.folder() + QStringLiteral("/demo")));
}

void TestAdminTool::createAccountChecksEveryOptionFirst_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("month 13") << "--start-month" << "13" << QStringLiteral("账套启用月份应在1到12之间：13");
    QTest::newRow("month 0") << "--start-month" << "0" << QStringLiteral("账套启用月份应在1到12之间：0");
    QTest::newRow("month abc") << "--start-month" << "abc" << QStringLiteral("账套启用月份应在1到12之间：abc");
    QTest::newRow("blank name") << "--name" << " " << QStringLiteral("选项 --name 不能为空。");
}

void TestAdminTool::createAccountChecksEveryOptionFirst()
{
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QStringList arguments{QStringLiteral("create-account"), QStringLiteral("--system"), system(),
                          QStringLiteral("--id"), QStringLiteral("002"), QStringLiteral("--database"),
                          yearDatabase(2030), QStringLiteral("--year"), QStringLiteral("2030")};
    if (option != QLatin1String("--name"))
        arguments << QStringLiteral("--name") << QStringLiteral("第二账套");
    const Outcome refused = admin(arguments + QStringList{option, value});
    QCOMPARE(refused.status, 2);
    QCOMPARE(refused.err.trimmed(), message);
    QVERIFY(!yearDatabaseExists(2030));
    QVERIFY(!SystemAdmin(m_system).hasAccount(QStringLiteral("002")));
}

void TestAdminTool::optionsAreExplainedInChinese_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");      // the start of what the tool says
    QTest::newRow("unknown option") << QStringList{QStringLiteral("sessions"), QStringLiteral("--colour")} << 2
                                    << QStringLiteral("未知的选项：colour（见 --help）");
    QTest::newRow("value missing") << QStringList{QStringLiteral("sessions"), QStringLiteral("--system")} << 2
                                   << QStringLiteral("选项 --system 缺少取值。");
    QTest::newRow("value not taken") << QStringList{QStringLiteral("clear-session"), QStringLiteral("--dead=yes")} << 2
                                     << QStringLiteral("选项 --dead 不带取值。");
    QTest::newRow("help") << QStringList{QStringLiteral("sessions"), QStringLiteral("--help")} << 0
                          << QStringLiteral("用法：qelmar-admin sessions [选项]");
}

void TestAdminTool::optionsAreExplainedInChinese()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    const Outcome outcome = admin(arguments);
    QCOMPARE(outcome.status, status);
    const QString text = (status == 0 ? outcome.out : outcome.err).trimmed();
    QVERIFY2(text.startsWith(said), qPrintable(text));
    // nothing of the parser's own English
    QVERIFY2(!text.contains(QStringLiteral("Usage")) && !text.contains(QStringLiteral("Displays")), qPrintable(text));
}

void TestAdminTool::enableRefusesAYearWhoseDatabaseIsGone()
{
    const QStringList enable{QStringLiteral("enable"), QStringLiteral("--system"), system(), QStringLiteral("--account"),
                             QStringLiteral("001"), QStringLiteral("--year"), QStringLiteral("2027"),
                             QStringLiteral("--side"), QStringLiteral("AP"), QStringLiteral("--start"),
                             QStringLiteral("2027-01-01")};
    const Outcome added = admin({QStringLiteral("add-year"), QStringLiteral("--system"), system(),
                                 QStringLiteral("--account"), QStringLiteral("001"), QStringLiteral("--year"),
                                 QStringLiteral("2027"), QStringLiteral("--database"), yearDatabase(2027)});
    QVERIFY2(added.status == 0, qPrintable(added.err));
    QVERIFY(yearDatabaseExists(2027));

    if (TestStore::engine() == SqlEngine::PostgreSQL)
        m_system.Execute(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(yearDatabase(2027)));
    else
        QVERIFY(QFile::remove(QDir(m_store.folder()).filePath(yearDatabase(2027))));
    const Outcome refused = admin(enable);
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.startsWith(QStringLiteral("账套001 2027年度的数据库不存在，未作改动")), qPrintable(refused.err));
    QVERIFY(!yearDatabaseExists(2027));

    // with its database back, the same command starts the side
    KdDatabase year;
    year.Open(SystemAdmin(m_system).accountConnectString(QStringLiteral("001"), 2027));
    const Outcome enabled = admin(enable);
    QVERIFY2(enabled.status == 0, qPrintable(enabled.err));
    QCOMPARE(enabled.out.trimmed(), QStringLiteral("账套001 2027年度的AP系统已从2027-01-01启用。"));
}

void TestAdminTool::sessionsAreListedAndCleared()
{
    const QStringList sessions{QStringLiteral("sessions"), QStringLiteral("--system"), system()};
    const Outcome none = admin(sessions);
    QCOMPARE(none.status, 0);
    QCOMPARE(none.out, QStringLiteral("没有登录会话。\n"));

    KdLogin live;
    KdLogin dead;
    QVERIFY(login(live));
    QVERIFY(login(dead));
    bool granted = false;
    QVERIFY(live.TaskExec(QStringLiteral("SYSLOCK2"), -1, 0, granted) && granted);
    QVERIFY(live.TaskExec(QStringLiteral("AP0502"), -1, 0, granted) && granted);
    QVERIFY(dead.TaskExec(QStringLiteral("SYSLOCK8"), -1, 0, granted) && granted);
    // a settlement the live session holds open for a change
    live.AccountDb()->Execute(QStringLiteral("INSERT INTO LockVouch (cVouchType, ID, cauth, cUser, cWorkStation, iSession_Id)"
                                             " VALUES ('49', '17', 'AP修改', '演示员', 'ws', ?)"),
                              {live.SessionId()});
    // the second session's process is gone
    m_system.Execute(QStringLiteral("UPDATE kdsystem.Zy_Session SET iPid = 999999999 WHERE iSession_Id = ?"),
                     {dead.SessionId()});

    const Outcome listed = admin(sessions);
    QCOMPARE(listed.status, 0);
    const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    const QString livePrefix = QStringLiteral("会话%1  在用  用户 demo  账套 001  2026年度  主机 %2  进程 %3  心跳 ")
                                   .arg(live.SessionId())
                                   .arg(QSysInfo::machineHostName())
                                   .arg(QCoreApplication::applicationPid());
    QVERIFY2(lines.at(0).startsWith(livePrefix), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(0).endsWith(QStringLiteral("秒前  锁 SYSLOCK2（记账或保存单据）  单据锁 49:17（AP修改）  任务 AP0502")),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("会话%1  已失效  ").arg(dead.SessionId())), qPrintable(lines.at(1)));
    static const QRegularExpression deadTail(QStringLiteral("进程 999999999  心跳 \\d+ 秒前  锁 SYSLOCK8（锁定单据）$"));
    QVERIFY2(deadTail.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), QStringLiteral("共2个会话，其中1个已失效（可用 clear-session --dead 清除）。"));

    const QStringList clear{QStringLiteral("clear-session"), QStringLiteral("--system"), system()};
    const QString liveId = QString::number(live.SessionId());
    const Outcome refused = admin(clear + QStringList{QStringLiteral("--id"), liveId});
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.startsWith(QStringLiteral("会话%1仍在用").arg(liveId)), qPrintable(refused.err));
    QCOMPARE(admin(clear + QStringList{QStringLiteral("--id"), QStringLiteral("987654")}).err.trimmed(),
             QStringLiteral("没有会话987654。"));
    QCOMPARE(admin(clear).status, 2);   // neither --id nor --dead

    const Outcome cleared = admin(clear + QStringList{QStringLiteral("--dead")});
    QCOMPARE(cleared.status, 0);
    QCOMPARE(cleared.out.trimmed(), QStringLiteral("已清除1个已失效的会话及其锁和任务。"));
    QCOMPARE(m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_TaskLock")).toInt(), 1);
    QCOMPARE(admin(clear + QStringList{QStringLiteral("--dead")}).out.trimmed(), QStringLiteral("没有已失效的会话。"));

    const Outcome forced = admin(clear + QStringList{QStringLiteral("--id"), liveId, QStringLiteral("--force")});
    QCOMPARE(forced.status, 0);
    QCOMPARE(forced.out.trimmed(), QStringLiteral("已清除会话%1（用户 demo）及其1个锁、1个任务。").arg(liveId));
    QCOMPARE(m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_TaskLock")).toInt(), 0);
    QCOMPARE(m_system.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_SessionTask")).toInt(), 0);
    live.AccountDb()->Execute(QStringLiteral("DELETE FROM LockVouch"));
    dead.ShutDown();
    live.ShutDown();
}

// An older system database gets the columns of this version when the tool
// opens it, and keeps its rows.
void TestAdminTool::outdatedSystemIsUpgradedWhenOpened()
{
    KdLogin old;
    QVERIFY(login(old));
    for (const char *column : {"cBootId", "iPidNs", "iProcStart"})
        m_system.Execute(QStringLiteral("ALTER TABLE kdsystem.Zy_Session DROP COLUMN %1").arg(QLatin1String(column)));

    const Outcome listed = admin({QStringLiteral("sessions"), QStringLiteral("--system"), system()});
    QVERIFY2(listed.status == 0, qPrintable(listed.err));
    for (const char *column : {"cBootId", "iPidNs", "iProcStart"})
        QVERIFY(m_system.ColumnExists(QStringLiteral("kdsystem.Zy_Session"), QLatin1String(column)));
    // the old row says nothing of its process: its fresh heartbeat keeps it
    QVERIFY2(listed.out.startsWith(QStringLiteral("会话%1  在用").arg(old.SessionId())), qPrintable(listed.out));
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
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        closedPort = probe.serverPort();
    }
    QTest::newRow("no server") << QStringLiteral("Driver=PostgreSQL;Host=127.0.0.1;Port=%1;User=postgres;Database=qelmar")
                                      .arg(closedPort)
                               << QStringLiteral("错误：无法连接数据库服务器，请检查服务器是否已启动");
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
    const Outcome outcome = admin({QStringLiteral("create-system"), QStringLiteral("--system"), system});
    QCOMPARE(outcome.status, 1);
    QVERIFY2(outcome.err.startsWith(words), qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(QStringLiteral("（")), qPrintable(outcome.err));   // the engine's words after them
    QVERIFY2(!outcome.err.contains(QStringLiteral("Driver=")) && !outcome.err.contains(QStringLiteral("Port=")),
             qPrintable(outcome.err));
}

QELMAR_TEST_MAIN(TestAdminTool)
#include "tst_db_admintool.moc"

KdDatabase TestAdminTool::accountYear(int year)
{
    KdDatabase db;
    db.Open(SystemAdmin(m_system).accountConnectString(QStringLiteral("001"), year));
    return db;
}

// The command with `option` naming a file that holds `text`.
Outcome TestAdminTool::adminWithFile(const QStringList &arguments, const QString &option, const QString &text)
{
    const QString path = QDir(m_store.folder()).filePath(option + QStringLiteral(".csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(text.toUtf8());
    file.close();
    return admin(arguments + QStringList{QStringLiteral("--") + option, path});
}

// An account made by the tool holds the chart, the settlement styles and
// their subjects, and a voucher kind, so that its payables side can take
// 2202 as its control subject and the tax subject at once, and make
// vouchers.
void TestAdminTool::newAccountStartsWithTheStandardChart()
{
    const Outcome enabled = admin({QStringLiteral("enable"), QStringLiteral("--system"), system(), QStringLiteral("--account"),
                                   QStringLiteral("001"), QStringLiteral("--year"), QStringLiteral("2026"),
                                   QStringLiteral("--side"), QStringLiteral("AP"), QStringLiteral("--start"),
                                   QStringLiteral("2026-01-01")});
    QVERIFY2(enabled.status == 0, qPrintable(enabled.err));
    KdDatabase db = accountYear(2026);
    QCOMPARE(db.Scalar(QStringLiteral("SELECT ccode_name || '/' || igrade || '/' || cother FROM Code WHERE ccode = '2202'"
                                      " AND bsup = ? AND bend = ?"),
                       {true, true})
                 .toString(),
             QStringLiteral("应付账款/1/AP"));
    QCOMPARE(db.Scalar(QStringLiteral("SELECT igrade FROM Code WHERE ccode = '22210101'")).toInt(), 3);
    QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM SettleStyle")).toInt(), 6);
    QCOMPARE(db.Scalar(QStringLiteral("SELECT cCode FROM Ap_SStyleCode WHERE cSettleStyle = '6' AND cFlag = 'AP'"
                                      " AND cexch_name = '人民币'"))
                 .toString(),
             QStringLiteral("2201"));
    QCOMPARE(db.Scalar(QStringLiteral("SELECT cSign || ctext FROM dsign")).toString(), QStringLiteral("记记账凭证"));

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
    KdDatabase db = accountYear(2026);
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
    QVERIFY2(loaded.status == 0, qPrintable(loaded.err));
    const QStringList lines = loaded.out.trimmed().split(QLatin1Char('\n'));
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
    QCOMPARE(db.Scalar(QStringLiteral("SELECT bend FROM Code WHERE ccode = '1002'")).toBool(), false);
    QCOMPARE(db.Scalar(QStringLiteral("SELECT igrade FROM Code WHERE ccode = '100201'")).toInt(), 2);
    QCOMPARE(db.Scalar(QStringLiteral("SELECT bsup FROM Code WHERE ccode = '220201'")).toBool(), true);
    db.Execute(QStringLiteral("DELETE FROM GL_accvouch"));
    db.Execute(QStringLiteral("DELETE FROM Ap_CtrlCode"));
    db.Execute(QStringLiteral("DELETE FROM Ar_BadPara"));
    db.Execute(QStringLiteral("UPDATE Ap_InputCode SET cApCode = NULL"));
}

// The general ledger's start date and opening balances; a refused row is
// named and the rest taken.
void TestAdminTool::generalLedgerStartsWithItsOpeningBalances()
{
    const QString csv = QStringLiteral("220201,贷,1500.00\n"
                                       "1123,借,200\n"
                                       "2221,贷,10\n"
                                       "1122,借,-5\n"
                                       "220201,贷,1\n"
                                       "1001,借,100,20\n");
    const QStringList command{QStringLiteral("gl-start"), QStringLiteral("--system"), system(), QStringLiteral("--account"),
                              QStringLiteral("001"), QStringLiteral("--year"), QStringLiteral("2026")};
    const Outcome outside = admin(command + QStringList{QStringLiteral("--start"), QStringLiteral("2027-01-01")});
    QCOMPARE(outside.status, 2);
    const Outcome started = adminWithFile(command + QStringList{QStringLiteral("--start"), QStringLiteral("2026-01-01")},
                                          QStringLiteral("balances"), csv);
    QVERIFY2(started.status == 0, qPrintable(started.err));
    QCOMPARE(started.out.trimmed().split(QLatin1Char('\n')),
             (QStringList{QStringLiteral("第3行：科目2221不存在或不是末级科目"),
                          QStringLiteral("第4行：金额“-5”不是正确的金额"), QStringLiteral("第5行：科目220201重复"),
                          QStringLiteral("第6行：科目1001不核算外币，不能有外币金额"),
                          QStringLiteral("已写入总账期初余额 2 行，拒绝 4 行。"), QStringLiteral("总账已从2026-01-01启用。")}));
    KdDatabase db = accountYear(2026);
    KdReader r = db.Query(QStringLiteral("SELECT cbegind_c, mb FROM GL_accsum WHERE cCode = '220201' AND iPeriod = 1"));
    QVERIFY(r.Next());
    QCOMPARE(r.Text(QStringLiteral("cbegind_c")), QStringLiteral("贷"));
    QCOMPARE(r.Amount(QStringLiteral("mb")), Money::fromString(QStringLiteral("1500")));
    QCOMPARE(db.Scalar(QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = 'GL' AND cName = 'dGLStartDate'"))
                 .toString(),
             QStringLiteral("2026-01-01"));
}
