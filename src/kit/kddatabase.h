#pragma once

#include "kit/connectinfo.h"
#include "kit/kdrecordset.h"
#include "kit/kdvalues.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

using KdRecordsetPtr = std::unique_ptr<KdRecordset>;
class KdReader;
class KdStatement;

// A handle on a database connection, SQLite or PostgreSQL as the connect
// string says. Handles share ownership: a copy (a recordset, a window, a
// suite object) keeps the connection open, and Close() only lets go of this
// handle's share; the connection closes when its last holder lets go. So a
// window opened by one menu call still reads and saves after the next call.
// Every statement takes its values as bound parameters ("?" placeholders),
// which reach the engine as parameters, never inside the SQL text; a failure
// throws KdError with the kind of failure in the user's words, then the
// engine's primary message, and no value in it. Values an engine would
// store wrongly are refused before the statement runs: a text with NUL,
// Money meeting a column that is not money, a text meeting a money column.
//
// The kit talks to the engines directly: SQLite through its C API,
// PostgreSQL through libpq (texts go untyped so the server gives them the
// type of the column they meet; ConnectTimeout=<seconds> in the connect
// string bounds the wait for a server that does not answer, 10 by default).
// A statement runs as long as the server works on it; when its answer stays
// away a few seconds the server is asked, on a connection of its own, about
// the statement: a server that cannot be reached, or that no longer works
// on it, is given up ("数据库服务器没有应答"), and for a moment after that
// other connections to it make one attempt to reach it, not one wait per
// statement. The server ends a transaction left waiting for its client
// (IdleInTransactionTimeout=<seconds>, 60 by default) and watches the
// connection by keepalives, as the client does.
//
// Money: a QVariant holding Money is bound as its ten-thousandths. A result
// column read straight from a money column (declared KDMONEY on SQLite,
// kdmoney on PostgreSQL), also through a view, reads back as Money. A
// computed column reads as Money when it carries the name of a money column
// of the tables (names compared without regard to case), so a computed
// amount is named after one (SUM(iMoney) AS iMoney). RefreshMoneyColumns()
// reloads what the kit knows; it also does so by itself after CREATE, ALTER
// and DROP statements.
//
// Transactions nest: the outer BeginTrans starts the transaction, inner
// ones take savepoints. Rolling back an inner level undoes that level and
// dooms the outer transaction, whose CommitTrans then rolls everything back
// and throws, so an inner failure can never half-commit the outer work. A
// statement that fails inside a transaction dooms it the same way on both
// engines, and after it the kit asks the engine whether the transaction is
// still there (SQLite ends it by itself on a full disk, an I/O error and the
// like). Every further statement is then refused ("事务中有操作失败，全部修改已撤销")
// until the level that failed is rolled back: the rest of the work can never
// commit on its own, statement by statement. CommitTrans of a doomed
// transaction rolls it back and throws that message once; RollbackTrans
// never throws.
//
// Portable SQL helpers available on both engines (registered on SQLite,
// created by the schema on PostgreSQL): DayDiff(a, b) days from a to b,
// AddDays(d, n), AddMonths(d, n), YearOf(d), MonthOf(d), DayOf(d),
// DateText(d) 'YYYY-MM-DD', Today(), Now(), InStr(text, sought) 1-based or 0,
// left(text, n), right(text, n), and NoCase(text) for a text computed from
// key columns (COALESCE, CASE, ||) that is compared or sorted: it keeps the
// rule that texts compare without regard to case. Dates are stored as DATE/TIMESTAMP on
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

    // Rows affected. A text of several statements without values runs as a
    // script (schema set-up).
    int Execute(const QString &sql, const QVariantList &params = {});
    // First column of the first row; an invalid QVariant when there is no row.
    QVariant Scalar(const QString &sql, const QVariantList &params = {});
    KdRecordsetPtr OpenRecordset(const QString &sql, const QVariantList &params = {},
                                 KdRecordset::Mode mode = KdRecordset::ReadOnly);
    // Updatable recordset of one table: "SELECT * FROM table WHERE <where>".
    KdRecordsetPtr OpenTable(const QString &table, const QString &where = QStringLiteral("1 = 0"),
                             const QVariantList &params = {});
    // Rows one at a time, forward only, never all in memory.
    KdReader Query(const QString &sql, const QVariantList &params = {});
    // A statement compiled once and run many times; freed with its last copy.
    KdStatement Prepare(const QString &sql);
    // The statement of `sql` prepared once for this connection and kept
    // while the connection lives: work that runs the same few statements
    // for each of many documents (a posting) parses none of them twice. The
    // first call prepares it, each later call with the same text gives it
    // back. For fixed texts: one built around a varying count of values
    // belongs in Prepare or Query.
    KdStatement KeptStatement(const QString &sql);

    // A PostgreSQL connection the server dropped is opened again before the
    // next statement outside a transaction (a statement inside one fails
    // the transaction; the first call after its rollback reconnects). The
    // hook runs after each reconnection, on the connection itself.
    void OnReconnect(std::function<void()> hook);

    // Reloads the names of the money columns (after creating tables).
    void RefreshMoneyColumns();
    bool IsMoneyColumn(const QString &name) const;

    void BeginTrans();
    void CommitTrans();                    // throws when the transaction was doomed
    void RollbackTrans();
    int TransLevel() const;

    // How long a statement on SQLite waits for another process that holds
    // the file's write lock before it fails as busy (15 s unless set); the
    // wait it replaces. PostgreSQL waits for row locks as their holders do.
    int SetBusyWait(int ms);

    bool TableExists(const QString &table) const;
    // TableExists asked once per connection: a table found stays found, so
    // a check made on every save costs the catalog one query only. A table
    // not found is asked for again.
    bool TableSeen(const QString &table) const;
    bool ColumnExists(const QString &table, const QString &column) const;

    // A name that must go into SQL text (a table or column chosen by the
    // program, never by a user): returned unchanged when it is one of
    // `allowed` (compared without regard to case), else KdError.
    static QString checkedName(const QString &name, const QStringList &allowed);

    // One statement on a PostgreSQL server's database itself, outside any
    // account (CREATE DATABASE and the like): no schema is created or chosen.
    static void ServerCommand(const QString &connectString, const QString &sql);

private:
    // A statement kept for later runs (`keep`) or freed with its last copy.
    KdStatement prepare(const QString &sql, bool keep);

    struct Private;
    std::shared_ptr<Private> d;
    friend class KdRecordset;
    friend class KdReader;
    friend class KdStatement;
    friend class KdBulkInsert;
    friend class KdSavepoint;
};

// A forward-only reader: rows arrive one at a time (SQLite steps its
// statement, PostgreSQL sends single rows), so memory stays flat however
// many rows there are.
//     KdReader r = db.Query(sql, params);
//     while (r.Next()) use(r.Text("cName"), r.Amount("iMoney"));
// It holds its connection open. On PostgreSQL a connection runs one command
// at a time: another statement started on it meanwhile reads the reader's
// remaining rows into memory first, so reading and writing in one loop
// works on both engines.
class KdReader : public KdFieldAccess<KdReader>
{
public:
    KdReader();
    ~KdReader();
    KdReader(KdReader &&) noexcept;
    KdReader &operator=(KdReader &&) noexcept;
    KdReader(const KdReader &) = delete;
    KdReader &operator=(const KdReader &) = delete;

    bool Next();                                       // false after the last row
    int FieldCount() const;
    QString FieldName(int index) const;
    bool HasField(const QString &field) const;
    int FieldIndex(const QString &field) const;        // KdError for an unknown field
    QVariant Value(const QString &field) const;        // KdError for an unknown field
    QVariant Value(int index) const;
    // The row's own value where Value would hand it out unchanged, else
    // nullptr; valid until Next().
    const QVariant *LentValue(int index) const;
    qint64 RowsAffected() const;                       // once the rows are read

private:
    friend class KdDatabase;
    friend class KdStatement;
    struct State;
    std::unique_ptr<State> s;
};

// A statement prepared once and executed many times: a named server-side
// statement on PostgreSQL (deallocated when the last copy goes), a compiled
// statement on SQLite. Runs one execution at a time: running it again while
// a reader of it is open reads that reader's remaining rows into memory.
class KdStatement
{
public:
    KdStatement();
    ~KdStatement();
    KdStatement(const KdStatement &);
    KdStatement &operator=(const KdStatement &);

    int Execute(const QVariantList &params = {});      // rows affected
    QVariant Scalar(const QVariantList &params = {});
    KdReader Query(const QVariantList &params = {});
    bool IsValid() const;
    QString Sql() const;

private:
    friend class KdDatabase;
    friend class KdBulkInsert;
    struct State;
    std::shared_ptr<State> s;
};

// Many rows into one table, all or none: COPY on PostgreSQL, one prepared
// INSERT on SQLite, inside one transaction level. Rows are sent in batches
// as they come; Finish() commits, destruction without it undoes them.
class KdBulkInsert
{
public:
    KdBulkInsert(KdDatabase &db, const QString &table, const QStringList &columns);
    ~KdBulkInsert();
    KdBulkInsert(const KdBulkInsert &) = delete;
    KdBulkInsert &operator=(const KdBulkInsert &) = delete;

    void AddRow(const QVariantList &values);
    void Finish();
    qint64 RowCount() const { return m_count; }

private:
    void flush();
    void insertRows();
    qsizetype rowsPerInsert();
    qsizetype batchRows();
    KdStatement prepareInsert(qsizetype rows);

    KdDatabase m_db;
    QString m_table;
    QStringList m_columns;
    QVector<QVariantList> m_rows;
    KdStatement m_fullInsert;
    qint64 m_count = 0;
    qsizetype m_rowsPerInsert = 0;
    bool m_open = false;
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

// Scope of a shorter wait for a busy SQLite file: a window's thread waits
// seconds for another process's write, not the engine's quarter minute.
class KdBusyWait
{
public:
    KdBusyWait(KdDatabase &db, int ms) : m_db(db), m_before(db.SetBusyWait(ms)) {}
    ~KdBusyWait() { m_db.SetBusyWait(m_before); }
    KdBusyWait(const KdBusyWait &) = delete;
    KdBusyWait &operator=(const KdBusyWait &) = delete;

private:
    KdDatabase &m_db;
    int m_before;
};

// One level inside a transaction whose undo leaves the outer transaction
// free to commit the rest: a batch of documents, each standing or falling
// alone. Unlike an inner KdTransaction, rolling it back dooms the outer
// transaction only when that was doomed before the level began or the
// engine lost it. Rolls back unless committed.
class KdSavepoint
{
public:
    explicit KdSavepoint(KdDatabase &db);
    ~KdSavepoint();
    void commit();
    void rollback();
    KdSavepoint(const KdSavepoint &) = delete;
    KdSavepoint &operator=(const KdSavepoint &) = delete;

private:
    KdDatabase &m_db;
    bool m_wasDoomed = false;
    bool m_done = false;
};

// "?, ?, ?": `count` placeholders, or `count` copies of `one` such as a row's
// "(?, ?)", for a statement over a list of bound values.
QString KdPlaceholders(qsizetype count, const QString &one = QStringLiteral("?"));
