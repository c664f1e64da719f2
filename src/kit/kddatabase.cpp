#include "kit/kddatabase.h"

#include "kit/kdbackend.h"
#include "kit/kdbulkrows.h"
#include "kit/kdfailingstatements.h"
#include "kit/kderror.h"
#include "kit/moneycatalogue.h"
#include "kit/sqlfunctions.h"
#include "kit/varianttype.h"

#include <QSet>
#include <QSettings>
#include <functional>
#include <optional>
#include <QTimeZone>
#include <algorithm>

using KdBackend::ColumnKind;
using KdBackend::splitTableName;
using KdBackend::TransactionState;

namespace {

constexpr int DefaultConnectTimeoutSeconds = 10;
// A statement runs as long as it needs: a dead or silent server is found by
// keepalives and by asking the server about the connection, not by the clock.
constexpr int DefaultStatementTimeoutSeconds = 0;

// Statements this thread lets fail on purpose (KdFailingStatements).
thread_local int failingStatements = 0;

QString doomedMessage()
{
    return QStringLiteral("事务中有操作失败，全部修改已撤销");
}

// The engine's primary message without any bound text that it echoes.
QString scrubbed(QString message, const QVariantList &params)
{
    for (const QVariant &param : params) {
        const QString text = param.toString();
        if (text.size() >= 3)
            message.replace(text, QStringLiteral("…"));
    }
    return message.trimmed();
}

// Statements that change what tables exist: the money column names may change.
bool changesSchema(const QString &sql)
{
    // Read in place: every statement run asks.
    const QStringView head = QStringView(sql).trimmed();
    return head.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive)
        || head.startsWith(QLatin1String("ALTER"), Qt::CaseInsensitive)
        || head.startsWith(QLatin1String("DROP"), Qt::CaseInsensitive)
        || head.startsWith(QLatin1String("ATTACH"), Qt::CaseInsensitive);
}

// Most bound texts are short codes: a plain loop finds a NUL in those
// sooner than the library's search gets going.
bool hasNul(QStringView text)
{
    if (text.size() > 32)
        return text.contains(QChar(0));
    for (const QChar c : text)
        if (c.isNull())
            return true;
    return false;
}

// A text or an amount that is not Null, by its Variants::typeUnlessNull:
// the values checkValues looks at.
bool isTextOrAmount(int type)
{
    return type == QMetaType::QString || type == qMetaTypeId<Money>();
}

} // namespace

struct KdDatabase::Private
{
    QString connectString;
    ConnectInfo info;
    std::unique_ptr<KdBackend::Connection> conn;
    int transLevel = 0;
    int savepoints = 0;      // kd_level_1 .. kd_level_<savepoints> exist
    bool doomed = false;     // the outer commit will undo everything
    bool failed = false;     // a statement failed: further ones are refused
    bool lost = false;       // the engine ended the transaction by itself
    bool diskFull = false;   // a write failed for want of space: the log is trimmed once none is open
    QSet<QString> money;     // money column names of the tables, lower case
    QSet<QString> tablesSeen;   // tables TableSeen found, lower case
    // PostgreSQL: the money columns of tables and views by (relation, attnum),
    // and which relations are views.
    QSet<QPair<quint32, int>> moneyAttributes;
    QSet<quint32> views;
    bool moneyStale = true;
    // Names of the columns of the tables that are not money, read when
    // first needed; and the columns each statement's values meet.
    std::optional<QSet<QString>> plainColumns;
    struct BindTargets
    {
        QStringList names, keys;   // keys: the names in lower case, made once
        // Which of them are money columns, as of moneyGeneration `seen`: a
        // statement run for each of many rows looks none of them up again.
        QVector<bool> money;
        int seen = -1;
        explicit BindTargets(const QStringList &columns) : names(columns)
        {
            for (const QString &name : columns)
                keys << name.toLower();
        }
    };
    QHash<QString, BindTargets> bindTargets;
    int moneyGeneration = 0;   // counts the loads of `money`
    // KeptStatement's statements by their text; they go before the
    // connection does.
    QHash<QString, std::shared_ptr<KdBackend::Statement>> kept;

    ~Private() { closeConnection(); }
    void closeConnection();
    bool isPostgres() const { return info.engine() == SqlEngine::PostgreSQL; }

    // A statement's way through the engine; failures go through fail().
    struct Run
    {
        std::shared_ptr<KdBackend::Statement> statement;
        std::unique_ptr<KdBackend::Result> result;
        KdColumns columns;
    };
    void beforeStatement(const QString &sql);
    std::shared_ptr<KdBackend::Statement> prepare(const QString &sql, bool keep);
    Run execute(std::shared_ptr<KdBackend::Statement> statement, const QString &sql, const QVariantList &params);
    Run run(const QString &sql, const QVariantList &params) { return execute(prepare(sql, false), sql, params); }
    bool next(KdBackend::Result &result, const QString &sql);
    [[noreturn]] void fail(const KdError &error, const QString &sql, const QVariantList &params);
    void noteFailure();
    // The kit's own statements (BEGIN, SAVEPOINT ...): never refused.
    void control(const QString &sql);
    void rollbackAll();
    // No transaction is open: the engine's log goes back to the disk when
    // it grew past its bound or a write failed for space.
    void trimLog()
    {
        conn->trimLog(std::exchange(diskFull, false));
    }

    void checkValues(const QString &sql, const QVariantList &params);
    void checkValues(BindTargets &targets, const QVariantList &params);
    const QSet<QString> &loadPlainColumns();
    void reconnectIfLost();
    void configureSession();
    std::function<void()> onReconnect;
    void loadMoney();
    bool isMoney(const KdBackend::Result &result, int column) const;
    void openPostgres(int timeoutSeconds, int statementSeconds);
    void ensureSchema(const QString &schema);
    QString relationCondition(const QString &table, QVariantList *params) const;
    bool exists(const QString &sql, const QVariantList &params);
};

// ---- running statements ------------------------------------------------

void KdDatabase::Private::beforeStatement(const QString &sql)
{
    if (!conn)
        throw KdError(QStringLiteral("数据库未打开"), sql);
    if (transLevel > 0 && failed)
        throw KdError(doomedMessage(), sql);
    reconnectIfLost();
    // reloaded once a schema script has done its work, not after each table
    if (moneyStale && !changesSchema(sql))
        loadMoney();
}

void KdDatabase::Private::noteFailure()
{
    if (transLevel == 0 || !conn)
        return;
    doomed = true;
    failed = true;
    try {
        if (conn->transactionState() == TransactionState::None)
            lost = true;
    } catch (const KdError &) {
        lost = true;
    }
}

void KdDatabase::Private::fail(const KdError &error, const QString &sql, const QVariantList &params)
{
    noteFailure();
    if (error.kind() == KdFailure::DiskFull && conn) {
        diskFull = true;
        if (transLevel == 0)
            trimLog();
    }
    throw KdError(scrubbed(error.description(), params), sql, error.kind());
}

std::shared_ptr<KdBackend::Statement> KdDatabase::Private::prepare(const QString &sql, bool keep)
{
    if (KdBackend::isScript(sql))
        throw KdError(QStringLiteral("带参数或返回结果的语句只能是一条 SQL 命令"), sql);
    try {
        return conn->prepare(sql, keep);
    } catch (const KdError &e) {
        fail(e, sql, {});
    }
}

KdDatabase::Private::Run KdDatabase::Private::execute(std::shared_ptr<KdBackend::Statement> statement,
                                                      const QString &sql, const QVariantList &params)
{
    Run run;
    try {
        if (failingStatements > 0)
            throw KdError(KdFailures::describe(KdFailure::ConnectionLost,
                                               QStringLiteral("server closed the connection unexpectedly")));
        checkValues(sql, params);
        run.result = statement->execute(params);
    } catch (const KdError &e) {
        fail(e, sql, params);
    }
    run.statement = std::move(statement);
    for (int i = 0; i < run.result->columnCount(); ++i) {
        const QString name = run.result->columnName(i);
        run.columns.append(name, run.result->columnKind(i), isMoney(*run.result, i));
    }
    if (changesSchema(sql)) {
        moneyStale = true;
        plainColumns.reset();
    }
    return run;
}

// Values the engines would store wrongly without a word: a text with NUL
// (PostgreSQL cuts it there), Money meeting a column that is not money
// (its units would land as the amount) and a text meeting a money column
// (read as units). Refused before the statement runs.
void KdDatabase::Private::checkValues(const QString &sql, const QVariantList &params)
{
    if (std::none_of(params.cbegin(), params.cend(),
                     [](const QVariant &v) { return isTextOrAmount(Variants::typeUnlessNull(v)); }))
        return;
    auto it = bindTargets.find(sql);
    if (it == bindTargets.end()) {
        if (bindTargets.size() > 2000)
            bindTargets.clear();
        it = bindTargets.insert(sql, BindTargets(KdBackend::placeholderColumns(sql)));
    }
    checkValues(*it, params);
}

void KdDatabase::Private::checkValues(BindTargets &targets, const QVariantList &params)
{
    if (targets.seen != moneyGeneration) {
        targets.money.clear();
        for (const QString &key : std::as_const(targets.keys))
            targets.money << (!key.isEmpty() && money.contains(key));
        targets.seen = moneyGeneration;
    }
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QVariant &v = params.at(i);
        const int type = Variants::typeUnlessNull(v);
        if (!isTextOrAmount(type))
            continue;
        const bool named = i < targets.names.size() && !targets.names.at(i).isEmpty();
        const bool moneyColumn = named && targets.money.at(i);
        if (type == QMetaType::QString) {
            if (hasNul(*static_cast<const QString *>(v.constData())))
                throw KdError(QStringLiteral("文本中不能含有空字符（\\0）"));
            if (moneyColumn)
                throw KdError(QStringLiteral("金额字段“%1”只能写入金额，不能写入文本").arg(targets.names.at(i)));
        } else if (named && !moneyColumn && loadPlainColumns().contains(targets.keys.at(i))) {
            const QString &column = targets.names.at(i);
            throw KdError(QStringLiteral("字段“%1”不是金额字段，不能写入金额").arg(column));
        }
    }
}

const QSet<QString> &KdDatabase::Private::loadPlainColumns()
{
    if (plainColumns)
        return *plainColumns;
    const QString sql = isPostgres()
        ? QStringLiteral("SELECT DISTINCT lower(a.attname) FROM pg_attribute a "
                         "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                         "JOIN pg_type t ON t.oid = a.atttypid "
                         "WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r', 'p') "
                         "AND t.typname <> 'kdmoney' "
                         "AND (n.nspname = ANY (current_schemas(false)) OR n.nspname = 'kdsystem')")
        : QStringLiteral("SELECT DISTINCT lower(p.name) FROM pragma_table_list AS t "
                         "JOIN pragma_table_info(t.name, t.schema) AS p "
                         "WHERE t.type = 'table' AND upper(p.type) <> 'KDMONEY'");
    QSet<QString> names;
    auto result = conn->prepare(sql, false)->execute({});
    while (result->next())
        names.insert(result->row().at(0).toString());
    plainColumns = std::move(names);
    return *plainColumns;
}

bool KdDatabase::Private::next(KdBackend::Result &result, const QString &sql)
{
    try {
        return result.next();
    } catch (const KdError &e) {
        fail(e, sql, {});
    }
}

void KdDatabase::Private::control(const QString &sql)
{
    if (!conn)
        throw KdError(QStringLiteral("数据库未打开"), sql);
    try {
        auto result = conn->prepare(sql, false)->execute({});
        while (result->next()) {
        }
    } catch (const KdError &e) {
        fail(e, sql, {});
    }
}

// Undoes the whole transaction quietly: whatever the engine says, the kit's
// levels are gone and the connection is ready for the next one.
void KdDatabase::Private::rollbackAll()
{
    transLevel = 0;
    savepoints = 0;
    doomed = failed = lost = false;
    if (!conn)
        return;
    try {
        if (conn->transactionState() != TransactionState::None) {
            auto result = conn->prepare(QStringLiteral("ROLLBACK"), false)->execute({});
            while (result->next()) {
            }
        }
    } catch (const KdError &) {
        // nothing left to undo
    }
    trimLog();
}

// A column read straight from a table, or from a view that passes a table's
// column through, is money by its own declared type, so two columns of one
// name (a voucher number and a tax amount) never mix. A computed column (a
// sum, a view's aggregate) is money when it is named after a money column.
bool KdDatabase::Private::isMoney(const KdBackend::Result &result, int column) const
{
    const KdBackend::ColumnOrigin origin = result.columnOrigin(column);
    if (!origin.declaredType.isEmpty())
        return origin.declaredType.compare(QLatin1String("KDMONEY"), Qt::CaseInsensitive) == 0;
    if (origin.relation != 0) {
        if (moneyAttributes.contains({origin.relation, origin.attribute}))
            return true;
        if (!views.contains(origin.relation))
            return false;
    }
    return money.contains(result.columnName(column).toLower());
}

// The money columns of every table the connection sees: the account's, the
// attached system file's (SQLite) or the search path's (PostgreSQL), and
// temporary ones; on PostgreSQL those of its views too.
void KdDatabase::Private::loadMoney()
{
    moneyStale = false;
    const QString sql = isPostgres()
        ? QStringLiteral("SELECT lower(a.attname), a.attrelid, a.attnum, c.relkind, t.typname = 'kdmoney' "
                         "FROM pg_attribute a "
                         "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                         "JOIN pg_type t ON t.oid = a.atttypid "
                         "WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r', 'v', 'p') "
                         "AND (t.typname = 'kdmoney' OR c.relkind = 'v') "
                         "AND (n.nspname = ANY (current_schemas(true)) OR n.nspname = 'kdsystem')")
        : QStringLiteral("SELECT DISTINCT lower(p.name), 0, 0, 'r', 1 FROM pragma_table_list AS t "
                         "JOIN pragma_table_info(t.name, t.schema) AS p "
                         "WHERE t.type = 'table' AND upper(p.type) = 'KDMONEY'");
    QSet<QString> names;
    QSet<QPair<quint32, int>> attributes;
    QSet<quint32> viewRelations;
    QString stamp;
    try {
        stamp = MoneyCatalogue::stamp(*conn, isPostgres());
        if (const std::optional<MoneyCatalogue::Columns> known = MoneyCatalogue::find(connectString, stamp)) {
            money = known->names;
            ++moneyGeneration;
            moneyAttributes = known->attributes;
            views = known->views;
            return;
        }
        auto result = conn->prepare(sql, false)->execute({});
        while (result->next()) {
            const KdBackend::Row &row = result->row();
            const auto relation = quint32(row.at(1).toLongLong());
            const bool isView = row.at(3).toString() == QLatin1String("v");
            const bool isMoneyColumn = KdValues::flag(row.at(4));
            if (isView)
                viewRelations.insert(relation);
            if (!isMoneyColumn)
                continue;
            if (!isView)
                names.insert(row.at(0).toString());
            attributes.insert({relation, int(row.at(2).toLongLong())});
        }
    } catch (const KdError &e) {
        moneyStale = true;
        fail(e, sql, {});
    }
    MoneyCatalogue::store(connectString, stamp, {names, attributes, viewRelations});
    money = std::move(names);
    ++moneyGeneration;
    moneyAttributes = std::move(attributes);
    views = std::move(viewRelations);
}

// ---- opening and closing ----------------------------------------------

void KdDatabase::Private::openPostgres(int timeoutSeconds, int statementSeconds)
{
    conn = KdBackend::openPostgres(info, timeoutSeconds, statementSeconds);
    const QString schema = info.value(QStringLiteral("Schema"));
    ensureSchema(QStringLiteral("kdsystem"));
    if (!schema.isEmpty())
        ensureSchema(schema);
    configureSession();
}

// What a new server session needs, at open and after a reconnection.
void KdDatabase::Private::configureSession()
{
    // Today() and Now() should mean the user's day, as on SQLite.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (!zone.isEmpty()) {
        try {
            run(QStringLiteral("SELECT set_config('TimeZone', ?, false)"), {QString::fromUtf8(zone)});
        } catch (const KdError &) {
            // a zone name the server does not know: keep the server's
        }
    }
    const QString schema = info.value(QStringLiteral("Schema"));
    const QString path = (schema.isEmpty() ? QStringLiteral("kdsystem") : schema) + QStringLiteral(", public");
    run(QStringLiteral("SELECT set_config('search_path', ?, false)"), {path});
}

// A connection the server dropped (a restart, an administrator) is opened
// afresh before the next statement outside a transaction. Inside one the
// loss fails the transaction; the call after its rollback reconnects.
void KdDatabase::Private::reconnectIfLost()
{
    if (transLevel > 0 || !conn || !conn->isLost())
        return;
    conn->reconnect();
    configureSession();
    if (onReconnect)
        onReconnect();
}

// An account schema comes into being on first open, as an SQLite file does.
// Checked first so that a user without CREATE right can open an existing one.
void KdDatabase::Private::ensureSchema(const QString &schema)
{
    if (exists(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {schema.toLower()}))
        return;
    Q_ASSERT(ConnectInfo::isPlainName(schema));
    run(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(schema), {});
}

bool KdDatabase::Private::exists(const QString &sql, const QVariantList &params)
{
    Run r = run(sql, params);
    return next(*r.result, sql);
}

static int connectTimeout(const ConnectInfo &info)
{
    bool ok = false;
    const int seconds = info.value(QStringLiteral("ConnectTimeout")).toInt(&ok);
    return ok && seconds > 0 ? seconds : DefaultConnectTimeoutSeconds;
}

// StatementTimeout=<seconds> of the connect string, else
// "Database/StatementTimeoutSeconds" of the program's settings, else none;
// 0 lets a statement run as long as the server works on it.
static int statementTimeout(const ConnectInfo &info)
{
    bool ok = false;
    int seconds = info.value(QStringLiteral("StatementTimeout")).toInt(&ok);
    if (ok && seconds >= 0)
        return seconds;
    const QSettings settings(QStringLiteral("Qelmar"), QStringLiteral("Qelmar"));
    seconds = settings.value(QStringLiteral("Database/StatementTimeoutSeconds")).toInt(&ok);
    return ok && seconds >= 0 ? seconds : DefaultStatementTimeoutSeconds;
}

KdFailingStatements::KdFailingStatements() { ++failingStatements; }
KdFailingStatements::~KdFailingStatements() { --failingStatements; }

KdDatabase::KdDatabase() : d(std::make_shared<Private>()) {}

KdDatabase::~KdDatabase() = default;

void KdDatabase::Open(const QString &connectString)
{
    Close();
    const ConnectInfo info = ConnectInfo::parse(connectString);
    if (!info.isValid())
        throw KdError(info.error());
    auto opened = std::make_shared<Private>();
    opened->info = info;
    opened->connectString = connectString;
    if (opened->isPostgres())
        opened->openPostgres(connectTimeout(info), statementTimeout(info));
    else
        opened->conn = KdBackend::openSqlite(info);
    opened->loadMoney();
    d = std::move(opened);
}

void KdDatabase::ServerCommand(const QString &connectString, const QString &sql)
{
    const ConnectInfo info = ConnectInfo::parse(connectString);
    if (!info.isValid())
        throw KdError(info.error());
    if (info.engine() != SqlEngine::PostgreSQL)
        throw KdError(QStringLiteral("只有 PostgreSQL 服务器可以执行此操作"));
    auto conn = KdBackend::openPostgres(info, connectTimeout(info));
    auto result = conn->prepare(sql, false)->execute({});
    while (result->next()) {
    }
}

void KdDatabase::Close()
{
    d = std::make_shared<Private>();
}

// The last holder has gone: an open transaction is undone, never committed.
void KdDatabase::Private::closeConnection()
{
    if (!conn)
        return;
    if (transLevel > 0)
        rollbackAll();
    kept.clear();
    conn.reset();
}

bool KdDatabase::IsOpen() const
{
    return bool(d->conn);
}

bool KdDatabase::SharesConnectionWith(const KdDatabase &other) const
{
    return IsOpen() && d == other.d;
}

QString KdDatabase::Name() const
{
    return d->info.accountName();
}

QString KdDatabase::ConnectString() const
{
    return d->connectString;
}

SqlEngine KdDatabase::Engine() const
{
    return d->info.engine();
}

// ---- statements --------------------------------------------------------

int KdDatabase::Execute(const QString &sql, const QVariantList &params)
{
    d->beforeStatement(sql);
    if (params.isEmpty() && KdBackend::isScript(sql)) {
        try {
            d->conn->runScript(sql);
        } catch (const KdError &e) {
            d->fail(e, sql, {});
        }
        if (changesSchema(sql)) {
            d->moneyStale = true;
            d->plainColumns.reset();
        }
        return 0;
    }
    Private::Run r = d->run(sql, params);
    while (d->next(*r.result, sql)) {
    }
    return int(r.result->rowsAffected());
}

QVariant KdDatabase::Scalar(const QString &sql, const QVariantList &params)
{
    d->beforeStatement(sql);
    Private::Run r = d->run(sql, params);
    if (!d->next(*r.result, sql) || r.columns.count() == 0)
        return {};
    const QVariant value = KdValues::fromEngine(r.result->row().at(0), r.columns.kind(0), r.columns.isMoney(0));
    while (d->next(*r.result, sql)) {
    }
    return value;
}

KdRecordsetPtr KdDatabase::OpenRecordset(const QString &sql, const QVariantList &params, KdRecordset::Mode mode)
{
    KdRecordsetPtr rs(new KdRecordset(*this, mode));
    if (mode == KdRecordset::Updatable)
        rs->m_table = KdRecordset::baseTableOf(sql);
    d->beforeStatement(sql);
    Private::Run r = d->run(sql, params);
    rs->m_layout = r.columns;
    const int columns = r.columns.count();
    while (d->next(*r.result, sql)) {
        const KdBackend::Row &raw = r.result->row();
        KdRecordset::Row row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = KdValues::fromEngine(raw.at(i), r.columns.kind(i), r.columns.isMoney(i));
        rs->m_rows.append(std::move(row));
    }
    if (mode == KdRecordset::Updatable)
        rs->loadTableInfo();
    return rs;
}

KdRecordsetPtr KdDatabase::OpenTable(const QString &table, const QString &where, const QVariantList &params)
{
    const auto [schema, name] = splitTableName(table);
    if (!ConnectInfo::isPlainName(name) || (!schema.isEmpty() && !ConnectInfo::isPlainName(schema)))
        throw KdError(QStringLiteral("表名不合法：%1").arg(table));
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, where);
    return OpenRecordset(sql, params, KdRecordset::Updatable);
}

// ---- reader ------------------------------------------------------------

struct KdReader::State
{
    std::shared_ptr<KdDatabase::Private> db;
    QString sql;
    KdDatabase::Private::Run run;
    bool onRow = false;
};

KdReader::KdReader() = default;
KdReader::~KdReader() = default;
KdReader::KdReader(KdReader &&) noexcept = default;
KdReader &KdReader::operator=(KdReader &&) noexcept = default;

bool KdReader::Next()
{
    if (!s || !s->run.result)
        return false;
    s->onRow = s->db->next(*s->run.result, s->sql);
    return s->onRow;
}

int KdReader::FieldCount() const
{
    return s ? s->run.columns.count() : 0;
}

QString KdReader::FieldName(int index) const
{
    return s ? s->run.columns.name(index) : QString();
}

bool KdReader::HasField(const QString &field) const
{
    return s && s->run.columns.indexOf(field) >= 0;
}

int KdReader::FieldIndex(const QString &field) const
{
    const int index = s ? s->run.columns.indexOf(field) : -1;
    if (index < 0)
        throw KdError(QStringLiteral("查询结果中没有字段“%1”").arg(field));
    return index;
}

QVariant KdReader::Value(const QString &field) const
{
    return Value(FieldIndex(field));
}

QVariant KdReader::Value(int index) const
{
    if (!s || !s->onRow || index < 0 || index >= s->run.columns.count())
        return {};
    const KdDatabase::Private::Run &r = s->run;
    return KdValues::fromEngine(r.result->row().at(index), r.columns.kind(index), r.columns.isMoney(index));
}

const QVariant *KdReader::LentValue(int index) const
{
    if (!s || !s->onRow || index < 0 || index >= s->run.columns.count())
        return nullptr;
    const KdDatabase::Private::Run &r = s->run;
    return KdValues::asGiven(r.columns.kind(index), r.columns.isMoney(index)) ? &r.result->row().at(index) : nullptr;
}

qint64 KdReader::RowsAffected() const
{
    return s && s->run.result ? s->run.result->rowsAffected() : 0;
}

KdReader KdDatabase::Query(const QString &sql, const QVariantList &params)
{
    d->beforeStatement(sql);
    KdReader reader;
    reader.s = std::make_unique<KdReader::State>();
    reader.s->db = d;
    reader.s->sql = sql;
    reader.s->run = d->run(sql, params);
    return reader;
}

// ---- prepared statements -----------------------------------------------

struct KdStatement::State
{
    std::shared_ptr<KdDatabase::Private> db;
    QString sql;
    std::shared_ptr<KdBackend::Statement> statement;
};

KdStatement::KdStatement() = default;
KdStatement::~KdStatement() = default;
KdStatement::KdStatement(const KdStatement &) = default;
KdStatement &KdStatement::operator=(const KdStatement &) = default;

bool KdStatement::IsValid() const
{
    return s && s->statement;
}

QString KdStatement::Sql() const
{
    return s ? s->sql : QString();
}

KdReader KdStatement::Query(const QVariantList &params)
{
    if (!IsValid())
        throw KdError(QStringLiteral("语句未准备"));
    s->db->beforeStatement(s->sql);
    KdReader reader;
    reader.s = std::make_unique<KdReader::State>();
    reader.s->db = s->db;
    reader.s->sql = s->sql;
    reader.s->run = s->db->execute(s->statement, s->sql, params);
    return reader;
}

int KdStatement::Execute(const QVariantList &params)
{
    KdReader reader = Query(params);
    while (reader.Next()) {
    }
    return int(reader.RowsAffected());
}

QVariant KdStatement::Scalar(const QVariantList &params)
{
    KdReader reader = Query(params);
    if (!reader.Next() || reader.FieldCount() == 0)
        return {};
    const QVariant value = reader.Value(0);
    while (reader.Next()) {
    }
    return value;
}

KdStatement KdDatabase::Prepare(const QString &sql)
{
    return prepare(sql, true);
}

KdStatement KdDatabase::prepare(const QString &sql, bool keep)
{
    d->beforeStatement(sql);
    KdStatement statement;
    statement.s = std::make_shared<KdStatement::State>();
    statement.s->db = d;
    statement.s->sql = sql;
    statement.s->statement = d->prepare(sql, keep);
    return statement;
}

KdStatement KdDatabase::KeptStatement(const QString &sql)
{
    d->beforeStatement(sql);
    auto it = d->kept.constFind(sql);
    if (it == d->kept.cend()) {
        // A program that passes ever new texts gets a fresh start, not an
        // ever growing list; statements still in use live on with their users.
        constexpr int MaxKept = 500;
        if (d->kept.size() >= MaxKept)
            d->kept.clear();
        it = d->kept.insert(sql, d->prepare(sql, true));
    }
    KdStatement statement;
    statement.s = std::make_shared<KdStatement::State>();
    statement.s->db = d;
    statement.s->sql = sql;
    statement.s->statement = it.value();
    return statement;
}

// ---- money columns -----------------------------------------------------

void KdDatabase::RefreshMoneyColumns()
{
    if (!d->conn)
        throw KdError(QStringLiteral("数据库未打开"));
    if (d->transLevel > 0 && d->failed)
        throw KdError(doomedMessage());
    d->loadMoney();
}

void KdDatabase::OnReconnect(std::function<void()> hook)
{
    d->onReconnect = std::move(hook);
}

bool KdDatabase::IsMoneyColumn(const QString &name) const
{
    if (d->moneyStale && d->conn && !(d->transLevel > 0 && d->failed))
        d->loadMoney();
    return d->money.contains(name.toLower());
}

// ---- transactions ------------------------------------------------------

void KdDatabase::BeginTrans()
{
    if (!d->conn)
        throw KdError(QStringLiteral("数据库未打开"));
    if (d->transLevel == 0) {
        // IMMEDIATE takes the write lock now: a reader turning writer later
        // could fail at once in WAL mode instead of waiting.
        const QString begin = d->isPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
        d->reconnectIfLost();
        try {
            d->control(begin);
        } catch (const KdError &) {
            // a loss found only by BEGIN itself: nothing has run yet
            if (!d->conn->isLost())
                throw;
            d->reconnectIfLost();
            d->control(begin);
        }
        d->savepoints = 0;
        d->doomed = d->failed = d->lost = false;
    } else if (!d->doomed) {
        // a doomed transaction only counts its levels: nothing of it will be
        // kept anyway
        d->control(QStringLiteral("SAVEPOINT kd_level_%1").arg(d->transLevel));
        d->savepoints = d->transLevel;
    }
    ++d->transLevel;
}

void KdDatabase::CommitTrans()
{
    if (d->transLevel == 0)
        throw KdError(QStringLiteral("没有可以提交的事务"));
    if (d->transLevel > 1) {
        const int level = --d->transLevel;
        const bool release = !d->doomed && d->savepoints >= level;
        d->savepoints = qMin(d->savepoints, level - 1);
        if (release)
            d->control(QStringLiteral("RELEASE SAVEPOINT kd_level_%1").arg(level));
        return;
    }
    if (d->doomed) {
        d->rollbackAll();
        throw KdError(doomedMessage());
    }
    try {
        d->control(QStringLiteral("COMMIT"));
    } catch (const KdError &) {
        d->rollbackAll();
        throw;
    }
    d->transLevel = 0;
    d->savepoints = 0;
    d->trimLog();
}

// Rolling back with no transaction open is harmless: error paths call it
// after CommitTrans has already undone everything. It never throws.
void KdDatabase::RollbackTrans()
{
    if (d->transLevel == 0)
        return;
    if (d->transLevel > 1) {
        const int level = --d->transLevel;
        d->doomed = true;
        // Undoing the level also lets the engine go on after a failed
        // statement of it; a transaction the engine lost stays refused.
        if (!d->lost && d->savepoints >= level) {
            d->savepoints = level - 1;
            try {
                const QString savepoint = QStringLiteral("kd_level_%1").arg(level);
                d->control(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
                d->control(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
                d->failed = false;
            } catch (const KdError &) {
                // the whole transaction is doomed already
            }
        }
        d->savepoints = qMin(d->savepoints, level - 1);
        return;
    }
    d->rollbackAll();
}

KdSavepoint::KdSavepoint(KdDatabase &db) : m_db(db)
{
    if (db.d->transLevel == 0)
        throw KdError(QStringLiteral("保存点只能在事务之内"));
    m_wasDoomed = db.d->doomed;
    db.BeginTrans();
}

KdSavepoint::~KdSavepoint()
{
    if (!m_done)
        rollback();
}

void KdSavepoint::commit()
{
    m_done = true;
    m_db.CommitTrans();
}

void KdSavepoint::rollback()
{
    if (m_done)
        return;
    m_done = true;
    auto &d = *m_db.d;
    const int level = d.transLevel - 1;
    const bool undoable = !d.lost && d.savepoints >= level;
    m_db.RollbackTrans();
    // RollbackTrans dooms the outer transaction; when the savepoint was
    // undone cleanly, what came before it still stands.
    if (undoable && !d.failed && !m_wasDoomed)
        d.doomed = false;
}

int KdDatabase::TransLevel() const
{
    return d->transLevel;
}

int KdDatabase::SetBusyWait(int ms)
{
    return d->conn ? d->conn->setBusyWait(ms) : 0;
}

// ---- catalogue ---------------------------------------------------------

// The condition on pg_class c / pg_namespace n that finds `table`, its
// values appended to params.
QString KdDatabase::Private::relationCondition(const QString &table, QVariantList *params) const
{
    const auto [schema, name] = splitTableName(table);
    params->append(name);
    if (schema.isEmpty())
        return QStringLiteral("lower(c.relname) = lower(?) AND pg_table_is_visible(c.oid)");
    params->append(schema);
    return QStringLiteral("lower(c.relname) = lower(?) AND lower(n.nspname) = lower(?)");
}

bool KdDatabase::TableSeen(const QString &table) const
{
    const QString key = table.toLower();
    if (d->tablesSeen.contains(key))
        return true;
    if (!TableExists(table))
        return false;
    d->tablesSeen.insert(key);
    return true;
}

bool KdDatabase::TableExists(const QString &table) const
{
    d->beforeStatement(QString());
    const auto [schema, name] = splitTableName(table);
    if (d->isPostgres()) {
        QVariantList params;
        const QString sql = QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                           "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND %1")
                                .arg(d->relationCondition(table, &params));
        return d->exists(sql, params);
    }
    const QStringList schemas = schema.isEmpty() ? QStringList{QStringLiteral("temp"), QStringLiteral("main")}
                                                 : QStringList{schema.toLower()};
    for (const QString &s : schemas) {
        if (!ConnectInfo::isPlainName(s))
            return false;
        const QString master = s == QLatin1String("temp") ? QStringLiteral("sqlite_temp_master")
                                                          : s + QStringLiteral(".sqlite_master");
        if (s != QLatin1String("temp") && s != QLatin1String("main")
            && !d->exists(QStringLiteral("SELECT 1 FROM pragma_database_list WHERE name = ?"), {s}))
            continue;
        const QString sql =
            QStringLiteral("SELECT 1 FROM %1 WHERE type IN ('table', 'view') AND lower(name) = lower(?)").arg(master);
        if (d->exists(sql, {name}))
            return true;
    }
    return false;
}

bool KdDatabase::ColumnExists(const QString &table, const QString &column) const
{
    if (d->isPostgres()) {
        d->beforeStatement(QString());
        QVariantList params;
        const QString relation = d->relationCondition(table, &params);
        params.append(column);
        const QString sql = QStringLiteral("SELECT 1 FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                           "JOIN pg_namespace n ON n.oid = c.relnamespace "
                                           "WHERE %1 AND a.attnum > 0 AND NOT a.attisdropped "
                                           "AND lower(a.attname) = lower(?)")
                                .arg(relation);
        return d->exists(sql, params);
    }
    if (!TableExists(table))
        return false;
    const auto [schema, name] = splitTableName(table);
    QVariantList params{name};
    QString sql = QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE lower(name) = lower(?)");
    if (!schema.isEmpty()) {
        params.append(schema);
        sql = QStringLiteral("SELECT 1 FROM pragma_table_info(?, ?) WHERE lower(name) = lower(?)");
    }
    params.append(column);
    return d->exists(sql, params);
}

QString KdDatabase::checkedName(const QString &name, const QStringList &allowed)
{
    if (!allowed.contains(name, Qt::CaseInsensitive))
        throw KdError(QStringLiteral("不允许的名称：%1").arg(name));
    return name;
}

// ---- bulk insert -------------------------------------------------------

namespace {
constexpr qsizetype BulkBatchRows = 5000;
// SQLite's own bound since 3.32: a build may allow many more values, whose
// statement would take megabytes once compiled and gain nothing.
constexpr int BulkValuesPerInsert = 32766;
}

KdBulkInsert::KdBulkInsert(KdDatabase &db, const QString &table, const QStringList &columns)
    : m_db(db), m_table(table), m_columns(columns)
{
    const auto [schema, name] = splitTableName(table);
    if (!ConnectInfo::isPlainName(name) || (!schema.isEmpty() && !ConnectInfo::isPlainName(schema)))
        throw KdError(QStringLiteral("表名不合法：%1").arg(table));
    for (const QString &column : columns)
        if (!ConnectInfo::isPlainName(column))
            throw KdError(QStringLiteral("字段名不合法：%1").arg(column));
    if (columns.isEmpty())
        throw KdError(QStringLiteral("没有要写入的字段"));
}

KdBulkInsert::~KdBulkInsert()
{
    if (m_open) {
        m_rows.clear();
        m_db.RollbackTrans();
    }
}

void KdBulkInsert::AddRow(const QVariantList &values)
{
    if (values.size() != m_columns.size())
        throw KdError(QStringLiteral("一行有 %1 个值，应为 %2 个").arg(values.size()).arg(m_columns.size()));
    if (!m_open) {
        m_db.BeginTrans();
        m_open = true;
    }
    m_rows.append(values);
    if (m_rows.size() >= batchRows())
        flush();
}

// Each execution of SQLite's insert has a cost of its own: the statement's
// reset, an AUTOINCREMENT table's counter read and written and, under a
// savepoint, a walk of the statement journals kept since it began. So as
// many rows go in one as the engine binds values for, up to the bound above.
qsizetype KdBulkInsert::rowsPerInsert()
{
    if (m_rowsPerInsert == 0) {
        if (!m_db.d->conn)
            throw KdError(QStringLiteral("数据库未打开"));
        const int values = std::min(m_db.d->conn->boundValuesLimit(), BulkValuesPerInsert);
        m_rowsPerInsert = std::max<qsizetype>(1, values / m_columns.size());
    }
    return m_rowsPerInsert;
}

// A batch fills whole inserts of rowsPerInsert(): only the last batch ends
// with a shorter one.
qsizetype KdBulkInsert::batchRows()
{
    const qsizetype perInsert = rowsPerInsert();
    return (BulkBatchRows + perInsert - 1) / perInsert * perInsert;
}

void KdBulkInsert::flush()
{
    if (m_rows.isEmpty())
        return;
    KdDatabase::Private &d = *m_db.d;
    const QString sql = QStringLiteral("INSERT INTO %1 (%2)").arg(m_table, m_columns.join(QStringLiteral(", ")));
    d.beforeStatement(sql);
    bool copied = false;
    try {
        KdDatabase::Private::BindTargets targets(m_columns);
        for (const QVariantList &row : std::as_const(m_rows))
            d.checkValues(targets, row);
        copied = d.conn->copyRows(m_table, m_columns, m_rows);
    } catch (const KdError &e) {
        m_rows.clear();
        d.fail(e, sql, {});
    }
    if (!copied)
        insertRows();
    m_count += m_rows.size();
    m_rows.clear();
}

// Not kept past the bulk insert: a statement of thousands of values is
// large once compiled, and its text is seldom asked for again.
KdStatement KdBulkInsert::prepareInsert(qsizetype rows)
{
    const QString row = QStringLiteral("(%1)").arg(KdPlaceholders(m_columns.size(), QStringLiteral("?")));
    return m_db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                            .arg(m_table, m_columns.join(QStringLiteral(", ")), KdPlaceholders(rows, row)),
                        false);
}

// The rows are checked already: they go straight to the engine, in their
// order, as many to an execution as its limit allows, the rest in one more.
// Each execution binds its rows where they are.
void KdBulkInsert::insertRows()
{
    KdDatabase::Private &d = *m_db.d;
    const auto run = [&](KdStatement &statement, std::span<const QVariantList> rows) {
        try {
            KdBackend::executeRows(*statement.s->statement, rows);
        } catch (const KdError &e) {
            // the values for the message, which must not echo them
            d.fail(e, statement.Sql(), KdBackend::joinedRows(rows));
        }
    };
    const qsizetype perInsert = rowsPerInsert();
    const QVariantList *rows = m_rows.constData();
    qsizetype next = 0;
    if (m_rows.size() >= perInsert && !m_fullInsert.IsValid())
        m_fullInsert = prepareInsert(perInsert);
    for (; next + perInsert <= m_rows.size(); next += perInsert)
        run(m_fullInsert, std::span(rows + next, size_t(perInsert)));
    if (const qsizetype rest = m_rows.size() - next; rest > 0) {
        KdStatement tail = prepareInsert(rest);
        run(tail, std::span(rows + next, size_t(rest)));
    }
}

void KdBulkInsert::Finish()
{
    if (!m_open)
        return;
    try {
        flush();
    } catch (const KdError &) {
        m_open = false;
        m_db.RollbackTrans();
        throw;
    }
    m_open = false;
    m_db.CommitTrans();
}

QString KdPlaceholders(qsizetype count, const QString &one)
{
    return QStringList(count, one).join(QLatin1String(", "));
}
