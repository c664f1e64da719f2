#pragma once

#include <QMap>
#include <QString>

// The connect string of an account or of the system database, in the
// "Key=Value;Key=Value" form. Keys are case-insensitive:
//   SQLite:      Driver=SQLite;Database=/path/account.db;System=/path/system.db
//   PostgreSQL:  Driver=PostgreSQL;Host=/run/pg;Port=5432;Database=qelmar;
//                User=acc;Password=...;Schema=acc_001_2026[;ConnectTimeout=10]
//                [;StatementTimeout=0][;IdleInTransactionTimeout=60]
// On SQLite the system database is attached as "kdsystem"; on PostgreSQL it
// is the schema "kdsystem" of the same database. Either way the system
// tables read as kdsystem.Zy_User etc. from an account connection. A
// connection with no account (Database empty on SQLite, Schema empty on
// PostgreSQL) reaches the system tables only.
enum class SqlEngine { SQLite, PostgreSQL };

class ConnectInfo
{
public:
    static ConnectInfo parse(const QString &connectString);
    QString toString() const;               // canonical form, password included
    QString toDisplayString() const;        // for messages: password left out

    bool isValid() const { return !m_error.size(); }
    QString error() const { return m_error; }

    SqlEngine engine() const { return m_engine; }
    QString value(const QString &key) const;    // "" when missing
    void setValue(const QString &key, const QString &value);

    // Account part: the SQLite file or the PostgreSQL schema; "" for a
    // system-only connection.
    QString accountName() const;

    // Connect string of an account year whose tables live in `database` (the
    // SQLite file, relative to the system file's folder when not absolute,
    // or the PostgreSQL schema) on the system connection `systemConnectString`.
    static QString accountConnectString(const QString &systemConnectString, const QString &database);

    // A name that may go into SQL text unquoted: a letter or '_', then
    // letters, digits and '_'.
    static bool isPlainName(const QString &name);

private:
    void validate();        // engine from Driver, then the engine's own checks

    SqlEngine m_engine = SqlEngine::SQLite;
    QMap<QString, QString> m_values;        // keys lower case
    QString m_error;
};
