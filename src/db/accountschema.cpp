#include "accountschema.h"

#include "schemaaccounttables.h"

#include "platform/kddatabase.h"
#include "platform/kderror.h"
#include "platform/sqlfunctions.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The account's schema name goes into DDL text, where it cannot be bound.
QString checkedSchemaName(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        throw KdError(QStringLiteral("账套名称不合法: %1").arg(name));
    return name;
}

QSet<QString> existingColumns(KdDatabase &db, const Schema::Table &table)
{
    const KdRecordsetPtr rs = db.OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table.name));
    QSet<QString> names;
    for (int i = 0; i < rs->FieldCount(); ++i)
        names.insert(rs->FieldName(i).toLower());
    return names;
}

// An account made by an older version keeps its rows and gains the columns added
// since. A missing identity column cannot be added to a filled table and is left alone.
void addMissingColumns(KdDatabase &db, const Schema::Table &table)
{
    const QSet<QString> existing = existingColumns(db, table);
    for (const Schema::Column &column : table.columns) {
        if (column.type != Schema::ColumnType::Identity && !existing.contains(column.name.toLower()))
            db.Execute(Schema::addColumnSql(table, column, db.Engine()));
    }
}

// Asked first rather than "IF NOT EXISTS", which has PostgreSQL log a notice on every start.
bool schemaExists(KdDatabase &db, const QString &name)
{
    return db.Scalar(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {name.toLower()}).isValid();
}

bool indexExists(KdDatabase &db, const QString &name)
{
    const QString sql = db.Engine() == SqlEngine::PostgreSQL
        ? QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND indexname = ?")
        : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
    return db.Scalar(sql, {name}).isValid();
}

void createOrUpgrade(KdDatabase &db, const Schema::Table &table)
{
    if (db.TableExists(table.name))
        addMissingColumns(db, table);
    else
        db.Execute(Schema::createTableSql(table, db.Engine()));
    for (const Schema::Index &index : table.indexes) {
        if (!indexExists(db, Schema::indexName(table, index)))
            db.Execute(Schema::createIndexSql(table, index));
    }
}

} // namespace

void AccountSchema::create(KdDatabase &db)
{
    KdTransaction transaction(db);
    if (db.Engine() == SqlEngine::PostgreSQL) {
        const QString schema = checkedSchemaName(db.Name());
        if (!schemaExists(db, schema))
            db.Execute(QStringLiteral("CREATE SCHEMA ") + schema);
        SqlFunctions::ensureOnPostgres(db);
    }
    for (const Schema::Table &table : Schema::accountTables())
        createOrUpgrade(db, table);
    transaction.commit();
}
