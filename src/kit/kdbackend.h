#pragma once

// The database kit's own view of an engine: a connection, its statements and
// the rows of one execution. Internal to the kit (KdDatabase, KdReader,
// KdRecordset); the rest of the program never sees it. Every failure is a
// KdError holding the engine's primary message only.

#include "kit/connectinfo.h"

#include <QByteArray>
#include <QDate>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>
#include <deque>
#include <memory>

namespace KdBackend {

// What an engine said a result column holds. On SQLite every value carries
// its own type, so its columns are Dynamic.
enum class ColumnKind { Dynamic, Integer, Numeric, Float4, Double, Bool, Text, Date, Timestamp, Bytes };

// Raw values as the engine gave them: qint64, double, bool, QString, QDate,
// QDateTime, QByteArray, or a Null. A Numeric column's values are their exact
// decimal text; KdValues turns them into numbers.
using Row = QVector<QVariant>;

// Where a result column comes from, as far as the engine tells: SQLite
// gives the declared type of a column read straight from a table or view,
// PostgreSQL the table or view and the column number. Empty for a computed
// column.
struct ColumnOrigin
{
    QString declaredType;     // SQLite
    quint32 relation = 0;     // PostgreSQL: pg_class oid
    int attribute = 0;        // PostgreSQL: attnum
};

class Result
{
public:
    virtual ~Result() = default;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual ColumnKind columnKind(int column) const = 0;
    virtual ColumnOrigin columnOrigin(int column) const = 0;
    // Moves to the next row; false at the end.
    virtual bool next() = 0;
    virtual const Row &row() const = 0;
    virtual qint64 rowsAffected() const = 0;
    // Reads the rows not yet fetched into memory and lets go of the engine's
    // statement, so that the connection or the statement can run again.
    virtual void detach() = 0;
};

// A result that hands out rows one at a time: the first is read at once
// (so errors and the column layout are known when the statement returns),
// the rest as asked, or all into memory by detach().
class ReadAheadResult : public Result
{
public:
    bool next() final;
    const Row &row() const final { return m_row; }
    void detach() final;

protected:
    // The engine's next row into `row`; false at the end.
    virtual bool fetchRow(Row &row) = 0;
    void readFirst() { m_haveFirst = fetchRow(m_row); }
    bool hasFirst() const { return m_haveFirst; }

private:
    Row m_row;
    std::deque<Row> m_buffer;   // rows read ahead by detach()
    QString m_error;            // a failure met while reading ahead, told when reached
    bool m_haveFirst = false;   // m_row holds the first row, not yet handed out
};

class Statement
{
public:
    virtual ~Statement() = default;
    // Starts an execution; the result is positioned before its first row.
    // The statement's earlier result, if still open, is detached first.
    virtual std::unique_ptr<Result> execute(const QVariantList &params) = 0;
};

enum class TransactionState { None, Active, Failed };

class Connection
{
public:
    virtual ~Connection() = default;
    // A statement to run once (nothing of it stays on a server) or to keep
    // for many runs (a named server-side statement, freed with it).
    virtual std::shared_ptr<Statement> prepare(const QString &sql, bool keep) = 0;
    // Whether the engine still holds a transaction, and in what state.
    virtual TransactionState transactionState() = 0;
    // Several statements without values in one text (schema scripts).
    virtual void runScript(const QString &sql) = 0;
    // Whether the engine's end is known to be gone: a server that closed
    // the connection (PostgreSQL), looked for without waiting.
    virtual bool isLost() { return false; }
    // Opens the connection afresh in place of a lost one; statements kept
    // from before prepare again when next run. Throws KdError while the
    // server is away.
    virtual void reconnect() {}
    // How long a statement waits for another process's write lock before
    // it fails as busy (SQLite); the wait it replaces.
    virtual int setBusyWait(int ms)
    {
        Q_UNUSED(ms)
        return 0;
    }
    // Called once no transaction is open: gives the engine's log back to
    // the disk when it grew past its bound, or at once after a write failed
    // for want of space (`afterFullDisk`). Never throws.
    virtual void trimLog(bool afterFullDisk) { Q_UNUSED(afterFullDisk) }
    // The most values one statement may bind.
    virtual int boundValuesLimit() { return 999; }
    // Bulk rows into one table: COPY on PostgreSQL; false when the engine
    // has no such road and the caller should insert row by row.
    virtual bool copyRows(const QString &table, const QStringList &columns, const QVector<QVariantList> &rows)
    {
        Q_UNUSED(table) Q_UNUSED(columns) Q_UNUSED(rows)
        return false;
    }
};

// "?" placeholders of `sql` outside literals, quoted names and comments:
// their count, and the text with them as $1, $2 ... when `numbered` is given.
int countPlaceholders(const QString &sql, QString *numbered = nullptr);
// For each "?" of `sql`, the column (without its table) it is
// stored into or compared with: "col = ?" and "SET col = ?" with nothing
// computed on either side, and INSERT ... VALUES. "" where that is not plain.
QStringList placeholderColumns(const QString &sql);
// True when `sql` holds more than one statement.
bool isScript(const QString &sql);
// A date as the engines store it, "yyyy-MM-dd", written by hand: a posting
// binds tens of thousands, and QDate::toString costs more than the rest of
// the binding.
QByteArray dateText(const QDate &date);
// "kdsystem.Zy_User" -> {"kdsystem", "Zy_User"}; {"", name} without a schema.
QPair<QString, QString> splitTableName(const QString &table);

std::unique_ptr<Connection> openSqlite(const ConnectInfo &info);
// `connectTimeoutSeconds` bounds the wait for a server that does not answer
// a connection; `statementTimeoutSeconds` (0 none) the time the server gives
// a statement, and a little more the wait for its answer: a server that
// hangs is then given up as a lost connection.
std::unique_ptr<Connection> openPostgres(const ConnectInfo &info, int connectTimeoutSeconds,
                                         int statementTimeoutSeconds = 0);

} // namespace KdBackend
