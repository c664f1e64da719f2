/*
 * Sets which items go into the digest of vouchers made from each kind of operation, and in what
 * order. A tree of making kinds sits beside a grid with the item text in column 0 and "Y" in
 * column 1 when the item is chosen. Picking a node loads that kind's stored items, and the
 * toolbar, double-click and Space change the choices and the row order only in the grid. Save
 * writes the grid through SaveDigestSettings against the list as it was read. The label under the
 * grid shows the node and its chosen items.
 */
#include "workbenchui/frmdigset.h"

#include "common/sessioncontext.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "platform/controls/flexgrid.h"
#include "queriesui/guarded.h"
#include "vouchers/zdstaging.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// ButtonClick matches these keys exactly, including the lower-case "exit".
const ToolButtonDef kDigsetButtons[] = {
    {"Save", "保存"}, {"AllSelect", "全选"}, {"AllCancel", "全消"}, {"Up", "上移"},
    {"Down", "下移"}, {"Help", "帮助"},      {"exit", "退出"},
};

// Each tree node holds its kind under this role; the root holds -1, so picking it lists nothing.
constexpr int KindRole = Qt::UserRole;

} // namespace

frmDigset::frmDigset(const QString &cZdType, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDigset"));
    setWindowTitle(QStringLiteral("摘要设置"));
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each toolbar action runs under RunGuarded, as do node changes.
    AddToolButtons(Toolbar1, kDigsetButtons, [this](const QString &key) { RunGuarded([this, key] { ButtonClick(key); }); });
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setMinimumWidth(160);
    Grid = new FlexGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetSelectionMode(1);
    Grid->SetFixedCols(0);
    Grid->SetFormatString(QStringLiteral("^设置内容|^选中"));
    Grid->SetColWidth(0, 2000);
    Grid->SetColWidth(1, 1500);
    Grid->SetColAlignment(1, 4);
    // Row 0 is the header; data rows start at 1, which every loop and bound check below relies on.
    Grid->SetRows(1);
    Grid->setMinimumWidth(300);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Toolbar1);
    auto *body = new QHBoxLayout;
    body->addWidget(TreeView1);
    body->addWidget(Grid, 1);
    layout->addLayout(body, 1);
    layout->addWidget(Label1);
    resize(560, 420);

    auto *root = new QTreeWidgetItem(TreeView1, {QStringLiteral("凭证摘要设置")});
    root->setData(0, KindRole, -1);
    // The documents node is named for the current side, receivables for AR and payables otherwise.
    const QString documents = gSession.cFlag == QLatin1String("AR") ? QStringLiteral("应收单制单")
                                                                    : QStringLiteral("应付单制单");
    const std::pair<QString, int> nodes[] = {
        {QStringLiteral("发票制单"), 0}, {documents, 1},  {QStringLiteral("核销制单"), 2},     {QStringLiteral("转账制单"), 3},
        {QStringLiteral("并账制单"), 4}, {QStringLiteral("现结制单"), 6}, {QStringLiteral("汇兑损益制单"), 7},
    };
    // The tree starts on the node whose kind equals DigestKind(cZdType), and on the root when none
    // does.
    QTreeWidgetItem *start = root;
    const int wanted = DigestKind(cZdType);
    for (const auto &[text, kind] : nodes) {
        auto *node = new QTreeWidgetItem(root, {text});
        node->setData(0, KindRole, kind);
        if (kind == wanted)
            start = node;
    }
    root->setExpanded(true);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *node) { RunGuarded([this, node] { nodeClicked(node); }); });
    connect(Grid, &FlexGrid::DblClick, this, [this](int row, int) { toggle(row); });
    Grid->installEventFilter(this);
    TreeView1->setCurrentItem(start);
    nodeClicked(start);
}

void frmDigset::nodeClicked(QTreeWidgetItem *node)
{
    if (!node)
        return;
    const int kind = node->data(0, KindRole).toInt();
    // Choosing the root empties the grid but keeps m_kind, the last listed kind.
    m_listed = kind >= 0;
    if (m_listed)
        m_kind = kind;
    fill();
}

// The kind's items as they are stored now; the save compares this read.
void frmDigset::fill()
{
    Grid->SetRows(1);
    // Cleared first, so on the root there is no read list for save to compare against.
    m_read = {};
    if (m_listed) {
        EngineContext ctx = SessionEngineContext();
        m_read = LoadDigestSettings(ctx, m_kind);
        for (const DigestSetting &item : std::as_const(m_read.items))
            Grid->AddItem(item.cItem + QLatin1Char('\t') + (item.selected ? QStringLiteral("Y") : QString()));
        if (Grid->Rows() > 1)
            Grid->SetRow(1);
    }
    refreshCaption();
}

// Writes what the user changed; an item another user changed since the
// list was read is named and nothing is written, the list kept as typed.
void frmDigset::save()
{
    if (!m_listed)
        return;
    QVector<DigestSetting> items;
    // The grid's row order becomes the stored order, and a non-empty second column means chosen.
    for (int row = 1; row < Grid->Rows(); ++row)
        items.append({Grid->TextMatrix(row, 0), !Grid->TextMatrix(row, 1).isEmpty()});
    EngineContext ctx = SessionEngineContext();
    // On a refusal nothing is written and the grid keeps what was typed, so the user can see the
    // conflict.
    if (const QString refusal = SaveDigestSettings(ctx, m_read, items); !refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Information);
        return;
    }
    // After a save the kind is read again, and the same row is made current when it still exists.
    const int row = Grid->Row();
    fill();
    if (row > 0 && row < Grid->Rows())
        Grid->SetRow(row);
}

void frmDigset::refreshCaption()
{
    QStringList chosen;
    for (int row = 1; row < Grid->Rows(); ++row)
        if (!Grid->TextMatrix(row, 1).isEmpty())
            chosen << Grid->TextMatrix(row, 0);
    // Example: node "核销制单" with items A and B chosen gives "核销制单：A-B".
    const QString node = TreeView1->currentItem() ? TreeView1->currentItem()->text(0) : QString();
    Label1->setText(node + QStringLiteral("：") + chosen.join(QLatin1Char('-')));
}

void frmDigset::toggle(int row)
{
    // The header row and rows past the end are ignored.
    if (row < 1 || row >= Grid->Rows())
        return;
    Grid->SetTextMatrix(row, 1, Grid->TextMatrix(row, 1).isEmpty() ? QStringLiteral("Y") : QString());
    refreshCaption();
}

void frmDigset::swapRows(int row, int other)
{
    // Up on the first data row gives other 0 and Down on the last gives Rows(), and both are
    // ignored; the current row follows the moved item.
    if (row < 1 || other < 1 || row >= Grid->Rows() || other >= Grid->Rows())
        return;
    for (int col = 0; col < 2; ++col) {
        const QString text = Grid->TextMatrix(row, col);
        Grid->SetTextMatrix(row, col, Grid->TextMatrix(other, col));
        Grid->SetTextMatrix(other, col, text);
    }
    Grid->SetRow(other);
    refreshCaption();
}

void frmDigset::ButtonClick(const QString &key)
{
    if (key == QLatin1String("Help"))
        return PressHelpKey(this);
    if (key == QLatin1String("AllSelect") || key == QLatin1String("AllCancel")) {
        for (int row = 1; row < Grid->Rows(); ++row)
            Grid->SetTextMatrix(row, 1, key == QLatin1String("AllSelect") ? QStringLiteral("Y") : QString());
        refreshCaption();
    } else if (key == QLatin1String("Up")) {
        swapRows(Grid->Row(), Grid->Row() - 1);
    } else if (key == QLatin1String("Down")) {
        swapRows(Grid->Row(), Grid->Row() + 1);
    } else if (key == QLatin1String("Save")) {
        save();
    } else if (key == QLatin1String("exit")) {
        close();
    }
}

// Space toggles the current row, as a double-click does.
bool frmDigset::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        toggle(Grid->Row());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
