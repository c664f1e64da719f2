/*
 * Runs the subject-settings window. A tree of eight nodes on the left picks a page in the stacked
 * widget on the right, shown under a bold title. The basic page is a grid of KdEdit fields keyed
 * by field number, and each field is checked and written as the focus leaves it. The control and
 * product grids write a row as it is left. The other nodes hand over to page objects for settle
 * styles, aging and alarm bands, bad debt and document types; these report whether add and delete
 * apply. canLeavePage() guards tree clicks and closing, bCanLeave carries the latest check's
 * answer, and the subjects task is ended once on close or destruction.
 */
#include "settingsui/frmkmset.h"

#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/subjectpick.h"
#include "commonui/toolbuttons.h"
#include "commonui/uihelpers.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/rtprn.h"
#include "platform/controls/supergrid.h"
#include "print/printreport.h"
#include "settingsui/baddebtpage.h"
#include "settingsui/gridpages.h"
#include "settingsui/intervalpage.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A null key makes a separator. Otherwise the key is both the action's object name and the string
// passed to Toolbar1_ButtonClick.
struct KmsetButton
{
    const char *key;
    const char *caption;
};

const KmsetButton kKmsetButtons[] = {{"PrintSetUp", "设置"}, {"print", "打印"},  {"preview", "预览"}, {"out", "输出"},
                           {nullptr, ""},          {"add", "增加"},    {"delete", "删除"},  {nullptr, ""},
                           {"help", "帮助"},       {"exit", "退出"}};

struct Node
{
    const char *key;
    const char *text;
};

// Each key is stored as the tree item's user data, and loadNode() and nodeOf() compare against it.
const Node kNodes[] = {{"ywkm", "基本科目设置"},   {"kzkm", "控制科目设置"},   {"cpkm", "产品科目设置"},
                       {"jsfskm", "结算方式科目设置"}, {"SetBad", "坏账准备设置"}, {"SetZl", "账龄区间设置"},
                       {"SetAlarm", "报警级别设置"},   {"SetDj", "单据类型设置"}};

// The page of each tree key: its page name, help context (payables,
// receivables) and print table (0 none).
struct PageInfo
{
    const char *key;
    const char *page;
    int helpAp, helpAr, printTable;
};

// Only the nodes that showPage() handles appear here. The basic, control and product pages set
// their titles and help themselves.
const PageInfo kPageInfo[] = {{"jsfskm", "supergrid3", 35001002, 34001002, 25},
                              {"SetBad", "supergrid6", 34001003, 34001003, 0},
                              {"SetZl", "supergrid4", 35001003, 34001004, 26},
                              {"SetAlarm", "supergrid5", 35001004, 34001005, 27},
                              {"SetDj", "supergrid7", 35001005, 34001006, 28}};

// Either a tree key or a page name matches, so showPage() can look up by key and PrnSet() by
// m_curPage.
const PageInfo *pageInfo(const QString &keyOrPage)
{
    for (const PageInfo &info : kPageInfo)
        if (keyOrPage == QLatin1String(info.key) || keyOrPage == QLatin1String(info.page))
            return &info;
    return nullptr;
}

QString task()
{
    return gSession.cFlag + QStringLiteral("0401");
}

// The right column's captions and fields, top to bottom: caption, field.
struct Caption
{
    int field;
    const char *text;
};

// Each field number indexes m_fields; the same numbers are used by the basic-page engine calls.
const Caption kRightColumn[] = {{14, "采购科目"}, {15, "采购税金科目"}, {0, "现金折扣科目"},
                                {1, "汇兑损益科目"}, {26, "币种兑换差异科目"}};

} // namespace

frmKmset::frmKmset(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmKmset"));
    setWindowTitle(gSession.cFlag == QLatin1String("AR") ? QStringLiteral("客户往来科目设置")
                                                          : QStringLiteral("供应商往来科目设置"));
    // Closing deletes the window, so closeEvent is the last point where the task is ended and
    // margins are saved.
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContextID", 35001002);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const KmsetButton &b : kKmsetButtons) {
        if (!b.key) {
            Toolbar1->addSeparator();
            continue;
        }
        const QString key = QLatin1String(b.key);
        QAction *action = Toolbar1->addAction(QString());
        action->setObjectName(key);
        // Each action passes its own key, so one handler serves every button.
        connect(action, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
    }
    // Captions and tooltips are set only after every action exists, because TBReDraw() looks each
    // one up by name.
    TBReDraw();

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    auto *root = new QTreeWidgetItem(TreeView1, {QStringLiteral("设置科目")});
    // The root's "z" key makes loadNode() ignore clicks on the root.
    root->setData(0, Qt::UserRole, QStringLiteral("z"));
    for (const Node &n : kNodes) {
        auto *item = new QTreeWidgetItem(root, {QString::fromUtf8(n.text)});
        item->setData(0, Qt::UserRole, QLatin1String(n.key));
    }
    root->setExpanded(true);
    // The filter sits on the viewport so a mouse press is seen before the tree changes its current
    // item.
    TreeView1->viewport()->installEventFilter(this);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    QFont title = Label3->font();
    title.setBold(true);
    // The title font is bold and 1.3 times the normal size: for example, 9 points become 11.7.
    title.setPointSizeF(title.pointSizeF() * 1.3);
    Label3->setFont(title);

    m_pages = new QStackedWidget(this);
    Frame1 = new QWidget(m_pages);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    buildBasicPage(Frame1);
    SuperGrid1 = new SuperGrid(m_pages);
    SuperGrid1->setObjectName(QStringLiteral("SuperGrid1"));
    SuperGrid2 = new SuperGrid(m_pages);
    SuperGrid2->setObjectName(QStringLiteral("SuperGrid2"));
    // Frame1, SuperGrid1 and SuperGrid2 are added first. The numbered grids and the bad-debt frame
    // follow; pages are shown by widget, not by index.
    for (QWidget *page : {Frame1, static_cast<QWidget *>(SuperGrid1), static_cast<QWidget *>(SuperGrid2)})
        m_pages->addWidget(page);
    const auto newGrid = [this](int number) {
        auto *grid = new SuperGrid(m_pages);
        grid->setObjectName(QStringLiteral("SuperGrid%1").arg(number));
        m_pages->addWidget(grid);
        return grid;
    };
    SuperGrid3 = newGrid(3);
    SuperGrid4 = newGrid(4);
    SuperGrid5 = newGrid(5);
    SuperGrid7 = newGrid(7);
    Frame2 = new BadDebtPage(m_pages);
    m_pages->addWidget(Frame2);
    // The page objects take over the grids made above; loading, adding and removing on those grids
    // go through them.
    m_styles = new SettleStylePage(SuperGrid3, this, this);
    m_aging = new IntervalPage(IntervalKind::Aging, SuperGrid4, this);
    m_alarm = new IntervalPage(IntervalKind::Alarm, SuperGrid5, this);
    m_types = new VouchTypePage(SuperGrid7, this);
    connect(m_styles, &SettleStylePage::addDeleteEnabled, this, &frmKmset::setAddDelete);
    connect(m_aging, &IntervalPage::addDeleteEnabled, this, &frmKmset::setAddDelete);
    connect(m_alarm, &IntervalPage::addDeleteEnabled, this, &frmKmset::setAddDelete);
    connect(Frame2, &BadDebtPage::addDeleteEnabled, this, &frmKmset::setAddDelete);
    // The document types page can enable add and delete separately; the other pages switch both
    // together.
    connect(m_types, &VouchTypePage::addDeleteEnabled, this, &frmKmset::setAddAndDelete);
    // The pages that add and delete offer both on a right click too.
    for (SuperGrid *grid : {SuperGrid3, SuperGrid4, SuperGrid5, SuperGrid7,
                            Frame2->findChild<SuperGrid *>(QStringLiteral("SuperGrid6"))})
        OfferMainMenu(grid, QStringLiteral("popKm"));
    // A typed subject in the control or product grid is checked cell by cell and may be replaced
    // with its code.
    for (SuperGrid *grid : {SuperGrid1, SuperGrid2})
        connect(grid, &SuperGrid::CellCheck, this,
                [this, grid](QString &text, int &cancel, int, int col) { subjectCellCheck(grid, text, cancel, col); });
    // Leaving a row writes the whole row at once.
    connect(SuperGrid1, &SuperGrid::RowLeave, this,
            [this](int &cancel, int row, int &col) { gridRowLeave(SuperGrid1, cancel, row, col); });
    connect(SuperGrid2, &SuperGrid::RowLeave, this,
            [this](int &cancel, int row, int &col) { gridRowLeave(SuperGrid2, cancel, row, col); });
    connect(SuperGrid1, &SuperGrid::RefClick, this, [this](QString &text, int, int) { gridRef(SuperGrid1, text); });
    connect(SuperGrid2, &SuperGrid::RefClick, this, [this](QString &text, int, int) { gridRef(SuperGrid2, text); });

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(Label3);
    rightLayout->addWidget(m_pages, 1);
    auto *split = new QSplitter(this);
    split->setObjectName(QStringLiteral("MobbResize1"));
    split->addWidget(TreeView1);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 560});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Toolbar1);
    layout->addWidget(split, 1);
    resize(880, 580);

    // Margins are read for print tables 23 to 28, the same range closeEvent saves.
    for (int table = 23; table <= 28; ++table)
        PrnMarginCls().MarginInit(this, table);
    // The first page shown is the basic page, which has no add or delete.
    setAddDelete(false);
    loadBasicPage();
    TreeView1->setCurrentItem(nodeOf(QStringLiteral("ywkm")));
    // The page is loaded directly, because the currentItemChanged connection is made only after
    // this call, so the first page loads once.
    loadNode(TreeView1->currentItem());
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { loadNode(item); });
}

frmKmset::~frmKmset()
{
    // This ends the task if the window is destroyed without going through closeEvent.
    if (!m_taskEnded)
        TaskEnd(task());
}

QTreeWidgetItem *frmKmset::nodeOf(const QString &key) const
{
    // Only children of the single root item are searched; an unknown key gives null.
    QTreeWidgetItem *root = TreeView1->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->data(0, Qt::UserRole).toString() == key)
            return root->child(i);
    }
    return nullptr;
}

void frmKmset::TBReDraw()
{
    for (const KmsetButton &b : kKmsetButtons) {
        if (!b.key)
            continue;
        QAction *action = Toolbar1->findChild<QAction *>(QLatin1String(b.key));
        action->setText(QString::fromUtf8(b.caption));
        // Only the print setup button has a tooltip that differs from its caption.
        action->setToolTip(qstrcmp(b.key, "PrintSetUp") == 0 ? QStringLiteral("打印设置") : QString::fromUtf8(b.caption));
    }
}

void frmKmset::setAddDelete(bool enabled)
{
    setAddAndDelete(enabled, enabled);
}

void frmKmset::setAddAndDelete(bool add, bool del)
{
    // The toolbar buttons and the main window's menu entries are kept in step.
    Toolbar1->findChild<QAction *>(QStringLiteral("add"))->setEnabled(add);
    Toolbar1->findChild<QAction *>(QStringLiteral("delete"))->setEnabled(del);
    if (auto *main = qobject_cast<QMainWindow *>(gfrmMain)) {
        if (auto *entry = main->findChild<QAction *>(QStringLiteral("mnuKmAdd")))
            entry->setEnabled(add);
        if (auto *entry = main->findChild<QAction *>(QStringLiteral("mnuKmDel")))
            entry->setEnabled(del);
    }
}

// ---- basic subjects -----------------------------------------------------

void frmKmset::buildBasicPage(QWidget *frame)
{
    // Separate tax columns decide which basic fields and tax captions are visible.
    const bool separateTax = gSession.bJSFL;
    // Each field with the caption that names it in a refusal: its block and currency.
    const auto field = [this, frame](int index, const QString &caption = QStringLiteral("科目")) {
        // The caption is kept with the field number so a write refusal can name the field.
        m_fieldCaptions.insert(index, caption);
        auto *edit = new KdEdit(KdEdit::CodeField, frame);
        // The object name carries the field number, for example "Edit1(6)".
        edit->setObjectName(QStringLiteral("Edit1(%1)").arg(index));
        edit->setMaximumWidth(130);
        connect(edit, &KdEdit::Validate, this, [this, index](bool &cancel) {
            // RunShowingErrors wraps the check so an error is reported instead of escaping the
            // signal handler.
            RunShowingErrors([&] { basicLeft(index, cancel); });
        });
        connect(edit, &KdEdit::ButtonClick, this, [this, index] { RunShowingErrors([&] { basicPicked(index); }); });
        connect(edit, &KdEdit::KeyDown, this, [this, index](int &code, int shift) {
            // Up with no shift moves to the field above, and the code is zeroed so the edit does
            // not handle the key as well.
            if (shift == 0 && code == KeyCode::Up) {
                code = 0;
                basicUp(index);
            }
        });
        // From the exchange gain and loss subject Enter goes to the
        // currency-exchange difference subject.
        if (index == 1)
            connect(edit, &KdEdit::KeyPress, this, [this](int &key) {
                // Enter jumps to field 26 only when it is visible; otherwise the key is left for
                // the edit.
                if (key == KeyCode::Return && m_fields.value(26)->isVisible()) {
                    key = 0;
                    m_fields.value(26)->setFocus();
                }
            });
        m_fields.insert(index, edit);
        return edit;
    };
    auto *grid = new QGridLayout(frame);
    // Payables block: local field, tax column, then the foreign fields in pairs.
    grid->addWidget(new QLabel(QStringLiteral("应付科目"), frame), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("本币"), frame), 1, 0);
    // Fields are placed by row and column, and the tab order is set separately below, so placement
    // and tab order can differ.
    grid->addWidget(field(6, QStringLiteral("应付科目(本币)")), 1, 1);
    auto *payTax = new QLabel(QStringLiteral("应付税款科目"), frame);
    grid->addWidget(payTax, 0, 3);
    grid->addWidget(field(17, QStringLiteral("应付税款科目(本币)")), 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("外币"), frame), 2, 0);
    // Each pair is one row of foreign payable fields: the left member goes in column 1 and the
    // right in column 2.
    const int payPairs[5][2] = {{7, 27}, {8, 28}, {9, 29}, {30, 31}, {32, 33}};
    for (int r = 0; r < 5; ++r) {
        grid->addWidget(field(payPairs[r][0], QStringLiteral("应付科目(外币)")), 2 + r, 1);
        grid->addWidget(field(payPairs[r][1], QStringLiteral("应付科目(外币)")), 2 + r, 2);
    }
    // The three foreign tax fields 19 to 21 share rows 2 to 4 in column 3.
    for (int r = 0; r < 3; ++r)
        grid->addWidget(field(19 + r, QStringLiteral("应付税款科目(外币)")), 2 + r, 3);
    // Prepayment block.
    grid->addWidget(new QLabel(QStringLiteral("预付科目"), frame), 7, 0);
    grid->addWidget(new QLabel(QStringLiteral("本币"), frame), 8, 0);
    grid->addWidget(field(10, QStringLiteral("预付科目(本币)")), 8, 1);
    auto *preTax = new QLabel(QStringLiteral("预付税款科目"), frame);
    grid->addWidget(preTax, 7, 3);
    grid->addWidget(field(22, QStringLiteral("预付税款科目(本币)")), 8, 3);
    grid->addWidget(new QLabel(QStringLiteral("外币"), frame), 9, 0);
    const int preLeft[5] = {11, 12, 13, 34, 35};
    const int preRight[5] = {36, 37, 38, 39, 40};
    for (int r = 0; r < 5; ++r) {
        grid->addWidget(field(preLeft[r], QStringLiteral("预付科目(外币)")), 9 + r, 1);
        grid->addWidget(field(preRight[r], QStringLiteral("预付科目(外币)")), 9 + r, 2);
    }
    for (int r = 0; r < 3; ++r)
        grid->addWidget(field(23 + r, QStringLiteral("预付税款科目(外币)")), 9 + r, 3);
    // Right column.
    int row = 0;
    for (const Caption &c : kRightColumn) {
        auto *label = new QLabel(QString::fromUtf8(c.text), frame);
        grid->addWidget(label, row, 4);
        grid->addWidget(field(c.field, label->text()), row, 5);
        // Each right-column label follows the same visibility rule as its field, so a hidden field
        // leaves no caption behind.
        label->setVisible(BasicFieldShown(c.field, separateTax));
        ++row;
    }
    // Settings this side keeps off screen.
    for (int hidden : {2, 3, 4, 5, 16, 18})
        field(hidden);
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        it.value()->setVisible(BasicFieldShown(it.key(), separateTax));
    payTax->setVisible(separateTax);
    preTax->setVisible(separateTax);
    grid->setRowStretch(14, 1);
    grid->setColumnStretch(6, 1);

    // Tab goes down each block as the user reads it.
    const QList<int> order{6, 7, 8, 9, 30, 32, 27, 28, 29, 31, 33, 17, 19, 20, 21, 10, 11, 12, 13, 34, 35,
                           36, 37, 38, 39, 40, 22, 23, 24, 25, 14, 15, 0, 1, 26};
    // The chain starts at the tree, so Tab from the tree enters field 6.
    QWidget *previous = TreeView1;
    for (int index : order) {
        setTabOrder(previous, m_fields.value(index));
        previous = m_fields.value(index);
    }
}

void frmKmset::basicUp(int field)
{
    // The field above each one as the page is laid out.
    static const QHash<int, int> above{{0, 5}, {1, 3}, {2, 0}, {3, 2}, {4, 1}, {5, 18}, {6, 1}, {18, 15}};
    // The table gives explicit neighbours. Fields 7 to 16 go to the field numbered one lower, for
    // example 12 goes to 11. Any other field gets -1, and since no edit exists for -1 nothing
    // happens.
    const int target = above.value(field, field >= 7 && field <= 16 ? field - 1 : -1);
    KdEdit *edit = m_fields.value(target);
    if (edit && edit->isVisible())
        edit->setFocus();
}

void frmKmset::loadBasicPage()
{
    EngineContext ctx = SessionEngineContext();
    QHash<int, QString> codes;
    try {
        // A false result means the subject codes cannot be read. The fields are left empty after
        // the warning.
        if (!LoadBasicSubjects(ctx, codes, m_basicShown)) {
            ShowMsg(SubjectSettingText::InputCodeEmpty, MsgStyle::Warning);
            return;
        }
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
        return;
    }
    // Codes for field numbers that have no edit are skipped.
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
        if (KdEdit *edit = m_fields.value(it.key()))
            edit->setText(it.value());
}

bool frmKmset::acceptBasic(int field)
{
    KdEdit *edit = m_fields.value(field);
    EngineContext ctx = SessionEngineContext();
    QHash<int, QString> onScreen;
    // Every field's trimmed text goes to the check, so it can compare the new code with the others
    // on screen.
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        onScreen.insert(it.key(), it.value()->text().trimmed());
    try {
        QString code;
        // An empty field skips the check, and an empty code is written, clearing that subject.
        if (!edit->text().trimmed().isEmpty()) {
            const QString refusal = CheckBasicSubject(ctx, field, edit->text(), onScreen, &code);
            if (!refusal.isEmpty()) {
                ShowMsg(refusal, MsgStyle::Warning);
                // A refused code is cleared, and false keeps the focus in the field.
                edit->clear();
                return false;
            }
        }
        // Refused (changed by another user since the page read it), the
        // field keeps what was typed and the focus may leave it.
        if (const QString refusal = WriteBasicSubject(ctx, field, code, m_basicShown, m_fieldCaptions.value(field));
            !refusal.isEmpty())
            ShowMsg(refusal, MsgStyle::Warning);
    } catch (const KdError &e) {
        // An engine error also keeps the focus in the field.
        ShowMsg(QStringLiteral("科目保存失败：") + e.description(), MsgStyle::Warning);
        return false;
    }
    return true;
}

void frmKmset::basicLeft(int field, bool &cancel)
{
    cancel = !acceptBasic(field);
}

void frmKmset::basicPicked(int field)
{
    KdEdit *edit = m_fields.value(field);
    // An empty pick, such as a cancel, leaves the text as typed. The field is still accepted
    // below.
    const QString code = PickSubject(this, edit->text());
    if (!code.isEmpty())
        edit->setText(code);
    edit->setFocus();
    // The result is ignored here because no focus change is pending to cancel.
    acceptBasic(field);
}

// ---- pages --------------------------------------------------------------

bool frmKmset::canLeavePage()
{
    SuperGrid *grid = m_curPage == QLatin1String("supergrid1")   ? SuperGrid1
                      : m_curPage == QLatin1String("supergrid2") ? SuperGrid2
                                                                 : nullptr;
    if (grid) {
        bCanLeave = true;
        // An EndEdit() result of 1 keeps the focus on the grid page.
        if (grid->EndEdit() == 1)
            bCanLeave = false;
    } else if (m_curPage == QLatin1String("supergrid3")) {
        bCanLeave = m_styles->canLeave();
    } else if (m_curPage == QLatin1String("supergrid4")) {
        bCanLeave = m_aging->canLeave();
    } else if (m_curPage == QLatin1String("supergrid5")) {
        bCanLeave = m_alarm->canLeave();
    } else if (m_curPage == QLatin1String("supergrid6")) {
        bCanLeave = Frame2->canLeave();
    } else if (m_curPage == QLatin1String("supergrid7")) {
        bCanLeave = m_types->canLeave();
    }
    // For the basic page, the value returned is whatever the last cell, row or exit set.
    return bCanLeave;
}

SuperGrid *frmKmset::pageGrid(int number) const
{
    // Number 6 gives null, because the bad-debt grid belongs to BadDebtPage.
    switch (number) {
    case 1: return SuperGrid1;
    case 2: return SuperGrid2;
    case 3: return SuperGrid3;
    case 4: return SuperGrid4;
    case 5: return SuperGrid5;
    case 7: return SuperGrid7;
    default: return nullptr;
    }
}

// Showing a page has the other grid pages read again when they are shown
// next; the product subjects are read once per opening, and the document
// types leave the others as they are.
void frmKmset::clearLoadedFlags(const QString &shown)
{
    // Showing document types leaves every other page's loaded flag alone.
    if (shown == QLatin1String("SetDj"))
        return;
    if (shown != QLatin1String("kzkm"))
        m_controlLoaded = false;
    if (shown != QLatin1String("SetBad"))
        Frame2->setLoaded(false);
    if (shown != QLatin1String("SetZl"))
        m_aging->setLoaded(false);
    if (shown != QLatin1String("SetAlarm"))
        m_alarm->setLoaded(false);
    // The document types page is read again whenever any other page is shown.
    m_types->setLoaded(false);
}

void frmKmset::showPage(const QString &key)
{
    const PageInfo *info = pageInfo(key);
    if (key == QLatin1String("jsfskm")) {
        // A false result means the settle styles could not be shown, so nothing is switched.
        if (!m_styles->show()) {
            // The page shown before stays in front under its own title.
            return;
        }
        m_pages->setCurrentWidget(SuperGrid3);
    } else if (key == QLatin1String("SetBad")) {
        Frame2->show();
        m_pages->setCurrentWidget(Frame2);
    } else if (key == QLatin1String("SetZl") || key == QLatin1String("SetAlarm")) {
        IntervalPage *page = key == QLatin1String("SetZl") ? m_aging : m_alarm;
        page->show();
        m_pages->setCurrentWidget(page->grid());
    } else if (key == QLatin1String("SetDj")) {
        m_types->show();
        m_pages->setCurrentWidget(SuperGrid7);
    }
    // Flags are cleared only after the page is shown, so the page just shown stays loaded.
    clearLoadedFlags(key);
    // loadNode() calls this only for keys in kPageInfo, so info is not null here.
    m_curPage = QLatin1String(info->page);
    m_curNode = key;
    setProperty("HelpContextID", gSession.cFlag == QLatin1String("AR") ? info->helpAr : info->helpAp);
    Label3->setText(nodeOf(key)->text(0));
}

void frmKmset::loadNode(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString key = item->data(0, Qt::UserRole).toString();
    if (key == QLatin1String("z"))
        return;
    // The wait cursor covers the database reads of every branch and is restored after each of
    // them.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (key == QLatin1String("ywkm")) {
        m_curPage = QStringLiteral("frame1");
        m_curNode = key;
        setProperty("HelpContextID", 35001002);
        Label3->setText(item->text(0));
        setAddDelete(false);
        clearLoadedFlags(key);
        m_pages->setCurrentWidget(Frame1);
    } else if (key == QLatin1String("kzkm")) {
        showControlPage();
    } else if (key == QLatin1String("cpkm")) {
        showProductPage();
    } else if (pageInfo(key)) {
        showPage(key);
    }
    QApplication::restoreOverrideCursor();
}

void frmKmset::fillGrid(SuperGrid *grid, const SubjectPage &page, int subjectCols, bool control)
{
    const bool separateTax = control && gSession.bJSFL;
    // The control grid has two fixed columns plus a code and currency pair per subject: 4 subjects
    // give 10 columns and 2 give 6. The product grid has 2 fixed columns, 2 subject columns and a
    // blank fifth.
    const int cols = control ? (separateTax ? 10 : 6) : 5;
    grid->SetRedraw(false);
    grid->SetCols(cols);
    grid->SetFixedCols(2);
    grid->SetFixedRows(1);
    grid->SetRows(1 + int(page.rows.size()));
    QStringList headings = page.captions;
    if (control) {
        headings << (separateTax ? QStringLiteral("应付货款科目") : QStringLiteral("应付科目")) << QStringLiteral("币种")
                 << (separateTax ? QStringLiteral("预付货款科目") : QStringLiteral("预付科目")) << QStringLiteral("币种");
        if (separateTax)
            headings << QStringLiteral("应付税款科目") << QStringLiteral("币种") << QStringLiteral("预付税款科目")
                     << QStringLiteral("币种");
    } else {
        headings << QStringLiteral("采购科目") << QStringLiteral("产品采购税金科目") << QString();
    }
    for (int col = 0; col < cols; ++col) {
        grid->SetTextMatrix(0, col, headings.value(col));
        grid->SetColAlignment(col, 1);
        // The code and name columns are fixed: their rows keep the column's alignment.
        if (col >= 2)
            grid->SetFixedAlignment(col, 4);
    }
    grid->SetColWidth(0, 1400);
    grid->SetColWidth(1, 2000);
    for (int s = 0; s < subjectCols; ++s) {
        // In the control grid, subject s is in column 2+2s (2, 4, 6, 8) and its currency is the
        // next column, hidden by width 0. In the product grid it is column 2+s.
        const int col = control ? 2 + 2 * s : 2 + s;
        grid->DefineCol(col, 15, 1, 0);
        grid->SetColWidth(col, 1600);
        if (control)
            grid->SetColWidth(col + 1, 0);
    }
    // The product grid's fifth column is hidden.
    if (!control)
        grid->SetColWidth(4, 0);
    for (int i = 0; i < page.rows.size(); ++i) {
        const SubjectRow &r = page.rows.at(i);
        grid->SetTextMatrix(i + 1, 0, r.key);
        grid->SetTextMatrix(i + 1, 1, r.name);
        for (int s = 0; s < subjectCols; ++s) {
            const int col = control ? 2 + 2 * s : 2 + s;
            // A row with fewer codes than subject columns gets empty cells from value().
            grid->SetTextMatrix(i + 1, col, r.codes.value(s));
            if (control)
                grid->SetTextMatrix(i + 1, col + 1, r.currencies.value(s));
        }
    }
    grid->SetRedraw(true);
    // The cursor starts on the first data row in the first subject column.
    if (grid->Rows() > 1) {
        grid->SetRow(1);
        grid->SetCol(2);
    }
}

void frmKmset::showControlPage()
{
    EngineContext ctx = SessionEngineContext();
    SubjectPage page;
    try {
        page = LoadControlSubjects(ctx);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
        return;
    }
    // A refusal leaves the current page and title as they were.
    if (!page.refusal.isEmpty()) {
        // The page shown before stays in front.
        ShowMsg(page.refusal, page.question ? MsgStyle::Question : MsgStyle::Warning);
        return;
    }
    m_curPage = QStringLiteral("supergrid1");
    m_curNode = QStringLiteral("kzkm");
    setProperty("HelpContextID", 35001002);
    Label3->setText(nodeOf(m_curNode)->text(0));
    setAddDelete(false);
    // The grid is refilled only after clearLoadedFlags() has marked the page stale. The rows are
    // dropped, and the rest of the page is kept for WriteControlRow.
    if (!m_controlLoaded) {
        fillGrid(SuperGrid1, page, gSession.bJSFL ? 4 : 2, true);
        page.rows.clear();
        m_controlPage = std::move(page);
        m_controlLoaded = true;
    }
    clearLoadedFlags(m_curNode);
    m_pages->setCurrentWidget(SuperGrid1);
}

void frmKmset::showProductPage()
{
    // Nothing resets this flag, so product subjects are read once per opening of the window.
    if (!m_productLoaded) {
        m_pages->setCurrentWidget(SuperGrid2);
        // The empty grid is brought to the front and painted before the read.
        QCoreApplication::processEvents();
        EngineContext ctx = SessionEngineContext();
        SubjectPage page;
        try {
            page = LoadProductSubjects(ctx);
        } catch (const KdError &e) {
            ShowMsg(e.description(), MsgStyle::Warning);
            return;
        }
        if (!page.refusal.isEmpty()) {
            ShowMsg(page.refusal, page.question ? MsgStyle::Question : MsgStyle::Warning);
            // The grid was already brought forward, so on a refusal the previous node is loaded
            // again to restore its page and title.
            loadNode(nodeOf(m_curNode));
            return;
        }
        fillGrid(SuperGrid2, page, 2, false);
        page.rows.clear();
        m_productPage = std::move(page);
        m_productLoaded = true;
    }
    m_curPage = QStringLiteral("supergrid2");
    m_curNode = QStringLiteral("cpkm");
    clearLoadedFlags(m_curNode);
    setProperty("HelpContextID", 35001002);
    Label3->setText(nodeOf(m_curNode)->text(0));
    setAddDelete(false);
    m_pages->setCurrentWidget(SuperGrid2);
}

void frmKmset::subjectCellCheck(SuperGrid *grid, QString &text, int &cancel, int col)
{
    const bool control = grid == SuperGrid1;
    EngineContext ctx = SessionEngineContext();
    QString code, currency;
    QString refusal;
    try {
        // An engine error is treated like a refusal, so the cell stays open.
        refusal = control ? CheckControlSubject(ctx, text, &code, &currency) : CheckProductSubject(ctx, text, &code);
    } catch (const KdError &e) {
        refusal = e.description();
    }
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        // Cancel keeps the cell in edit, and bCanLeave blocks leaving the page.
        cancel = 1;
        bCanLeave = false;
        return;
    }
    // The row keeps the subject's code, whatever was typed for it.
    text = code;
    if (control)
        grid->SetTextMatrix(grid->Row(), col + 1, currency);
    bCanLeave = true;
}

void frmKmset::gridRowLeave(SuperGrid *grid, int &cancel, int row, int &col)
{
    Q_UNUSED(col)
    if (row < 1)
        return;
    const bool control = grid == SuperGrid1;
    SubjectRow data;
    data.key = grid->TextMatrix(row, 0);
    data.name = grid->TextMatrix(row, 1);
    // As many subject codes are collected as fillGrid() made columns for: 4 or 2 on the control
    // grid, 2 on the product grid.
    const int subjects = control ? (gSession.bJSFL ? 4 : 2) : 2;
    for (int s = 0; s < subjects; ++s) {
        const int c = control ? 2 + 2 * s : 2 + s;
        data.codes << grid->TextMatrix(row, c);
        if (control)
            data.currencies << grid->TextMatrix(row, c + 1);
    }
    EngineContext ctx = SessionEngineContext();
    try {
        const QString refusal = control ? WriteControlRow(ctx, m_controlPage, data)
                                        : WriteProductRow(ctx, m_productPage, data);
        // Refused, the row keeps what was typed and may be left: the page
        // is read again when it is shown next.
        if (!refusal.isEmpty())
            ShowMsg(refusal, MsgStyle::Warning);
        // A refused write still lets the row be left; only an engine error below holds it.
        bCanLeave = true;
    } catch (const KdError &e) {
        ShowMsg(QStringLiteral("科目保存失败：") + e.description(), MsgStyle::Warning);
        // An engine error keeps the cursor in the row.
        cancel = 1;
        bCanLeave = false;
    }
}

void frmKmset::gridRef(SuperGrid *grid, QString &text)
{
    const QString code = PickSubject(this, text);
    if (!code.isEmpty())
        text = code;
    // The focus returns to the grid after the pick.
    grid->setFocus();
}

// ---- toolbar, printing, closing ------------------------------------------

void frmKmset::Toolbar1_ButtonClick(const QString &key)
{
    if (key == QLatin1String("PrintSetUp"))
        PrnSet(PrintPageSetup);
    else if (key == QLatin1String("print"))
        PrnSet(PrintPrint);
    else if (key == QLatin1String("preview"))
        PrnSet(PrintPreview);
    else if (key == QLatin1String("out"))
        PrnSet(PrintExport);
    else if (key == QLatin1String("add") || key == QLatin1String("delete")) {
        const bool add = key == QLatin1String("add");
        // Add and delete go to whichever page is current. The basic, control and product pages
        // take neither.
        if (m_curPage == QLatin1String("supergrid3"))
            add ? m_styles->add() : m_styles->remove();
        else if (m_curPage == QLatin1String("supergrid4"))
            add ? m_aging->add() : m_aging->remove();
        else if (m_curPage == QLatin1String("supergrid5"))
            add ? m_alarm->add() : m_alarm->remove();
        else if (m_curPage == QLatin1String("supergrid6") && Frame2->bandsShown())
            add ? Frame2->bands()->add() : Frame2->bands()->remove();
        else if (m_curPage == QLatin1String("supergrid7"))
            add ? m_types->add() : m_types->remove();
    } else if (key == QLatin1String("help")) {
        PressHelpKey(this);
    } else if (key == QLatin1String("exit")) {
        // Exit clears ZLFX and sets bCanLeave before closing; closeEvent still asks
        // canLeavePage().
        ZLFX = false;
        bCanLeave = true;
        close();
    }
}

void frmKmset::PrnSet(int printType)
{
    // The print caption is the current page's title.
    gPrnCaption.Caption = Label3->text();
    SuperGrid *grid = nullptr;
    int table = 0;
    if (m_curPage == QLatin1String("supergrid1")) {
        grid = SuperGrid1;
        table = 23;
    } else if (m_curPage == QLatin1String("supergrid2")) {
        grid = SuperGrid2;
        table = 24;
    } else if (const PageInfo *info = pageInfo(m_curPage); info && info->printTable) {
        // The last character of the page name picks the grid: "supergrid4" gives SuperGrid4. The
        // bad-debt page has no print table and is skipped.
        grid = pageGrid(QStringView(m_curPage).right(1).toInt());
        table = info->printTable;
    }
    if (!grid || grid->Rows() == 2)
        return;
    if (printType == PrintExport) {
        // Export counts only visible columns: for example, a 6-column control grid with 2 hidden
        // currency columns counts 4.
        int shown = 0;
        for (int col = 0; col < grid->Cols(); ++col)
            shown += grid->ColWidth(col) != 0;
        // A nonzero result from InitPrint is shown as a number, and the export stops.
        if (const long result = RTPrn::of(this)->InitPrint(-1, QString(), 10, shown); result != 0) {
            ShowMsg(QString::number(result), MsgStyle::SystemModal);
            return;
        }
    }
    PrintReport(this, grid, table, printType, 1, 0);
}

bool frmKmset::eventFilter(QObject *watched, QEvent *event)
{
    // A click in the tree first checks the page it leaves.
    if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QTreeWidgetItem *target = TreeView1->itemAt(mouse->position().toPoint());
        // The check runs only for a click on a different item. A refusal reselects the current
        // node and swallows the click.
        if (target && target != TreeView1->currentItem() && !canLeavePage()) {
            TreeView1->setCurrentItem(nodeOf(m_curNode));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The toolbar takes no focus: Esc runs 退出 (an open cell takes its own Esc first).
void frmKmset::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Esc with no modifiers acts like the exit button, which still asks canLeavePage() before
        // closing.
        Toolbar1_ButtonClick(QStringLiteral("exit"));
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmKmset::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // An opener's ZLFX counts only for the first showing.
    if (std::exchange(m_shownOnce, true) || !ZLFX)
        return;
    TreeView1->setCurrentItem(nodeOf(QStringLiteral("SetZl")));
}

void frmKmset::closeEvent(QCloseEvent *event)
{
    // The current node is reselected with signals blocked, so loadNode() does not run again.
    // gbExitOK is set false to report that the close was refused.
    if (!canLeavePage()) {
        if (QTreeWidgetItem *node = nodeOf(m_curNode)) {
            const QSignalBlocker block(TreeView1);
            TreeView1->setCurrentItem(node);
        }
        gbExitOK = false;
        event->ignore();
        return;
    }
    if (!m_taskEnded) {
        // The flag is set first, so the destructor does not end the task a second time.
        m_taskEnded = true;
        TaskEnd(task());
    }
    // Margins for print tables 23 to 28 are saved on every close that is allowed.
    for (int table = 23; table <= 28; ++table)
        PrnMarginCls().MarginSave(this, table);
    QWidget::closeEvent(event);
}
