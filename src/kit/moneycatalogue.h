#pragma once

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <optional>

namespace KdBackend {
class Connection;
}

// The money columns a connection sees, kept once per database and schema
// version for the whole process: every connection the session opens (its
// login, its account, its heartbeat) would otherwise read the whole
// catalogue again. A new connection asks only for the version stamp, a
// cheap query; any change of a table or view gives another stamp.
namespace MoneyCatalogue {

struct Columns
{
    QSet<QString> names;                       // money column names of the tables, lower case
    QSet<QPair<quint32, int>> attributes;      // PostgreSQL: (relation, attnum) of money columns
    QSet<quint32> views;                       // PostgreSQL: relations that are views
};

// The schema's version as the connection sees it, its temporary tables
// included; empty for a database in memory, which is never kept. Throws
// KdError.
QString stamp(KdBackend::Connection &conn, bool postgres);

// What was read for `database` (a connect string) at `stamp`, if anything.
std::optional<Columns> find(const QString &database, const QString &stamp);
void store(const QString &database, const QString &stamp, const Columns &columns);

} // namespace MoneyCatalogue
