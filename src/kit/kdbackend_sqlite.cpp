// SQLite through its C API: one sqlite3 handle per connection, statements
// stepped row by row.

#include "kit/kdbackend.h"

#include "kit/kdbulkrows.h"
#include "kit/kderror.h"
#include "kit/money.h"
#include "kit/sqlfunctions.h"
#include "kit/variants.h"
#include "kit/varianttype.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>

namespace KdBackend {

namespace {

// Many processes share one SQLite file: wait rather than fail at once.
constexpr int BusyTimeoutMs = 15000;
// The write-ahead log is checkpointed and cut back to this size once it
// grows past it: on a nearly full disk it would otherwise keep what it
// took until the connection closes.
constexpr qint64 LogBoundBytes = 4 * 1024 * 1024;

KdFailure failureKind(sqlite3 *db)
{
    return KdFailures::ofSqliteCode(sqlite3_extended_errcode(db), sqlite3_system_errno(db));
}

// The engine's words for a failure of the kind; a full disk found as a
// failed write says so in the words SQLite uses for a full disk.
QString failureWords(sqlite3 *db, KdFailure kind, const char *words)
{
    if (kind == KdFailure::DiskFull && (sqlite3_extended_errcode(db) & 0xff) != SQLITE_FULL)
        return QString::fromUtf8(sqlite3_errstr(SQLITE_FULL));
    return QString::fromUtf8(words);
}

// The engine's words after the user's for what went wrong.
KdError failure(sqlite3 *db)
{
    // A condition typed too long: said in the user's words alone, the
    // engine's being about its own pattern matcher.
    if (std::strstr(sqlite3_errmsg(db), "pattern too complex"))
        return KdError(KdFailure::TooComplex, {});
    const KdFailure kind = failureKind(db);
    return KdError(kind, failureWords(db, kind, sqlite3_errmsg(db)));
}

[[noreturn]] void fail(sqlite3 *db)
{
    throw failure(db);
}

// A new SQLite file starts out readable by its owner only: it holds the
// account's books or the users' password hashes. SQLite gives its journal
// files the same mode. An existing file keeps the mode it was given.
void createPrivateFile(const QString &path)
{
    if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:"))
        || QFileInfo::exists(path))
        return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    // on failure SQLite's own open reports why
}

bool isPlainFile(const QString &file)
{
    return !file.isEmpty() && file != QLatin1String(":memory:") && !file.startsWith(QLatin1String("file:"));
}

// Why a database file that SQLite could not open for writing cannot be:
// its folder is missing, or the file or its folder (where the write-ahead
// log goes) is read-only. Empty when none is.
QString readOnlyReason(const QString &file)
{
    if (!isPlainFile(file))
        return {};
    const QFileInfo info(file);
    if (!QFileInfo(info.absolutePath()).isDir())
        return QStringLiteral("数据库文件所在的文件夹不存在：%1").arg(info.absolutePath());
    if (info.exists() && ::access(QFile::encodeName(file).constData(), W_OK) != 0)
        return QStringLiteral("数据库文件只读，不能打开：%1").arg(info.absoluteFilePath());
    if (::access(QFile::encodeName(info.absolutePath()).constData(), W_OK) != 0)
        return QStringLiteral("数据库文件所在的文件夹只读，不能打开：%1").arg(info.absolutePath());
    return {};
}

// The first statement on a file reads its header: a file of something else
// is not a damaged database.
[[noreturn]] void failOnFile(sqlite3 *db, const QString &file)
{
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_NOTADB && isPlainFile(file))
        throw KdError(QStringLiteral("文件不是数据库：%1").arg(QFileInfo(file).absoluteFilePath()), {},
                      KdFailure::Corrupt);
    const QString reason = readOnlyReason(file);
    if (!reason.isEmpty())
        throw KdError(reason);
    fail(db);
}

// A bound text's bytes stay in `held`, the parameter's own buffer, until
// the parameter is bound again or the statement goes: SQLite then takes
// them as they are, without an allocation and a copy of its own.
int bindBytes(sqlite3_stmt *stmt, int index, const char *bytes, qsizetype size, std::string &held)
{
    held.assign(bytes, size_t(size));
    // never a null pointer: that would bind a Null for an empty text
    return sqlite3_bind_text64(stmt, index, held.data(), held.size(), SQLITE_STATIC, SQLITE_UTF8);
}

int bindText(sqlite3_stmt *stmt, int index, const QString &text, std::string &held)
{
    // Most texts a posting binds are short codes and numbers in ASCII: they
    // are written into the buffer as they are, without a converted copy.
    held.resize(size_t(text.size()));
    char *out = held.data();
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            const QByteArray utf8 = text.toUtf8();
            return bindBytes(stmt, index, utf8.constData(), utf8.size(), held);
        }
        *out++ = char(c.unicode());
    }
    return sqlite3_bind_text64(stmt, index, held.data(), held.size(), SQLITE_STATIC, SQLITE_UTF8);
}

int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, std::string &held)
{
    // The type is asked once: a statement binds many values.
    const int id = Variants::typeUnlessNull(value);
    if (id == QMetaType::UnknownType)
        return sqlite3_bind_null(stmt, index);
    if (id == qMetaTypeId<Money>())
        return sqlite3_bind_int64(stmt, index, static_cast<const Money *>(value.constData())->units());
    switch (id) {
    // the whole numbers most statements bind, read without a conversion
    case QMetaType::Int:
        return sqlite3_bind_int64(stmt, index, *static_cast<const int *>(value.constData()));
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, index, *static_cast<const qlonglong *>(value.constData()));
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return sqlite3_bind_null(stmt, index);
        const QByteArray text = dateText(date);
        return bindBytes(stmt, index, text.constData(), text.size(), held);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return sqlite3_bind_null(stmt, index);
        return bindText(stmt, index,
                        dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                     : QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                        held);
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QString:
        return bindText(stmt, index, *static_cast<const QString *>(value.constData()), held);
    default:
        if (Variants::isIntegralType(id))
            return sqlite3_bind_int64(stmt, index, value.toLongLong());
        return bindText(stmt, index, value.toString(), held);
    }
}

QVariant columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, column));
        return QByteArray(data, sqlite3_column_bytes(stmt, column));
    }
    default:
        return QVariant(QMetaType::fromType<QString>());
    }
}

// Whether a text the engine gave (UTF-8) reads as `held`.
bool sameText(const QString &held, const char *utf8, qsizetype bytes)
{
    // UTF-8 takes one to three bytes for each UTF-16 unit.
    if (bytes < held.size() || bytes > 3 * held.size())
        return false;
    if (bytes == held.size()) {
        const char16_t *chars = reinterpret_cast<const char16_t *>(held.constData());
        for (qsizetype i = 0; i < bytes; ++i) {
            const auto byte = static_cast<unsigned char>(utf8[i]);
            if (byte >= 0x80)
                return QAnyStringView::equal(held, QUtf8StringView(utf8, bytes));
            if (chars[i] != byte)
                return false;
        }
        return true;
    }
    return QAnyStringView::equal(held, QUtf8StringView(utf8, bytes));
}

// A column's value into the row's place, which holds the value of the same
// column on the last row. A text or a number like that one is kept as it
// is: a reader's rows mostly repeat the last row's codes and names, and a
// new copy of each text would cost an allocation and its conversion.
void readColumn(sqlite3_stmt *stmt, int column, QVariant &value)
{
    const int type = sqlite3_column_type(stmt, column);
    // A Null is a null text variant: an empty text is not kept in its place.
    const int held = Variants::typeUnlessNull(value);
    if (type == SQLITE_TEXT && held == QMetaType::QString) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        const int bytes = sqlite3_column_bytes(stmt, column);
        if (!sameText(*static_cast<const QString *>(value.constData()), text, bytes))
            value = QString::fromUtf8(text, bytes);
        return;
    }
    if (type == SQLITE_INTEGER && held == QMetaType::LongLong) {
        const qint64 number = sqlite3_column_int64(stmt, column);
        if (*static_cast<const qint64 *>(value.constData()) != number)
            value = number;
        return;
    }
    value = columnValue(stmt, column);
}

class SqliteStatement;

class SqliteResult : public ReadAheadResult
{
public:
    SqliteResult(std::shared_ptr<SqliteStatement> statement);
    ~SqliteResult() override;
    void start(std::span<const QVariantList> rows);

    int columnCount() const override { return int(m_names.size()); }
    QString columnName(int column) const override { return m_names.at(column); }
    ColumnKind columnKind(int) const override { return ColumnKind::Dynamic; }
    ColumnOrigin columnOrigin(int column) const override { return {m_declaredTypes.at(column), 0, 0}; }
    qint64 rowsAffected() const override { return m_affected; }

private:
    bool fetchRow(Row &row) override;   // one sqlite3_step: true with a row
    void finish();        // resets the statement: its read lock goes

    std::shared_ptr<SqliteStatement> m_statement;
    QStringList m_names;
    QStringList m_declaredTypes;   // "" for a computed column
    bool m_stepping = false;    // the engine's statement is ours and not done
    bool m_layoutRead = false;
    qint64 m_affected = 0;
};

// Compiled statements of one-off runs that are free again, by their SQL
// text: the same statement run again (a posting per document) is not parsed
// anew. A statement is in here only while nobody runs it. The connection
// empties it before it closes.
class StatementCache
{
public:
    static constexpr int Capacity = 200;

    ~StatementCache() { clear(); }

    sqlite3_stmt *take(const QString &sql)
    {
        const auto it = m_idle.find(sql);
        if (it == m_idle.end())
            return nullptr;
        sqlite3_stmt *stmt = it->stmt;
        m_idle.erase(it);
        return stmt;
    }

    // False when it is not kept: the caller finalizes it. A full cache lets
    // the statements idle longest go: those of the work at hand, asked for
    // again and again, stay.
    bool giveBack(const QString &sql, sqlite3_stmt *stmt)
    {
        if (m_idle.contains(sql))
            return false;
        if (m_idle.size() >= Capacity)
            dropOldest();
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        m_idle.insert(sql, {stmt, ++m_tick});
        return true;
    }

    void clear()
    {
        for (const Idle &idle : std::as_const(m_idle))
            sqlite3_finalize(idle.stmt);
        m_idle.clear();
    }

private:
    struct Idle
    {
        sqlite3_stmt *stmt;
        quint64 since;   // when given back
    };

    // The older half at once: a cache that stays full does not look for
    // the oldest on every statement run.
    void dropOldest()
    {
        QList<quint64> since;
        since.reserve(m_idle.size());
        for (const Idle &idle : std::as_const(m_idle))
            since << idle.since;
        const auto middle = since.begin() + since.size() / 2;
        std::nth_element(since.begin(), middle, since.end());
        const quint64 kept = *middle;
        QStringList dropped;
        for (auto it = m_idle.cbegin(); it != m_idle.cend(); ++it)
            if (it->since < kept)
                dropped << it.key();
        for (const QString &sql : std::as_const(dropped))
            sqlite3_finalize(m_idle.take(sql).stmt);
    }

    QHash<QString, Idle> m_idle;
    quint64 m_tick = 0;
};

class SqliteStatement : public Statement, public RowsStatement, public std::enable_shared_from_this<SqliteStatement>
{
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt, std::weak_ptr<StatementCache> cache = {}, QString sql = {})
        : db(db), stmt(stmt), boundTexts(size_t(sqlite3_bind_parameter_count(stmt))), m_cache(std::move(cache)),
          m_sql(std::move(sql))
    {
    }
    ~SqliteStatement() override
    {
        // Both clear the bindings before the texts they point into go.
        const std::shared_ptr<StatementCache> cache = m_cache.lock();
        if (!cache || !cache->giveBack(m_sql, stmt))
            sqlite3_finalize(stmt);
    }

    std::unique_ptr<Result> execute(const QVariantList &params) override
    {
        return executeRows(std::span(&params, 1));
    }

    std::unique_ptr<Result> executeRows(std::span<const QVariantList> rows) override
    {
        if (current)
            current->detach();
        auto result = std::make_unique<SqliteResult>(shared_from_this());
        result->start(rows);
        return result;
    }

    sqlite3 *db;
    sqlite3_stmt *stmt;
    SqliteResult *current = nullptr;   // the execution that owns the engine's statement
    // The bytes of each parameter's text, bound without a copy: never
    // resized, so that no bound text moves.
    std::vector<std::string> boundTexts;

private:
    std::weak_ptr<StatementCache> m_cache;   // none for a kept statement
    QString m_sql;
};

SqliteResult::SqliteResult(std::shared_ptr<SqliteStatement> statement) : m_statement(std::move(statement)) {}

SqliteResult::~SqliteResult()
{
    finish();
}

void SqliteResult::start(std::span<const QVariantList> rows)
{
    sqlite3_stmt *stmt = m_statement->stmt;
    sqlite3_reset(stmt);
    // Every parameter is bound below: the count must match.
    const int wanted = sqlite3_bind_parameter_count(stmt);
    qsizetype given = 0;
    for (const QVariantList &row : rows)
        given += row.size();
    if (wanted != given)
        throw KdError(QStringLiteral("语句需要 %1 个参数，给出了 %2 个").arg(wanted).arg(given));
    int index = 0;
    for (const QVariantList &row : rows) {
        for (const QVariant &value : row) {
            if (bindValue(stmt, index + 1, value, m_statement->boundTexts[size_t(index)]) != SQLITE_OK)
                fail(m_statement->db);
            ++index;
        }
    }
    m_statement->current = this;
    m_stepping = true;
    const sqlite3_int64 before = sqlite3_total_changes64(m_statement->db);
    readFirst();
    if (!hasFirst() && sqlite3_total_changes64(m_statement->db) != before)
        m_affected = sqlite3_changes64(m_statement->db);
}

bool SqliteResult::fetchRow(Row &row)
{
    if (!m_stepping)
        return false;
    sqlite3_stmt *stmt = m_statement->stmt;
    const int rc = sqlite3_step(stmt);
    if (!m_layoutRead) {
        // Read after the first step: a statement compiled before its tables
        // changed is compiled again there, and "*" may then mean more columns.
        m_layoutRead = true;
        const int columns = sqlite3_column_count(stmt);
        for (int i = 0; i < columns; ++i) {
            m_names << QString::fromUtf8(sqlite3_column_name(stmt, i));
            m_declaredTypes << QString::fromUtf8(sqlite3_column_decltype(stmt, i));
        }
    }
    if (rc == SQLITE_ROW) {
        const int columns = int(m_names.size());
        row.resize(columns);
        for (int i = 0; i < columns; ++i)
            readColumn(stmt, i, row[i]);
        return true;
    }
    if (rc == SQLITE_DONE) {
        finish();
        return false;
    }
    KdError error = failure(m_statement->db);
    finish();
    throw error;
}

void SqliteResult::finish()
{
    if (!m_stepping)
        return;
    m_stepping = false;
    sqlite3_reset(m_statement->stmt);
    if (m_statement->current == this)
        m_statement->current = nullptr;
}

class SqliteConnection : public Connection
{
public:
    SqliteConnection(sqlite3 *db, QString file) : m_db(db)
    {
        if (!file.isEmpty() && file != QLatin1String(":memory:") && !file.startsWith(QLatin1String("file:")))
            m_logFile = QFile::encodeName(file + QStringLiteral("-wal"));
    }
    ~SqliteConnection() override
    {
        m_cache.reset();   // statements still running finalize themselves
        sqlite3_close_v2(m_db);
    }

    std::shared_ptr<Statement> prepare(const QString &sql, bool keep) override
    {
        if (!keep) {
            if (sqlite3_stmt *stmt = m_cache->take(sql))
                return std::make_shared<SqliteStatement>(m_db, stmt, m_cache, sql);
        }
        const QByteArray utf8 = SqlFunctions::sqliteDialect(sql).toUtf8();
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), keep ? SQLITE_PREPARE_PERSISTENT : 0, &stmt,
                               &tail)
            != SQLITE_OK)
            fail(m_db);
        if (!stmt)   // only blanks or comments
            return prepare(QStringLiteral("SELECT 1 WHERE 0"), keep);
        if (keep)
            return std::make_shared<SqliteStatement>(m_db, stmt);
        return std::make_shared<SqliteStatement>(m_db, stmt, m_cache, sql);
    }

    TransactionState transactionState() override
    {
        return sqlite3_get_autocommit(m_db) ? TransactionState::None : TransactionState::Active;
    }

    void runScript(const QString &sql) override
    {
        const QByteArray utf8 = SqlFunctions::sqliteDialect(sql).toUtf8();
        char *error = nullptr;
        if (sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const KdFailure kind = failureKind(m_db);
            KdError failure(kind, failureWords(m_db, kind, error ? error : sqlite3_errmsg(m_db)));
            sqlite3_free(error);
            throw failure;
        }
    }

    int setBusyWait(int ms) override
    {
        sqlite3_busy_timeout(m_db, qMax(ms, 0));
        return std::exchange(m_busyMs, qMax(ms, 0));
    }

    int boundValuesLimit() override { return sqlite3_limit(m_db, SQLITE_LIMIT_VARIABLE_NUMBER, -1); }

    void trimLog(bool afterFullDisk) override
    {
        if (m_logFile.isEmpty() || !sqlite3_get_autocommit(m_db))
            return;
        struct stat info {};
        if (::stat(m_logFile.constData(), &info) != 0 || (!afterFullDisk && info.st_size <= LogBoundBytes))
            return;
        // Other sessions reading the log are waited for a moment only: the
        // next commit tries again.
        sqlite3_busy_timeout(m_db, 1000);
        sqlite3_exec(m_db, "PRAGMA main.wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(m_db, m_busyMs);
    }

private:
    sqlite3 *m_db;
    QByteArray m_logFile;   // the account file's write-ahead log; empty in memory
    int m_busyMs = BusyTimeoutMs;
    std::shared_ptr<StatementCache> m_cache = std::make_shared<StatementCache>();
};

void run(SqliteConnection &connection, const QString &sql, const QVariantList &params = {})
{
    auto result = connection.prepare(sql, false)->execute(params);
    while (result->next()) {
    }
}

// SQLite counts its memory under a global mutex on every allocation unless
// told not to before it starts; nothing here reads those counts.
void configureSqliteOnce()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    Q_UNUSED(configured);
}

// A file from outside: its schema runs nothing of its own (no views, no
// triggers, only harmless functions), it cannot be made to corrupt itself,
// and no single value or statement grows without bound.
void distrust(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1'000'000);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 100);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
}

} // namespace

std::unique_ptr<Connection> openSqlite(const ConnectInfo &info)
{
    configureSqliteOnce();
    const QString file = info.value(QStringLiteral("Database"));
    // A file from outside is opened as it is: never made, never read as a URI.
    const bool untrusted = info.value(QStringLiteral("Untrusted")) == QLatin1String("1");
    if (!untrusted)
        createPrivateFile(file);
    const QByteArray path = QFile::encodeName(file.isEmpty() ? QStringLiteral(":memory:") : file);
    sqlite3 *db = nullptr;
    // A connection is used on the thread that opened it (the heartbeat opens
    // its own), so SQLite need not lock it on every call.
    const int flags = SQLITE_OPEN_NOMUTEX
                      | (untrusted ? SQLITE_OPEN_READWRITE
                                   : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
    const int rc = sqlite3_open_v2(path.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString readOnly = readOnlyReason(file);
        const QString message = KdFailures::describe(
            KdFailure::CannotConnect, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        throw KdError(readOnly.isEmpty() ? QStringLiteral("%1（%2）").arg(message, info.toDisplayString()) : readOnly);
    }
    auto connection = std::make_unique<SqliteConnection>(db, untrusted ? QString() : file);
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    if (untrusted)
        distrust(db);
    // Statement journals of savepoints and multi-row statements stay in
    // memory: on a temporary file each spilled page is a write of its own.
    run(*connection, QStringLiteral("PRAGMA temp_store=MEMORY"));
    SqlFunctions::registerOnSqlite(db);
    if (!untrusted && !file.isEmpty() && file != QLatin1String(":memory:")) {
        // SQLite falls back to reading a file it may not write, and then
        // fails on its log with words that do not say why.
        const QString readOnly = sqlite3_db_readonly(db, "main") == 1 ? readOnlyReason(file) : QString();
        if (!readOnly.isEmpty())
            throw KdError(readOnly);
        try {
            run(*connection, QStringLiteral("PRAGMA journal_mode=WAL"));
            run(*connection, QStringLiteral("PRAGMA journal_size_limit=%1").arg(LogBoundBytes));
        } catch (const KdError &) {
            failOnFile(db, file);
        }
    }
    // After the checks above, which say why a file cannot be opened. A
    // voucher run's work tables and indexes outgrow the engine's 2 MB of
    // cached pages, which it then reads from the file again and again. The
    // cache grows only as far as it is used.
    run(*connection, QStringLiteral("PRAGMA cache_size=-32000"));
    const QString system = info.value(QStringLiteral("System"));
    if (system.isEmpty())
        return connection;
    if (file.isEmpty() || !QFileInfo::exists(system)) {
        createPrivateFile(system);
        try {
            run(*connection, QStringLiteral("ATTACH DATABASE ? AS kdsystem"), {system});
            run(*connection, QStringLiteral("PRAGMA kdsystem.journal_mode=WAL"));
        } catch (const KdError &) {
            failOnFile(db, system);
        }
        return connection;
    }
    // An account connection only reads the system tables. Attached read-only,
    // its transactions (BEGIN IMMEDIATE locks every writable attached file)
    // leave the system file free for the task register and other sessions.
    const QString readOnly = QUrl::fromLocalFile(QFileInfo(system).absoluteFilePath()).toString(QUrl::FullyEncoded)
                             + QStringLiteral("?mode=ro");
    run(*connection, QStringLiteral("ATTACH DATABASE ? AS kdsystem"), {readOnly});
    return connection;
}

} // namespace KdBackend
