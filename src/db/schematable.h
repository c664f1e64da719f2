#pragma once

#include "kit/connectinfo.h"

#include <QList>
#include <QString>
#include <QStringList>

class KdDatabase;

// A table described once, as data, and written out as DDL for either engine.
namespace Schema {

enum class ColumnType {
    // Texts compare without regard to case on both engines, in keys, "=" and
    // LIKE, as the programs written for SQL Server expect ('SA' finds 'sa'):
    // VARCHAR(n) COLLATE NOCASE on SQLite, citext on PostgreSQL (its length
    // kept by a CHECK). SQLite folds ASCII letters only.
    Text,
    Byte,       // small whole number
    Integer,    // 32-bit whole number
    BigInteger, // 64-bit whole number
    Flag,       // 0/1, default 0
    // Money is stored exact: integer ten-thousandths (Money::units()) on both
    // engines, as the domain kdmoney (BIGINT) on PostgreSQL and as KDMONEY
    // with a CHECK that refuses anything but an integer on SQLite. So SUM,
    // "<> 0" and "x = x - ?" are integer arithmetic on both. The rule for SQL
    // that touches such a column:
    //   - bind Money (QVariant::fromValue), never a double or int, and write
    //     no money literal but 0: "ABS(x) < ?" with Money::fromString("0.005");
    //   - read with KdRecordset::Amount();
    //   - name a computed money value after a money column
    //     ("SUM(iMoney) AS iMoney"): the kit knows money by column name.
    // One column name is money in every table or in none.
    Money,
    Float,      // double precision
    Date,       // a day; 'YYYY-MM-DD' text on SQLite
    Identity,   // auto-numbered row id, the table's primary key
};

struct Column
{
    QString name;
    ColumnType type = ColumnType::Text;
    int length = 0;                     // Text only
    // NOT NULL DEFAULT 0: an amount or quantity that SUM(a - b) must not drop
    // ("amount" and "qty" in the compact form).
    bool zero = false;
};

struct Index
{
    QStringList columns;
    bool unique = false;
};

struct Table
{
    QString name;
    QList<Column> columns;
    QStringList primaryKey;             // empty when the key is an Identity column or there is none
    QList<Index> indexes;
};

// Builds a table from its compact text form:
//   columns     "Auto_ID id, cFlag text(2), cDigest note, cDefine1..10 text, iAmount money"
//               (types: id, text, text(n), note, byte, int, bigint, flag, money, float, date;
//                amount and qty: money and float that are never Null, 0 by default;
//                "name1..n" stands for name1, name2, ... namen)
//   primaryKey  "cSysID cName" (blank separated; "" for none)
//   indexes     one entry per index, its columns blank separated, "unique " in front for a
//               unique index
// A malformed description throws KdError: it is a fault of the program, found by any test
// that creates a schema.
Table table(const QString &name, const QString &columns, const QString &primaryKey = {},
            const QStringList &indexes = {});

QString columnDefinition(const Column &column, SqlEngine engine);
QString createTableSql(const Table &table, SqlEngine engine);
QString addColumnSql(const Table &table, const Column &column, SqlEngine engine);
QString indexName(const Table &table, const Index &index);   // lower case
QString createIndexSql(const Table &table, const Index &index);

// Creates, once per PostgreSQL database and in schema public, the types the
// column definitions use: the extension citext and the domain kdmoney.
// Nothing to do on SQLite.
void createSharedTypes(KdDatabase &db);

// Names of the columns of `table` (as the database has it) that are declared money.
QStringList declaredMoneyColumns(KdDatabase &db, const QString &table);

} // namespace Schema
