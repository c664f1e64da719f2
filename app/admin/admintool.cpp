// qelmar-admin's commands: the system database (accounts, their years and
// the years' databases, users, rights, sessions), the payables side of an
// account year and the demo account.

#include "admintool.h"
#include "commandline.h"
#include "passwordinput.h"
#include "systemoption.h"

#include "common/vouchlocks.h"
#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "db/demoaccount.h"
#include "db/standardchart.h"
#include "db/systemadmin.h"
#include "db/systemschema.h"
#include "kit/accountversion.h"
#include "kit/connectinfo.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/kdlogin.h"
#include "kit/taskregister.h"

#include <QCommandLineParser>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// A refusal of the tool itself (a missing or wrong option, or a state that
// forbids the command).
struct UsageError
{
    QString message;
};

using SystemOption::Use;

// Exit statuses beyond 0 (done), 1 (failed) and 2 (refused).
constexpr int RowsRefused = 3;   // a file's rows refused, the others written

using Run = std::function<int(const QCommandLineParser &, QTextStream &)>;

// A command that does all it is asked or throws.
Run whole(void (*command)(const QCommandLineParser &, QTextStream &))
{
    return [command](const QCommandLineParser &args, QTextStream &out) {
        command(args, out);
        return 0;
    };
}

struct Command
{
    QString name;
    QString description;
    QList<QCommandLineOption> options;
    QStringList required;                       // names of options that must be given
    Run run;
    QString details = {};                       // after the options in its help
};

QCommandLineOption option(const QString &name, const QString &description, const QString &value = {})
{
    return value.isEmpty() ? QCommandLineOption(name, description)
                           : QCommandLineOption(name, description, value);
}

// Accepts only whole numbers from 1900 through 9999: "2024" passes, while "24", "abc" or an absent
// --year (an empty value fails toInt) are refused as usage errors before any database is opened.
int yearOption(const QCommandLineParser &args)
{
    bool ok = false;
    const int year = args.value(QStringLiteral("year")).toInt(&ok);
    if (!ok || year < 1900 || year > 9999)
        throw UsageError {QStringLiteral("年度不正确：%1").arg(args.value(QStringLiteral("year")))};
    return year;
}

// Case is folded before the check, so "ap" and "Ap" both come back as "AP"; every caller gets one
// of exactly two uppercase values.
QString sideOption(const QCommandLineParser &args)
{
    const QString side = args.value(QStringLiteral("side")).toUpper();
    if (side != QLatin1String("AP") && side != QLatin1String("AR"))
        throw UsageError {QStringLiteral("系统标志只能是 AP 或 AR。")};
    return side;
}

// A non-empty text option.
QString textOption(const QCommandLineParser &args, const QString &name)
{
    // Trimming first means a value of only spaces counts as empty and is refused, and the returned
    // text never carries outer blanks.
    const QString value = args.value(name).trimmed();
    if (value.isEmpty())
        throw UsageError {QStringLiteral("选项 --%1 不能为空。").arg(name)};
    return value;
}

// Opens the system database of --system. Every command but those that set
// one up needs it there already, with its tables, brought up to this
// version's columns.
void openSystem(KdDatabase &db, const QCommandLineParser &args, Use use = Use::Existing)
{
    // The connect string is screened by SystemOption before Open, so a refused string never
    // reaches the database layer.
    const QString connectString = args.value(QStringLiteral("system"));
    const QString refusal = SystemOption::refusal(connectString, use);
    if (!refusal.isEmpty())
        throw UsageError {refusal};
    db.Open(connectString);
    // Use::Create stops here, before the system-table check, so create-system and demo can open a
    // database that has no tables yet.
    if (use == Use::Create)
        return;
    if (!SystemSchema::exists(db))
        throw UsageError {QStringLiteral("%1 不是系统数据库（没有系统表），请先用 create-system 建立。")
                              .arg(ConnectInfo::parse(connectString).toDisplayString())};
    // Every command that reaches this line brings the system tables up to date before it reads
    // them, so the command bodies can assume the current columns.
    SystemSchema::upgrade(db);
}

void requireAccountYear(const SystemAdmin &admin, const QString &accId, int year)
{
    if (!admin.hasAccountYear(accId, year))
        throw UsageError {QStringLiteral("账套%1没有%2年度。").arg(accId).arg(year)};
}

// A year is registered only once its tables stand, in a database that no
// other year uses.
// A new account's first year starts with the standard chart of accounts
// and settlement styles (`localCurrency` given); a later year is filled by
// its carry-over.
void createYearTables(KdDatabase &systemDb, const QString &database, const QString &localCurrency = {})
{
    // Checked before the year database is opened, so a database already used by another year is
    // never touched by AccountSchema::create.
    SystemAdmin(systemDb).requireUnusedDatabase(database);
    KdDatabase yearDb;
    // The year's connect string is derived from the system's, so a year database lives on the same
    // server or folder as the system database.
    yearDb.Open(ConnectInfo::accountConnectString(systemDb.ConnectString(), database));
    AccountSchema::create(yearDb);
    if (!localCurrency.isEmpty())
        StandardChart::seed(yearDb, localCurrency);
}

void createSystem(const QCommandLineParser &args, QTextStream &out)
{
    // No schema check or upgrade runs here; SystemAdmin::createSystem gets an opened but possibly
    // empty database.
    KdDatabase db;
    openSystem(db, args, Use::Create);
    SystemAdmin(db).createSystem();
    out << QStringLiteral("系统数据库已建立。\n");
}

void createAccount(const QCommandLineParser &args, QTextStream &out)
{
    // every option is checked before anything is made
    const QString accId = textOption(args, QStringLiteral("id"));
    const QString name = textOption(args, QStringLiteral("name"));
    const QString database = textOption(args, QStringLiteral("database"));
    const int year = yearOption(args);
    bool monthOk = false;
    // start-month has a default of "1" in commands(), so an absent option passes; "13", "0" or "x"
    // are refused before anything is made.
    const int startMonth = args.value(QStringLiteral("start-month")).toInt(&monthOk);
    if (!monthOk || startMonth < 1 || startMonth > 12)
        throw UsageError {QStringLiteral("账套启用月份应在1到12之间：%1").arg(args.value(QStringLiteral("start-month")))};
    // Without --unit the unit name falls back to the account name, so "--name 总部" alone also sets
    // the unit to "总部".
    const QString unit = args.isSet(QStringLiteral("unit")) ? args.value(QStringLiteral("unit")) : name;

    KdDatabase systemDb;
    openSystem(systemDb, args);
    SystemAdmin admin(systemDb);
    // Refusing an existing id here keeps createYearTables from building tables for an account that
    // would then fail to register.
    if (admin.hasAccount(accId))
        throw UsageError {QStringLiteral("账套%1已存在。").arg(accId)};
    // --currency-name defaults to a non-empty value, so the first year is seeded with the standard
    // chart unless it is given empty, in which case the tables stand unseeded.
    createYearTables(systemDb, database, args.value(QStringLiteral("currency-name")));
    admin.addAccount(accId, name, database, unit, args.value(QStringLiteral("currency-code")),
                     args.value(QStringLiteral("currency-name")), year, startMonth);
    out << QStringLiteral("账套%1（%2）%3年度已建立。\n").arg(accId, name).arg(year);
}

void addYear(const QCommandLineParser &args, QTextStream &out)
{
    // --account is required by the command table, so it is not re-checked for emptiness;
    // hasAccount below refuses an unknown or empty id.
    const QString accId = args.value(QStringLiteral("account"));
    const int year = yearOption(args);
    const QString database = textOption(args, QStringLiteral("database"));
    KdDatabase systemDb;
    openSystem(systemDb, args);
    SystemAdmin admin(systemDb);
    if (!admin.hasAccount(accId))
        throw UsageError {QStringLiteral("没有账套%1。").arg(accId)};
    if (admin.hasAccountYear(accId, year))
        throw UsageError {QStringLiteral("账套%1已有%2年度。").arg(accId).arg(year)};
    // If table creation throws, addAccountYear never runs and the system database gains no row for
    // the year.
    createYearTables(systemDb, database);
    admin.addAccountYear(accId, year, database);
    out << QStringLiteral("账套%1 %2年度已建立。\n").arg(accId).arg(year);
}

void addUser(const QCommandLineParser &args, QTextStream &out)
{
    const QString userId = textOption(args, QStringLiteral("id"));
    const QString name = textOption(args, QStringLiteral("name"));
    KdDatabase db;
    openSystem(db, args);
    SystemAdmin admin(db);
    // before the password is asked for
    if (admin.hasUser(userId))
        throw UsageError {QStringLiteral("用户%1已存在。").arg(userId)};
    QString error;
    // An empty result means the reading failed or the password was refused; readNewPassword fills
    // `error` with the reason shown to the user.
    const QString password = readNewPassword(&error);
    if (password.isEmpty())
        throw UsageError {error};
    admin.addUser(userId, name, password, args.value(QStringLiteral("department")));
    out << QStringLiteral("用户%1已建立。\n").arg(userId);
}

QStringList requestedRights(KdDatabase &systemDb, const QCommandLineParser &args)
{
    // --all wins over --rights when both are given, and yields the payables side's right ids as
    // AccountSetup lists them.
    if (args.isSet(QStringLiteral("all")))
        return AccountSetup::rightIds(QStringLiteral("AP"));
    if (!args.isSet(QStringLiteral("rights")))
        throw UsageError {QStringLiteral("请用 --rights 列出权限，或用 --all 授予全部权限。")};
    QStringList ids;
    // Empty pieces are skipped and each id is trimmed and uppercased, so "ap01, ,x" is checked as
    // "AP01" then "X"; the first id missing from Zy_Auth throws before admin.grant runs.
    for (const QString &id : args.value(QStringLiteral("rights")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString right = id.trimmed().toUpper();
        if (!systemDb.Scalar(QStringLiteral("SELECT 1 FROM kdsystem.Zy_Auth WHERE cAuth_ID = ?"), {right}).isValid())
            throw UsageError {QStringLiteral("没有权限%1（各权限的编号见 qelmar-admin rights）。").arg(right)};
        ids.append(right);
    }
    return ids;
}

void grant(const QCommandLineParser &args, QTextStream &out)
{
    // The year is validated before the system database is opened, so a bad --year costs no
    // connection.
    const int year = yearOption(args);
    KdDatabase db;
    openSystem(db, args);
    const QString userId = args.value(QStringLiteral("user"));
    const QString accId = args.value(QStringLiteral("account"));
    SystemAdmin admin(db);
    requireAccountYear(admin, accId, year);
    if (!admin.hasUser(userId))
        throw UsageError {QStringLiteral("没有用户%1。").arg(userId)};

    // The right definitions and the grant are committed together, only after admin.grant returns;
    // a refused id in --rights throws before commit.
    KdTransaction transaction(db);
    // every right `rights` lists, of either side, whichever side is started
    AccountSetup::defineRights(admin, QStringLiteral("AP"));
    AccountSetup::defineRights(admin, QStringLiteral("AR"));
    // Must come after both defineRights calls, because it checks each id against the Zy_Auth rows
    // they define.
    const QStringList rights = requestedRights(db, args);
    admin.grant(userId, accId, year, rights);
    transaction.commit();
    out << QStringLiteral("已授予用户%1在账套%2 %3年度的%4项权限。\n")
               .arg(userId, accId).arg(year).arg(rights.size());
}

// What an upgrade did to the tables of an account year.
void reportUpgrade(QTextStream &out, const QString &accId, int year, const AccountSchema::Upgrade &upgrade)
{
    const QString accountYear = QStringLiteral("账套%1 %2年度的数据库").arg(accId).arg(year);
    // Three outcomes, checked in this order: nothing changed, tables built from nothing, or an
    // upgrade from an older version with its list of changes.
    if (!upgrade.changed()) {
        out << QStringLiteral("%1已是第%2版，未作改动。\n").arg(accountYear).arg(AccountVersion::Current);
        return;
    }
    if (upgrade.made) {
        out << QStringLiteral("%1原来没有表，已按第%2版建立。\n").arg(accountYear).arg(AccountVersion::Current);
        return;
    }
    // A `from` of 0 marks tables that carried no version number, reported as an unnumbered old
    // version rather than as version 0.
    const QString was = upgrade.from == 0 ? QStringLiteral("未记版本号的旧版本") : QStringLiteral("第%1版").arg(upgrade.from);
    // The sentence ends with a full stop when there are no change lines and with a colon when
    // indented change lines follow.
    out << QStringLiteral("%1已从%2升级到第%3版%4\n")
               .arg(accountYear, was)
               .arg(AccountVersion::Current)
               .arg(upgrade.changes.isEmpty() ? QStringLiteral("。") : QStringLiteral("："));
    for (const QString &change : upgrade.changes)
        out << QStringLiteral("  ") << change << QLatin1Char('\n');
}

void enable(const QCommandLineParser &args, QTextStream &out)
{
    const QString accId = args.value(QStringLiteral("account"));
    const int year = yearOption(args);
    const QString side = sideOption(args);
    // Only the ISO form parses, so a date in any other layout, or an impossible one, leaves
    // `start` invalid and is refused before the system database is opened.
    const QDate start = QDate::fromString(args.value(QStringLiteral("start")), Qt::ISODate);
    if (!start.isValid())
        throw UsageError {QStringLiteral("启用日期应写作 yyyy-mm-dd。")};

    KdDatabase systemDb;
    openSystem(systemDb, args);
    SystemAdmin admin(systemDb);
    requireAccountYear(admin, accId, year);
    // opening a missing one would give the year an empty database to log into
    if (!admin.hasYearDatabase(accId, year))
        throw UsageError {QStringLiteral("账套%1 %2年度的数据库不存在，未作改动：%3")
                              .arg(accId).arg(year)
                              .arg(ConnectInfo::parse(admin.accountConnectString(accId, year)).toDisplayString())};
    // Defines only the started side's rights, unlike grant, which defines both sides'.
    AccountSetup::defineRights(admin, side);

    KdDatabase accountDb;
    accountDb.Open(admin.accountConnectString(accId, year));
    // Scripts written before `upgrade` bring an account up to date here.
    const AccountSchema::Upgrade upgrade = AccountSchema::upgrade(accountDb);
    // An unchanged database prints nothing here, keeping enable quiet about a year that was
    // already current.
    if (upgrade.changed())
        reportUpgrade(out, accId, year, upgrade);
    // When the side is already enabled, the stored start date is reported and the given --start is
    // ignored; the closing words say whether the upgrade still changed something.
    if (AccountSetup::enable(accountDb, side, year, start) == AccountSetup::Outcome::AlreadyEnabled) {
        out << QStringLiteral("%1系统已于%2启用，%3。\n")
                   .arg(side, AccountSetup::startDate(accountDb, side).toString(Qt::ISODate),
                        upgrade.changed() ? QStringLiteral("启用日期未作改动") : QStringLiteral("未作改动"));
        return;
    }
    // Reached only when the side was newly enabled, so the date printed is the one the user gave.
    out << QStringLiteral("账套%1 %2年度的%3系统已从%4启用。\n")
               .arg(accId).arg(year).arg(side, start.toString(Qt::ISODate));
}

// The database of an account year that exists, opened.
void openAccountYear(const QCommandLineParser &args, KdDatabase &accountDb)
{
    const QString accId = args.value(QStringLiteral("account"));
    const int year = yearOption(args);
    // The system database is a local and closes on return; only `accountDb`, owned by the caller,
    // stays open.
    KdDatabase systemDb;
    openSystem(systemDb, args);
    SystemAdmin admin(systemDb);
    requireAccountYear(admin, accId, year);
    // Refused here rather than opened, because opening a missing year database would give the
    // command an empty database to work on.
    if (!admin.hasYearDatabase(accId, year))
        throw UsageError {QStringLiteral("账套%1 %2年度的数据库不存在。").arg(accId).arg(year)};
    accountDb.Open(admin.accountConnectString(accId, year));
}

// Every year of an account whose database is there, brought up to date:
// the demo account of an earlier build opens in this one.
void upgradeYears(KdDatabase &systemDb, const QString &accId, QTextStream &out)
{
    QList<int> years;
    {
        KdReader r = systemDb.Query(
            QStringLiteral("SELECT iYear FROM kdsystem.Zy_AccYear WHERE cAcc_Id = ? ORDER BY iYear"), {accId});
        while (r.Next())
            years << r.Int(QStringLiteral("iYear"));
    }
    const SystemAdmin admin(systemDb);
    for (int year : years) {
        // Years registered without a database are skipped silently; each one with a database gets
        // a report line, even when nothing changed.
        if (!admin.hasYearDatabase(accId, year))
            continue;
        KdDatabase accountDb;
        accountDb.Open(admin.accountConnectString(accId, year));
        reportUpgrade(out, accId, year, AccountSchema::upgrade(accountDb));
    }
}

void upgradeAccount(const QCommandLineParser &args, QTextStream &out)
{
    KdDatabase accountDb;
    openAccountYear(args, accountDb);
    // yearOption runs a second time only to get the number for the report; openAccountYear has
    // already validated it.
    reportUpgrade(out, args.value(QStringLiteral("account")), yearOption(args), AccountSchema::upgrade(accountDb));
}

// Why a file cannot be read, in the user's words.
QString unreadable(const QString &path)
{
    // The reasons are tried in order: missing, a folder, unreadable, then a generic failure for
    // anything else, such as an I/O error.
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("文件不存在");
    if (info.isDir())
        return QStringLiteral("这是一个文件夹");
    if (!info.isReadable())
        return QStringLiteral("没有读取它的权限");
    return QStringLiteral("读取失败");
}

QString readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError {QStringLiteral("打不开文件%1：%2。").arg(path, unreadable(path))};
    // The whole file is read into memory and decoded as UTF-8, which is the encoding the formats
    // in the help require.
    return QString::fromUtf8(file.readAll());
}

int loadChart(const QCommandLineParser &args, QTextStream &out)
{
    // The file is read before the database is opened, so an unreadable path is refused without
    // touching the account year.
    const QString csv = readTextFile(args.value(QStringLiteral("file")));
    KdDatabase accountDb;
    openAccountYear(args, accountDb);
    const StandardChart::LoadOutcome outcome = StandardChart::loadSubjects(accountDb, csv);
    // Each refused row is printed with its reason; rows not refused have already been written by
    // loadSubjects.
    for (const QString &refusal : outcome.refusals)
        out << refusal << QLatin1Char('\n');
    out << QStringLiteral("已写入科目 %1 行，拒绝 %2 行。\n").arg(outcome.loaded).arg(outcome.refusals.size());
    // A subject that gained children carries no more amounts: the settings
    // that name it would give every voucher a line it cannot save.
    const QStringList stale = StandardChart::settingsOnNonLeaves(accountDb);
    if (!stale.isEmpty()) {
        out << QStringLiteral("以下设置所用的科目已不是末级科目，凭证不能记入，请在初始设置中改为其下级科目：\n");
        for (const QString &setting : stale)
            out << QStringLiteral("  ") << setting << QLatin1Char('\n');
    }
    // Returns RowsRefused (3) as soon as one row is refused, even though the other rows were
    // written; 0 only when every row loaded.
    return outcome.refusals.isEmpty() ? 0 : RowsRefused;
}

void startGeneralLedger(const QCommandLineParser &args, QTextStream &out)
{
    const int year = yearOption(args);
    const QDate start = QDate::fromString(args.value(QStringLiteral("start")), Qt::ISODate);
    // The start must fall inside the year: --year 2024 with --start 2023-12-01 is refused, as is
    // any date that fails to parse.
    if (!start.isValid() || start.year() != year)
        throw UsageError {QStringLiteral("总账启用日期应写作 yyyy-mm-dd，且在%1年度之内。").arg(year)};
    const bool withBalances = args.isSet(QStringLiteral("balances"));
    // --replace alone is refused, so a replacement always has a file of balances to replace with.
    if (args.isSet(QStringLiteral("replace")) && !withBalances)
        throw UsageError {QStringLiteral("--replace 只能与 --balances 一起用。")};
    // Left empty without --balances, which tells startGeneralLedger to change only the start date
    // and keep existing balances.
    std::optional<QString> csv;
    if (withBalances)
        csv = readTextFile(args.value(QStringLiteral("balances")));
    KdDatabase accountDb;
    openAccountYear(args, accountDb);
    const StandardChart::LedgerStart outcome =
        StandardChart::startGeneralLedger(accountDb, start, csv, args.isSet(QStringLiteral("replace")));
    // A non-empty `refused` turns every row refusal plus the overall reason into one usage error,
    // exit status 2, and nothing is written, as the help text for balances says.
    if (!outcome.refused.isEmpty())
        throw UsageError {(outcome.refusals + QStringList{outcome.refused}).join(QLatin1Char('\n'))};
    // The branches are exclusive and ordered: a replacement reports old and new counts, a first
    // load reports rows written, and a date-only run reports the kept rows, if any.
    if (outcome.replaced > 0)
        out << QStringLiteral("已替换总账期初余额：原有 %1 行，写入 %2 行。\n").arg(outcome.replaced).arg(outcome.loaded);
    else if (withBalances)
        out << QStringLiteral("已写入总账期初余额 %1 行。\n").arg(outcome.loaded);
    else if (outcome.kept > 0)
        out << QStringLiteral("原有总账期初余额 %1 行保留不变。\n").arg(outcome.kept);
    // Printed on every success, whichever branch above ran.
    out << QStringLiteral("总账已从%1启用。\n").arg(start.toString(Qt::ISODate));
}

// The rights `grant --rights` takes, with their names, by side: those of
// the payables side, of the receivables side, then those both share.
void listRights(const QCommandLineParser &, QTextStream &out)
{
    const QList<AccountSetup::Right> payables = AccountSetup::rights(QStringLiteral("AP"));
    const QList<AccountSetup::Right> receivables = AccountSetup::rights(QStringLiteral("AR"));
    const QStringList receivableIds = AccountSetup::rightIds(QStringLiteral("AR"));
    // A right is shared when its id appears on both sides; the ids are taken from the payables
    // list and looked up among the receivables ids.
    QSet<QString> shared;
    for (const AccountSetup::Right &right : payables) {
        if (receivableIds.contains(right.id))
            shared.insert(right.id);
    }
    // The flag picks which rights a heading prints: false prints only a side's own rights, true
    // prints only the shared ones.
    const auto group = [&](const QString &heading, const QList<AccountSetup::Right> &rights, bool sharedOnes) {
        out << heading << QStringLiteral("\n") << QStringLiteral("权限编号").leftJustified(10 - 4)
            << QStringLiteral("名称\n");
        for (const AccountSetup::Right &right : rights) {
            if (shared.contains(right.id) == sharedOnes)
                out << right.id.leftJustified(10) << right.name << QLatin1Char('\n');
        }
    };
    group(QStringLiteral("应付系统："), payables, false);
    group(QStringLiteral("\n应收系统："), receivables, false);
    // The shared group walks the payables list, so each shared right is printed once, in payables
    // order.
    group(QStringLiteral("\n两系统共用："), payables, true);
}

// The demo account's tables: a file in the folder, or a schema of the
// system's PostgreSQL database.
QString demoDatabase(const QString &systemConnectString, const QDir &folder)
{
    // Only the engine of the system connect string matters: PostgreSQL gets a schema name, any
    // other engine gets a file path.
    if (ConnectInfo::parse(systemConnectString).engine() == SqlEngine::PostgreSQL)
        return QStringLiteral("qelmar_demo");
    // The path is made absolute so the year's connect string does not depend on the working
    // directory.
    return folder.absoluteFilePath(QStringLiteral("demo.db"));
}

void demo(const QCommandLineParser &args, QTextStream &out)
{
    // Checked before the folder is made, so a refused --system leaves no new folder behind.
    const QString refusal = SystemOption::refusal(args.value(QStringLiteral("system")), Use::Create);
    if (!refusal.isEmpty())
        throw UsageError {refusal};
    const QDir folder(args.value(QStringLiteral("folder")));
    // mkpath makes missing parent folders too; failure is a usage error, exit status 2.
    if (!folder.exists() && !QDir().mkpath(folder.path()))
        throw UsageError {QStringLiteral("无法建立目录%1。").arg(folder.path())};
    const QString passwordFile = folder.absoluteFilePath(QStringLiteral("demo-password"));

    KdDatabase systemDb;
    openSystem(systemDb, args, Use::Create);
    // Called whether or not the system database is new; create-system's own description says it
    // also brings an existing one up to this version.
    SystemAdmin(systemDb).createSystem();
    // A second demo run changes no data beyond upgrading each year with a database, and repeats
    // where the password file is if one exists.
    if (DemoAccount::exists(systemDb)) {
        out << QStringLiteral("演示账套%1已存在。\n").arg(DemoAccount::AccountId);
        upgradeYears(systemDb, DemoAccount::AccountId, out);
        if (QFileInfo::exists(passwordFile))
            out << QStringLiteral("用户 %1 的密码在 %2 中。\n").arg(DemoAccount::UserId, passwordFile);
        return;
    }

    // A non-empty environment variable is used as given and no password file is written.
    QString password = qEnvironmentVariable("QELMAR_DEMO_PASSWORD");
    const bool generated = password.isEmpty();
    if (generated) {
        // Kept before the account exists, so that its password cannot be lost.
        password = randomPassword();
        QString error;
        // Failure throws KdError, exit status 1, before DemoAccount::create runs, so no account
        // exists without its password.
        if (!writePrivateFile(passwordFile, password, &error))
            throw KdError(QStringLiteral("无法写入密码文件%1：%2").arg(passwordFile, error));
    }
    // The demo year is the current calendar year at the time of the run.
    const int year = QDate::currentDate().year();
    DemoAccount::create(systemDb, demoDatabase(args.value(QStringLiteral("system")), folder), password, year);

    out << QStringLiteral("演示账套%1（%2年度）已建立。\n").arg(DemoAccount::AccountId).arg(year);
    if (generated)
        out << QStringLiteral("请以用户 %1 登录，密码在 %2 中（仅本人可读）。\n").arg(DemoAccount::UserId, passwordFile);
    else
        out << QStringLiteral("请以用户 %1 登录，密码为环境变量 QELMAR_DEMO_PASSWORD 的值。\n").arg(DemoAccount::UserId);
}

QString statusText(const TaskRegister::SessionInfo &session)
{
    return session.dead ? QStringLiteral("已失效") : QStringLiteral("在用");
}

// A named lock with what it holds, as a busy clerk is told of it.
QString namedLockText(const QString &lock)
{
    // Names a lock by exact match; any name not in the table and without the prefix checked below
    // is shown bare.
    static const QHash<QString, QString> held{{QStringLiteral("SYSLOCK2"), QStringLiteral("记账或保存单据")},
                                              {QStringLiteral("SYSLOCK8"), QStringLiteral("锁定单据")},
                                              {QStringLiteral("SYSLOCK10"), QStringLiteral("保存结算单")}};
    // The prefix check comes first, so any lock whose name starts with SYSLOCKPZ gets the same
    // description whatever follows the prefix.
    const QString what = lock.startsWith(QLatin1String("SYSLOCKPZ")) ? QStringLiteral("凭证编号") : held.value(lock);
    // A lock with a description prints as its name followed by the description in full-width
    // brackets.
    return what.isEmpty() ? lock : lock + QStringLiteral("（") + what + QStringLiteral("）");
}

// The document locks of the sessions' account years, by session: what the
// lock holds, named as the refusals name it (its lock type and id when that
// is gone), and what it was taken for ("付款单 0000000017（AP修改）").
// A year that cannot be read leaves its sessions without them.
QHash<qint64, QStringList> documentLocks(KdDatabase &systemDb, const QList<TaskRegister::SessionInfo> &sessions)
{
    QHash<qint64, QStringList> locks;
    // Sessions are grouped by account and year so each year database is opened and read only once.
    QSet<QPair<QString, int>> years;
    for (const TaskRegister::SessionInfo &s : sessions)
        years.insert({s.accId, s.year});
    for (const auto &[accId, year] : std::as_const(years)) {
        // A KdError for one year is logged and skipped, so the other years' locks still reach the
        // listing.
        try {
            const QString database = systemDb
                                         .Scalar(QStringLiteral("SELECT cDatabase FROM kdsystem.Zy_AccYear"
                                                                " WHERE cAcc_Id = ? AND iYear = ?"),
                                                 {accId, year})
                                         .toString();
            // An account and year with no database row, or an empty database name, contribute no
            // locks.
            if (database.isEmpty())
                continue;
            KdDatabase yearDb;
            yearDb.Open(ConnectInfo::accountConnectString(systemDb.ConnectString(), database));
            // A year database without the LockVouch table holds no document locks, so it is
            // skipped rather than queried.
            if (!yearDb.TableExists(QStringLiteral("LockVouch")))
                continue;
            struct Held
            {
                qint64 session;
                QString type, id, task;
            };
            QList<Held> held;
            // Rows are copied into `held` first so the reader is finished before VouchLockSubject
            // queries the same database.
            for (KdReader r = yearDb.Query(QStringLiteral("SELECT iSession_Id, cVouchType, ID, cauth FROM LockVouch"
                                                          " WHERE iSession_Id IS NOT NULL ORDER BY cVouchType, ID"));
                 r.Next();)
                held.append({r.Long(QStringLiteral("iSession_Id")), r.Text(QStringLiteral("cVouchType")).trimmed(),
                             r.Text(QStringLiteral("ID")).trimmed(), r.Text(QStringLiteral("cauth")).trimmed()});
            for (const Held &h : std::as_const(held)) {
                const QString subject = VouchLockSubject(yearDb, h.type, h.id);
                // When VouchLockSubject finds no subject, the raw type and id stand in: type "X"
                // with id "5" and task "T" prints as X:5（T）.
                locks[h.session] << QStringLiteral("%1（%2）")
                                        .arg(subject.isEmpty() ? h.type + QLatin1Char(':') + h.id : subject, h.task);
            }
        } catch (const KdError &e) {
            qWarning("sessions: document locks of %s/%d: %s", qPrintable(accId), year, qPrintable(e.description()));
        }
    }
    return locks;
}

void listSessions(const QCommandLineParser &args, QTextStream &out)
{
    KdDatabase db;
    openSystem(db, args);
    const QList<TaskRegister::SessionInfo> sessions = TaskRegister::sessions(db);
    // Gathered before the empty check; with no sessions it opens no year database and returns an
    // empty hash.
    const QHash<qint64, QStringList> documents = documentLocks(db, sessions);
    if (sessions.isEmpty()) {
        out << QStringLiteral("没有登录会话。\n");
        return;
    }
    int dead = 0;
    for (const TaskRegister::SessionInfo &s : sessions) {
        // Counts dead sessions while printing, for the closing total and the hint about
        // clear-session --dead.
        dead += s.dead ? 1 : 0;
        out << QStringLiteral("会话%1  %2  用户 %3  账套 %4  %5年度  主机 %6  进程 %7  心跳 %8 秒前")
                   .arg(s.id)
                   .arg(statusText(s), s.userId, s.accId)
                   .arg(s.year)
                   .arg(s.process.host)
                   .arg(s.process.pid)
                   .arg(s.heartbeatAge);
        if (!s.locks.isEmpty()) {
            QStringList named;
            for (const QString &lock : s.locks)
                named << namedLockText(lock);
            out << QStringLiteral("  锁 ") << named.join(QLatin1Char(','));
        }
        // Only sessions that hold document locks get this part; others are absent from the hash.
        if (documents.contains(s.id))
            out << QStringLiteral("  单据锁 ") << documents.value(s.id).join(QLatin1Char(','));
        if (!s.tasks.isEmpty())
            out << QStringLiteral("  任务 ") << s.tasks.join(QLatin1Char(','));
        out << '\n';
    }
    out << QStringLiteral("共%1个会话，其中%2个已失效").arg(sessions.size()).arg(dead);
    out << (dead > 0 ? QStringLiteral("（可用 clear-session --dead 清除）。\n") : QStringLiteral("。\n"));
}

void clearSession(const QCommandLineParser &args, QTextStream &out)
{
    const bool byId = args.isSet(QStringLiteral("id"));
    const bool allDead = args.isSet(QStringLiteral("dead"));
    // Refuses both options together and neither option; exactly one of --id or --dead must be
    // given.
    if (byId == allDead)
        throw UsageError {QStringLiteral("请用 --id 指定一个会话，或用 --dead 清除全部已失效的会话。")};
    qint64 id = 0;
    if (byId) {
        bool ok = false;
        id = args.value(QStringLiteral("id")).toLongLong(&ok);
        // Zero, negative or non-numeric ids are refused before the system database is opened.
        if (!ok || id <= 0)
            throw UsageError {QStringLiteral("会话号不正确：%1").arg(args.value(QStringLiteral("id")))};
    }

    KdDatabase db;
    openSystem(db, args);
    const QList<TaskRegister::SessionInfo> sessions = TaskRegister::sessions(db);
    if (allDead) {
        // When no session in the listing is dead, nothing is removed and the command succeeds
        // without change.
        if (std::none_of(sessions.cbegin(), sessions.cend(), [](const TaskRegister::SessionInfo &s) { return s.dead; })) {
            out << QStringLiteral("没有已失效的会话。\n");
            return;
        }
        // one heard from since it was listed stays
        const int removed = TaskRegister::removeDeadSessions(db, sessions);
        out << QStringLiteral("已清除%1个已失效的会话及其锁和任务。\n").arg(removed);
        return;
    }

    const auto session = std::find_if(sessions.cbegin(), sessions.cend(),
                                      [id](const TaskRegister::SessionInfo &s) { return s.id == id; });
    // An id absent from the current listing is a usage error, exit status 2.
    if (session == sessions.cend())
        throw UsageError {QStringLiteral("没有会话%1。").arg(id)};
    // A live holder would go on working as if it still held its locks: one
    // heard from since it was listed stays, as with --dead.
    if (args.isSet(QStringLiteral("force")))
        TaskRegister::removeSessions(db, {id});
    else if (!session->dead || TaskRegister::removeDeadSessions(db, {*session}) == 0)
        throw UsageError {QStringLiteral("会话%1仍在用（主机 %2，进程 %3），未清除；确认该进程已结束时可加 --force。")
                              .arg(id)
                              .arg(session->process.host)
                              .arg(session->process.pid)};
    // The lock and task counts come from the listing taken before removal, not from a count of
    // what was deleted.
    out << QStringLiteral("已清除会话%1（用户 %2）及其%3个锁、%4个任务。\n")
               .arg(id)
               .arg(session->userId)
               .arg(session->locks.size())
               .arg(session->tasks.size());
}

// The file formats, told in each command's help.
const QString chartFormat = QStringLiteral(
    "科目文件：UTF-8 CSV，每行一个科目；第一行不含数字时是标题行，读入时跳过。各列：\n"
    "  1 科目编码  只用数字，符合账套的科目编码方案（新账套为 4-2-2-2），上级科目须已有或在前面的行中\n"
    "  2 科目名称\n"
    "  3 科目类别  资产、负债、共同、权益、成本、损益之一\n"
    "  4 余额方向  借 或 贷\n"
    "  5 币种      外币名称；本位币科目留空\n"
    "  6 末级      1 或 是；0 或 否\n"
    "  7 往来单位  供应商、客户或留空（可省略）\n"
    "  8 受控系统  AP、AR或留空（可省略）\n"
    "例：100201,工商银行,资产,借,,1\n"
    "     220201,人民币户,负债,贷,,1,供应商,AP\n"
    "被拒绝的行逐行说明原因，其余各行照常写入；有行被拒绝时退出码为 3。\n");
// Shown after gl-start's options; it repeats the rules startGeneralLedger applies, so it must
// change with them.
const QString balancesFormat = QStringLiteral(
    "期初余额文件：UTF-8 CSV，每行一个科目；第一行不含数字时是标题行，读入时跳过。各列：\n"
    "  1 科目编码  末级科目，每个科目只写一行\n"
    "  2 余额方向  借 或 贷（按该行余额实际所在的一方）\n"
    "  3 金额      本位币金额，不小于0，如 1500.00\n"
    "  4 外币金额  外币科目的原币金额（可省略）\n"
    "例：100201,借,500000.00\n"
    "文件整体读入：有行不能读入，或借方合计不等于贷方合计时，什么也不写入（退出码 2）。\n"
    "总账已有期初余额时，加 --replace 才以文件替换；不带 --balances 只改启用日期，已有的期初余额保留。\n");

// Shown after the upgrade command's options.
const QString upgradeDetails = QStringLiteral(
    "程序升级后，旧版本建立的账套须先升级才能登录：对账套的每个年度运行一次 upgrade。\n"
    "升级增加本版本所需的表、字段、索引和触发器，原有数据保留；已是本版本的账套不作改动。\n"
    "enable 也会先升级账套年度的数据库，并列出所作的改动。\n");

QList<Command> commands()
{
    // `system` and `year` are built once and shared by every command that takes them, so their
    // value names and descriptions stay alike.
    const QCommandLineOption system = option(QStringLiteral("system"), QStringLiteral("系统数据库连接串"),
                                             QStringLiteral("conn"));
    const QCommandLineOption year = option(QStringLiteral("year"), QStringLiteral("年度"), QStringLiteral("year"));
    QCommandLineOption startMonth = option(QStringLiteral("start-month"), QStringLiteral("账套启用月份"),
                                           QStringLiteral("month"));
    // Defaults make these options always set in the parser, so createAccount reads them without
    // isSet checks.
    startMonth.setDefaultValue(QStringLiteral("1"));
    QCommandLineOption currencyCode = option(QStringLiteral("currency-code"), QStringLiteral("本位币代码"),
                                             QStringLiteral("code"));
    currencyCode.setDefaultValue(QStringLiteral("RMB"));
    QCommandLineOption currencyName = option(QStringLiteral("currency-name"), QStringLiteral("本位币名称"),
                                             QStringLiteral("name"));
    currencyName.setDefaultValue(QStringLiteral("人民币"));
    // `required` holds option names, not option objects, so each entry must match a name given to
    // option().
    const QString systemName = QStringLiteral("system");

    // The order of this list is the order of commands in the overall help; a command's option
    // order is its help's option order.
    return {
        {QStringLiteral("create-system"), QStringLiteral("建立系统数据库，或把已有的升级到本版本"), {system}, {systemName},
         whole(createSystem)},
        {QStringLiteral("create-account"), QStringLiteral("建立账套及其年度"),
         {system, option(QStringLiteral("id"), QStringLiteral("账套号"), QStringLiteral("id")),
          option(QStringLiteral("name"), QStringLiteral("账套名称"), QStringLiteral("name")),
          option(QStringLiteral("database"), QStringLiteral("SQLite 文件或 PostgreSQL 模式"), QStringLiteral("database")),
          year, option(QStringLiteral("unit"), QStringLiteral("单位名称"), QStringLiteral("unit")),
          currencyCode, currencyName, startMonth},
         {systemName, QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("database"), QStringLiteral("year")},
         whole(createAccount)},
        {QStringLiteral("add-year"), QStringLiteral("为账套建立新的年度及其年度数据库"),
         {system, option(QStringLiteral("account"), QStringLiteral("账套号"), QStringLiteral("id")), year,
          option(QStringLiteral("database"), QStringLiteral("该年度的 SQLite 文件或 PostgreSQL 模式"),
                 QStringLiteral("database"))},
         {systemName, QStringLiteral("account"), QStringLiteral("year"), QStringLiteral("database")}, whole(addYear)},
        {QStringLiteral("add-user"), QStringLiteral("建立用户（密码从标准输入或终端读取）"),
         {system, option(QStringLiteral("id"), QStringLiteral("用户号"), QStringLiteral("id")),
          option(QStringLiteral("name"), QStringLiteral("用户名"), QStringLiteral("name")),
          option(QStringLiteral("department"), QStringLiteral("部门"), QStringLiteral("department"))},
         {systemName, QStringLiteral("id"), QStringLiteral("name")}, whole(addUser)},
        {QStringLiteral("grant"), QStringLiteral("授予权限"),
         {system, option(QStringLiteral("user"), QStringLiteral("用户号"), QStringLiteral("id")),
          option(QStringLiteral("account"), QStringLiteral("账套号"), QStringLiteral("id")), year,
          option(QStringLiteral("rights"), QStringLiteral("权限编号，以逗号分隔（各编号见 qelmar-admin rights）"),
                 QStringLiteral("ids")),
          option(QStringLiteral("all"), QStringLiteral("授予本系统全部权限"))},
         {systemName, QStringLiteral("user"), QStringLiteral("account"), QStringLiteral("year")}, whole(grant)},
        {QStringLiteral("enable"), QStringLiteral("启用账套年度的应付（或应收）系统"),
         {system, option(QStringLiteral("account"), QStringLiteral("账套号"), QStringLiteral("id")), year,
          option(QStringLiteral("side"), QStringLiteral("AP 或 AR"), QStringLiteral("side")),
          option(QStringLiteral("start"), QStringLiteral("启用日期 yyyy-mm-dd"), QStringLiteral("date"))},
         {systemName, QStringLiteral("account"), QStringLiteral("year"), QStringLiteral("side"), QStringLiteral("start")},
         whole(enable),
         QStringLiteral("启用前先把账套年度的数据库升级到本版本（同 upgrade），有改动时列出；"
                        "已启用的系统不再改动其启用日期。\n")},
        {QStringLiteral("upgrade"), QStringLiteral("把账套年度的数据库升级到本版本，并列出所作的改动"),
         {system, option(QStringLiteral("account"), QStringLiteral("账套号"), QStringLiteral("id")), year},
         {systemName, QStringLiteral("account"), QStringLiteral("year")}, whole(upgradeAccount), upgradeDetails},
        {QStringLiteral("rights"), QStringLiteral("列出 grant --rights 可用的权限编号及其名称"), {}, {}, whole(listRights)},
        {QStringLiteral("load-chart"), QStringLiteral("从 CSV 文件增加会计科目（编码,名称,类别,方向,币种,末级[,往来单位,受控系统]）"),
         {system, option(QStringLiteral("account"), QStringLiteral("账套号"), QStringLiteral("id")), year,
          option(QStringLiteral("file"), QStringLiteral("科目文件（UTF-8 CSV）"), QStringLiteral("file"))},
         {systemName, QStringLiteral("account"), QStringLiteral("year"), QStringLiteral("file")}, loadChart, chartFormat},
        {QStringLiteral("gl-start"), QStringLiteral("设置总账启用日期，并从 CSV 文件读入期初余额（科目,方向,金额[,外币金额]）"),
         {system, option(QStringLiteral("account"), QStringLiteral("账套号"), QStringLiteral("id")), year,
          option(QStringLiteral("start"), QStringLiteral("总账启用日期 yyyy-mm-dd"), QStringLiteral("date")),
          option(QStringLiteral("balances"), QStringLiteral("期初余额文件（UTF-8 CSV）"), QStringLiteral("file")),
          option(QStringLiteral("replace"), QStringLiteral("以文件中的余额替换总账已有的期初余额"))},
         {systemName, QStringLiteral("account"), QStringLiteral("year"), QStringLiteral("start")}, whole(startGeneralLedger),
         balancesFormat},
        {QStringLiteral("sessions"), QStringLiteral("列出登录会话及其持有的锁和任务"), {system}, {systemName},
         whole(listSessions)},
        {QStringLiteral("clear-session"), QStringLiteral("清除一个会话（--id）或全部已失效的会话（--dead）及其锁和任务"),
         {system, option(QStringLiteral("id"), QStringLiteral("会话号"), QStringLiteral("id")),
          option(QStringLiteral("dead"), QStringLiteral("清除全部已失效的会话")),
          option(QStringLiteral("force"), QStringLiteral("会话仍在用时也清除（仅在确认其进程已结束时使用）"))},
         {systemName}, whole(clearSession)},
        {QStringLiteral("demo"), QStringLiteral("建立演示账套"),
         {system, option(QStringLiteral("folder"), QStringLiteral("演示数据和密码文件所在目录"), QStringLiteral("dir"))},
         {systemName, QStringLiteral("folder")}, whole(demo)},
    };
}

// Command names are padded to 16 characters, so the descriptions line up for names up to that
// length.
QString overview(const QList<Command> &list)
{
    QString text = QStringLiteral("用法：qelmar-admin <命令> [选项]\n命令：\n");
    for (const Command &command : list)
        text += QStringLiteral("  %1  %2\n").arg(command.name.leftJustified(16), command.description);
    return text + QStringLiteral("各命令的选项见 qelmar-admin <命令> --help\n"
                                 "退出码：0 完成，1 失败，2 拒绝（选项有误或状态不允许），3 文件中有行被拒绝（其余已写入）\n");
}

// A command's options, in the tool's own words (the parser's are English).
QString commandHelp(const Command &command)
{
    // Option lines come from CommandLine rather than from the parser, so the help stays in the
    // tool's language.
    QString text = QStringLiteral("用法：qelmar-admin %1 [选项]\n%2\n选项：\n").arg(command.name, command.description)
                   + CommandLine::optionLines(command.options);
    if (!command.details.isEmpty())
        text += QLatin1Char('\n') + command.details;
    return text;
}

int runCommand(const Command &command, const QStringList &arguments, QTextStream &out)
{
    QCommandLineParser args;
    const QCommandLineOption help = CommandLine::helpOption();
    args.addOption(help);
    args.addOptions(command.options);
    // A parse failure, such as an unknown option or a value missing after an option that takes
    // one, becomes a usage error with CommandLine's wording.
    if (!args.parse(arguments))
        throw UsageError {CommandLine::refusal(args)};
    // --help is honoured before the required options are checked, so "qelmar-admin grant --help"
    // needs no --system.
    if (args.isSet(help)) {
        out << commandHelp(command);
        return 0;
    }
    // Commands take options only; any leftover word is refused rather than ignored.
    if (!args.positionalArguments().isEmpty())
        throw UsageError {QStringLiteral("多余的参数：%1").arg(args.positionalArguments().join(QLatin1Char(' ')))};
    // Required options are checked in list order and the first missing one is named.
    for (const QString &name : command.required) {
        if (!args.isSet(name))
            throw UsageError {QStringLiteral("缺少选项 --%1。").arg(name)};
    }
    return command.run(args, out);
}

} // namespace

namespace AdminTool {

int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const QList<Command> list = commands();
    // value(1) is empty when no command is given, which matches no command and prints the overview
    // to the error stream with status 2.
    const QString name = arguments.value(1);
    const auto command = std::find_if(list.cbegin(), list.cend(), [&](const Command &c) { return c.name == name; });
    if (command == list.cend()) {
        // Asking for help prints the overview to standard output with status 0; any other unknown
        // name goes to the error stream with status 2.
        const bool help = name == QLatin1String("--help") || name == QLatin1String("-h");
        (help ? out : err) << overview(list);
        return help ? 0 : 2;
    }
    QStringList commandArguments = arguments;
    // The command name joins the program name in the first argument, which the parser skips:
    // "qelmar-admin grant --year 2024" becomes "qelmar-admin grant", "--year", "2024".
    commandArguments[0] = arguments.value(0) + QLatin1Char(' ') + name;
    commandArguments.removeAt(1);
    int status = 0;
    // UsageError maps to status 2 with its bare message, KdError to status 1 with an error prefix;
    // a command's own return value (0 or 3) passes through.
    try {
        status = runCommand(*command, commandArguments, out);
    } catch (const UsageError &error) {
        err << error.message << '\n';
        status = 2;
    } catch (const KdError &error) {
        err << QStringLiteral("错误：") << error.description() << '\n';
        status = 1;
    }
    // Both streams are flushed before returning, so all output is written out whichever status is
    // returned.
    out.flush();
    err.flush();
    return status;
}

} // namespace AdminTool
