/*
 * Loads a document template from its head row in Ap_VouchTemplate and its item rows in
 * Ap_VouchTemplateItem. Every table and column name is checked as an identifier that exists in the
 * account before it is kept, since these names later go into SQL text. Items are numbered with a
 * 1-based v_index and a per-section v_col. Header fields are then given places on a grid
 * kPairsPerRow pair columns wide. headerPlaces settles clashes and missing places, and placeFields
 * writes the result back into the items.
 */
#include "kit/vouchertemplate.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QPair>
#include <QRegularExpression>
#include <QSet>

namespace {

bool isIdentifier(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

// Template rows are data a designer may change: every name they give must
// be a plain identifier of a table or column the account has before it
// goes into SQL text.
bool checkColumn(KdDatabase &db, const QString &table, const QString &column, QString *why)
{
    if (isIdentifier(column) && db.ColumnExists(table, column))
        return true;
    *why = QStringLiteral("模板中的字段“%1.%2”不存在。").arg(table, column);
    return false;
}

bool checkTable(KdDatabase &db, const QString &table, QString *why)
{
    if (isIdentifier(table) && db.TableExists(table))
        return true;
    *why = QStringLiteral("模板中的表“%1”不存在。").arg(table);
    return false;
}

} // namespace

std::optional<VoucherTemplate> VoucherTemplate::load(KdDatabase &db, const QString &name, QString *error)
{
    QString why;
    // Every failure returns nullopt, and gives its reason only when the caller passed somewhere to
    // put it.
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return std::optional<VoucherTemplate>();
    };
    KdRecordsetPtr head = db.OpenRecordset(QStringLiteral("SELECT * FROM Ap_VouchTemplate WHERE cName = ?"), {name});
    if (head->IsEOF())
        return fail(QStringLiteral("单据模板“%1”不存在。").arg(name));
    VoucherTemplate t;
    t.name = head->Text("cName");
    t.title = head->Text("cTitle");
    t.headTable = head->Text("cHeadTable");
    t.bodyTable = head->Text("cBodyTable");
    t.headKey = head->Text("cHeadKey");
    t.bodyKey = head->Text("cBodyKey");
    t.linkColumn = head->Text("cLinkField");
    t.headKeyByDatabase = head->Bool("bHeadAuto");
    t.bodyKeyByDatabase = head->Bool("bBodyAuto");
    if (!checkTable(db, t.headTable, &why) || !checkColumn(db, t.headTable, t.headKey, &why)
        || !checkColumn(db, t.headTable, t.linkColumn, &why))
        return fail(why);
    // Body table checks run only when the template has a body.
    if (t.hasBody()
        && (!checkTable(db, t.bodyTable, &why) || !checkColumn(db, t.bodyTable, t.bodyKey, &why)
            || !checkColumn(db, t.bodyTable, t.linkColumn, &why)))
        return fail(why);

    KdRecordsetPtr rs = db.OpenRecordset(
        QStringLiteral("SELECT * FROM Ap_VouchTemplateItem WHERE cTemplate = ? ORDER BY iSection, iOrder"), {name});
    int headerCol = 0, bodyCol = 0;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        VoucherItemDef def;
        def.body = rs->Int("iSection") != 0;
        def.key = rs->Text("cKey").trimmed();
        def.V_Name = def.key.chopped(1);
        def.V_CName = rs->Text("cCaption");
        def.column = rs->Text("cField").trimmed();
        // An iType outside 0..5 is clamped to the nearest end rather than refused.
        def.type = VoucherItemType(qBound(0, rs->Int("iType"), 5));
        def.width = rs->Int("iWidth");
        // A null iDecimals becomes -1, meaning "not set".
        def.decimals = rs->IsNull("iDecimals") ? -1 : rs->Int("iDecimals");
        def.V_CanModify = rs->Bool("bCanModify");
        // Items start enabled exactly when they may be modified.
        def.enabled = def.V_CanModify;
        def.visible = rs->Bool("bVisible");
        def.mustInput = rs->Bool("bMustInput");
        def.style = rs->Int("iStyle");
        def.refTable = rs->Text("cRefTable").trimmed();
        def.refCode = rs->Text("cRefCode").trimmed();
        def.refName = rs->Text("cRefName").trimmed();
        def.refFrom = rs->Text("cRefFrom").trimmed();
        // A body item in a template without a body fails the whole load.
        if (def.body && !t.hasBody())
            return fail(QStringLiteral("单据模板“%1”没有表体，不能有表体字段。").arg(name));
        const QString table = def.body ? t.bodyTable : t.headTable;
        if (!def.column.isEmpty() && !checkColumn(db, table, def.column, &why))
            return fail(why);
        if (!def.refTable.isEmpty()
            && (!checkTable(db, def.refTable, &why) || !checkColumn(db, def.refTable, def.refCode, &why)
                || !checkColumn(db, def.refTable, def.refName, &why)))
            return fail(why);
        // A null row or column becomes -1, meaning no stored place, so placeFields assigns one.
        def.row = rs->IsNull("iRow") ? -1 : rs->Int("iRow");
        def.col = rs->IsNull("iCol") ? -1 : rs->Int("iCol");
        // Columns are counted separately for each section from 1. The header count is what the
        // model uses as HeaderCount.
        def.v_col = def.body ? ++bodyCol : ++headerCol;
        def.v_index = int(t.items.size()) + 1;
        t.items << def;
    }
    t.headerCount = headerCol;
    if (t.items.isEmpty())
        return fail(QStringLiteral("单据模板“%1”没有字段。").arg(name));
    t.placeFields();
    return t;
}

QVector<QPoint> VoucherTemplate::headerPlaces() const
{
    QVector<QPoint> places(headerCount, QPoint(-1, -1));
    QSet<QPair<int, int>> taken;
    QList<int> unplaced;
    for (int i = 0; i < headerCount; ++i) {
        const VoucherItemDef &def = items[i];
        // Hidden header fields keep (-1, -1) and take no place on the grid.
        if (!def.visible)
            continue;
        // The first visible field claiming a place keeps it. Later claimants of the same place,
        // and fields with no place, are queued.
        if (def.row >= 0 && def.col >= 0 && !taken.contains({def.row, def.col})) {
            taken.insert({def.row, def.col});
            places[i] = QPoint(def.col, def.row);
        } else {
            unplaced << i;
        }
    }
    int place = 0;
    for (int i : unplaced) {
        // Queued fields take the free places in row order. With kPairsPerRow = k, counter p stands
        // for row p / k and column p % k. The counter only moves forward, so each field lands
        // after the ones before it.
        while (taken.contains({place / kPairsPerRow, place % kPairsPerRow}))
            ++place;
        places[i] = QPoint(place % kPairsPerRow, place / kPairsPerRow);
        // The set holds (row, col), while the point holds x = col and y = row.
        taken.insert({places[i].y(), places[i].x()});
    }
    return places;
}

void VoucherTemplate::placeFields()
{
    int headerCol = 0, bodyCol = 0;
    for (int i = 0; i < items.size(); ++i) {
        // Renumbering here keeps v_index and v_col matching the item order even after items were
        // reordered.
        items[i].v_index = i + 1;
        items[i].v_col = items[i].body ? ++bodyCol : ++headerCol;
    }
    const QVector<QPoint> places = headerPlaces();
    for (int i = 0; i < headerCount; ++i) {
        // Only visible fields get a place written back. Hidden ones keep their stored row and
        // column.
        if (places[i].x() >= 0) {
            items[i].row = places[i].y();
            items[i].col = places[i].x();
        }
    }
}

int VoucherTemplate::headerColumns() const
{
    // The header is at least kPairsPerRow wide. A visible field placed further right widens it to
    // its column + 1.
    int columns = kPairsPerRow;
    for (int i = 0; i < headerCount; ++i) {
        if (items[i].visible)
            columns = qMax(columns, items[i].col + 1);
    }
    return columns;
}
