/*
 * Keeps a per-view list of result columns in table KdColSet, one row per column, with the
 * fixed-column count repeated on every row. Load snapshots the stored rows into m_shown and reads
 * them in iIndex order. It uses them only if every row passes the name and sort checks, and falls
 * back to the defaults otherwise. Save checks against that snapshot inside a transaction, rewrites
 * all rows and snapshots again. EditColumns edits a copy in a dialog and saves it, restoring the
 * loaded set if the save throws.
 */
#include "platform/controls/kdcolset.h"

#include "kit/kderror.h"
#include "platform/modalseam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The rows m_shown keeps; Load and Save both snapshot with this same query and table name.
QString storedSetSql()
{
    return QStringLiteral("SELECT iIndex, cFieldName, cCaption, iWidth, bVisible, cSortOrder, iFixedCols"
                          " FROM KdColSet WHERE cTbName = ?");
}

} // namespace

// Takes effect only at the next Load, and only when no sound stored set exists.
void KdColSet::SetDefaults(const QList<KdColumn> &columns, int fixedCols)
{
    m_defaults = columns;
    m_defaultFixed = fixedCols;
}

bool KdColSet::IsPlainName(const QString &name)
{
    // A letter or underscore, then at most 39 more letters, digits or underscores, so 1 to 40
    // characters in all: "cName" passes, "c Name" and "a;b" fail. The pattern is compiled once.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,39}$"));
    return plain.match(name).hasMatch();
}

bool KdColSet::IsSortOrder(const QString &order)
{
    // Case-insensitive, so "asc" passes; empty means no sort.
    return order.isEmpty() || order.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0
        || order.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
}

void KdColSet::Load(const KdDatabase &db, const QString &tbName)
{
    m_db = db;
    cTbName = tbName;
    m_shown.read(m_db, storedSetSql(), {tbName});
    QList<KdColumn> stored;
    int fixed = 0;
    bool sound = true;
    KdReader r = m_db.Query(QStringLiteral("SELECT cFieldName, cCaption, iWidth, bVisible, cSortOrder, iFixedCols"
                                           " FROM KdColSet WHERE cTbName = ? ORDER BY iIndex"),
                            {tbName});
    while (r.Next()) {
        KdColumn c;
        c.FieldName = r.Text(QStringLiteral("cFieldName")).trimmed();
        c.Caption = r.Text(QStringLiteral("cCaption"));
        c.Width = r.Int(QStringLiteral("iWidth"));
        c.Visible = r.Bool(QStringLiteral("bVisible"));
        c.SortOrder = r.Text(QStringLiteral("cSortOrder")).trimmed().toUpper();
        // Every row carries the count, and the last row read sets it.
        fixed = r.Int(QStringLiteral("iFixedCols"));
        // One bad row rejects the whole stored set: ten good rows plus one field named "a b" give
        // the defaults.
        sound = sound && IsPlainName(c.FieldName) && IsSortOrder(c.SortOrder);
        stored << c;
    }
    // No rows, or an unsound set, leave Stored false so that the defaults are shown.
    Stored = !stored.isEmpty() && sound;
    if (!Stored) {
        Columns = m_defaults;
        FixedCols = m_defaultFixed;
    } else {
        Columns = stored;
        FixedCols = fixed;
    }
    renumber();
}

// Makes Index each column's position and clamps FixedCols to 0..column count: 5 fixed over 3
// columns becomes 3.
void KdColSet::renumber()
{
    for (int i = 0; i < Columns.size(); ++i)
        Columns[i].Index = i;
    FixedCols = std::clamp(FixedCols, 0, int(Columns.size()));
}

KdColumn *KdColSet::Column(const QString &fieldName)
{
    for (KdColumn &c : Columns)
        if (c.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const KdColumn *KdColSet::Column(const QString &fieldName) const
{
    // Shares the search with the non-const overload; the result is handed out const.
    return const_cast<KdColSet *>(this)->Column(fieldName);
}

void KdColSet::SaveWidths()
{
    // Widths are not handled on their own: the whole set is stored as Columns now holds it.
    Save();
}

void KdColSet::Save()
{
    KdTransaction transaction(m_db);
    // Taken before they are compared, so that two saves compare one after the other.
    m_db.Execute(QStringLiteral("UPDATE KdColSet SET cTbName = cTbName WHERE cTbName = ?"), {cTbName});
    // Rows another writer changed since the snapshot stop the save before the delete, so nothing
    // of this set is written.
    if (!m_shown.changedSince(m_db).isEmpty())
        throw KdError(ShownRows::changedText(QStringLiteral("此列表的栏目设置")));
    // Deletes and then reinserts every row, so removed or reordered columns leave no stale rows.
    m_db.Execute(QStringLiteral("DELETE FROM KdColSet WHERE cTbName = ?"), {cTbName});
    for (const KdColumn &c : Columns)
        m_db.Execute(QStringLiteral("INSERT INTO KdColSet (cTbName, iIndex, cFieldName, cCaption, iWidth, bVisible,"
                                    " cSortOrder, iFixedCols) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {cTbName, c.Index, c.FieldName, c.Caption, c.Width, c.Visible ? 1 : 0, c.SortOrder, FixedCols});
    // Commit is reached only when every statement succeeded.
    transaction.commit();
    Stored = true;
    // Snapshots what was just written, so the next save compares against it rather than against
    // the Load state.
    m_shown.read(m_db, storedSetSql(), {cTbName});
}

namespace {

// Table column order; it matches the header labels set in EditColumns.
enum SetCol { ColField, ColCaption, ColVisible, ColWidth, ColSort };

// Field names are read-only and visibility is a checkable item. Width and sort are cell widgets
// that takeRow reads back by casting, so both functions must agree on the widget types.
void putRow(QTableWidget *table, int row, const KdColumn &c)
{
    auto *field = new QTableWidgetItem(c.FieldName);
    field->setFlags(field->flags() & ~Qt::ItemIsEditable);
    table->setItem(row, ColField, field);
    table->setItem(row, ColCaption, new QTableWidgetItem(c.Caption));
    auto *visible = new QTableWidgetItem;
    visible->setFlags((visible->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    visible->setCheckState(c.Visible ? Qt::Checked : Qt::Unchecked);
    table->setItem(row, ColVisible, visible);
    auto *width = new QSpinBox(table);
    // Widths in twips, 0 to 20000 in steps of 100.
    width->setRange(0, 20000);
    width->setSingleStep(100);
    width->setValue(c.Width);
    table->setCellWidget(row, ColWidth, width);
    auto *sort = new QComboBox(table);
    sort->addItem(QStringLiteral("不排序"), QString());
    sort->addItem(QStringLiteral("升序"), QStringLiteral("ASC"));
    sort->addItem(QStringLiteral("降序"), QStringLiteral("DESC"));
    // A sort order that matches no item makes findData return -1, which falls back to the no-sort
    // item.
    sort->setCurrentIndex(std::max(0, sort->findData(c.SortOrder)));
    table->setCellWidget(row, ColSort, sort);
}

// Index stays 0 here; renumber sets it once the list is taken.
KdColumn takeRow(const QTableWidget *table, int row)
{
    KdColumn c;
    c.FieldName = table->item(row, ColField)->text();
    c.Caption = table->item(row, ColCaption)->text();
    c.Visible = table->item(row, ColVisible)->checkState() == Qt::Checked;
    c.Width = static_cast<QSpinBox *>(table->cellWidget(row, ColWidth))->value();
    c.SortOrder = static_cast<QComboBox *>(table->cellWidget(row, ColSort))->currentData().toString();
    return c;
}

} // namespace

bool KdColSet::EditColumns(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("KdColSetDialog"));
    dialog.setWindowTitle(QStringLiteral("栏目设置"));
    auto *table = new QTableWidget(int(Columns.size()), 5, &dialog);
    table->setObjectName(QStringLiteral("ColumnTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("栏目名称"), QStringLiteral("显示"),
                                      QStringLiteral("宽度"), QStringLiteral("排序")});
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int i = 0; i < Columns.size(); ++i)
        putRow(table, i, Columns.at(i));
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);

    auto *fixed = new QSpinBox(&dialog);
    fixed->setObjectName(QStringLiteral("FixedCols"));
    fixed->setPrefix(QStringLiteral("固定列数："));
    // The fixed count cannot exceed the number of columns.
    fixed->setRange(0, int(Columns.size()));
    fixed->setValue(FixedCols);
    auto *up = new QPushButton(QStringLiteral("上移"), &dialog);
    up->setObjectName(QStringLiteral("cmdUp"));
    auto *down = new QPushButton(QStringLiteral("下移"), &dialog);
    down->setObjectName(QStringLiteral("cmdDown"));
    // Swaps the current row with its neighbour by reading both and writing them back crossed. Up
    // on the first row or down on the last does nothing, and the current cell follows the moved
    // row.
    const auto move = [table](int step) {
        const int row = table->currentRow();
        const int to = row + step;
        if (row < 0 || to < 0 || to >= table->rowCount())
            return;
        const KdColumn a = takeRow(table, row), b = takeRow(table, to);
        putRow(table, row, b);
        putRow(table, to, a);
        table->setCurrentCell(to, ColCaption);
    };
    QObject::connect(up, &QPushButton::clicked, table, [move] { move(-1); });
    QObject::connect(down, &QPushButton::clicked, table, [move] { move(1); });
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确认"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addWidget(fixed);
    row->addStretch();
    row->addWidget(up);
    row->addWidget(down);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(table);
    layout->addLayout(row);
    layout->addWidget(box);
    dialog.resize(560, 420);
    if (ModalSeam::execDialog(&dialog) != QDialog::Accepted)
        return false;

    QList<KdColumn> edited;
    for (int i = 0; i < table->rowCount(); ++i)
        edited << takeRow(table, i);
    // Compared by position, so a reorder alone counts as a change.
    bool changed = fixed->value() != FixedCols || edited.size() != Columns.size();
    for (int i = 0; !changed && i < edited.size(); ++i) {
        const KdColumn &a = edited.at(i), &b = Columns.at(i);
        changed = a.FieldName != b.FieldName || a.Caption != b.Caption || a.Visible != b.Visible
            || a.Width != b.Width || a.SortOrder != b.SortOrder;
    }
    // Nothing changed: no save, and the same result as cancel.
    if (!changed)
        return false;
    // Copies kept to put back if Save throws.
    const QList<KdColumn> loaded = Columns;
    const int loadedFixed = FixedCols;
    Columns = edited;
    FixedCols = fixed->value();
    // Gives the edited columns their new Index values before Save writes them.
    renumber();
    try {
        Save();
    } catch (const KdError &e) {
        Columns = loaded;
        FixedCols = loadedFixed;
        ModalSeam::messageBox(parent, QStringLiteral("提示"), e.description(), 48);
        return false;
    }
    return true;
}
