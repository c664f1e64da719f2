#include "kit/moneycatalogue.h"

#include "kit/kdbackend.h"

#include <QStringList>
#include <mutex>

namespace MoneyCatalogue {

namespace {

struct Entry
{
    QString stamp;
    Columns columns;
};

// The heartbeat opens its connection on a thread of its own.
std::mutex gMutex;
QHash<QString, Entry> gEntries;

QString firstRow(KdBackend::Connection &conn, const QString &sql)
{
    auto result = conn.prepare(sql, false)->execute({});
    QStringList values;
    if (result->next()) {
        for (const QVariant &value : result->row())
            values << value.toString();
    }
    while (result->next()) {
    }
    return values.join(QLatin1Char(':'));
}

} // namespace

QString stamp(KdBackend::Connection &conn, bool postgres)
{
    if (postgres) {
        // A table or view made, dropped or altered changes a row of pg_class
        // (its oid, its column count or its transaction id).
        return firstRow(conn, QStringLiteral(
            "SELECT count(*), COALESCE(sum(c.relnatts), 0), COALESCE(sum(c.xmin::text::bigint), 0),"
            " COALESCE(sum(c.oid::bigint), 0) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
            " WHERE c.relkind IN ('r', 'v', 'p')"
            " AND (n.nspname = ANY (current_schemas(true)) OR n.nspname = 'kdsystem')"));
    }
    // Each attached file and the temporary tables: SQLite counts every
    // change of a schema in its schema_version.
    QStringList schemas;
    bool inMemory = false;
    {
        auto result = conn.prepare(QStringLiteral("SELECT name, file FROM pragma_database_list ORDER BY seq"), false)
                          ->execute({});
        while (result->next()) {
            const QString schema = result->row().at(0).toString();
            // every database in memory is another one under the same name
            if (schema == QLatin1String("main") && result->row().at(1).toString().isEmpty())
                inMemory = true;
            schemas << schema;
        }
    }
    if (inMemory)
        return {};
    QStringList parts;
    for (const QString &schema : schemas) {
        const QString quoted = QLatin1Char('"') + QString(schema).replace(QLatin1Char('"'), QStringLiteral("\"\""))
            + QLatin1Char('"');
        parts << schema + QLatin1Char('=') + firstRow(conn, QStringLiteral("PRAGMA %1.schema_version").arg(quoted))
                + QLatin1Char(':')
                + firstRow(conn, QStringLiteral("SELECT count(*), total(length(sql)) FROM %1.sqlite_master").arg(quoted));
    }
    return parts.join(QLatin1Char(';'));
}

std::optional<Columns> find(const QString &database, const QString &stamp)
{
    if (stamp.isEmpty())
        return std::nullopt;
    const std::lock_guard<std::mutex> lock(gMutex);
    const auto it = gEntries.constFind(database);
    if (it == gEntries.cend() || it->stamp != stamp)
        return std::nullopt;
    return it->columns;
}

void store(const QString &database, const QString &stamp, const Columns &columns)
{
    if (stamp.isEmpty())
        return;
    const std::lock_guard<std::mutex> lock(gMutex);
    gEntries.insert(database, {stamp, columns});
}

} // namespace MoneyCatalogue
