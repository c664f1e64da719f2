/*
 * Reads an account database's tables, columns, indexes, triggers and views from the engine's own
 * catalogue, and turns two such readings into a list of changes in the user's words.
 * Catalogue::read picks the PostgreSQL or the SQLite statements, lower-cases every name and table,
 * and files columns by table and the other objects by name. changesBetween reports tables and
 * columns first, then indexes, triggers and views, naming tables and columns as accountTables
 * spells them. Objects whose table exists in only one of the two readings are left out, since the
 * table's own line covers them.
 */
#include "db/schemacatalogue.h"

#include "db/schemaaccounttables.h"
#include "db/schematable.h"
#include "kit/kddatabase.h"

#include <QHash>

namespace Schema {

namespace {

// Each object statement reads name, tbl (empty for a view) and sql.
struct Statements
{
    // The columns statement yields tbl, name and nullable (1 or 0) in each table's column order;
    // the other three yield name, tbl and sql.
    QString columns, indexes, triggers, views;
};

Statements postgresStatements()
{
    // Every PostgreSQL statement is held to current_schema(), so tables of the database's other
    // schemas are never read.
    const QString inSchema =
        QStringLiteral(" JOIN pg_namespace n ON n.oid = c.relnamespace AND n.nspname = current_schema()");
    // relkind 'r' and 'p' keep ordinary and partitioned tables, attnum > 0 skips system columns,
    // and dropped columns are left out. A trigger's text joins its definition with its function's
    // source, so a change to the function body alone shows as a rewritten trigger.
    return {QStringLiteral("SELECT c.relname AS tbl, a.attname AS name,"
                           " CASE WHEN a.attnotnull THEN 0 ELSE 1 END AS nullable"
                           " FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid")
                + inSchema
                + QStringLiteral(" WHERE c.relkind IN ('r', 'p') AND a.attnum > 0 AND NOT a.attisdropped"
                                 " ORDER BY c.relname, a.attnum"),
            QStringLiteral("SELECT i.relname AS name, c.relname AS tbl, pg_get_indexdef(i.oid) AS sql FROM pg_index x"
                           " JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class c ON c.oid = x.indrelid")
                + inSchema,
            QStringLiteral("SELECT t.tgname AS name, c.relname AS tbl, pg_get_triggerdef(t.oid) || ' ' || p.prosrc AS sql"
                           " FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_proc p ON p.oid = t.tgfoid")
                + inSchema + QStringLiteral(" WHERE NOT t.tgisinternal"),
            QStringLiteral("SELECT c.relname AS name, '' AS tbl, pg_get_viewdef(c.oid) AS sql FROM pg_class c") + inSchema
                + QStringLiteral(" WHERE c.relkind = 'v'")};
}

Statements sqliteStatements()
{
    // SQLite's own objects (a key's index) come and go with their table, under
    // its name at the time: a table written anew keeps the name of its copy's.
    const QString objects = QStringLiteral("SELECT name, %1 AS tbl, sql FROM sqlite_master WHERE type = '%2'"
                                           " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    // "notnull" is quoted because it is a keyword; 1 - notnull gives the same 1 for nullable and 0
    // for NOT NULL as the PostgreSQL statement. Views get '' as tbl, as they do on PostgreSQL.
    return {QStringLiteral("SELECT m.name AS tbl, p.name AS name, 1 - p.\"notnull\" AS nullable"
                           " FROM sqlite_master m JOIN pragma_table_info(m.name) p"
                           " WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.name, p.cid"),
            objects.arg(QStringLiteral("tbl_name"), QStringLiteral("index")),
            objects.arg(QStringLiteral("tbl_name"), QStringLiteral("trigger")),
            objects.arg(QStringLiteral("''"), QStringLiteral("view"))};
}

// The description's spelling of a table or a column, by lower-case name.
const QHash<QString, QString> &describedNames()
{
    // Built once, on the first call. A table's key is its lower-case name and a column's key is
    // "table.column" in lower case, so the catalogue's names look them up directly. A later entry
    // with the same key replaces an earlier one.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> out;
        for (const Table &table : accountTables()) {
            out.insert(table.name.toLower(), table.name);
            for (const Column &column : table.columns)
                out.insert(table.name.toLower() + QLatin1Char('.') + column.name.toLower(), column.name);
        }
        return out;
    }();
    return names;
}

QString tableName(const QString &table)
{
    // A table the description does not name keeps the catalogue's lower-case name.
    return describedNames().value(table, table);
}

QString columnName(const QString &table, const QString &column)
{
    return describedNames().value(table + QLatin1Char('.') + column, column);
}

// A table present only after the upgrade is reported as new, and a table present only before it as
// dropped, after all the others. For a kept table, columns it did not have are "added", and
// columns that allowed null and now do not are "tightened". Columns dropped from a kept table, or
// that now allow null, give no line.
void addTableChanges(const Catalogue &before, const Catalogue &after, QStringList &changes)
{
    for (auto table = after.columns.cbegin(); table != after.columns.cend(); ++table) {
        const QString name = tableName(table.key());
        if (!before.columns.contains(table.key())) {
            changes << QStringLiteral("新建表%1").arg(name);
            continue;
        }
        // The earlier reading's columns of this table, by name, with whether they allowed null.
        QHash<QString, bool> wasNullable;
        for (const Catalogue::Column &column : before.columns.value(table.key()))
            wasNullable.insert(column.name, column.nullable);
        QStringList added, tightened;
        for (const Catalogue::Column &column : *table) {
            if (!wasNullable.contains(column.name))
                added << columnName(table.key(), column.name);
            else if (wasNullable.value(column.name) && !column.nullable)
                tightened << columnName(table.key(), column.name);
        }
        if (!added.isEmpty())
            changes << QStringLiteral("表%1增加字段%2").arg(name, added.join(QStringLiteral("、")));
        if (!tightened.isEmpty())
            changes << QStringLiteral("表%1的字段%2不再允许为空（原有的空值改为0）")
                           .arg(name, tightened.join(QStringLiteral("、")));
    }
    for (auto table = before.columns.cbegin(); table != before.columns.cend(); ++table)
        if (!after.columns.contains(table.key()))
            changes << QStringLiteral("删除表%1").arg(tableName(table.key()));
}

// Objects of a kind ("索引", "触发器", "视图") by name; those of a table
// made or dropped in between go with it and are not named.
void addObjectChanges(const QString &kind, const QMap<QString, Catalogue::Object> &before,
                      const QMap<QString, Catalogue::Object> &after, const Catalogue &was, const Catalogue &is,
                      QStringList &changes)
{
    // An object goes with its table when that table exists in exactly one reading. For example, an
    // index on a new table gives was false and is true, so it is skipped. A view has no table and
    // is always compared.
    const auto withItsTable = [&](const Catalogue::Object &object) {
        return !object.table.isEmpty() && was.columns.contains(object.table) != is.columns.contains(object.table);
    };
    for (auto object = after.cbegin(); object != after.cend(); ++object) {
        if (withItsTable(*object))
            continue;
        // Different text under the same name counts as rewritten; a renamed object shows as one
        // new and one dropped.
        if (!before.contains(object.key()))
            changes << QStringLiteral("新建%1%2").arg(kind, object.key());
        else if (before.value(object.key()).text != object->text)
            changes << QStringLiteral("改写%1%2").arg(kind, object.key());
    }
    for (auto object = before.cbegin(); object != before.cend(); ++object)
        if (!after.contains(object.key()) && !withItsTable(*object))
            changes << QStringLiteral("删除%1%2").arg(kind, object.key());
}

} // namespace

Catalogue Catalogue::read(KdDatabase &db)
{
    // Any engine other than PostgreSQL is read with the SQLite statements.
    const Statements sql = db.Engine() == SqlEngine::PostgreSQL ? postgresStatements() : sqliteStatements();
    const auto lower = [](KdReader &r, const char *column) { return r.Text(QLatin1String(column)).toLower(); };
    const auto readObjects = [&](const QString &statement, QMap<QString, Object> &into) {
        for (KdReader r = db.Query(statement); r.Next();)
            into.insert(lower(r, "name"), {lower(r, "tbl"), r.Text(QStringLiteral("sql"))});
    };
    Catalogue c;
    // Rows arrive sorted by table and then by position, so appending keeps each table's columns in
    // order.
    for (KdReader r = db.Query(sql.columns); r.Next();)
        c.columns[lower(r, "tbl")].append({lower(r, "name"), r.Int(QStringLiteral("nullable")) != 0});
    readObjects(sql.indexes, c.indexes);
    readObjects(sql.triggers, c.triggers);
    readObjects(sql.views, c.views);
    return c;
}

QStringList changesBetween(const Catalogue &before, const Catalogue &after)
{
    QStringList changes;
    addTableChanges(before, after, changes);
    addObjectChanges(QStringLiteral("索引"), before.indexes, after.indexes, before, after, changes);
    addObjectChanges(QStringLiteral("触发器"), before.triggers, after.triggers, before, after, changes);
    addObjectChanges(QStringLiteral("视图"), before.views, after.views, before, after, changes);
    return changes;
}

} // namespace Schema
