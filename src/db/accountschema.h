#pragma once

#include <QStringList>

class KdDatabase;

// The tables, indexes and portable SQL helpers of an account database.
namespace AccountSchema {

// Creates whatever is missing (tables, columns added by later versions,
// helper functions) and the views afresh, and stores this program's version
// of the tables (AccountVersion); an existing account keeps its data. One
// transaction. An account of a later version is refused untouched.
void create(KdDatabase &db);

struct Upgrade
{
    int from = 0;          // the version the account had (0: none stored)
    bool made = false;     // the database held no tables: all were made
    QStringList changes;   // what the upgrade changed in the tables, one line each (none when made)
    bool changed() const;
};

// create(), telling what it changed.
Upgrade upgrade(KdDatabase &db);

} // namespace AccountSchema
