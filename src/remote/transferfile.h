#pragma once

#include "kit/kddatabase.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

// The transfer file that carries receipts and payments with their base data
// between sites: a SQLite file of fourteen fixed tables and two tables per
// item class whose items travel. Every name that reaches SQL text here is
// one of the program's own or has passed the checks below: a received file
// is outside input.
namespace TransferFile {

// Opens the file for reading and writing, readable by its owner only and
// kept as one file (no log beside it once it is closed); throws KdError.
KdDatabase open(const QString &path);

// A received file is outside input: it is copied to a private file (named
// in *copyPath; the caller removes it with removeCopy), refused when a log
// beside it holds changes the file lacks, when it is larger than a
// transfer file gets or holds anything but plain tables (views, triggers,
// virtual or generated tables), and opened so that its schema runs nothing
// of its own. Copies that an ended session left behind are removed first.
// Throws KdError.
KdDatabase openReceived(const QString &path, QString *copyPath);
// Opens such a copy again, as openReceived opened it.
KdDatabase openCopy(const QString &copyPath);
void removeCopy(const QString &copyPath);
// Puts the copy, marked by the import and closed, in the place of the
// received file (readable by its owner only, no log of the old one left
// beside it), so that the file kept carries the marks. Throws KdError.
void keepMarks(const QString &copyPath, const QString &path);

// The fourteen fixed tables in the order they are made.
const QStringList &fixedTables();

// Drops whatever an earlier, failed attempt left in the file, then makes
// the fourteen tables; inside the caller's transaction.
void createTables(KdDatabase &file);

// An item class code that may become part of a table name: one or two
// letters or digits.
bool isItemClassCode(const QString &itemClass);
// "fitemss" + class + "class" and "fitemss" + class; KdError for a class
// code that fails isItemClassCode.
QString itemCategoryTable(const QString &itemClass);
QString itemTable(const QString &itemClass);
// The two tables of a class in the file.
void createItemTables(KdDatabase &file, const QString &itemClass);

// A column name that may go into DDL: a letter, then letters, digits or
// "_", at most 30 characters.
bool isColumnName(const QString &name);
// The column type of an item table's user column by its structure type
// (1 whole number, 3 text, 4 date, 5 flag); "" adds no column.
QString userColumnType(int iType, SqlEngine engine, int length);

// The documents of a file, each with its row ("iFileRow"): every column
// of the layout, an amount only when the file holds whole ten-thousandths
// (else Null, and "<amount>_type" tells what the file holds instead).
// Append a WHERE or ORDER BY.
QString receivedBillsSql();

// Columns of a table as the database spells them, in their order.
QStringList columnsOf(KdDatabase &db, const QString &table);

// One row of a result, by lower-case column name.
using Row = QHash<QString, QVariant>;
Row rowOf(const KdReader &reader);
// A column's text in a row, trimmed; "" for a null or a missing column.
QString textOf(const Row &row, const QString &column);
// The first row of a query, or an empty Row.
Row firstRow(KdDatabase &db, const QString &sql, const QVariantList &params = {});

// Adds a row to `table` whose `columns` take the same-named values of
// `source`; a column that the source lacks fails the copy (KdError).
void insertRow(KdDatabase &target, const QString &table, const QStringList &columns, const Row &source);

} // namespace TransferFile
