#include "accountschema.h"

#include "schemaaccounttables.h"
#include "schematable.h"
#include "schemaviews.h"
#include "printtemplates.h"
#include "vouchertemplates.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/sqlfunctions.h"

#include <QSet>

namespace {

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

bool indexExists(KdDatabase &db, const QString &name)
{
    const QString sql = db.Engine() == SqlEngine::PostgreSQL
        ? QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND indexname = ?")
        : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
    return db.Scalar(sql, {name}).isValid();
}

// An account written before money was kept in ten-thousandths holds its
// amounts as decimals: writing units into it would multiply them by 10,000.
// Refused before anything changes.
void requireMoneyAsUnits(KdDatabase &db, const Schema::Table &table)
{
    const QSet<QString> existing = existingColumns(db, table);
    QSet<QString> money;
    for (const QString &name : Schema::declaredMoneyColumns(db, table.name))
        money.insert(name.toLower());
    for (const Schema::Column &column : table.columns) {
        const QString name = column.name.toLower();
        if (column.type == Schema::ColumnType::Money && existing.contains(name) && !money.contains(name))
            throw KdError(QStringLiteral("账套的表%1中金额字段%2是旧的存放方式，不能升级，请先转换账套。")
                              .arg(table.name, column.name));
    }
}

void createOrUpgrade(KdDatabase &db, const Schema::Table &table)
{
    if (db.TableExists(table.name)) {
        requireMoneyAsUnits(db, table);
        addMissingColumns(db, table);
    }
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
    // Without an account the tables would land among the system tables
    // (PostgreSQL) or in memory (SQLite). Opening made the schema or file.
    if (db.Name().isEmpty())
        throw KdError(QStringLiteral("没有打开账套数据库，无法建立账套的表。"));
    KdTransaction transaction(db);
    SqlFunctions::ensureOnPostgres(db);
    Schema::createSharedTypes(db);
    for (const Schema::Table &table : Schema::accountTables())
        createOrUpgrade(db, table);
    Schema::createViews(db);
    db.RefreshMoneyColumns();   // the new tables' money columns read as Money from now on
    VoucherTemplates::insertMissing(db);
    PrintTemplates::insertMissing(db);
    transaction.commit();
}
