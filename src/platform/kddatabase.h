#pragma once

#include "platform/connectinfo.h"
#include "platform/kdrecordset.h"

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <memory>

using KdRecordsetPtr = std::unique_ptr<KdRecordset>;

// A handle on a database connection, SQLite or PostgreSQL as the connect
// string says. Handles share ownership: a copy (a recordset, a window, a
// suite object) keeps the connection open, and Close() only lets go of this
// handle's share; the connection closes when its last holder lets go. So a
// window opened by one menu call still reads and saves after the next call. Every statement takes its values
// as bound parameters ("?" placeholders); a failure throws KdError.
//
// Transactions nest: the outer BeginTrans starts the transaction, inner
// ones take savepoints. Rolling back an inner level undoes that level and
// dooms the outer transaction, whose CommitTrans then rolls everything back
// and throws, so an inner failure can never half-commit the outer work. A
// statement that fails inside a transaction dooms it the same way on both
// engines.
//
// Portable SQL helpers available on both engines (registered on SQLite,
// created by the schema on PostgreSQL): DayDiff(a, b) days from a to b,
// AddDays(d, n), AddMonths(d, n), YearOf(d), MonthOf(d), DayOf(d),
// DateText(d) 'YYYY-MM-DD', Today(), Now(), InStr(text, sought) 1-based or 0,
// left(text, n), right(text, n). Dates are stored as DATE/TIMESTAMP on
// PostgreSQL and as 'YYYY-MM-DD[ HH:MM:SS]' text on SQLite.
class KdDatabase
{
public:
    KdDatabase();
    ~KdDatabase();
    KdDatabase(const KdDatabase &) = default;       // shares the connection
    KdDatabase &operator=(const KdDatabase &) = default;

    void Open(const QString &connectString);   // throws KdError; lets go of any earlier one
    void Close();                               // lets go of this handle's share
    bool IsOpen() const;
    // True when both handles reach one physical connection.
    bool SharesConnectionWith(const KdDatabase &other) const;

    QString Name() const;                  // the account's name (file stem or schema)
    QString ConnectString() const;         // as opened; holds a password when given
    SqlEngine Engine() const;

    int Execute(const QString &sql, const QVariantList &params = {});   // rows affected
    // First column of the first row; an invalid QVariant when there is no row.
    QVariant Scalar(const QString &sql, const QVariantList &params = {});
    KdRecordsetPtr OpenRecordset(const QString &sql, const QVariantList &params = {},
                                 KdRecordset::Mode mode = KdRecordset::ReadOnly);
    // Updatable recordset of one table: "SELECT * FROM table WHERE <where>".
    KdRecordsetPtr OpenTable(const QString &table, const QString &where = QStringLiteral("1 = 0"),
                             const QVariantList &params = {});

    void BeginTrans();
    void CommitTrans();                    // throws when the transaction was doomed
    void RollbackTrans();
    int TransLevel() const;

    // Money columns (declared kdmoney/KDMONEY) hold ten-thousandths: a Money
    // value is bound as its units, and a result column named like one of
    // them reads as Money. The names are loaded at Open and again here, after
    // tables were created.
    void RefreshMoneyColumns();

    bool TableExists(const QString &table) const;
    bool ColumnExists(const QString &table, const QString &column) const;

    // A name that must go into SQL text (a table or column chosen by the
    // program, never by a user): returned unchanged when it is one of
    // `allowed` (compared without regard to case), else KdError.
    static QString checkedName(const QString &name, const QStringList &allowed);

    QSqlDatabase connection() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
    friend class KdRecordset;
};

// Scope guard of one transaction level: rolls back unless committed.
class KdTransaction
{
public:
    explicit KdTransaction(KdDatabase &db) : m_db(db) { m_db.BeginTrans(); }
    ~KdTransaction() { if (!m_done) { try { m_db.RollbackTrans(); } catch (...) {} } }
    void commit() { m_done = true; m_db.CommitTrans(); }
    void rollback() { m_done = true; m_db.RollbackTrans(); }
    KdTransaction(const KdTransaction &) = delete;
    KdTransaction &operator=(const KdTransaction &) = delete;

private:
    KdDatabase &m_db;
    bool m_done = false;
};
