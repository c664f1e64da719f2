#include "db/systemadmin.h"

#include "db/systemschema.h"
#include "platform/kddatabase.h"
#include "platform/kderror.h"
#include "platform/kdlogin.h"
#include "platform/passwordhash.h"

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
    if (accId.trimmed().isEmpty() || database.trimmed().isEmpty())
        throw KdError(QStringLiteral("账套号和账套数据库都不能为空。"));
    if (startMonth < 1 || startMonth > 12)
        throw KdError(QStringLiteral("账套启用月份应在1到12之间。"));
    m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Account (cAcc_Id, cAcc_Name, cDatabase, cUnitName,"
                                " iStartYear, iStartMonth, cLocalExchCode, cLocalExchName)"
                                " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {accId, name, database, unitName, startYear, startMonth, localExchCode, localExchName});
    return accountConnectString(accId);
}

void SystemAdmin::addAccountYear(const QString &accId, int year)
{
    KdTransaction transaction(m_db);
    m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_AccYear (cAcc_Id, iYear) VALUES (?, ?)"), {accId, year});
    for (int month = 1; month <= 12; ++month) {
        const QDate first(year, month, 1);
        m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Period (cAcc_ID, iYear, iID, dBegin, dEnd)"
                                    " VALUES (?, ?, ?, ?, ?)"),
                     {accId, year, month, first, first.addMonths(1).addDays(-1)});
    }
    transaction.commit();
}

QString SystemAdmin::accountConnectString(const QString &accId) const
{
    const QVariant database = m_db.Scalar(
        QStringLiteral("SELECT cDatabase FROM kdsystem.Zy_Account WHERE cAcc_Id = ?"), {accId});
    if (!database.isValid())
        throw KdError(QStringLiteral("没有账套%1。").arg(accId));
    return KdLogin::accountConnectString(m_db.ConnectString(), database.toString());
}

void SystemAdmin::addUser(const QString &userId, const QString &name, const QString &password,
                          const QString &department)
{
    if (userId.trimmed().isEmpty())
        throw KdError(QStringLiteral("用户号不能为空。"));
    m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_User (cUser_Id, cUser_Name, cPassword, cDept)"
                                " VALUES (?, ?, ?, ?)"),
                 {userId, name, PasswordHash::hash(password), department});
}

void SystemAdmin::setPassword(const QString &userId, const QString &password)
{
    const int changed = m_db.Execute(QStringLiteral("UPDATE kdsystem.Zy_User SET cPassword = ? WHERE cUser_Id = ?"),
                                     {PasswordHash::hash(password), userId});
    if (changed == 0)
        throw KdError(QStringLiteral("没有用户%1。").arg(userId));
}

void SystemAdmin::defineRight(const QString &authId, const QString &name)
{
    m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Auth (cAuth_ID, cAuth_Name) VALUES (?, ?)"
                                " ON CONFLICT (cAuth_ID) DO UPDATE SET cAuth_Name = excluded.cAuth_Name"),
                 {authId, name});
}

void SystemAdmin::grant(const QString &userId, const QString &accId, int year, const QStringList &authIds)
{
    KdTransaction transaction(m_db);
    for (const QString &authId : authIds)
        m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_HoldAuth (cUser_Id, cAcc_Id, cAuth_Id, iYear)"
                                    " VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                     {userId, accId, authId, year});
    transaction.commit();
}
