/*
 * Edits a copy of a voucher template's field layout and writes it back. Header fields are the
 * first headerCount items and sit on a grid of rows and at most six columns. Body fields follow
 * and are ordered by their place in the list. Every edit sets m_modified. Save checks caption
 * widths, locks the template's rows, compares them with the state noted by NoteStoredState unless
 * told to overwrite, and updates every row in one transaction.
 */
#include "kit/voucherdesign.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdtextwidths.h"

namespace {

// Room for a wide card; a header wider than this no longer fits a screen.
constexpr int kMaxPairColumns = 6;

} // namespace

VoucherDesign::VoucherDesign(const VoucherTemplate &t) : m_template(t)
{
    m_template.placeFields();
}

VoucherItemDef &VoucherDesign::item(int v_index)
{
    // v_index is 1-based; 0 or an index past the end throws.
    if (v_index < 1 || v_index > m_template.items.size())
        throw KdError(QStringLiteral("单据字段序号 %1 超出范围").arg(v_index));
    return m_template.items[v_index - 1];
}

bool VoucherDesign::takenBy(int row, int col, int *index) const
{
    // Only header fields are searched, and a hidden field never takes a cell; the first hit wins.
    for (int i = 0; i < m_template.headerCount; ++i) {
        const VoucherItemDef &def = m_template.items[i];
        if (def.visible && def.row == row && def.col == col) {
            *index = i + 1;
            return true;
        }
    }
    return false;
}

bool VoucherDesign::Move(int v_index, int rows, int cols)
{
    VoucherItemDef &def = item(v_index);
    if (def.body) {
        // A body field moves only within the body, by swapping with the item cols places away, and
        // rows is ignored. For example, v_index 5 with cols -1 swaps list slots 4 and 3, and is
        // refused if slot 3 is a header.
        const int target = v_index - 1 + cols;
        if (cols == 0 || target < m_template.headerCount || target >= m_template.items.size())
            return false;
        m_template.items.swapItemsAt(v_index - 1, target);
        m_template.placeFields();
        m_modified = true;
        return true;
    }
    // Header fields move by offset through MoveTo, which keeps them on the grid.
    return MoveTo(v_index, def.row + rows, def.col + cols);
}

bool VoucherDesign::MoveTo(int v_index, int row, int col)
{
    VoucherItemDef &def = item(v_index);
    if (def.body || !def.visible || row < 0 || col < 0 || col >= kMaxPairColumns)
        return false;
    if (row == def.row && col == def.col)
        return false;
    int other = 0;
    // A taken target swaps places: the field there moves to the moved field's old cell, so two
    // visible header fields never end up sharing a cell.
    if (takenBy(row, col, &other)) {
        item(other).row = def.row;
        item(other).col = def.col;
    }
    def.row = row;
    def.col = col;
    m_modified = true;
    return true;
}

void VoucherDesign::align(const QList<int> &v_indexes, bool sameRow)
{
    QList<int> fields;
    for (int index : v_indexes) {
        // Only visible header fields count, each once; the first of them sets the row or column
        // the others join.
        if (index >= 1 && index <= m_template.headerCount && item(index).visible && !fields.contains(index))
            fields << index;
    }
    if (fields.size() < 2)
        return;
    const VoucherItemDef &first = item(fields.first());
    const int line = sameRow ? first.row : first.col;
    for (int n = 1; n < fields.size(); ++n) {
        VoucherItemDef &def = item(fields[n]);
        if ((sameRow ? def.row : def.col) == line)
            continue;
        // Along the line, the free place nearest to where the field stands.
        const int own = sameRow ? def.col : def.row;
        const int limit = sameRow ? kMaxPairColumns : 1000;
        // Steps walk outward from the field's own place: step 0 gives own, step 1 gives own-1,
        // step 2 gives own+1, step 3 gives own-2. Places off the grid are skipped, and a field
        // with no free place stays where it is.
        for (int step = 0; step < 2 * limit; ++step) {
            const int along = own + ((step % 2) ? -(step + 1) / 2 : step / 2);
            if (along < 0 || along >= limit)
                continue;
            const int row = sameRow ? line : along, col = sameRow ? along : line;
            int other = 0;
            if (!takenBy(row, col, &other)) {
                def.row = row;
                def.col = col;
                m_modified = true;
                break;
            }
        }
    }
}

void VoucherDesign::AlignRow(const QList<int> &v_indexes)
{
    align(v_indexes, true);
}

void VoucherDesign::AlignColumn(const QList<int> &v_indexes)
{
    align(v_indexes, false);
}

QString VoucherDesign::Hide(int v_index)
{
    VoucherItemDef &def = item(v_index);
    // A must-input field refuses with a message naming it; an empty return means the field is now
    // hidden.
    if (def.mustInput)
        return QStringLiteral("“%1”是必输项目，不能删除。").arg(def.V_CName.simplified());
    if (!def.visible)
        return {};
    def.visible = false;
    // -1 marks the field as unplaced, and Save stores NULL for it.
    def.row = def.col = -1;
    m_modified = true;
    return {};
}

QList<int> VoucherDesign::HiddenItems() const
{
    QList<int> hidden;
    for (const VoucherItemDef &def : m_template.items) {
        if (!def.visible)
            hidden << def.v_index;
    }
    return hidden;
}

void VoucherDesign::Show(int v_index)
{
    VoucherItemDef &def = item(v_index);
    if (def.visible)
        return;
    def.visible = true;
    // The row and column are cleared, as Hide leaves them, before placeFields runs.
    def.row = def.col = -1;
    m_template.placeFields();
    m_modified = true;
}

void VoucherDesign::SetCaption(int v_index, const QString &caption)
{
    VoucherItemDef &def = item(v_index);
    if (def.V_CName == caption)
        return;
    def.V_CName = caption;
    m_modified = true;
}

void VoucherDesign::SetWidth(int v_index, int width)
{
    VoucherItemDef &def = item(v_index);
    if (def.width == width)
        return;
    def.width = width;
    m_modified = true;
}

// Every stored setting of the template's fields, in one text to compare.
QString VoucherDesign::storedState(KdDatabase &db) const
{
    QStringList rows;
    for (KdReader r = db.Query(QStringLiteral("SELECT cKey, cCaption, iWidth, iOrder, bVisible, iRow, iCol"
                                              " FROM Ap_VouchTemplateItem WHERE cTemplate = ? ORDER BY cKey"),
                               {m_template.name});
         r.Next();) {
        QStringList values;
        for (int i = 0; i < 7; ++i)
            values << r.Value(i).toString();
        // Columns are joined by the unit separator and rows by a newline, in cKey order, so equal
        // settings give equal texts.
        rows << values.join(QLatin1Char('\x1f'));
    }
    return rows.join(QLatin1Char('\n'));
}

void VoucherDesign::NoteStoredState(KdDatabase &db)
{
    m_storedState = storedState(db);
}

bool VoucherDesign::Save(KdDatabase &db, bool overwrite)
{
    const QString table = QStringLiteral("Ap_VouchTemplateItem");
    for (const VoucherItemDef &def : m_template.items) {
        const QString refused = KdTextWidths::Check(db, table, {{QStringLiteral("cCaption"), def.V_CName, QStringLiteral("标题")}});
        if (!refused.isEmpty())
            throw KdError(refused);
    }
    KdTransaction transaction(db);
    // The rows are taken before they are compared, so that two saves at
    // once compare one after the other.
    db.Execute(QStringLiteral("UPDATE Ap_VouchTemplateItem SET iOrder = iOrder WHERE cTemplate = ?"), {m_template.name});
    // With no state noted the check is skipped; false means the rows changed since they were
    // noted, and nothing is written.
    if (!m_storedState.isNull() && !overwrite && storedState(db) != m_storedState)
        return false;
    KdStatement update = db.Prepare(QStringLiteral(
        "UPDATE Ap_VouchTemplateItem SET cCaption = ?, iWidth = ?, iOrder = ?, bVisible = ?, iRow = ?, iCol = ?"
        " WHERE cTemplate = ? AND cKey = ?"));
    for (const VoucherItemDef &def : m_template.items) {
        // Body, hidden and unplaced fields get a NULL row and column; iOrder takes v_index.
        const bool placed = !def.body && def.visible && def.row >= 0;
        update.Execute({def.V_CName, def.width, def.v_index, def.visible ? 1 : 0,
                        placed ? QVariant(def.row) : QVariant(), placed ? QVariant(def.col) : QVariant(),
                        m_template.name, def.key});
    }
    // The new state is read inside the transaction and kept only once commit returns, so a
    // throwing commit leaves the old state to compare against.
    const QString saved = m_storedState.isNull() ? QString() : storedState(db);
    transaction.commit();
    m_storedState = saved;
    m_modified = false;
    return true;
}
