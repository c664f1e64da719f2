#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class KdDatabase;

// The suite's system administration over the system tables: accounts and
// their years with the period calendar, users and their rights. Used by the
// admin tool, the demo account and the tests. Every failure throws KdError.
class SystemAdmin
{
public:
    explicit SystemAdmin(KdDatabase &systemDb);   // a connection that reaches kdsystem

    // Creates the system tables when missing.
    void createSystem();

    // An account: `database` is the SQLite file path or the PostgreSQL schema
    // of the account's tables. Returns the account's connect string.
    QString addAccount(const QString &accId, const QString &name, const QString &database,
                       const QString &unitName, const QString &localExchCode,
                       const QString &localExchName, int startYear, int startMonth);
    // A business year with the natural months as its twelve periods.
    void addAccountYear(const QString &accId, int year);
    QString accountConnectString(const QString &accId) const;

    void addUser(const QString &userId, const QString &name, const QString &password,
                 const QString &department = {});
    void setPassword(const QString &userId, const QString &password);
    void defineRight(const QString &authId, const QString &name);
    void grant(const QString &userId, const QString &accId, int year, const QStringList &authIds);

private:
    KdDatabase &m_db;
};
