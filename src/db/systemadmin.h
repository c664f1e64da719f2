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

    // An account and its start year, whose tables are in `database` (the
    // SQLite file or the PostgreSQL schema). Returns the year's connect string.
    QString addAccount(const QString &accId, const QString &name, const QString &database,
                       const QString &unitName, const QString &localExchCode,
                       const QString &localExchName, int startYear, int startMonth);
    // A further business year of the account, its tables in a database of
    // their own, with the natural months as its twelve periods. Returns the
    // year's connect string.
    QString addAccountYear(const QString &accId, int year, const QString &database);
    bool hasAccount(const QString &accId) const;
    bool hasAccountYear(const QString &accId, int year) const;
    QString accountConnectString(const QString &accId, int year) const;
    // True when the registered year's database (SQLite file or PostgreSQL
    // schema) is there; opening a missing one would make it empty.
    bool hasYearDatabase(const QString &accId, int year) const;
    // Throws when `database` already holds a year, of this or another account.
    void requireUnusedDatabase(const QString &database) const;

    bool hasUser(const QString &userId) const;
    // Refuses an empty id or name and an id already taken.
    void addUser(const QString &userId, const QString &name, const QString &password,
                 const QString &department = {});
    void setPassword(const QString &userId, const QString &password);
    void defineRight(const QString &authId, const QString &name);
    void grant(const QString &userId, const QString &accId, int year, const QStringList &authIds);

private:
    KdDatabase &m_db;
};
