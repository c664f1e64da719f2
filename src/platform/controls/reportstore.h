#pragma once

#include "kit/kddatabase.h"
#include "kit/shownrows.h"

#include <QList>
#include <QString>
#include <QStringList>

// Custom reports as the account keeps them: one RPT_GlbDEF row (id, class,
// side, name, the view it reads) and its RPT_FldDEF rows (the columns in
// their order, then the items of the title section).
namespace ReportStore {

// Reports 0 to 10 come with the program and are never deleted.
constexpr int LastBuiltInId = 10;

struct Column
{
    QString field;
    QString caption;
    int width = 1200;   // twips
};

// One item of a layout section, as the designer's scratch table holds it.
struct LayoutItem
{
    int iType = 0;
    int iX = 0, iY = 0, iW = 0, iH = 0;
    QString cFontName;
    int iFontSize = 9;
    QString cText;
    int iSection = 1;   // 0 the data section, 1 the title section
    int iAlignment = 0;
    QString cFontAttr;
};

struct Report
{
    int id = -1;        // -1 until saved
    int classId = 0;
    QString sysFlag;
    QString name;
    QString source;     // the view the report reads
    QList<Column> columns;
    QList<LayoutItem> title;
    // The stored definition as load read it, which save compares.
    ShownRows stored;
    int storedId = -1;
};

struct Entry
{
    int id = 0;
    int classId = 0;
    QString name;
};

// The side's reports, by class and name.
QList<Entry> list(KdDatabase &db, const QString &sysFlag);
// Reads a report; false when there is none of that id.
bool load(KdDatabase &db, int id, Report &report);
// Writes the report in one transaction, a new one under the next free id
// above the built-in ones. Throws KdError (nothing written), also when
// another user saved the report since load read it.
void save(KdDatabase &db, Report &report);
// Deletes both definition rows of a report in one transaction; false, and
// nothing deleted, for a built-in report. Throws KdError.
bool remove(KdDatabase &db, int id);
// The same for a report as load read it; also refused (KdError, nothing
// deleted) when another user saved it since.
bool remove(KdDatabase &db, const Report &report);

// The columns of a source, which must be one of `allowed`.
QStringList columnsOf(KdDatabase &db, const QString &source, const QStringList &allowed);
// The report's rows as texts, its columns in order. The source and every
// column must be known (`allowed`, columnsOf); else KdError.
QList<QStringList> rows(KdDatabase &db, const Report &report, const QStringList &allowed);

} // namespace ReportStore
