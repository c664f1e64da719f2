/*
 * Edits a copy of a print template in a dialog: the title in a line edit and, for each section,
 * one table whose rows are that section's fields. The constructor builds one tab for the head
 * (section 0) and one for the lines (section 1). Each tab has up and down buttons that call
 * moveRow. edited() reads the title and both tables back into a new Template, so the row order
 * becomes the field order. The stored m_template supplies only what the tables do not show.
 */
#include "print/frmprndesign.h"

#include "platform/dialogbuttons.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column indexes shared by fill, moveRow and edited; the header labels in the constructor are set
// in this same order.
enum Col { ColShown = 0, ColCaption, ColWidth, ColField };

} // namespace

frmPrnDesign::frmPrnDesign(const KdPrnTemplate::Template &t, QWidget *parent) : QDialog(parent), m_template(t)
{
    setObjectName(QStringLiteral("frmPrnDesign"));
    setWindowTitle(QStringLiteral("打印模板设计"));
    auto *layout = new QVBoxLayout(this);
    auto *titleRow = new QHBoxLayout;
    auto *titleLabel = new QLabel(QStringLiteral("标题(&T)："), this);
    txtTitle = new QLineEdit(t.title, this);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    // Titles longer than 40 characters cannot be typed.
    txtTitle->setMaxLength(40);
    titleLabel->setBuddy(txtTitle);
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(txtTitle, 1);
    layout->addLayout(titleRow);

    auto *tabs = new QTabWidget(this);
    const char *names[] = {"表头", "表体"};
    // The loop index serves as the Field section number and as the index into m_tables and names.
    for (int section = 0; section < 2; ++section) {
        auto *page = new QWidget(tabs);
        auto *pageLayout = new QHBoxLayout(page);
        auto *grid = new QTableWidget(0, 4, page);
        grid->setObjectName(section == 0 ? QStringLiteral("grdHead") : QStringLiteral("grdBody"));
        grid->setHorizontalHeaderLabels({QStringLiteral("打印"), QStringLiteral("栏目名称"), QStringLiteral("宽度"),
                                         QStringLiteral("字段")});
        grid->verticalHeader()->hide();
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->horizontalHeader()->setSectionResizeMode(ColCaption, QHeaderView::Stretch);
        grid->setColumnWidth(ColShown, 48);
        grid->setColumnWidth(ColWidth, 60);
        // Stored before fill, which looks the table up in m_tables by section.
        m_tables[section] = grid;
        fill(section);
        pageLayout->addWidget(grid, 1);
        auto *moves = new QVBoxLayout;
        auto *up = new QPushButton(QStringLiteral("上移(&U)"), page);
        up->setObjectName(section == 0 ? QStringLiteral("cmdHeadUp") : QStringLiteral("cmdBodyUp"));
        auto *down = new QPushButton(QStringLiteral("下移(&D)"), page);
        down->setObjectName(section == 0 ? QStringLiteral("cmdHeadDown") : QStringLiteral("cmdBodyDown"));
        // The lambda captures the section by value, so each tab's buttons move rows in their own
        // table.
        connect(up, &QPushButton::clicked, this, [this, section] { moveRow(section, -1); });
        connect(down, &QPushButton::clicked, this, [this, section] { moveRow(section, 1); });
        moves->addWidget(up);
        moves->addWidget(down);
        moves->addStretch();
        pageLayout->addLayout(moves);
        tabs->addTab(page, QString::fromUtf8(names[section]));
    }
    layout->addWidget(tabs, 1);
    layout->addWidget(AddOkCancelButtons(this));
    resize(520, 420);
}

// Appends one row per field of the section, in the order m_template.fields holds them, so a loaded
// template's rows follow its print order. Only the caption and width cells are editable. The shown
// cell is a check box, and the field name cannot be changed, since edited() and Save match fields
// by section and name.
void frmPrnDesign::fill(int section)
{
    QTableWidget *grid = m_tables[section];
    for (const KdPrnTemplate::Field &f : m_template.fields) {
        if (f.section != section)
            continue;
        const int row = grid->rowCount();
        grid->insertRow(row);
        auto *shown = new QTableWidgetItem;
        shown->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        shown->setCheckState(f.shown ? Qt::Checked : Qt::Unchecked);
        grid->setItem(row, ColShown, shown);
        grid->setItem(row, ColCaption, new QTableWidgetItem(f.caption));
        auto *width = new QTableWidgetItem;
        // Held as an int in the edit role, so the standard delegate edits it as a number and
        // edited() reads it back with toInt.
        width->setData(Qt::EditRole, f.width);
        grid->setItem(row, ColWidth, width);
        auto *field = new QTableWidgetItem(f.field);
        field->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(row, ColField, field);
    }
}

// Swaps the current row with its neighbour. It does nothing when no row is current or when the
// neighbour would fall outside the table, for example row 0 with step -1.
void frmPrnDesign::moveRow(int section, int step)
{
    QTableWidget *grid = m_tables[section];
    const int row = grid->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= grid->rowCount())
        return;
    // Both items are taken out before either is set back, because setItem on an occupied cell
    // replaces the item already there.
    for (int col = 0; col < grid->columnCount(); ++col) {
        QTableWidgetItem *a = grid->takeItem(row, col);
        QTableWidgetItem *b = grid->takeItem(target, col);
        grid->setItem(row, col, b);
        grid->setItem(target, col, a);
    }
    // Keeps the moved row current so repeated clicks keep moving it; column 0 is used when no
    // column was current.
    grid->setCurrentCell(target, grid->currentColumn() < 0 ? 0 : grid->currentColumn());
}

// Builds the result from the tables, not from m_template.fields. Each section's rows, in display
// order, get order 1, 2, 3 and so on, so moving a row renumbers every field after it. Key, tables
// and link come unchanged from m_template.
KdPrnTemplate::Template frmPrnDesign::edited() const
{
    KdPrnTemplate::Template t = m_template;
    t.title = txtTitle->text().trimmed();
    t.fields.clear();
    for (int section = 0; section < 2; ++section) {
        const QTableWidget *grid = m_tables[section];
        for (int row = 0; row < grid->rowCount(); ++row) {
            KdPrnTemplate::Field f;
            f.section = section;
            f.field = grid->item(row, ColField)->text();
            f.caption = grid->item(row, ColCaption)->text().trimmed();
            // An empty or non-numeric width reads as 0 and is raised to 1; anything above 100
            // becomes 100.
            f.width = std::clamp(grid->item(row, ColWidth)->data(Qt::EditRole).toInt(), 1, 100);
            f.order = row + 1;
            f.shown = grid->item(row, ColShown)->checkState() == Qt::Checked;
            t.fields << f;
        }
    }
    return t;
}
