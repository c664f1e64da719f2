#pragma once

#include "kit/kddatabase.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

// What keeps a base archive whole, one rule for every writer: the archive
// editors and the merge of a received transfer file check a row the same
// way before it is written.
namespace ArchiveRules {

// A row of an archive by lower-case column name.
using Row = QHash<QString, QVariant>;
// Captions for the messages by lower-case column name; a column without
// one is named by the archive's own captions.
using Captions = QHash<QString, QString>;

// A table whose rows may name a code of the archive.
struct Reference
{
    const char *table;
    const char *column;
    const char *condition = nullptr;   // rows that count, when not all do
};

// The rows that name a code of `table`: such a code is in use and is
// neither deleted nor renamed, nor given children while it is a leaf.
const QList<Reference> &References(const QString &table);
bool InUse(KdDatabase &db, const QString &table, const QString &code);

// The name of an archive in messages ("供应商", "部门"); the table's own
// name for one without rules.
QString ArchiveName(const QString &table);

// The grade a code takes in the coding scheme of its tree: 0 when it fits
// no level (a table that is no coded tree: 1).
int GradeOf(KdDatabase &db, const QString &table, const QString &code);
// The grade and end-flag columns of a coded tree; "" for other tables.
QString GradeColumn(const QString &table);
QString EndColumn(const QString &table);

// Checks a row before it is added or changed: its texts are trimmed and a
// grade left out is filled in, in place (the checked value is the written
// one). "" when it may be written,
// else the first fault: a missing code or name, a text that is none or too
// long, a number or date its column cannot hold, a code outside the coding
// scheme or at another grade, a parent that is missing or a leaf in use,
// a class or department that is not a leaf of its archive.
QString Check(KdDatabase &db, const QString &table, Row &row, const Captions &captions = {});

// Sets the end flags of a coded tree from the codes: a row is a leaf when
// no other row's code begins with its own.
void SettleLeaves(KdDatabase &db, const QString &table);

// A value that is exactly a day: a date, or a text "yyyy-MM-dd" and
// nothing else. Invalid otherwise.
QDate ExactDate(const QVariant &value);

} // namespace ArchiveRules
