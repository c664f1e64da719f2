/*
 * Keeps report layouts in two tables. RPT_GlbDEF has one head row per report: class, system flag
 * and name. RPT_FldDEF has its items, told apart by iSeq: 0 for the source, 1 to 999 for the
 * columns and 1000 upward for title items, each with a JSON definition. load and save move a
 * Report to and from these rows, and each keeps a snapshot of the rows in report.stored. A later
 * save or remove is refused if the stored rows changed since that snapshot. rows reads a report's
 * data after checking the source and column names against allowed lists.
 */
#include "platform/controls/reportstore.h"

#include "kit/kderror.h"
#include "kit/money.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// RPT_FldDEF sequence numbers: 0 the source, 1.. the columns, the title
// items from here on.
constexpr int kSourceSeq = 0;
constexpr int kTitleSeq = 1000;

// Writes a title item's placement, font, section and alignment as compact JSON; its text goes in
// cCaption instead.
QString itemDefinition(const ReportStore::LayoutItem &item)
{
    const QJsonObject json{{QStringLiteral("iType"), item.iType},         {QStringLiteral("iX"), item.iX},
                           {QStringLiteral("iY"), item.iY},               {QStringLiteral("iW"), item.iW},
                           {QStringLiteral("iH"), item.iH},               {QStringLiteral("cFontName"), item.cFontName},
                           {QStringLiteral("iFontSize"), item.iFontSize}, {QStringLiteral("iSection"), item.iSection},
                           {QStringLiteral("iAlignment"), item.iAlignment},
                           {QStringLiteral("cFontAttr"), item.cFontAttr}};
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// The reverse of itemDefinition: missing keys read as 0 or empty, except font size 9 and section
// 1, and a definition that does not parse gives an item with those defaults.
ReportStore::LayoutItem itemOf(const QString &text, const QString &definition)
{
    const QJsonObject json = QJsonDocument::fromJson(definition.toUtf8()).object();
    ReportStore::LayoutItem item;
    item.cText = text;
    item.iType = json.value(QStringLiteral("iType")).toInt();
    item.iX = json.value(QStringLiteral("iX")).toInt();
    item.iY = json.value(QStringLiteral("iY")).toInt();
    item.iW = json.value(QStringLiteral("iW")).toInt();
    item.iH = json.value(QStringLiteral("iH")).toInt();
    item.cFontName = json.value(QStringLiteral("cFontName")).toString();
    item.iFontSize = json.value(QStringLiteral("iFontSize")).toInt(9);
    item.iSection = json.value(QStringLiteral("iSection")).toInt(1);
    item.iAlignment = json.value(QStringLiteral("iAlignment")).toInt();
    item.cFontAttr = json.value(QStringLiteral("cFontAttr")).toString();
    return item;
}

// A column's width, 1200 when the definition holds none.
int widthOf(const QString &definition)
{
    return QJsonDocument::fromJson(definition.toUtf8()).object().value(QStringLiteral("iWidth")).toInt(1200);
}

QString widthDefinition(int width)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("iWidth"), width}}).toJson(QJsonDocument::Compact));
}

// Money shows grouped with 2 decimals, dates as yyyy-MM-dd, and anything else as QVariant's own
// text.
QString cellText(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toGroupedString(2);
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString();
}

} // namespace

namespace ReportStore {

// Every report of one system flag, ordered by class, then name, then ID.
QList<Entry> list(KdDatabase &db, const QString &sysFlag)
{
    QList<Entry> entries;
    KdReader r = db.Query(QStringLiteral("SELECT ID, iClassID, cName FROM RPT_GlbDEF WHERE cSysFlag = ?"
                                         " ORDER BY iClassID, cName, ID"),
                          {sysFlag});
    while (r.Next())
        entries.append({r.Value(0).toInt(), r.Value(1).toInt(), r.Value(2).toString()});
    return entries;
}

namespace {

void readStored(KdDatabase &db, Report &report)
{
    // Snapshots the head and item rows of report.id into report.stored; the LEFT JOIN keeps a
    // report without items in the snapshot.
    report.stored.read(db,
                       QStringLiteral("SELECT f.iSeq, g.iClassID, g.cName, f.cFieldName, f.cCaption, f.cDefinition"
                                      " FROM RPT_GlbDEF g LEFT JOIN RPT_FldDEF f ON f.ID = g.ID WHERE g.ID = ?"),
                       {report.id});
    // Records which report the snapshot belongs to, so the check runs only against its own report.
    report.storedId = report.id;
}

// Taken before it is compared, so that two writes compare one after the other.
void refuseChangedSince(KdDatabase &db, const Report &report)
{
    db.Execute(QStringLiteral("UPDATE RPT_GlbDEF SET ID = ID WHERE ID = ?"), {report.id});
    // A report whose snapshot is of another id is not compared and is written without the check.
    if (report.storedId == report.id && !report.stored.changedSince(db).isEmpty())
        throw KdError(ShownRows::changedText(QStringLiteral("账表“%1”").arg(report.name)));
}

bool removeReport(KdDatabase &db, int id, const Report *shown)
{
    // Built-in ids, 0 to LastBuiltInId, are never removed; false is returned for them.
    if (id >= 0 && id <= LastBuiltInId)
        return false;
    KdTransaction trans(db);
    // Removing by id alone skips the changed check.
    if (shown)
        refuseChangedSince(db, *shown);
    // Head and items are deleted together in one transaction.
    db.Execute(QStringLiteral("DELETE FROM RPT_GlbDEF WHERE ID = ?"), {id});
    db.Execute(QStringLiteral("DELETE FROM RPT_FldDEF WHERE ID = ?"), {id});
    trans.commit();
    return true;
}

} // namespace

bool load(KdDatabase &db, int id, Report &report)
{
    // The copy the save compares is read first: a change saved between the
    // two reads is then refused, not written over.
    Report read;
    read.id = id;
    readStored(db, read);
    KdReader head =
        db.Query(QStringLiteral("SELECT iClassID, cSysFlag, cName FROM RPT_GlbDEF WHERE ID = ?"), {id});
    // With no head row, report is left untouched, since the snapshot went into a local Report.
    if (!head.Next())
        return false;
    report = std::move(read);
    report.classId = head.Value(0).toInt();
    report.sysFlag = head.Value(1).toString();
    report.name = head.Value(2).toString();
    head = KdReader();
    KdReader fields = db.Query(QStringLiteral("SELECT iSeq, cFieldName, cCaption, cDefinition FROM RPT_FldDEF"
                                              " WHERE ID = ? ORDER BY iSeq"),
                               {id});
    while (fields.Next()) {
        const int seq = fields.Value(0).toInt();
        const QString field = fields.Value(1).toString();
        const QString caption = fields.Value(2).toString();
        const QString definition = fields.Value(3).toString();
        // Rows come sorted by iSeq, so the columns and the title items are appended in their
        // stored order.
        if (seq == kSourceSeq)
            report.source = field;
        else if (seq < kTitleSeq)
            report.columns.append({field, caption, widthOf(definition)});
        else
            report.title.append(itemOf(caption, definition));
    }
    return true;
}

void save(KdDatabase &db, Report &report)
{
    KdTransaction trans(db);
    int id = report.id;
    if (id < 0) {
        // A new report takes one above both the highest id and the built-in range. With MAX(ID) at
        // 57 and LastBuiltInId at 100, the id is 101; an empty table's NULL reads as 0.
        id = std::max(db.Scalar(QStringLiteral("SELECT MAX(ID) FROM RPT_GlbDEF")).toInt(), LastBuiltInId) + 1;
        db.Execute(QStringLiteral("INSERT INTO RPT_GlbDEF (ID, iClassID, cReportKey, cSysFlag, cName)"
                                  " VALUES (?, ?, ?, ?, ?)"),
                   {id, report.classId, QString::number(id), report.sysFlag, report.name});
    } else {
        // An existing report is checked, its head updated and all its items deleted; the items are
        // then written below as for a new one.
        refuseChangedSince(db, report);
        db.Execute(QStringLiteral("UPDATE RPT_GlbDEF SET iClassID = ?, cName = ? WHERE ID = ?"),
                   {report.classId, report.name, id});
        db.Execute(QStringLiteral("DELETE FROM RPT_FldDEF WHERE ID = ?"), {id});
    }
    const QString insert = QStringLiteral(
        "INSERT INTO RPT_FldDEF (ID, iSeq, cFieldName, cCaption, cDefinition) VALUES (?, ?, ?, ?, ?)");
    // The source goes in at seq 0, the columns at 1 and up, and the title items at 1000 and up,
    // matching how load sorts them.
    db.Execute(insert, {id, kSourceSeq, report.source, QString(), QString()});
    for (int i = 0; i < report.columns.size(); ++i) {
        const Column &column = report.columns[i];
        db.Execute(insert, {id, i + 1, column.field, column.caption, widthDefinition(column.width)});
    }
    for (int i = 0; i < report.title.size(); ++i)
        db.Execute(insert, {id, kTitleSeq + i, QString(), report.title[i].cText, itemDefinition(report.title[i])});
    // The new snapshot is taken inside the same transaction, so the next save compares against
    // exactly what this one wrote.
    report.id = id;
    readStored(db, report);
    trans.commit();
}

bool remove(KdDatabase &db, int id)
{
    return removeReport(db, id, nullptr);
}

bool remove(KdDatabase &db, const Report &report)
{
    return removeReport(db, report.id, &report);
}

QStringList columnsOf(KdDatabase &db, const QString &source, const QStringList &allowed)
{
    // Lists a source's column names from an empty query; the source must pass checkedName against
    // allowed.
    KdReader r = db.Query(QStringLiteral("SELECT * FROM ") + KdDatabase::checkedName(source, allowed)
                          + QStringLiteral(" WHERE 1 = 0"));
    QStringList names;
    for (int i = 0; i < r.FieldCount(); ++i)
        names.append(r.FieldName(i));
    return names;
}

QList<QStringList> rows(KdDatabase &db, const Report &report, const QStringList &allowed)
{
    // A report without columns gives no rows and does not query the database.
    if (report.columns.isEmpty())
        return {};
    // Every column field must be a column the source really has, and the source an allowed name,
    // before either is spliced into the SELECT.
    const QStringList known = columnsOf(db, report.source, allowed);
    QStringList fields;
    for (const Column &column : report.columns)
        fields.append(KdDatabase::checkedName(column.field, known));
    KdReader r = db.Query(QStringLiteral("SELECT %1 FROM %2")
                              .arg(fields.join(QStringLiteral(", ")),
                                   KdDatabase::checkedName(report.source, allowed)));
    QList<QStringList> result;
    while (r.Next()) {
        QStringList row;
        for (int i = 0; i < fields.size(); ++i) {
            row.append(cellText(r.Value(i)));
        }
        result.append(row);
    }
    return result;
}

} // namespace ReportStore
