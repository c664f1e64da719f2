#include "accountschema.h"

#include "schemaaccounttables.h"
#include "schematable.h"
#include "schemaviews.h"
#include "digestseeds.h"
#include "invoicetotals.h"
#include "printtemplates.h"
#include "schemacatalogue.h"
#include "vouchertemplates.h"

#include "kit/accountversion.h"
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

// The account's tables and views (lower case) and indexes as they stand,
// read once: a look-up per table between the statements that make them
// would reload the money columns' catalogue after each.
struct ExistingNames
{
    QSet<QString> tables;
    QSet<QString> indexes;
    QSet<QString> uniqueIndexes;

    explicit ExistingNames(KdDatabase &db)
    {
        const QString sql = db.Engine() == SqlEngine::PostgreSQL
            ? QStringLiteral("SELECT c.relname AS name, CASE WHEN c.relkind = 'i' THEN 'index' ELSE 'table' END AS kind,"
                             " CASE WHEN i.indisunique THEN 1 ELSE 0 END AS isunique"
                             " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                             " LEFT JOIN pg_index i ON i.indexrelid = c.oid"
                             " WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'm', 'p', 'f', 'i')")
            : QStringLiteral("SELECT name, CASE WHEN type = 'index' THEN 'index' ELSE 'table' END AS kind,"
                             " CASE WHEN sql LIKE 'CREATE UNIQUE %' THEN 1 ELSE 0 END AS isunique"
                             " FROM sqlite_master WHERE type IN ('table', 'view', 'index')");
        for (KdReader r = db.Query(sql); r.Next();) {
            const QString name = r.Text(QStringLiteral("name"));
            if (r.Text(QStringLiteral("kind")) == QLatin1String("index")) {
                indexes.insert(name);
                if (r.Int(QStringLiteral("isunique")))
                    uniqueIndexes.insert(name);
            } else {
                tables.insert(name.toLower());
            }
        }
    }
};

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

// Lower-case names of the table's columns that may hold Null.
QSet<QString> nullableColumns(KdDatabase &db, const QString &table)
{
    const bool pg = db.Engine() == SqlEngine::PostgreSQL;
    const QString sql = pg ? QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema ="
                                            " current_schema() AND table_name = lower(?) AND is_nullable = 'YES'")
                           : QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE \"notnull\" = 0");
    QSet<QString> names;
    for (KdReader r = db.Query(sql, {table}); r.Next();)
        names.insert(r.Text(r.FieldName(0)).toLower());
    return names;
}

// SQLite cannot change a column's constraint: the table is written anew
// under its full description, Nulls of the never-Null columns as 0, and
// takes the old one's place. Its indexes follow from createOrUpgrade; the
// views that read it are dropped here and made again after the tables.
void rebuildSqliteTable(KdDatabase &db, const Schema::Table &table, const QSet<QString> &tighten)
{
    QStringList views;
    for (KdReader r = db.Query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'")); r.Next();)
        views << r.Text(QStringLiteral("name"));
    for (const QString &view : views)
        db.Execute(QStringLiteral("DROP VIEW \"%1\"").arg(view));
    Schema::Table fresh = table;
    fresh.name = table.name + QStringLiteral("__new");
    db.Execute(Schema::createTableSql(fresh, db.Engine()));
    QStringList names, values;
    for (const Schema::Column &column : table.columns) {
        names << column.name;
        values << (tighten.contains(column.name.toLower()) ? QStringLiteral("COALESCE(%1, 0)").arg(column.name)
                                                           : column.name);
    }
    db.Execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                   .arg(fresh.name, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), table.name));
    db.Execute(QStringLiteral("DROP TABLE %1").arg(table.name));
    db.Execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(fresh.name, table.name));
}

// Amounts and quantities an older account let be Null become 0 and are
// never Null from now on: sums of "credit - debit" would drop such rows.
void requireZeroColumns(KdDatabase &db, const Schema::Table &table)
{
    const QSet<QString> nullable = nullableColumns(db, table.name);
    QSet<QString> tighten;
    for (const Schema::Column &column : table.columns)
        if (column.zero && nullable.contains(column.name.toLower()))
            tighten.insert(column.name.toLower());
    if (tighten.isEmpty())
        return;
    if (db.Engine() == SqlEngine::PostgreSQL) {
        for (const QString &name : tighten) {
            db.Execute(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %2 IS NULL").arg(table.name, name));
            db.Execute(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT 0, ALTER COLUMN %2 SET NOT NULL")
                           .arg(table.name, name));
        }
        return;
    }
    // A column outside the description would be lost by the rebuild: such
    // a table only has its Nulls turned into 0.
    if (existingColumns(db, table).size() != table.columns.size()) {
        for (const QString &name : tighten)
            db.Execute(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %2 IS NULL").arg(table.name, name));
        return;
    }
    rebuildSqliteTable(db, table, tighten);
}

// The vouchers of an older account that share a number in their word and
// period, as "第3期 记-5（PZ1、PZ2）"; at most ten.
QStringList collidingVouchers(KdDatabase &db)
{
    QStringList found;
    for (KdReader r = db.Query(QStringLiteral(
             "SELECT a.iperiod, a.csign, a.ino_id, a.coutno_id FROM GL_accvouch a INNER JOIN"
             " (SELECT iperiod, csign, ino_id FROM GL_accvouch GROUP BY iperiod, csign, ino_id"
             " HAVING COUNT(DISTINCT coutno_id) > 1 OR COUNT(DISTINCT inid) < COUNT(*)) d"
             " ON a.iperiod = d.iperiod AND a.csign = d.csign AND a.ino_id = d.ino_id"
             " GROUP BY a.iperiod, a.csign, a.ino_id, a.coutno_id ORDER BY a.iperiod, a.csign, a.ino_id, a.coutno_id"));
         r.Next();) {
        const QString voucher = QStringLiteral("第%1期 %2-%3").arg(r.Text(QStringLiteral("iperiod")),
                                                                r.Text(QStringLiteral("csign")), r.Text(QStringLiteral("ino_id")));
        const QString id = r.Text(QStringLiteral("coutno_id"));
        if (!found.isEmpty() && found.last().startsWith(voucher + QStringLiteral("（")))
            found.last().insert(found.last().size() - 1, QStringLiteral("、") + id);
        else if (found.size() < 10)
            found << voucher + QStringLiteral("（") + id + QStringLiteral("）");
        else
            break;
    }
    return found;
}

// Rows alike in every column, to the letter, are one row kept twice (two
// first saves of one key before the key was unique): all but one go.
void foldIdenticalRows(KdDatabase &db, const Schema::Table &table)
{
    const bool pg = db.Engine() == SqlEngine::PostgreSQL;
    QStringList columns;
    for (const QString &name : existingColumns(db, table))
        columns << (pg ? QStringLiteral("CAST(%1 AS TEXT)") : QStringLiteral("%1 COLLATE BINARY")).arg(name);
    columns.sort();
    const QString rowId = pg ? QStringLiteral("ctid") : QStringLiteral("rowid");
    db.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %2 FROM (SELECT %2, ROW_NUMBER() OVER"
                              " (PARTITION BY %3) AS copy FROM %1) copies WHERE copy > 1)")
                   .arg(table.name, rowId, columns.join(QStringLiteral(", "))));
}

// A unique index an older account's rows would break is refused with the
// rows it would meet; nothing is renumbered behind the user's back.
void requireUniqueRows(KdDatabase &db, const Schema::Table &table, const Schema::Index &index)
{
    if (table.name == QLatin1String("GL_accvouch")) {
        const QStringList vouchers = collidingVouchers(db);
        if (!vouchers.isEmpty())
            throw KdError(QStringLiteral("以下凭证的凭证号重复，账套不能升级，请先在总账中修改凭证号后再升级：%1")
                              .arg(vouchers.join(QStringLiteral("；"))));
        return;
    }
    const QString columns = index.columns.join(QStringLiteral(", "));
    QStringList found;
    for (KdReader r = db.Query(QStringLiteral("SELECT %1 FROM %2 GROUP BY %1 HAVING COUNT(*) > 1 ORDER BY %1 LIMIT 10")
                                   .arg(columns, table.name));
         r.Next();) {
        QStringList values;
        for (int i = 0; i < r.FieldCount(); ++i)
            values << r.Text(r.FieldName(i));
        found << QStringLiteral("(") + values.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    if (!found.isEmpty())
        throw KdError(QStringLiteral("账套的表%1中(%2)有重复的行，账套不能升级：%3")
                          .arg(table.name, columns, found.join(QStringLiteral("；"))));
}

void createOrUpgrade(KdDatabase &db, const ExistingNames &existing, const Schema::Table &table)
{
    if (existing.tables.contains(table.name.toLower())) {
        requireMoneyAsUnits(db, table);
        addMissingColumns(db, table);
        requireZeroColumns(db, table);
    }
    else
        db.Execute(Schema::createTableSql(table, db.Engine()));
    for (const Schema::Index &index : table.indexes) {
        const QString name = Schema::indexName(table, index);
        const bool there = existing.indexes.contains(name);
        // An index made plain by an older version becomes unique.
        if (there && (!index.unique || existing.uniqueIndexes.contains(name)))
            continue;
        if (index.unique && existing.tables.contains(table.name.toLower())) {
            if (table.name != QLatin1String("GL_accvouch"))
                foldIdenticalRows(db, table);
            requireUniqueRows(db, table, index);
        }
        if (there)
            db.Execute(QStringLiteral("DROP INDEX IF EXISTS %1").arg(name));
        db.Execute(Schema::createIndexSql(table, index));
    }
}

// Indexes an earlier version made that now only slow the writes of their
// tables: the lines' amounts, which the heads now keep summed, and one
// another index now covers.
const char *const kRetiredIndexes[] = {"ix_purbillvouchs_pbvid_iorisum_isum_ioritotal_itotal",
                                       "ix_salebillvouchs_sbvid_isum_inatsum_iexchsum_imoneysum",
                                       // the unique (cID, cValue) index leads with cID
                                       "ix_userdefine_cid"};

void dropRetiredIndexes(KdDatabase &db, const ExistingNames &existing)
{
    for (const char *index : kRetiredIndexes)
        if (existing.indexes.contains(QLatin1String(index)))
            db.Execute(QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
}

// A program older than the account would take away what a later one
// relies on (a trigger written anew) and mark the tables as its own.
void refuseLaterVersion(KdDatabase &db)
{
    const int version = AccountVersion::stored(db);
    if (version > AccountVersion::Current)
        throw KdError(QStringLiteral("账套数据库已由新版本的程序升级（第%1版），本程序只能升级到第%2版，未作改动。")
                          .arg(version)
                          .arg(AccountVersion::Current));
}

void storeVersion(KdDatabase &db)
{
    db.Execute(QStringLiteral("DELETE FROM %1").arg(AccountVersion::Table));
    db.Execute(QStringLiteral("INSERT INTO %1 (iVersion) VALUES (?)").arg(AccountVersion::Table),
               {AccountVersion::Current});
}

} // namespace

void AccountSchema::create(KdDatabase &db)
{
    // Without an account the tables would land among the system tables
    // (PostgreSQL) or in memory (SQLite). Opening made the schema or file.
    if (db.Name().isEmpty())
        throw KdError(QStringLiteral("没有打开账套数据库，无法建立账套的表。"));
    KdTransaction transaction(db);
    refuseLaterVersion(db);
    SqlFunctions::ensureOnPostgres(db);
    Schema::createSharedTypes(db);
    const ExistingNames existing(db);
    for (const Schema::Table &table : Schema::accountTables())
        createOrUpgrade(db, existing, table);
    dropRetiredIndexes(db, existing);
    Schema::keepInvoiceTotals(db);
    Schema::createViews(db);
    db.RefreshMoneyColumns();   // the new tables' money columns read as Money from now on
    VoucherTemplates::insertMissing(db);
    PrintTemplates::insertMissing(db);
    DigestSeeds::insertMissing(db);
    storeVersion(db);
    transaction.commit();
}

bool AccountSchema::Upgrade::changed() const
{
    return from != AccountVersion::Current || !changes.isEmpty();
}

AccountSchema::Upgrade AccountSchema::upgrade(KdDatabase &db)
{
    KdTransaction transaction(db);
    Upgrade upgrade;
    upgrade.from = AccountVersion::stored(db);
    const Schema::Catalogue before = Schema::Catalogue::read(db);
    create(db);
    upgrade.made = before.columns.isEmpty();
    if (!upgrade.made)
        upgrade.changes = Schema::changesBetween(before, Schema::Catalogue::read(db));
    transaction.commit();
    return upgrade;
}
