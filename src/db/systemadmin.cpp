/*
 * Keeps the suite's register of accounts, business years, users and rights in the kdsystem tables,
 * through one system connection held by reference. An account is added together with its start
 * year in one transaction, and each year also gets twelve calendar-month periods. A year's tables
 * are reached by a connect string built from the system's connect string and the registered
 * database name. Database names are compared by where their tables end up (a cleaned SQLite path
 * or a lower-cased PostgreSQL schema), so two spellings of one place count as the same. Passwords
 * are stored only as PasswordHash output, and every refusal throws KdError.
 */
#include "db/systemadmin.h"

#include "db/systemschema.h"
#include "kit/connectinfo.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/kdlogin.h"
#include "kit/passwordhash.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Where the tables of `database` live: the SQLite file's clean path, or the
// PostgreSQL schema as the server folds an unquoted name.
QString databaseLocation(const QString &systemConnectString, const QString &database)
{
    // The location comes from the same derived account connect string a year is opened with. On
    // PostgreSQL a schema spelled Acc2024 or ACC2024 gives acc2024 in both cases.
    const ConnectInfo info = ConnectInfo::parse(ConnectInfo::accountConnectString(systemConnectString, database));
    if (info.engine() == SqlEngine::PostgreSQL)
        return info.value(QStringLiteral("Schema")).toLower();
    // cleanPath works on the text alone: "data/./a.db" and "data/x/../a.db" both become data/a.db.
    return QDir::cleanPath(info.value(QStringLiteral("Database")));
}

// Where the system tables themselves live, in the terms of databaseLocation().
QString systemLocation(const QString &systemConnectString)
{
    const ConnectInfo info = ConnectInfo::parse(systemConnectString);
    if (info.engine() == SqlEngine::PostgreSQL)
        return QStringLiteral("kdsystem");
    // On PostgreSQL the system tables sit in the kdsystem schema, so requireUnusedDatabase()
    // refuses a year whose schema folds to kdsystem. On SQLite the location is the System file,
    // made absolute and cleaned.
    return QDir::cleanPath(QFileInfo(info.value(QStringLiteral("System"))).absoluteFilePath());
}

} // namespace

SystemAdmin::SystemAdmin(KdDatabase &systemDb)
    : m_db(systemDb)
{
}

void SystemAdmin::createSystem()
{
    SystemSchema::create(m_db);
}

QString SystemAdmin::addAccount(const QString &accId, const QString &name, const QString &database,
                                const QString &unitName, const QString &localExchCode,
                                const QString &localExchName, int startYear, int startMonth)
{
    // Whitespace-only values count as empty. These checks run before any write, so a refusal
    // leaves the system tables untouched.
    if (accId.trimmed().isEmpty() || database.trimmed().isEmpty())
        throw KdError(QStringLiteral("账套号和账套数据库都不能为空。"));
    if (startMonth < 1 || startMonth > 12)
        throw KdError(QStringLiteral("账套启用月份应在1到12之间。"));
    if (hasAccount(accId))
        throw KdError(QStringLiteral("账套%1已存在。").arg(accId));
    KdTransaction transaction(m_db);
    // The account row must be written before addAccountYear(), whose own hasAccount() check would
    // otherwise refuse the new id. Both writes share this transaction, so if the year is refused
    // (say its database is already used), commit() is never reached.
    m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Account (cAcc_Id, cAcc_Name, cUnitName,"
                                " iStartYear, iStartMonth, cLocalExchCode, cLocalExchName)"
                                " VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {accId, name, unitName, startYear, startMonth, localExchCode, localExchName});
    const QString connectString = addAccountYear(accId, startYear, database);
    transaction.commit();
    return connectString;
}

QString SystemAdmin::addAccountYear(const QString &accId, int year, const QString &database)
{
    if (database.trimmed().isEmpty())
        throw KdError(QStringLiteral("年度数据库不能为空。"));
    if (!hasAccount(accId))
        throw KdError(QStringLiteral("没有账套%1。").arg(accId));
    if (hasAccountYear(accId, year))
        throw KdError(QStringLiteral("账套%1已有%2年度。").arg(accId).arg(year));
    requireUnusedDatabase(database);

    KdTransaction transaction(m_db);
    m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_AccYear (cAcc_Id, iYear, cDatabase) VALUES (?, ?, ?)"),
                 {accId, year, database});
    // One period per natural month, iID 1 to 12, and dEnd is the day before the next month's
    // first. For 2024, month 2 ends 2024-03-01 minus one day, which is 2024-02-29, and month 12
    // ends 2024-12-31.
    for (int month = 1; month <= 12; ++month) {
        const QDate first(year, month, 1);
        m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Period (cAcc_ID, iYear, iID, dBegin, dEnd)"
                                    " VALUES (?, ?, ?, ?, ?)"),
                     {accId, year, month, first, first.addMonths(1).addDays(-1)});
    }
    transaction.commit();
    return accountConnectString(accId, year);
}

bool SystemAdmin::hasAccount(const QString &accId) const
{
    // Scalar gives an invalid QVariant when no row matches, so any row at all means the id is
    // taken.
    return m_db.Scalar(QStringLiteral("SELECT 1 FROM kdsystem.Zy_Account WHERE cAcc_Id = ?"), {accId}).isValid();
}

bool SystemAdmin::hasAccountYear(const QString &accId, int year) const
{
    return m_db.Scalar(QStringLiteral("SELECT 1 FROM kdsystem.Zy_AccYear WHERE cAcc_Id = ? AND iYear = ?"),
                       {accId, year})
        .isValid();
}

QString SystemAdmin::accountConnectString(const QString &accId, int year) const
{
    const QVariant database = m_db.Scalar(
        QStringLiteral("SELECT cDatabase FROM kdsystem.Zy_AccYear WHERE cAcc_Id = ? AND iYear = ?"), {accId, year});
    if (!database.isValid())
        throw KdError(QStringLiteral("账套%1没有%2年度。").arg(accId).arg(year));
    // The stored name becomes a full connect string only by combining it with the system
    // connection's own.
    return ConnectInfo::accountConnectString(m_db.ConnectString(), database.toString());
}

bool SystemAdmin::hasYearDatabase(const QString &accId, int year) const
{
    const QVariant database = m_db.Scalar(
        QStringLiteral("SELECT cDatabase FROM kdsystem.Zy_AccYear WHERE cAcc_Id = ? AND iYear = ?"), {accId, year});
    if (!database.isValid())
        return false;
    // Resolved as in requireUnusedDatabase(), so the check looks at the place the year would open.
    // On PostgreSQL the schema must be listed in pg_namespace under its folded name. On SQLite it
    // must be an existing regular file, so a directory of that name counts as missing.
    const QString location = databaseLocation(m_db.ConnectString(), database.toString());
    if (m_db.Engine() == SqlEngine::PostgreSQL)
        return m_db.Scalar(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {location}).isValid();
    return QFileInfo(location).isFile();
}

// Two years in one database, or a year in the system's own, would mix their
// rows, whatever the spelling of its name.
void SystemAdmin::requireUnusedDatabase(const QString &database) const
{
    // Both sides are reduced to locations first, so "Data/../Data/y.db" matches a year registered
    // as "Data/y.db".
    const QString location = databaseLocation(m_db.ConnectString(), database);
    if (location == systemLocation(m_db.ConnectString()))
        throw KdError(QStringLiteral("数据库%1是系统数据库，不能存放账套年度的数据。").arg(database));
    // Every year of every account is resolved and compared, not only rows whose stored name equals
    // `database`, since stored spellings may differ. The first match ends the scan with an error
    // naming its account and year.
    const KdRecordsetPtr years = m_db.OpenRecordset(
        QStringLiteral("SELECT cAcc_Id, iYear, cDatabase FROM kdsystem.Zy_AccYear"));
    for (; !years->IsEOF(); years->MoveNext()) {
        if (databaseLocation(m_db.ConnectString(), years->Text(QStringLiteral("cDatabase"))) == location)
            throw KdError(QStringLiteral("数据库%1已是账套%2 %3年度的数据库，每个年度须有自己的数据库。")
                              .arg(database, years->Text(QStringLiteral("cAcc_Id")))
                              .arg(years->Int(QStringLiteral("iYear"))));
    }
}

bool SystemAdmin::hasUser(const QString &userId) const
{
    return m_db.Scalar(QStringLiteral("SELECT 1 FROM kdsystem.Zy_User WHERE cUser_Id = ?"), {userId}).isValid();
}

void SystemAdmin::addUser(const QString &userId, const QString &name, const QString &password,
                          const QString &department)
{
    if (userId.trimmed().isEmpty())
        throw KdError(QStringLiteral("用户号不能为空。"));
    if (name.trimmed().isEmpty())
        throw KdError(QStringLiteral("用户名不能为空。"));
    // Built once, so the pre-check and the duplicate-key path report the same message.
    const QString taken = QStringLiteral("用户%1已存在。").arg(userId);
    if (hasUser(userId))
        throw KdError(taken);
    // The hash never rides on the INSERT: a server's error text for a
    // refused row repeats the row's values, into its log.
    KdTransaction trans(m_db);
    try {
        m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_User (cUser_Id, cUser_Name, cPassword, cDept)"
                                    " VALUES (?, ?, '!', ?)"),
                     {userId, name, department});
    } catch (const KdError &e) {
        // another administrator made it meanwhile
        if (e.kind() == KdFailure::Duplicate)
            throw KdError(taken);
        // Any other failure propagates unchanged, and commit() is not reached.
        throw;
    }
    // The hash goes into the row just inserted, inside the same transaction; commit() follows only
    // once the password is set.
    setPassword(userId, password);
    trans.commit();
}

void SystemAdmin::setPassword(const QString &userId, const QString &password)
{
    // The returned row count stands for the user's existence: zero means no such id, reported as
    // an error rather than ignored.
    const int changed = m_db.Execute(QStringLiteral("UPDATE kdsystem.Zy_User SET cPassword = ? WHERE cUser_Id = ?"),
                                     {PasswordHash::hash(password), userId});
    if (changed == 0)
        throw KdError(QStringLiteral("没有用户%1。").arg(userId));
}

void SystemAdmin::defineRight(const QString &authId, const QString &name)
{
    // An upsert: defining an existing right id again only replaces its name and does not fail.
    m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Auth (cAuth_ID, cAuth_Name) VALUES (?, ?)"
                                " ON CONFLICT (cAuth_ID) DO UPDATE SET cAuth_Name = excluded.cAuth_Name"),
                 {authId, name});
}

void SystemAdmin::grant(const QString &userId, const QString &accId, int year, const QStringList &authIds)
{
    // All rights for one user, account and year are written in one transaction. A right already
    // held is skipped by ON CONFLICT DO NOTHING, and an empty list writes nothing.
    KdTransaction transaction(m_db);
    for (const QString &authId : authIds)
        m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_HoldAuth (cUser_Id, cAcc_Id, cAuth_Id, iYear)"
                                    " VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                     {userId, accId, authId, year});
    transaction.commit();
}
