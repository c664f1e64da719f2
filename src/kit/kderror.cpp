/*
 * Turns database engine failures into KdError texts a user can read. ofSqlState and ofSqliteCode
 * map a PostgreSQL SQLSTATE or an SQLite extended result code to a KdFailure. describe gives that
 * kind's own words, followed by the engine's words. The KdError(kind, engineWords) constructor
 * builds its description through describe. mayPassOnRetry tells which kinds a caller may repeat.
 */
#include "kit/kderror.h"
#include "kit/kdretry.h"

#include <cerrno>
#include <sqlite3.h>

// Delegates with an empty SQL text and keeps `kind`, so the caller can still branch on kind()
// after catching.
KdError::KdError(KdFailure kind, const QString &engineWords)
    : KdError(KdFailures::describe(kind, engineWords), {}, kind)
{
}

namespace KdFailures {

QString describe(KdFailure kind, const QString &engineWords)
{
    // Fallback text: Other takes it, and so does any kind the switch below does not set.
    const char *words = "数据库操作失败";
    switch (kind) {
    case KdFailure::ConnectionLost: words = "数据库连接已断开"; break;
    case KdFailure::CannotConnect: words = "无法连接数据库"; break;
    case KdFailure::DiskFull: words = "磁盘已满"; break;
    case KdFailure::OutOfMemory: words = "内存不足"; break;
    case KdFailure::TooManyConnections: words = "数据库连接数已满"; break;
    case KdFailure::Busy: words = "数据库正忙，请稍后再试"; break;
    case KdFailure::Conflict: words = "与其他用户的操作冲突，请重试"; break;
    case KdFailure::Duplicate: words = "数据重复"; break;
    case KdFailure::MissingValue: words = "必须填写的数据为空"; break;
    case KdFailure::Referenced: words = "数据与其他数据的关联不符"; break;
    case KdFailure::CheckFailed: words = "数据不符合要求"; break;
    case KdFailure::TooLong: words = "文本超过允许的长度"; break;
    case KdFailure::OutOfRange: words = "数值超出范围"; break;
    case KdFailure::BadFormat: words = "数据格式不正确"; break;
    case KdFailure::NoRight: words = "没有操作数据库的权限"; break;
    case KdFailure::ReadOnly: words = "数据库只读，不能修改"; break;
    case KdFailure::IoError: words = "读写数据库出错"; break;
    case KdFailure::Corrupt: words = "数据库文件已损坏"; break;
    case KdFailure::Cancelled: words = "操作已取消或超时"; break;
    case KdFailure::TooComplex: words = "查询条件过长或过于复杂，请修改条件"; break;
    case KdFailure::Other: break;
    }
    const QString text = QString::fromUtf8(words);
    // Trimmed first, so engine words of only blanks count as empty and no separator is left
    // hanging.
    const QString engine = engineWords.trimmed();
    // A conflict's own words name the server's processes and locks: nothing
    // a clerk could act on beyond trying again.
    if (engine.isEmpty() || kind == KdFailure::Conflict)
        return text;
    // The separator is a full-width colon: DiskFull with " database or disk is full " gives the
    // disk-full words, then "：database or disk is full".
    return text + QStringLiteral("：") + engine;
}

bool mayPassOnRetry(KdFailure kind)
{
    // Only these two kinds return true; every other kind, Busy included, returns false.
    return kind == KdFailure::Conflict || kind == KdFailure::Duplicate;
}

KdFailure ofSqlState(const QByteArray &state)
{
    // The exact codes are checked before the class prefixes below, so "53100" gives DiskFull even
    // though its "53" prefix alone would give OutOfMemory.
    static const struct { const char *state; KdFailure kind; } exact[] = {
        {"53100", KdFailure::DiskFull},        {"53200", KdFailure::OutOfMemory},
        {"53300", KdFailure::TooManyConnections}, {"23505", KdFailure::Duplicate},
        {"23502", KdFailure::MissingValue},    {"23503", KdFailure::Referenced},
        {"23514", KdFailure::CheckFailed},     {"22001", KdFailure::TooLong},
        {"22003", KdFailure::OutOfRange},      {"22P02", KdFailure::BadFormat},
        {"22007", KdFailure::BadFormat},       {"22008", KdFailure::OutOfRange},
        {"40001", KdFailure::Conflict},        {"40P01", KdFailure::Conflict},
        {"55P03", KdFailure::Busy},            {"57014", KdFailure::Cancelled},
        {"57P01", KdFailure::ConnectionLost},  {"57P02", KdFailure::ConnectionLost},
        {"57P03", KdFailure::CannotConnect},   {"42501", KdFailure::NoRight},
        {"25006", KdFailure::ReadOnly},        {"58030", KdFailure::IoError},
        {"XX001", KdFailure::Corrupt},         {"XX002", KdFailure::Corrupt},
    };
    // Linear search with an exact, case-sensitive comparison of the whole state.
    for (const auto &e : exact)
        if (state == e.state)
            return e.kind;
    // Any other state of class 08 counts as a lost connection.
    if (state.startsWith("08"))
        return KdFailure::ConnectionLost;
    if (state.startsWith("53"))
        return KdFailure::OutOfMemory;
    // An empty or unlisted state ends here.
    return KdFailure::Other;
}

KdFailure ofSqliteCode(int code, int systemErrno)
{
    // The full extended code is matched first, because its low byte alone would merge all
    // constraint failures into one.
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return KdFailure::Duplicate;
    case SQLITE_CONSTRAINT_NOTNULL:
        return KdFailure::MissingValue;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return KdFailure::Referenced;
    case SQLITE_CONSTRAINT_CHECK:
        return KdFailure::CheckFailed;
    default:
        break;
    }
    // The low 8 bits of an extended code are its primary code, so SQLITE_IOERR_WRITE, for example,
    // reaches the SQLITE_IOERR case.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return KdFailure::DiskFull;
    case SQLITE_NOMEM:
        return KdFailure::OutOfMemory;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return KdFailure::Busy;
    case SQLITE_READONLY:
        return KdFailure::ReadOnly;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return KdFailure::NoRight;
    case SQLITE_IOERR:
        // SQLite says only "disk I/O error" when a write of its log or of
        // the log's index finds no room
        return systemErrno == ENOSPC || systemErrno == EDQUOT ? KdFailure::DiskFull : KdFailure::IoError;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return KdFailure::Corrupt;
    case SQLITE_CANTOPEN:
        return KdFailure::CannotConnect;
    case SQLITE_TOOBIG:
        return KdFailure::TooLong;
    case SQLITE_INTERRUPT:
        return KdFailure::Cancelled;
    // A constraint subtype not matched in the first switch (a trigger's, for instance) is reported
    // as a failed check.
    case SQLITE_CONSTRAINT:
        return KdFailure::CheckFailed;
    default:
        return KdFailure::Other;
    }
}

} // namespace KdFailures
