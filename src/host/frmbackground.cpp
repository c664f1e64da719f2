/*
 * Draws the module's desktop: a column of first-level entries over background pictures and, for
 * group entries, a side panel of second-level items. Mouse moves and releases on the labels reach
 * eventFilter and keys reach keyPressEvent; both go through hoverFirst and clickFirst or
 * hoverSecond and clickSecond, which share m_hover, m_selected, m_group, m_hoverItem and
 * m_panelOpen. Entries and items with a command run it through runCommand. A group entry opens or
 * switches the panel, which fillPanel fills from groupItems while clickSecond takes the command at
 * the same index from groupCommands. layoutColumn places everything again on show, on resize and
 * after SetFirstFunction.
 */
#include "host/frmbackground.h"

#include "common/sessioncontext.h"
#include "host/frmmain.h"
#include "host/session.h"
#include "host/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QStyle>

namespace {

// A null command marks a group; an empty one is an ordinary entry that hasGroup rejects and run
// ignores.
struct FirstEntry
{
    const char *caption;
    const char *command;   // nullptr: the entry opens its group's panel
};

// Indexed by entry number; entries 0, 5 and 7 are the groups that groupItems fills, and entries
// after kLastWorking start hidden.
constexpr FirstEntry kFirst[frmBackground::FirstCount] = {
    {"基础设置", nullptr}, {"期初余额", "MnuCQCYE"}, {"单据录入", "MnuRDJCL"}, {"单据结算", "MnuRDJJS"},
    {"票据管理", "MnuRDJGL"}, {"其它处理", nullptr}, {"制单", "MnuRZD"},         {"统计分析", nullptr},
    {"月末结账", "MnuRYM"},  {"帐表管理", ""},     {"帐表管理", ""},            {"帐表管理", ""},
    {"帐表管理", ""},
};
// Entries up to this index start shown, and only they can be groups.
constexpr int kLastWorking = 8;

// One caption per side with a shared command; groupItems picks the caption by side.
struct SecondEntry
{
    const char *payables;
    const char *receivables;
    const char *command;
};

constexpr SecondEntry kBasics[] = {
    {"系统选项", "系统选项", "MnuCZT"},       {"初始设置", "初始设置", "MnuCCSSZ"},
    {"供应商分类", "客户分类", "MnuMKHFL"},   {"存货分类", "存货分类", "MnuMCHFL"},
    {"地区分类", "地区分类", "MnuMDQFL"},     {"供应商档案", "客户档案", "MnuMKH"},
    {"存货档案", "存货档案", "MnuMCH"},       {"付款条件", "付款条件", "MnuMFKTJ"},
    {"结算方式", "结算方式", "MnuMJSFS"},
};
constexpr SecondEntry kAnalyses[] = {
    {"发票查询", "发票查询", "MnuTDJFP"},         {"应付单查询", "应收单查询", "MnuTDJYS"},
    {"结算单查询", "结算单查询", "MnuTDJJSD"},    {"凭证查询", "凭证查询", "MnuTDJPZ"},
    {"业务总账表", "业务总账表", "MnuTYFZZ"},     {"业务余额表", "业务余额表", "MnuTYWZZ"},
    {"业务明细账", "业务明细账", "MnuTYWMX"},     {"应付账龄分析", "应收账龄分析", "MnuTFXYS"},
    {"付款账龄分析", "收款账龄分析", "MnuTFXFK"}, {"欠款分析", "欠款分析", "MnuTFXQK"},
    {"付款预测", "收款预测", "MnuTFXSK"},         {"对账单", "对账单", "MnuTYWDZ"},
    {"科目余额表", "科目余额表", "MnuTKMYE"},     {"科目明细账", "科目明细账", "MnuTKMMX"},
};

struct SideEntry
{
    const char *caption;
    const char *command;
};

// Group 5 differs by side in captions, commands and length, so each side has its own table.
constexpr SideEntry kOtherPayables[] = {
    {"预付冲应付", "MnuRZZ1"}, {"应付冲应收", "MnuRZZ2"}, {"红票对冲", "MnuRZZHP"},
    {"汇兑损益", "MnuRHDSY"},  {"选择付款", "MnuRDJFK"},
};
constexpr SideEntry kOtherReceivables[] = {
    {"坏账发生", "MnuRHZFS"},  {"坏账收回", "MnuRHZSH"}, {"坏账计提", "MnuRHZJT"}, {"坏账查询", "MnuRHZCX"},
    {"预收冲应收", "MnuRZZ1"}, {"应收冲应付", "MnuRZZ2"}, {"红票对冲", "MnuRZZHP"}, {"汇兑损益", "MnuRHDSY"},
};
// kProvisionItem indexes kOtherReceivables; kDirectWriteOff is the gAccPara.iBadAccDeal value
// under which itemDisabled blocks that item.
constexpr int kProvisionItem = 2;   // 坏账计提 on the receivables side
constexpr int kDirectWriteOff = 4;

const QColor kNormal(0, 0, 0);
const QColor kHover(0, 0, 255);
const QColor kSelected(255, 255, 255);

constexpr int kEntryHeight = 28;
constexpr int kPictureLeft = 24;    // 360 twips
constexpr int kPictureRaise = 8;    // 125 twips

// Any flag other than AR counts as the payables side.
bool receivablesSide()
{
    return gSession.cFlag == QLatin1String("AR");
}

QPixmap picture(const QString &file)
{
    const QString folder = GetResPath(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    return QPixmap(QDir(folder).filePath(file));   // an unreadable picture stays empty
}

} // namespace

// Groups other than 0, 5 and 7 give an empty list; item i matches command i of groupCommands,
// which clickSecond relies on.
QStringList frmBackground::groupItems(int group, bool receivables)
{
    QStringList items;
    if (group == 0) {
        for (const SecondEntry &e : kBasics)
            items << QString::fromUtf8(receivables ? e.receivables : e.payables);
    } else if (group == 7) {
        for (const SecondEntry &e : kAnalyses)
            items << QString::fromUtf8(receivables ? e.receivables : e.payables);
    } else if (group == 5 && receivables) {
        for (const SideEntry &e : kOtherReceivables)
            items << QString::fromUtf8(e.caption);
    } else if (group == 5) {
        for (const SideEntry &e : kOtherPayables)
            items << QString::fromUtf8(e.caption);
    }
    return items;
}

// Same order as groupItems; groups 0 and 7 use the same commands on both sides.
QStringList frmBackground::groupCommands(int group, bool receivables)
{
    QStringList commands;
    if (group == 0) {
        for (const SecondEntry &e : kBasics)
            commands << QLatin1String(e.command);
    } else if (group == 7) {
        for (const SecondEntry &e : kAnalyses)
            commands << QLatin1String(e.command);
    } else if (group == 5 && receivables) {
        for (const SideEntry &e : kOtherReceivables)
            commands << QLatin1String(e.command);
    } else if (group == 5) {
        for (const SideEntry &e : kOtherPayables)
            commands << QLatin1String(e.command);
    }
    return commands;
}

frmBackground::frmBackground(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmBackground"));
    setWindowTitle(QStringLiteral("桌面"));
    // Mouse tracking makes moves arrive with no button held, which the hover needs; strong focus
    // lets keyPressEvent receive the keys.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette desk = palette();
    desk.setColor(QPalette::Window, QColor(214, 226, 240));
    setPalette(desk);

    // The default runner refreshes the session first and drops the command when that fails.
    runCommand = [](const QString &command) {
        if (RefreshSessionForCall())
            MainForm()->RunMenuCommand(command);
    };

    m_background = new QLabel(this);
    m_background->setObjectName(QStringLiteral("imgBackground"));
    m_background->setScaledContents(true);
    imgDesktopTop = new QLabel(this);
    imgDesktopTop->setObjectName(QStringLiteral("imgDesktopTop"));
    imgCtlMain = new QLabel(this);
    imgCtlMain->setObjectName(QStringLiteral("imgCtlMain"));
    imgCtlMain->setAutoFillBackground(true);
    QPalette column = imgCtlMain->palette();
    column.setColor(QPalette::Window, QColor(143, 179, 217));
    imgCtlMain->setPalette(column);

    QFont entryFont = font();
    entryFont.setPointSizeF(entryFont.pointSizeF() * 1.25);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (int i = 0; i < FirstCount; ++i) {
        imgButton[i] = new QLabel(this);
        imgButton[i]->setObjectName(QStringLiteral("imgButton_%1").arg(i));
        // Entries with a command, even an empty one, get a file icon; groups get a folder icon.
        imgButton[i]->setPixmap((kFirst[i].command ? fileIcon : folderIcon).pixmap(24, 24));
        imgArrow[i] = new QLabel(QStringLiteral("▶"), this);
        imgArrow[i]->setObjectName(QStringLiteral("imgArrow_%1").arg(i));
        lblFirstFunction[i] = new QLabel(QString::fromUtf8(kFirst[i].caption), this);
        lblFirstFunction[i]->setObjectName(QStringLiteral("lblFirstFunction_%1").arg(i));
        lblFirstFunction[i]->setFont(entryFont);
        lblFirstFunction[i]->setCursor(Qt::PointingHandCursor);
        lblFirstFunction[i]->setMouseTracking(true);
        // The desktop filters the label's events, so eventFilter sees its moves and releases.
        lblFirstFunction[i]->installEventFilter(this);
        m_shown[i] = i <= kLastWorking;
        paintFirst(i, kNormal, false);
    }

    picCtlRight = new QWidget(this);
    picCtlRight->setObjectName(QStringLiteral("picCtlRight_0"));
    picCtlRight->setAutoFillBackground(true);
    QPalette panel = picCtlRight->palette();
    panel.setColor(QPalette::Window, QColor(188, 208, 232));
    picCtlRight->setPalette(panel);
    picCtlRight->setMouseTracking(true);
    imgCtlRight = new QLabel(picCtlRight);
    imgCtlRight->setObjectName(QStringLiteral("imgCtlRight_0"));
    // One hidden label and rule per panel slot; fillPanel shows only as many as the group has.
    for (int i = 0; i < SecondCount; ++i) {
        linRight[i] = new QFrame(picCtlRight);
        linRight[i]->setObjectName(QStringLiteral("linRight_%1").arg(i));
        linRight[i]->setFrameShape(QFrame::HLine);
        linRight[i]->setFrameShadow(QFrame::Sunken);
        lblSecondFunction2[i] = new QLabel(picCtlRight);
        lblSecondFunction2[i]->setObjectName(QStringLiteral("lblSecondFunction2_%1").arg(i));
        lblSecondFunction2[i]->setCursor(Qt::PointingHandCursor);
        lblSecondFunction2[i]->setMouseTracking(true);
        lblSecondFunction2[i]->installEventFilter(this);
        lblSecondFunction2[i]->hide();
        linRight[i]->hide();
    }
    picCtlRight->hide();
    // Moves over these widgets, except the panel, clear the column hover in eventFilter.
    for (QWidget *w : {static_cast<QWidget *>(m_background), static_cast<QWidget *>(imgDesktopTop),
                       static_cast<QWidget *>(imgCtlMain), picCtlRight}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    // Pictures are loaded first because layoutColumn sizes the column and the panel from their
    // labels.
    loadPictures();
    resize(1024, 720);
    layoutColumn();
}

// Missing pictures fall back to fixed sizes: a 48-high top, a 200-wide column, and a 220-wide
// panel with no height, which layoutColumn replaces with the column's height.
void frmBackground::loadPictures()
{
    m_background->setPixmap(picture(QStringLiteral("DeskCenter.bmp")));
    const QPixmap top = picture(QStringLiteral("DeskTop.bmp"));
    imgDesktopTop->setPixmap(top);
    imgDesktopTop->setGeometry(0, 0, top.isNull() ? 0 : top.width(), top.isNull() ? 48 : top.height());
    const QPixmap main = picture(QStringLiteral("DeskStart.bmp"));
    imgCtlMain->setPixmap(main);
    imgCtlMain->setGeometry(0, imgDesktopTop->height(), main.isNull() ? 200 : main.width(), 0);
    const QPixmap menu = picture(QStringLiteral("DeskMenu.bmp"));
    imgCtlRight->setPixmap(menu);
    imgCtlRight->setGeometry(0, 0, menu.isNull() ? 220 : menu.width(), menu.isNull() ? 0 : menu.height());
}

// Ascending entry indexes, which is the order of the column and of keyboard stepping.
QList<int> frmBackground::shownEntries() const
{
    QList<int> shown;
    for (int i = 0; i < FirstCount; ++i) {
        if (m_shown[i])
            shown << i;
    }
    return shown;
}

// Shown entries share the column's free height equally. Example: window 720 high, column top 48,
// nine entries gives a gap of (720 - 48 - 9 × 28) / 10 = 42, so the entries start at 90, 160, 230
// and so on. The gap never goes negative, and count + 1 keeps the division valid when no entry is
// shown.
void frmBackground::layoutColumn()
{
    m_background->setGeometry(rect());
    imgCtlMain->setGeometry(0, imgDesktopTop->height(), imgCtlMain->width(), height() - imgDesktopTop->height());
    const QList<int> shown = shownEntries();
    for (int i = 0; i < FirstCount; ++i) {
        const bool visible = shown.contains(i);
        lblFirstFunction[i]->setVisible(visible);
        imgButton[i]->setVisible(visible);
        imgArrow[i]->setVisible(visible && hasGroup(i));
    }
    const int count = int(shown.size());
    const int gap = std::max(0, (height() - imgCtlMain->y() - kEntryHeight * count) / (count + 1));
    int top = imgCtlMain->y() + gap;
    for (int i : shown) {
        imgButton[i]->setGeometry(kPictureLeft, top - kPictureRaise + 6, 24, 24);
        const int left = imgButton[i]->geometry().right() + 6;
        lblFirstFunction[i]->setGeometry(left, top, imgCtlMain->width() - left - 22, kEntryHeight);
        imgArrow[i]->setGeometry(imgCtlMain->width() - 20, top + 4, 12, 20);
        top += kEntryHeight + gap;
    }
    // Raising keeps every entry above the picture labels, hidden ones included.
    for (int i = 0; i < FirstCount; ++i) {
        imgButton[i]->raise();
        lblFirstFunction[i]->raise();
        imgArrow[i]->raise();
    }
    const int panelHeight = imgCtlRight->pixmap().isNull() ? imgCtlMain->height() : imgCtlRight->height();
    picCtlRight->setGeometry(imgCtlMain->width(), imgCtlMain->y(), imgCtlRight->width(), panelHeight);
    picCtlRight->raise();
    // The panel's geometry may have changed, so its items are laid out again.
    if (m_panelOpen)
        fillPanel();
}

// Out-of-range indexes, such as -1, are never groups.
bool frmBackground::hasGroup(int index) const
{
    return index >= 0 && index <= kLastWorking && !kFirst[index].command;
}

// Ignores indexes out of range, so callers may pass m_selected or m_hover while they are -1.
void frmBackground::paintFirst(int index, const QColor &color, bool underline)
{
    if (index < 0 || index >= FirstCount)
        return;
    QLabel *label = lblFirstFunction[index];
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    QFont f = label->font();
    f.setUnderline(underline);
    label->setFont(f);
}

void frmBackground::paintSecond(int index, const QColor &color)
{
    if (index < 0 || index >= SecondCount)
        return;
    QPalette p = lblSecondFunction2[index]->palette();
    p.setColor(QPalette::WindowText, color);
    lblSecondFunction2[index]->setPalette(p);
}

bool frmBackground::itemDisabled(int index) const
{
    return m_group == 5 && receivablesSide() && index == kProvisionItem && gAccPara.iBadAccDeal == kDirectWriteOff;
}

// The old hover returns to black, or to white if it is selected. A new entry turns blue and
// underlined unless it is selected; a selected one stays white but is still recorded for the
// keyboard. Passing -1 also resets the panel items and m_hoverItem.
void frmBackground::hoverFirst(int index)
{
    if (index == m_hover)
        return;
    if (m_hover >= 0 && m_hover != m_selected)
        paintFirst(m_hover, kNormal, false);
    if (m_hover >= 0 && m_hover == m_selected)
        paintFirst(m_hover, kSelected, false);
    m_hover = -1;
    if (index >= 0 && index != m_selected) {
        paintFirst(index, kHover, true);
        m_hover = index;
    } else if (index >= 0) {
        m_hover = index;   // the selected entry stays white
    }
    if (index < 0) {
        for (int i = 0; i < SecondCount; ++i)
            paintSecond(i, kNormal);
        m_hoverItem = -1;
    }
}

// A disabled item takes no hover; -1 repaints every shown item black.
void frmBackground::hoverSecond(int index)
{
    if (index >= 0 && itemDisabled(index))
        return;
    for (int i = 0; i < m_itemCount; ++i)
        paintSecond(i, i == index ? kHover : kNormal);
    m_hoverItem = index;
}

void frmBackground::run(const QString &command)
{
    if (runCommand && !command.isEmpty())
        runCommand(command);
}

// Outcomes: a group with the panel closed opens the panel; the selected group clicked again closes
// it and clears the selection; another group switches m_group; an entry without a group closes the
// panel and becomes selected. Entries with a command run it first. Example: clicking group 0 and
// then group 7 opens the panel for 0, then refills it for 7.
void frmBackground::clickFirst(int k)
{
    if (k < 0 || k >= FirstCount || !m_shown[k])
        return;
    if (kFirst[k].command)
        run(QLatin1String(kFirst[k].command));
    // All items are hidden first; fillPanel shows the new group's items at the end.
    for (int i = 0; i < SecondCount; ++i) {
        lblSecondFunction2[i]->hide();
        linRight[i]->hide();
    }
    bool closedSelected = false;
    if (hasGroup(k) && !m_panelOpen) {
        paintFirst(m_selected, kNormal, false);
        paintFirst(k, kSelected, false);
        m_group = k;
        openPanel();
    } else if (hasGroup(k)) {
        if (k == m_selected) {
            paintFirst(k, kNormal, false);
            m_selected = -1;
            closePanel();
            closedSelected = true;
        } else {
            paintFirst(m_selected, kNormal, false);
            m_group = k;
            paintFirst(k, kSelected, false);
        }
    } else {
        if (m_selected != k)
            paintFirst(m_selected, kNormal, false);
        if (m_panelOpen)
            closePanel();
        paintFirst(k, kSelected, false);
    }
    // Cleared so that the next move over the entry paints its hover again.
    if (m_hover == k)
        m_hover = -1;
    if (!closedSelected)
        m_selected = k;
    if (hasGroup(k) && m_panelOpen)
        fillPanel();
}

// The command is found by the item's index in the group's list, and the item shows white while it
// runs. The closing clickFirst(m_group) then closes the panel and clears the selection when the
// group is the selected entry, as it is after being opened.
void frmBackground::clickSecond(int index)
{
    if (!m_panelOpen || index < 0 || index >= m_itemCount || itemDisabled(index))
        return;
    const QString command = groupCommands(m_group, receivablesSide()).value(index);
    paintSecond(index, kSelected);
    run(command);
    paintSecond(index, kNormal);
    m_hoverItem = -1;
    clickFirst(m_group);
}

void frmBackground::openPanel()
{
    picCtlRight->show();
    picCtlRight->raise();
    m_panelOpen = true;
}

void frmBackground::closePanel()
{
    picCtlRight->hide();
    m_panelOpen = false;
    m_hoverItem = -1;
}

// Items sit just above rules spaced evenly down the panel. Example: a panel 400 high with nine
// items gives a spacing of 40 and rules at 40, 80 … 360; a width of 220 gives rules 176 wide
// starting at x 22.
void frmBackground::fillPanel()
{
    const QStringList items = groupItems(m_group, receivablesSide());
    m_itemCount = std::min<int>(int(items.size()), SecondCount);
    const int width = picCtlRight->width();
    const int spacing = picCtlRight->height() / (m_itemCount + 1);
    const int rule = width * 4 / 5;
    const int left = (width - rule) / 2;
    for (int i = 0; i < SecondCount; ++i) {
        paintSecond(i, kNormal);
        const bool shown = i < m_itemCount;
        lblSecondFunction2[i]->setVisible(shown);
        linRight[i]->setVisible(shown);
        if (!shown)
            continue;
        lblSecondFunction2[i]->setText(QStringLiteral("· ") + items[i]);
        const int line = spacing * (i + 1);
        linRight[i]->setGeometry(left, line, rule, 2);
        const int h = lblSecondFunction2[i]->sizeHint().height();
        lblSecondFunction2[i]->setGeometry(left + 2, line - h, rule - 2, h);
    }
    // The hover is painted again after the reset above.
    if (m_hoverItem >= 0)
        hoverSecond(m_hoverItem);
}

// mid(2) strips the "· " prefix that fillPanel adds.
QStringList frmBackground::panelItems() const
{
    QStringList items;
    if (!m_panelOpen)
        return items;
    for (int i = 0; i < m_itemCount; ++i)
        items << lblSecondFunction2[i]->text().mid(2);
    return items;
}

// Example: "2|4|2" keeps 2 and 4, while "3" keeps 3. Non-numbers and indexes above FirstCount - 2
// are skipped, and the column is laid out again.
void frmBackground::SetFirstFunction(const QString &sIndexes, bool bEnabled)
{
    if (sIndexes.isEmpty())
        return;
    QStringList parts = sIndexes.split(QLatin1Char('|'));
    // With a "|" only the numbers followed by one count.
    if (parts.size() > 1)
        parts.removeLast();
    for (const QString &part : parts) {
        bool ok = false;
        const int index = part.trimmed().toInt(&ok);
        if (ok && index >= 0 && index <= FirstCount - 2)
            m_shown[index] = bEnabled;
    }
    layoutColumn();
}

// Returns false after handling so the labels still get their events; releases on other widgets do
// nothing.
bool frmBackground::eventFilter(QObject *watched, QEvent *event)
{
    const bool move = event->type() == QEvent::MouseMove;
    const bool click = event->type() == QEvent::MouseButtonRelease;
    if (move || click) {
        for (int i = 0; i < FirstCount; ++i) {
            if (watched == lblFirstFunction[i]) {
                move ? hoverFirst(i) : clickFirst(i);
                return false;
            }
        }
        for (int i = 0; i < SecondCount; ++i) {
            if (watched == lblSecondFunction2[i]) {
                move ? hoverSecond(i) : clickSecond(i);
                return false;
            }
        }
        if (move && watched != picCtlRight)
            hoverFirst(-1);
    }
    return QWidget::eventFilter(watched, event);
}

void frmBackground::keyPressEvent(QKeyEvent *event)
{
    const QList<int> shown = shownEntries();
    // step wraps both ways: from 0 among nine by -1 gives (0 - 1 + 9) % 9 = 8; with no items it
    // gives -1.
    const auto step = [](int at, int count, int by) { return count == 0 ? -1 : (at + by + count) % count; };
    const bool inPanel = m_panelOpen && m_hoverItem >= 0;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const int by = event->key() == Qt::Key_Down ? 1 : -1;
        if (inPanel) {
            int next = m_hoverItem;
            // Disabled items are skipped, and the loop stops if it comes back to where it started.
            do
                next = step(next, m_itemCount, by);
            while (itemDisabled(next) && next != m_hoverItem);
            hoverSecond(next);
        } else {
            // Steps from the hover, or else from the selection; if neither is shown, Down starts
            // at the first entry and Up at the last.
            const int at = shown.indexOf(m_hover >= 0 ? m_hover : m_selected);
            hoverFirst(shown.value(at < 0 ? (by > 0 ? 0 : int(shown.size()) - 1) : step(at, int(shown.size()), by)));
        }
        return;
    }
    // Right enters the panel at its first item, or at the second when the first is disabled.
    case Qt::Key_Right:
        if (m_panelOpen && !inPanel)
            hoverSecond(itemDisabled(0) ? 1 : 0);
        return;
    case Qt::Key_Left:
    case Qt::Key_Escape:
        if (inPanel)
            hoverSecond(-1);
        return;
    // Enter and Space click the hovered panel item, or else the hovered or selected entry;
    // clickFirst ignores -1, so with neither of them nothing happens.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (inPanel)
            clickSecond(m_hoverItem);
        else
            clickFirst(m_hover >= 0 ? m_hover : m_selected);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void frmBackground::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Layout depends on the height, so it is redone on every resize and again on show.
    layoutColumn();
}

// The desktop stays behind the other windows, keeping the keyboard.
bool frmBackground::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        lower();
    return QWidget::event(event);
}

void frmBackground::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutColumn();
}
