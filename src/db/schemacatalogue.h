#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class KdDatabase;

namespace Schema {

// The shape of an account database as its engine holds it, read before and
// after an upgrade so that the upgrade can say what it changed. Names are
// lower case.
struct Catalogue
{
    struct Object
    {
        QString table;   // an index's or trigger's table; empty for a view
        QString text;    // its definition (a trigger's with its function's body)
    };

    struct Column
    {
        QString name;
        bool nullable = true;
    };

    QMap<QString, QList<Column>> columns;   // by table, in the table's order
    QMap<QString, Object> indexes;
    QMap<QString, Object> triggers;
    QMap<QString, Object> views;

    static Catalogue read(KdDatabase &db);
};

// What turned `before` into `after`, one line each, in the user's words,
// the tables and columns named as the account's description names them.
QStringList changesBetween(const Catalogue &before, const Catalogue &after);

} // namespace Schema
