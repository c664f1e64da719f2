#pragma once

#include <QString>
#include <stdexcept>

// The kinds of engine failure a user is told about in words of their own.
enum class KdFailure {
    Other,
    ConnectionLost,
    CannotConnect,
    DiskFull,
    OutOfMemory,
    TooManyConnections,
    Busy,
    Conflict,
    Duplicate,
    MissingValue,
    Referenced,
    CheckFailed,
    TooLong,
    OutOfRange,
    BadFormat,
    NoRight,
    ReadOnly,
    IoError,
    Corrupt,
    Cancelled,
    TooComplex,
};

// A failed database statement or another run-time error of the platform
// layer. `description` is the text shown to the user after the caller's own
// words: for a failure of the engine, what happened in the user's words and
// then the engine's own ("磁盘已满：database or disk is full"). It never
// carries bound values or passwords. `kind` says what went wrong, so that a
// caller can tell a conflict worth trying again from a full disk.
class KdError : public std::runtime_error
{
public:
    explicit KdError(const QString &description, const QString &sql = {}, KdFailure kind = KdFailure::Other)
        : std::runtime_error(description.toStdString()), m_description(description), m_sql(sql), m_kind(kind) {}
    // An engine's failure: the user's words for `kind`, then the engine's.
    KdError(KdFailure kind, const QString &engineWords);

    const QString &description() const { return m_description; }
    const QString &sql() const { return m_sql; }
    KdFailure kind() const { return m_kind; }

private:
    QString m_description;
    QString m_sql;
    KdFailure m_kind = KdFailure::Other;
};

namespace KdFailures {

// The user's words for a kind of failure, followed by the engine's words
// unless it is a conflict with another user (the server's words of that
// name its processes and locks).
QString describe(KdFailure kind, const QString &engineWords);
// A PostgreSQL SQLSTATE ("53100") as a kind of failure.
KdFailure ofSqlState(const QByteArray &sqlState);
// An SQLite extended result code as a kind of failure; `systemErrno`, the
// system's error of a failed read or write, tells a full disk from another
// failure of the disk.
KdFailure ofSqliteCode(int extendedCode, int systemErrno = 0);

} // namespace KdFailures
