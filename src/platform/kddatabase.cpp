#include "platform/kddatabase.h"

#include "platform/kderror.h"
#include "platform/sqlfunctions.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUrl>

#include <cmath>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Many processes share one SQLite file: wait rather than fail at once.
constexpr int SqliteBusyTimeoutMs = 15000;

QString uniqueConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("kd_connection_%1").arg(++counter);
}

// "kdsystem.Zy_User" -> {"kdsystem", "Zy_User"}; {"", name} without a schema.
QPair<QString, QString> splitTableName(const QString &table)
{
    const qsizetype dot = table.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {QString(), table.trimmed()};
    return {table.left(dot).trimmed(), table.mid(dot + 1).trimmed()};
}

// The engine's own words: only their first line, as PostgreSQL's further
// lines repeat bound values (the key values in DETAIL, every value of the
// statement in LINE), and without any bound text that the first line echoes.
QString engineMessage(const QSqlError &error, const QVariantList &params)
{
    QString message = error.databaseText().trimmed();
    if (message.isEmpty())
        message = error.text().trimmed();
    const qsizetype lineEnd = message.indexOf(QLatin1Char('\n'));
    if (lineEnd >= 0)
        message.truncate(lineEnd);
    for (const QVariant &param : params) {
        const QString text = param.toString();
        if (text.size() >= 3)
            message.replace(text, QStringLiteral("…"));
    }
    return message.trimmed();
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

} // namespace

struct KdDatabase::Private
{
    QString connectionName;
    QString connectString;
    ConnectInfo info;
    int transLevel = 0;
    bool doomed = false;
    QSet<QString> moneyColumns;     // lower case

    bool isMoneyColumn(const QString &name) const { return moneyColumns.contains(name.toLower()); }
    // A value of a money column as Money; Null stays Null.
    static QVariant moneyResult(const QVariant &value);

    ~Private() { closeConnection(); }
    void closeConnection();

    QSqlDatabase connection() const { return QSqlDatabase::database(connectionName, false); }
    bool isPostgres() const { return info.engine() == SqlEngine::PostgreSQL; }

    QVariant bindable(const QVariant &value) const;
    // Runs one statement; a failure dooms an open transaction and throws.
    QSqlQuery run(const QString &sql, const QVariantList &params);
    [[noreturn]] void fail(const QSqlError &error, const QString &sql, const QVariantList &params);

    void openSqlite();
    void openPostgres();
    void ensureSchema(const QString &schema);
    QString relationCondition(const QString &table, QVariantList *params) const;
};

QVariant KdDatabase::Private::bindable(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return value;
    if (value.metaType() == QMetaType::fromType<Money>()) {
        return QVariant(qlonglong(value.value<Money>().units()));
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float:
        // As text PostgreSQL reads it for the column's own type: a fraction
        // meant for a money column is refused, not rounded away.
        return isPostgres() ? QVariant(QString::number(value.toDouble(), 'g', 17)) : value;
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
        return value;
    }
}

void KdDatabase::Private::fail(const QSqlError &error, const QString &sql, const QVariantList &params)
{
    if (transLevel > 0)
        doomed = true;
    throw KdError(engineMessage(error, params), sql);
}

QSqlQuery KdDatabase::Private::run(const QString &sql, const QVariantList &params)
{
    const QString text = isPostgres() ? sql : SqlFunctions::sqliteDialect(sql);
    const QSqlDatabase db = connection();
    if (!db.isOpen())
        throw KdError(QStringLiteral("数据库未打开"), sql);
    QSqlQuery query(db);
    query.setForwardOnly(true);   // rows are copied out at once
    // Without values the text goes to the engine as it is: PostgreSQL cannot
    // prepare DDL.
    if (params.isEmpty()) {
        if (!query.exec(text))
            fail(query.lastError(), sql, params);
        return query;
    }
    if (!query.prepare(text))
        fail(query.lastError(), sql, params);
    for (const QVariant &param : params)
        query.addBindValue(bindable(param));
    if (!query.exec())
        fail(query.lastError(), sql, params);
    return query;
}

void KdDatabase::Private::openSqlite()
{
    const QString file = info.value(QStringLiteral("Database"));
    createPrivateFile(file);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(file.isEmpty() ? QStringLiteral(":memory:") : file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_URI").arg(SqliteBusyTimeoutMs));
    if (!db.open())
        throw KdError(QStringLiteral("%1（%2）").arg(engineMessage(db.lastError(), {}), info.toDisplayString()));
    SqlFunctions::registerOnSqlite(db);
    if (!file.isEmpty() && file != QLatin1String(":memory:"))
        run(QStringLiteral("PRAGMA journal_mode=WAL"), {});
    const QString system = info.value(QStringLiteral("System"));
    if (system.isEmpty())
        return;
    if (file.isEmpty() || !QFileInfo::exists(system)) {
        createPrivateFile(system);
        run(QStringLiteral("ATTACH DATABASE ? AS kdsystem"), {system});
        run(QStringLiteral("PRAGMA kdsystem.journal_mode=WAL"), {});
        return;
    }
    // An account connection only reads the system tables. Attached read-only,
    // its transactions (BEGIN IMMEDIATE locks every writable attached file)
    // leave the system file free for the task register and other sessions.
    const QString readOnly = QUrl::fromLocalFile(QFileInfo(system).absoluteFilePath()).toString(QUrl::FullyEncoded)
                             + QStringLiteral("?mode=ro");
    run(QStringLiteral("ATTACH DATABASE ? AS kdsystem"), {readOnly});
}

void KdDatabase::Private::openPostgres()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(info.value(QStringLiteral("Host")));
    const QString port = info.value(QStringLiteral("Port"));
    if (!port.isEmpty())
        db.setPort(port.toInt());
    db.setUserName(info.value(QStringLiteral("User")));
    db.setPassword(info.value(QStringLiteral("Password")));
    db.setDatabaseName(info.value(QStringLiteral("Database")));
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!db.open())
        throw KdError(QStringLiteral("%1（%2）").arg(engineMessage(db.lastError(), {}), info.toDisplayString()));

    // Notices ("already exists, skipping") are no news to a user.
    run(QStringLiteral("SELECT set_config('client_min_messages', 'warning', false)"), {});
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
    ensureSchema(QStringLiteral("kdsystem"));
    if (!schema.isEmpty())
        ensureSchema(schema);
    const QString path = (schema.isEmpty() ? QStringLiteral("kdsystem") : schema) + QStringLiteral(", public");
    run(QStringLiteral("SELECT set_config('search_path', ?, false)"), {path});
}

// An account schema comes into being on first open, as an SQLite file does.
// Checked first so that a user without CREATE right can open an existing one.
void KdDatabase::Private::ensureSchema(const QString &schema)
{
    QSqlQuery found = run(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {schema.toLower()});
    if (found.next())
        return;
    Q_ASSERT(ConnectInfo::isPlainName(schema));
    run(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(schema), {});
}

QVariant KdDatabase::Private::moneyResult(const QVariant &value)
{
    if (!value.isValid() || value.isNull() || value.metaType() == QMetaType::fromType<Money>())
        return value;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QVariant::fromValue(Money::fromUnits(value.toLongLong()));
    case QMetaType::Double:
        return QVariant::fromValue(Money::fromUnits(std::llround(value.toDouble())));
    default:
        break;
    }
    // numeric text (PostgreSQL's SUM): whole units, half away from zero
    const QString text = value.toString().trimmed();
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    qint64 units = text.left(dot).toLongLong();
    if (dot >= 0 && dot + 1 < text.size() && text.at(dot + 1) >= QLatin1Char('5'))
        units += text.startsWith(QLatin1Char('-')) ? -1 : 1;
    return QVariant::fromValue(Money::fromUnits(units));
}

void KdDatabase::RefreshMoneyColumns()
{
    QStringList sql;
    if (d->isPostgres()) {
        sql << QStringLiteral("SELECT DISTINCT a.attname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                              "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                              "WHERE t.typname = 'kdmoney' AND a.attnum > 0 AND NOT a.attisdropped "
                              "AND n.nspname = ANY (current_schemas(true))");
    } else {
        for (const char *master : {"main.sqlite_master", "sqlite_temp_master"}) {
            sql << QStringLiteral("SELECT DISTINCT p.name FROM %1 AS m, pragma_table_info(m.name, '%2') AS p "
                                  "WHERE m.type = 'table' AND upper(p.type) = 'KDMONEY'")
                       .arg(QLatin1String(master), QLatin1String(qstrcmp(master, "sqlite_temp_master") ? "main" : "temp"));
        }
    }
    QSet<QString> names;
    for (const QString &statement : sql) {
        QSqlQuery query = d->run(statement, {});
        while (query.next())
            names.insert(query.value(0).toString().toLower());
    }
    d->moneyColumns = names;
}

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
    opened->connectionName = uniqueConnectionName();
    if (opened->isPostgres())
        opened->openPostgres();
    else
        opened->openSqlite();
    d = std::move(opened);
    RefreshMoneyColumns();
}

void KdDatabase::Close()
{
    d = std::make_shared<Private>();
}

// The last holder has gone: an open transaction is undone, never committed.
void KdDatabase::Private::closeConnection()
{
    if (connectionName.isEmpty())
        return;
    if (transLevel > 0) {
        QSqlQuery query(connection());
        query.exec(QStringLiteral("ROLLBACK"));
    }
    transLevel = 0;
    doomed = false;
    {
        QSqlDatabase db = connection();
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    connectionName.clear();
}

bool KdDatabase::IsOpen() const
{
    return !d->connectionName.isEmpty() && d->connection().isOpen();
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

int KdDatabase::Execute(const QString &sql, const QVariantList &params)
{
    QSqlQuery query = d->run(sql, params);
    return query.numRowsAffected();
}

QVariant KdDatabase::Scalar(const QString &sql, const QVariantList &params)
{
    QSqlQuery query = d->run(sql, params);
    if (!query.next())
        return {};
    if (d->isMoneyColumn(query.record().fieldName(0)))
        return Private::moneyResult(query.value(0));
    return query.value(0);
}

KdRecordsetPtr KdDatabase::OpenRecordset(const QString &sql, const QVariantList &params, KdRecordset::Mode mode)
{
    KdRecordsetPtr rs(new KdRecordset(*this, mode));
    if (mode == KdRecordset::Updatable)
        rs->m_table = KdRecordset::baseTableOf(sql);
    QSqlQuery query = d->run(sql, params);
    rs->m_layout = query.record();
    QList<int> money;
    for (int i = 0; i < rs->m_layout.count(); ++i) {
        if (d->isMoneyColumn(rs->m_layout.fieldName(i)))
            money << i;
    }
    rs->m_money = money;
    while (query.next()) {
        QSqlRecord row = query.record();
        for (int i : money)
            row.setValue(i, Private::moneyResult(row.value(i)));
        rs->m_rows.append(row);
    }
    if (mode == KdRecordset::Updatable)
        rs->m_key = connection().primaryIndex(rs->m_table);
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

void KdDatabase::BeginTrans()
{
    if (d->transLevel == 0) {
        // IMMEDIATE takes the write lock now: a reader turning writer later
        // could fail at once in WAL mode instead of waiting.
        d->run(d->isPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), {});
        d->doomed = false;
    } else if (!d->doomed) {
        // a doomed transaction only counts its levels: PostgreSQL would
        // refuse the savepoint, and nothing of it will be kept anyway
        d->run(QStringLiteral("SAVEPOINT kd_level_%1").arg(d->transLevel), {});
    }
    ++d->transLevel;
}

void KdDatabase::CommitTrans()
{
    if (d->transLevel == 0)
        throw KdError(QStringLiteral("没有可以提交的事务"));
    if (d->transLevel > 1) {
        --d->transLevel;
        if (!d->doomed)
            d->run(QStringLiteral("RELEASE SAVEPOINT kd_level_%1").arg(d->transLevel), {});
        return;
    }
    if (d->doomed) {
        RollbackTrans();
        throw KdError(QStringLiteral("事务中有操作失败，全部修改已撤销"));
    }
    try {
        d->run(QStringLiteral("COMMIT"), {});
    } catch (const KdError &) {
        RollbackTrans();
        throw;
    }
    d->transLevel = 0;
}

// Rolling back with no transaction open is harmless: error paths call it
// after CommitTrans has already undone everything.
void KdDatabase::RollbackTrans()
{
    if (d->transLevel == 0)
        return;
    if (d->transLevel > 1) {
        --d->transLevel;
        d->doomed = true;
        // Undoing the level also lets PostgreSQL go on after a failed statement.
        try {
            const QString savepoint = QStringLiteral("kd_level_%1").arg(d->transLevel);
            d->run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint, {});
            d->run(QStringLiteral("RELEASE SAVEPOINT ") + savepoint, {});
        } catch (const KdError &) {
            // the whole transaction is doomed already
        }
        return;
    }
    d->transLevel = 0;
    d->doomed = false;
    QSqlQuery query(d->connection());
    if (!query.exec(QStringLiteral("ROLLBACK")))
        throw KdError(engineMessage(query.lastError(), {}), QStringLiteral("ROLLBACK"));
}

int KdDatabase::TransLevel() const
{
    return d->transLevel;
}

// The condition on pg_class c / pg_namespace n (PostgreSQL) or the schema
// (SQLite) that finds `table`, its values appended to params.
QString KdDatabase::Private::relationCondition(const QString &table, QVariantList *params) const
{
    const auto [schema, name] = splitTableName(table);
    params->append(name);
    if (schema.isEmpty())
        return QStringLiteral("lower(c.relname) = lower(?) AND pg_table_is_visible(c.oid)");
    params->append(schema);
    return QStringLiteral("lower(c.relname) = lower(?) AND lower(n.nspname) = lower(?)");
}

bool KdDatabase::TableExists(const QString &table) const
{
    const auto [schema, name] = splitTableName(table);
    if (d->isPostgres()) {
        QVariantList params;
        const QString sql = QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                           "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND %1")
                                .arg(d->relationCondition(table, &params));
        return d->run(sql, params).next();
    }
    const QStringList schemas = schema.isEmpty() ? QStringList{QStringLiteral("temp"), QStringLiteral("main")}
                                                 : QStringList{schema.toLower()};
    for (const QString &s : schemas) {
        if (!ConnectInfo::isPlainName(s))
            return false;
        const QString master = s == QLatin1String("temp") ? QStringLiteral("sqlite_temp_master")
                                                          : s + QStringLiteral(".sqlite_master");
        if (s != QLatin1String("temp") && s != QLatin1String("main")
            && !d->run(QStringLiteral("SELECT 1 FROM pragma_database_list WHERE name = ?"), {s}).next())
            continue;
        const QString sql =
            QStringLiteral("SELECT 1 FROM %1 WHERE type IN ('table', 'view') AND lower(name) = lower(?)").arg(master);
        if (d->run(sql, {name}).next())
            return true;
    }
    return false;
}

bool KdDatabase::ColumnExists(const QString &table, const QString &column) const
{
    if (d->isPostgres()) {
        QVariantList params;
        const QString relation = d->relationCondition(table, &params);
        params.append(column);
        const QString sql = QStringLiteral("SELECT 1 FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                           "JOIN pg_namespace n ON n.oid = c.relnamespace "
                                           "WHERE %1 AND a.attnum > 0 AND NOT a.attisdropped "
                                           "AND lower(a.attname) = lower(?)")
                                .arg(relation);
        return d->run(sql, params).next();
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
    return d->run(sql, params).next();
}

QString KdDatabase::checkedName(const QString &name, const QStringList &allowed)
{
    if (!allowed.contains(name, Qt::CaseInsensitive))
        throw KdError(QStringLiteral("不允许的名称：%1").arg(name));
    return name;
}

QSqlDatabase KdDatabase::connection() const
{
    return d->connection();
}
