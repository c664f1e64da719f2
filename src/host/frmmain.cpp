/*
 * Builds the main window's menu bar from a flat design-time table, binds a handler to each entry
 * name, and runs entries through those handlers, whether chosen in the menu, by menu id or by name
 * from other windows. The constructor fills the name-keyed maps (actions, flags, parents, tree
 * order) before any handler is bound, because bindHandler enables an entry only once its action
 * exists. MDIForm_Load runs after the session is known: it re-evaluates availability checks, shows
 * or hides entries by side, and renames entries by side. functions() and RunMenuCommand let other
 * windows list and run what the menu offers. openRemote, the transfer slots and ReleaseRemote
 * share m_mail and m_remoteOpen for the remote mail link.
 */
#include "host/frmmain.h"

#include "analysisui/frmalert.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionrevival.h"
#include "common/sessioncontext.h"
#include "host/launchers.h"
#include "host/menutable.h"
#include "host/startup.h"
#include "host/toollaunchers.h"
#include "platform/farmail.h"
#include "platform/modalseam.h"
#include "remoteui/frmremotetj.h"
#include "remoteui/frmrmtlst.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

namespace {

// Bit values combined with | in the table, stored per name in m_flags and tested with &.
enum EntryFlag {
    Plain = 0,
    Hidden = 1,       // not visible at design time
    Checkable = 2,
    Checked = 4,
    NoFunction = 8,   // an entry that does nothing; never disabled
    Popup = 16,       // a top-level menu shown by other windows, not in the menu bar
    Menu = 32,        // a menu even without entries
    WindowCommand = 64,   // acts on the window it is chosen in: a host offers its own
    IdOnly = 128,     // a menu hidden in this module whose entries are reached by menu id
};

// One row of the flattened tree; its parent is the nearest earlier row one level shallower, taken
// from the stack kept in buildMenus.
struct MenuEntry
{
    // Depth may rise by at most one from row to row, because buildMenus takes the parent from the
    // open-menu stack at index depth - 1.
    int depth;              // 0 top level; an entry followed by a deeper one is a menu
    const char *name;
    // Separators must sit at depth 1 or deeper, since buildMenus adds them to the parent menu;
    // popups carry an empty caption.
    const char *caption;    // "-" is a separator
    int flags = Plain;
    // Parsed by QKeySequence from its portable text form, e.g. "Ctrl+P" or "F11".
    const char *shortcut = nullptr;
};

// Design-time tree; the load procedure shows, hides and renames by side.
constexpr MenuEntry kMenuTree[] = {
    {0, "mnuFile", "文件(&F)"},
    {1, "mnuFilePageSetup", "打印设置", WindowCommand},
    {1, "mnuFilePrintPreview", "打印预览(&V)", Hidden | WindowCommand},
    {1, "mnuFilePrint", "打印(&P)...", Hidden | WindowCommand, "Ctrl+P"},
    {1, "mnuFileOut", "输出(&O)", Hidden | WindowCommand},
    {1, "mnuFCXZC", "重新注册(&R)"},
    {1, "mnuF5", "-"},
    {1, "mnuRemote", "远程应用(&I)"},
    {1, "mnuFileExit", "退出(&X)", WindowCommand},
    {0, "mnuEdit", "编辑(&E)", Hidden | Menu},
    {0, "mnuC", "设置(&C)"},
    {1, "MnuCCSSZ", "初始设置"},
    {1, "mnuC1", "-"},
    {1, "MnuCFL", "分类体系"},
    {2, "MnuMDQFL", "地区分类"},
    {2, "MnuMCHFL", "存货分类"},
    {2, "MnuMKHFL", "供应商分类"},
    {1, "MnuCJC", "编码档案"},
    {2, "MnuMWB", "外币"},
    {2, "MnuMBM", "部门档案"},
    {2, "MnuMCH", "存货档案"},
    {2, "MnuMJSFS", "结算方式"},
    {2, "MnuMFKTJ", "付款条件"},
    {2, "MnuMPZLB", "凭证类别", Hidden | NoFunction},
    {2, "MnuMYWY", "职员档案"},
    {2, "MnuMKH", "供应商档案"},
    {1, "mnuC3", "-"},
    {1, "MnuMDJ", "单据设计"},
    {2, "MnuMDJFP2", "专用发票"},
    {2, "MnuMDJFP1", "普通发票"},
    {2, "MnuMDJYSD", "应收单"},
    {1, "MnuMZDY", "自定义项"},
    {1, "mnuC4", "-"},
    {1, "MnuCQCYE", "期初余额"},
    {1, "mnuC5", "-"},
    {1, "MnuCZT", "选项 ..."},
    {0, "MnuD", "单据处理(&D)", IdOnly},
    {1, "mnuSH", "发票审核"},
    {1, "MnuDFPZD", "发票制单"},
    {1, "MnuDZDCX", "凭证查询"},
    {0, "mnuR", "日常处理(&R)"},
    {1, "MnuRDJCL", "单据处理"},
    {1, "MnuRDJJS", "单据结算"},
    {1, "MnuRDJFK", "选择付款"},
    {1, "MnuRDJGL", "票据管理"},
    {1, "MnuRZZ", "转账处理"},
    {2, "MnuRBz", "应收冲应收"},
    {2, "MnuRZZ1", "预付冲应付"},
    {2, "MnuRZZ2", "应付冲应收"},
    {2, "MnuRZZHP", "红票对冲"},
    {1, "MnuRHZ", "坏账处理", IdOnly},
    {2, "MnuRHZJT", "计提坏账"},
    {2, "MnuRHZFS", "发生"},
    {2, "MnuRHZSH", "收回"},
    {2, "MnuRHZCX", "查询"},
    {1, "MnuRHDSY", "汇兑损益"},
    {1, "MnuRZD", "制单"},
    {1, "MnuRYM", "月末结账"},
    {0, "MnuT", "统计分析(&T)"},
    {1, "MnuSBBB", "账表管理"},
    {1, "MnuTDJ", "单据查询"},
    {2, "MnuTDJFP", "发票查询"},
    {2, "MnuTDJYS", "应付单查询"},
    {2, "MnuTDJJSD", "结算单查询"},
    {2, "MnuTDJPZ", "凭证查询"},
    {2, "mnuBJD", "报警单查询"},
    {1, "MnuTYW", "业务账表查询"},
    {2, "MnuTYFZZ", "业务总账表"},
    {2, "MnuTYWZZ", "业务余额表"},
    {2, "MnuTYWMX", "业务明细账"},
    {2, "MnuTYWDZ", "对账单"},
    {1, "MnuTFX", "业务分析"},
    {2, "MnuTFXYS", "应付账龄分析"},
    {2, "MnuTFXFK", "付款账龄分析"},
    {2, "MnuTFXQK", "欠款分析"},
    {2, "MnuTFXHK", "综合分析", Hidden | NoFunction},
    {2, "MnuTFXSK", "收款预测"},
    {1, "MnuTKM", "科目账表查询"},
    {2, "MnuTKMYE", "科目余额表"},
    {2, "MnuTKMMX", "科目明细账"},
    {2, "mnuZBPrint", "三栏明细账打印"},
    {0, "mnuS", "工具(&S)"},
    {1, "MnuSJSB", "记事簿", Plain, "F11"},
    {1, "mnuCacl", "计算器", Plain, "F9"},
    {1, "mnuCanlendar", "会计日历", Plain, "F7"},
    {1, "mnuS1", "-"},
    {1, "MnuQXJZ", "取消结账"},
    {1, "mnuQXHX", "取消操作"},
    {0, "mnuW", "窗口(&W)"},
    {1, "mnuWindowTileHorizontal", "水平平铺(&H)", NoFunction},
    {1, "mnuWindowTileVertical", "垂直平铺(&V)", NoFunction},
    {1, "mnuWindowCascade", "层叠(&C)", NoFunction},
    {1, "mnuWindowArrangeIcons", "排列图标(&A)", NoFunction},
    {1, "mnuWDesk", "桌面", Checkable},
    {1, "mnuWTool", "状态栏", Checkable | Checked | WindowCommand},
    {0, "mnuHelp", "帮助(&H)"},
    {1, "mnuHelpContents", "系统帮助"},
    {1, "mnuHelpSearch", "搜索帮助主题(&S)...", Hidden},
    {1, "mnuHelpWWW", "网上Tessan"},
    {1, "mnuHelpAbout", "关于Tessan..."},
    {0, "mnuCustomer", "客户往来管理(&K)", Hidden | Menu},
    {0, "MnuTB", "", Hidden | Popup},
    {1, "MnuTBXZ", "文字标签", Checkable | Checked},
    {0, "popKm", "", Hidden | Popup},
    {1, "mnuKmAdd", "增加"},
    {1, "mnuKmDel", "删除"},
    {0, "mnuSort1", "排序", Hidden | Popup},
    {1, "mnuSortUp1", "升序"},
    {1, "mnuSortDown1", "降序"},
    {0, "mnuSort2", "排序", Hidden | Popup},
    {1, "mnuSortUp2", "升序"},
    {1, "mnuSortDown2", "降序"},
};

// A per-side caption that applySideCaptions writes over the table's caption when the window loads.
struct SideCaption
{
    const char *name;
    // Used whenever the session is not on the receivables side.
    const char *payables;
    const char *receivables;   // nullptr: the entry keeps its caption on this side
};

// Each name here must also appear in kMenuTree, because setCaption uses the looked-up action
// without checking it.
constexpr SideCaption kSideCaptions[] = {
    {"MnuMDJYSD", "应付单", "应收单"},
    {"MnuMKHFL", "供应商分类", "客户分类"},
    {"MnuMKH", "供应商档案", "客户档案"},
    {"MnuRBz", "应付冲应付", nullptr},
    {"MnuRZZ1", "预付冲应付", "预收冲应收"},
    {"MnuRZZ2", "应付冲应收", "应收冲应付"},
    {"MnuTDJYS", "应付单查询", "应收单查询"},
    {"MnuTFXYS", "应付账龄分析", "应收账龄分析"},
    {"MnuTFXFK", "付款账龄分析", "收款账龄分析"},
    {"MnuTFXSK", "付款预测", "收款预测"},
};

// The first four panels take statusTexts in order; the last shows the desktop entry's caption.
constexpr int kPanelCount = 5;
constexpr int kDesktopPanel = 4;   // the fifth panel

// Only the exact flag "AR" counts as receivables; any other value, an empty one included, is
// treated as payables.
bool isReceivablesSide()
{
    return gSession.cFlag == QLatin1String("AR");
}

// The mail folders belong to one account and side: two accounts of one
// machine exchange through folders of their own.
QString remoteSiteKey()
{
    // The key is the side flag, a dash, then the hex qHash of connection string plus account id,
    // so another account or connection gets another folder under WorkDir.
    return gSession.cFlag + QLatin1Char('-') + QString::number(qHash(gSession.cConnStr + gSession.cAccId), 16);
}

// The rights task of the remote link: held while the link is open.
QString remoteTask()
{
    // TaskBegin and TaskEnd both build the task from cFlag, so the flag must not change while the
    // link is open or the end would name another task.
    return gSession.cFlag + QStringLiteral("0103");
}

// True only for a non-null object whose meta-object has a method with that normalized signature,
// so the callers below can invoke a slot by name on any window; null yields false.
bool offers(const QObject *object, const char *signature)
{
    return object
        && object->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature)) >= 0;
}

// The settings window's toolbar button `key`, as the settings pop-up presses it.
void pressSettingsButton(const QString &key)
{
    // Scans every widget on each call; only the first frmKmset window offering the slot gets the
    // key, and with none the press does nothing.
    for (QWidget *window : QApplication::allWidgets()) {
        if (window->objectName() == QLatin1String("frmKmset") && offers(window, "Toolbar1_ButtonClick(QString)")) {
            QMetaObject::invokeMethod(window, "Toolbar1_ButtonClick", Q_ARG(QString, key));
            return;
        }
    }
}

// The form the host's form manager calls active, whatever pointer type it returns.
QObject *activeFormOf(QObject *manager)
{
    const int index = manager->metaObject()->indexOfMethod("GetActiveForm()");
    if (index < 0)
        return nullptr;
    const QMetaMethod method = manager->metaObject()->method(index);
    // Only a return type flagged as a QObject pointer is accepted, so writing the result into a
    // QObject* below matches what the method returns.
    if (!(method.returnMetaType().flags() & QMetaType::PointerToQObject))
        return nullptr;
    QObject *form = nullptr;
    // The return argument carries the method's own type name, so invoke accepts whatever QObject
    // subclass pointer it declares; if the call fails, form stays null.
    method.invoke(manager, Qt::DirectConnection, QGenericReturnArgument(method.typeName(), &form));
    return form;
}

} // namespace

// Menus are built first: the status bar reads the mnuWDesk caption, and binding enables actions it
// must find by name.
frmMain::frmMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    buildMenus();
    buildStatusBar();
    bindBuiltFunctions();
}

void frmMain::buildMenus()
{
    // openMenus[d] is the menu that holds rows of depth d + 1.
    QList<QMenu *> openMenus;   // the enclosing menu at each depth
    const int count = int(std::size(kMenuTree));
    for (int i = 0; i < count; ++i) {
        const MenuEntry &entry = kMenuTree[i];
        const QString name = QString::fromLatin1(entry.name);
        const QString caption = QString::fromUtf8(entry.caption);
        // "mnuFile" is followed by a depth-1 row, so it becomes a menu; "mnuEdit" is followed by
        // depth-0 "mnuC" and is a menu only through its Menu flag.
        const bool isMenu = (entry.flags & Menu) || (i + 1 < count && kMenuTree[i + 1].depth > entry.depth);
        // Drops menus closed by a shallower row: after "MnuMKH" (depth 2) comes "mnuC3" (depth 1),
        // the stack shrinks to [mnuC] and mnuC becomes its parent.
        openMenus.resize(entry.depth);
        QMenu *parentMenu = entry.depth > 0 ? openMenus.last() : nullptr;
        if (parentMenu)
            m_parentOf.insert(name, parentMenu->objectName());

        QAction *action = nullptr;
        if (isMenu) {
            // Top-level menus are children of this window; Popup menus are built but kept out of
            // the menu bar, so other windows reach them through menu(name).
            auto *submenu = new QMenu(caption, parentMenu ? static_cast<QWidget *>(parentMenu) : this);
            submenu->setObjectName(name);
            if (parentMenu)
                parentMenu->addMenu(submenu);
            else if (!(entry.flags & Popup))
                menuBar()->addMenu(submenu);
            action = submenu->menuAction();
            openMenus.append(submenu);
        } else if (caption == QLatin1String("-")) {
            action = parentMenu->addSeparator();
        } else {
            action = parentMenu->addAction(caption);
            action->setCheckable(entry.flags & Checkable);
            action->setChecked(entry.flags & Checked);
            if (entry.shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
            // NoFunction entries stay enabled with nothing connected; every other entry starts
            // disabled until bindHandler or MDIForm_Load enables it.
            if (!(entry.flags & NoFunction)) {
                action->setEnabled(false);
                // Qt flips a checkable action before emitting triggered, so the lambda flips it
                // back: with mnuWTool checked, a click unchecks, the lambda rechecks, then
                // toggleStatusBar hides the bar and unchecks.
                connect(action, &QAction::triggered, this, [this, action, name] {
                    // Handlers set their check themselves, as when called by menu id.
                    if (action->isCheckable())
                        action->setChecked(!action->isChecked());
                    // Nothing may escape into the event loop.
                    try {
                        // An unbound name runs nothing here; a thrown std::exception is shown as a
                        // warning rather than leaving the slot.
                        runHandler(name);
                    } catch (const std::exception &e) {
                        ShowMsg(ErrorDescription(e), MsgStyle::Warning);
                    }
                });
            }
        }
        // Every row, menus and separators included, is registered by name; m_order keeps table
        // order, which functions() lists in.
        action->setObjectName(name);
        action->setVisible(!(entry.flags & Hidden));
        m_actions.insert(name, action);
        m_flags.insert(name, entry.flags);
        m_order.append(name);
    }

    // The provision entry is re-checked each time the daily menu opens, because it depends on
    // account parameters; the window list is rebuilt each time its menu opens.
    connect(menu(QStringLiteral("mnuR")), &QMenu::aboutToShow, this, &frmMain::enableBadDebtProvision);
    connect(menu(QStringLiteral("mnuW")), &QMenu::aboutToShow, this, &frmMain::fillWindowList);
}

void frmMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("sbStatusBar"));
    for (int i = 0; i < kPanelCount; ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("sbStatusBar_Panel%1").arg(i + 1));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // Stretch 1 only for the first panel, so it takes the spare width.
        bar->addWidget(panel, i == 0 ? 1 : 0);
        m_panels.append(panel);
    }
    // A click on this panel is caught in eventFilter.
    m_panels[kDesktopPanel]->setText(m_actions.value(QStringLiteral("mnuWDesk"))->text());
    m_panels[kDesktopPanel]->installEventFilter(this);
}

// The functions this module has so far; every other entry waits, disabled,
// for its window to be bound.
void frmMain::bindBuiltFunctions()
{
    // The number passed to the active window's PrnSet selects the action: 4 page setup, 2 preview,
    // 1 print, 3 output.
    bindHandler(QStringLiteral("mnuFilePageSetup"), [this] { callPrnSet(4); });
    bindHandler(QStringLiteral("mnuFilePrintPreview"), [this] { callPrnSet(2); });
    bindHandler(QStringLiteral("mnuFilePrint"), [this] { callPrnSet(1); });
    bindHandler(QStringLiteral("mnuFileOut"), [this] { callPrnSet(3); });
    // Without an onRelogin callback the entry does nothing.
    bindHandler(QStringLiteral("mnuFCXZC"), [this] {
        if (onRelogin)
            onRelogin();
    });
    bindHandler(QStringLiteral("mnuRemote"), [this] { openRemote(); });
    bindHandler(QStringLiteral("mnuFileExit"), [this] { close(); });
    bindHandler(QStringLiteral("mnuWTool"), [this] { toggleStatusBar(); });
    bindHandler(QStringLiteral("mnuHelpContents"), [this] { showHelp(MsgStyle::Plain); });
    bindHandler(QStringLiteral("mnuHelpSearch"), [this] { showHelp(MsgStyle::Warning); });
    bindHandler(QStringLiteral("MnuTBXZ"), [this] { toggleToolbarLabels(); });
    bindHandler(QStringLiteral("mnuKmAdd"), [] { pressSettingsButton(QStringLiteral("add")); });
    bindHandler(QStringLiteral("mnuKmDel"), [] { pressSettingsButton(QStringLiteral("delete")); });
    // Set numbers 1 and 2 match the two sort pop-ups mnuSort1 and mnuSort2.
    bindHandler(QStringLiteral("mnuSortUp1"), [this] { sortActiveForm(1, true); });
    bindHandler(QStringLiteral("mnuSortDown1"), [this] { sortActiveForm(1, false); });
    bindHandler(QStringLiteral("mnuSortUp2"), [this] { sortActiveForm(2, true); });
    bindHandler(QStringLiteral("mnuSortDown2"), [this] { sortActiveForm(2, false); });
    // Launchers bound later replace any handler of the same name.
    BindToolLaunchers(*this);
    BindLaunchers(*this);
}

// A later bind replaces the handler, and binding without a check removes an earlier one. A name
// with no menu entry is stored anyway and can still be run by runHandler or RunMenuId.
void frmMain::bindHandler(const QString &name, std::function<void()> handler, std::function<bool()> available)
{
    m_handlers.insert(name, std::move(handler));
    if (available)
        m_available.insert(name, std::move(available));
    else
        m_available.remove(name);
    if (QAction *action = menuAction(name))
        action->setEnabled(isAvailable(name));
}

bool frmMain::isAvailable(const QString &name) const
{
    const auto available = m_available.constFind(name);
    // No handler gives false whatever the check says; a handler with no check gives true;
    // otherwise the check decides.
    return hasHandler(name) && (available == m_available.constEnd() || (*available)());
}

bool frmMain::hasHandler(const QString &name) const
{
    return m_handlers.contains(name);
}

void frmMain::runHandler(const QString &name)
{
    const auto handler = m_handlers.constFind(name);
    if (handler != m_handlers.constEnd())
        (*handler)();
}

// True means the id mapped to a handler name, even if nothing is bound under it and nothing ran.
bool frmMain::RunMenuId(const QString &cMenuId)
{
    const QString handler = MenuTable::handlerOf(cMenuId);
    if (handler.isEmpty())
        return false;
    runHandler(handler);
    return true;
}

QAction *frmMain::menuAction(const QString &name) const
{
    return m_actions.value(name);
}

QMenu *frmMain::menu(const QString &name) const
{
    QAction *action = menuAction(name);
    return action ? action->menu() : nullptr;
}

// The name must exist in the table: the action is used unchecked.
void frmMain::setShown(const QString &name, bool shown)
{
    menuAction(name)->setVisible(shown);
}

void frmMain::setCaption(const QString &name, const QString &caption)
{
    QAction *action = menuAction(name);
    action->setText(caption);
    // A submenu's title is kept equal to its action text.
    if (QMenu *submenu = action->menu())
        submenu->setTitle(caption);
}

void frmMain::MDIForm_Load()
{
    // Only entries with an availability check are re-evaluated, now that the session is known; the
    // others were set when bound.
    for (auto entry = m_available.cbegin(); entry != m_available.cend(); ++entry)
        menuAction(entry.key())->setEnabled(isAvailable(entry.key()));
    setShown(QStringLiteral("mnuRemote"), gSession.bRemote);
    setShown(QStringLiteral("mnuF5"), gSession.bRemote);

    for (const char *name : {"mnuR", "MnuT", "MnuCCSSZ", "MnuMDJ", "MnuCQCYE", "MnuQXJZ", "mnuQXHX",
                             "mnuC1", "mnuC3", "mnuC4", "mnuS1"})
        setShown(QLatin1String(name), true);
    // The document menu is hidden as a whole; its entries still run by id (see isReachedById).
    setShown(QStringLiteral("MnuD"), false);

    const bool receivables = isReceivablesSide();
    const QString side = receivables ? QStringLiteral("Ar") : QStringLiteral("Ap");
    // Gives applicationDir/Ar/Ar.html on receivables and applicationDir/Ap/Ap.html otherwise.
    m_helpFile = QDir(QCoreApplication::applicationDirPath())
                     .filePath(side + QLatin1Char('/') + side + QStringLiteral(".html"));
    // Bad debts appear only on receivables, payment selection only on payables.
    setShown(QStringLiteral("MnuRHZ"), receivables);
    setShown(QStringLiteral("MnuRDJFK"), !receivables);
    applySideCaptions();

    setCaption(QStringLiteral("mnuHelpContents"),
               QStringLiteral("Tessan") + gAppInfo.cTitle + QStringLiteral("帮助"));
    setCaption(QStringLiteral("mnuHelpAbout"), QStringLiteral("关于Vorn管理软件"));
    setWindowTitle(gAppInfo.cTitle);
    fillStatusPanels();
    // After the host's own window is up, so that the list comes on top of it.
    QTimer::singleShot(0, this, [] { ShowStartupAlert(); });
    // The heartbeat may find the session cleared by another one at any
    // time: the user hears of it while the windows are still open.
    auto *revival = new QTimer(this);
    // Polls every 2000 ms for as long as the window lives.
    connect(revival, &QTimer::timeout, this, [] { NoticeSessionRevival(); });
    revival->start(2000);

    // The state set while hidden takes effect when the window is next shown.
    setWindowState(Qt::WindowMaximized);
    hide();
}

void frmMain::applySideCaptions()
{
    const bool receivables = isReceivablesSide();
    for (const SideCaption &entry : kSideCaptions) {
        // A null receivables caption keeps the table's caption: MnuRBz stays "应收冲应收" on that side.
        const char *caption = receivables ? entry.receivables : entry.payables;
        if (caption)
            setCaption(QLatin1String(entry.name), QString::fromUtf8(caption));
    }
}

QStringList frmMain::statusTexts() const
{
    // The two-argument arg fills %1 and %2 with account id and login text, then the next arg fills
    // %3 with the year.
    return {gAppInfo.cTitle,
            QStringLiteral("账套：%1 %2（%3年度）").arg(gSession.cAccId, gSession.cLoginTextA).arg(gSession.iYear),
            QStringLiteral("操作员：") + gSession.cUserName,
            QStringLiteral("登录日期：") + gSession.dLoginDate.toString(QStringLiteral("yyyy-MM-dd"))};
}

void frmMain::fillStatusPanels()
{
    const QStringList texts = statusTexts();
    // Four texts for five panels, so the desktop panel keeps its caption.
    for (int i = 0; i < texts.size(); ++i)
        m_panels[i]->setText(texts[i]);
}

bool frmMain::badDebtProvisionAvailable() const
{
    // Needs a bound handler (and its own check) plus a bad-debt method other than 4.
    return isAvailable(QStringLiteral("MnuRHZJT")) && gAccPara.iBadAccDeal != 4;
}

void frmMain::enableBadDebtProvision()
{
    menuAction(QStringLiteral("MnuRHZJT"))->setEnabled(badDebtProvisionAvailable());
}

void frmMain::fillWindowList()
{
    // The previous list, its separator included, is deleted each time the menu opens.
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    QMenu *windowMenu = menu(QStringLiteral("mnuW"));
    QWidget *active = QApplication::activeWindow();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isVisible() || window->windowTitle().isEmpty()
            || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            continue;
        // The separator goes in only before the first listed window, so with no other visible
        // titled window the menu gains nothing.
        if (m_windowListActions.isEmpty())
            m_windowListActions.append(windowMenu->addSeparator());
        QAction *entry = windowMenu->addAction(window->windowTitle());
        entry->setCheckable(true);
        entry->setChecked(window == active);
        // The window is the connection's context, so the entry stops acting if that window is
        // destroyed.
        connect(entry, &QAction::triggered, window, [window] {
            window->raise();
            window->activateWindow();
        });
        m_windowListActions.append(entry);
    }
}

QString frmMain::pathOf(const QString &name) const
{
    QStringList captions;
    // Outermost caption first: "MnuMDQFL" gives "设置(&C)/分类体系", with mnemonics kept; a top-level
    // entry gives an empty path.
    for (QString parent = m_parentOf.value(name); !parent.isEmpty(); parent = m_parentOf.value(parent))
        captions.prepend(menuAction(parent)->text());
    return captions.join(QLatin1Char('/'));
}

bool frmMain::isShown(const QString &name) const
{
    // Visible only if the entry and each ancestor are visible.
    for (QString entry = name; !entry.isEmpty(); entry = m_parentOf.value(entry)) {
        if (!menuAction(entry)->isVisible())
            return false;
    }
    return true;
}

bool frmMain::hasFlagOnPath(const QString &name, int flag) const
{
    for (QString entry = name; !entry.isEmpty(); entry = m_parentOf.value(entry)) {
        if (m_flags.value(entry) & flag)
            return true;
    }
    return false;
}

// An entry of a menu this module hides as a whole still runs by its id.
bool frmMain::isReachedById(const QString &name) const
{
    // Needs a menu code and a visible entry, at least one hidden ancestor, and every hidden
    // ancestor flagged IdOnly. "mnuSH" qualifies through hidden "MnuD"; "MnuRHZJT" qualifies on
    // payables (hidden "MnuRHZ") but not on receivables, where nothing above it is hidden.
    if (MenuTable::codeOf(name).isEmpty() || !menuAction(name)->isVisible())
        return false;
    bool hiddenById = false;
    for (QString entry = m_parentOf.value(name); !entry.isEmpty(); entry = m_parentOf.value(entry)) {
        if (menuAction(entry)->isVisible())
            continue;
        if (!(m_flags.value(entry) & IdOnly))
            return false;
        hiddenById = true;
    }
    return hiddenById;
}

// Is the entry's top-level menu shown?
bool frmMain::inShownMenu(const QString &name) const
{
    QString top = name;
    while (!m_parentOf.value(top).isEmpty())
        top = m_parentOf.value(top);
    return menuAction(top)->isVisible();
}

bool frmMain::isOffered(const QString &name) const
{
    const QAction *action = menuAction(name);
    // Menus, separators, NoFunction entries and anything with WindowCommand on itself or an
    // ancestor are never offered; unknown names fail on the null action.
    if (!action || action->menu() || action->isSeparator() || (m_flags.value(name) & NoFunction)
        || hasFlagOnPath(name, WindowCommand))
        return false;
    return isShown(name) || isReachedById(name);
}

QList<MenuFunction> frmMain::functions() const
{
    // Entries of the hidden document menu are listed with the daily work.
    const QString idOnlyPath = pathOf(QStringLiteral("MnuRDJCL"));
    QList<MenuFunction> result;
    QList<MenuFunction> byIdOnly;
    for (const QString &name : m_order) {
        if (!isOffered(name))
            continue;
        const QAction *action = menuAction(name);
        const QString code = MenuTable::codeOf(name);
        // The menu enables the provision as it opens; a list asks now.
        const bool enabled = name == QLatin1String("MnuRHZJT") ? badDebtProvisionAvailable() : action->isEnabled();
        // The code carries the side flag in front, e.g. "AR" plus the table code; entries without
        // a code get an empty one.
        MenuFunction function{pathOf(name), action->text(), code.isEmpty() ? QString() : gSession.cFlag + code,
                              name, enabled};
        // Shown entries are listed as they are; entries under a hidden top-level menu move to the
        // daily path; id-only entries inside a shown menu are dropped.
        if (isShown(name)) {
            result.append(function);
        } else if (!inShownMenu(name)) {
            function.path = idOnlyPath;
            byIdOnly.append(function);
        }
        // A submenu the side hides in a shown menu (the receivables' bad
        // debts on the payables side) is not listed, as the menu bar does
        // not show it; its ids still run.
    }
    // Inserts after the last listed entry with the daily path, so "发票审核" and its siblings follow
    // "月末结账"; with no such entry they go at the end.
    qsizetype at = result.size();
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (result[i].path == idOnlyPath)
            at = i + 1;
    }
    for (const MenuFunction &function : byIdOnly)
        result.insert(at++, function);
    return result;
}

// False when not offered or disabled; otherwise trigger runs the same slot as a click, with its
// check flip and exception handling.
bool frmMain::RunMenuCommand(const QString &name)
{
    if (!isOffered(name))
        return false;
    QAction *action = menuAction(name);
    if (!action->isEnabled())
        return false;
    action->trigger();
    return true;
}

void frmMain::callPrnSet(int mode)
{
    QWidget *form = QApplication::activeWindow();
    // An active window without PrnSet(int) gets nothing.
    if (offers(form, "PrnSet(int)"))
        QMetaObject::invokeMethod(form, "PrnSet", Q_ARG(int, mode));
}

void frmMain::toggleToolbarLabels()
{
    QWidget *form = QApplication::activeWindow();
    QAction *entry = menuAction(QStringLiteral("MnuTBXZ"));
    // Checked: the active window's Toolbar1 buttons lose their texts and the entry unchecks;
    // unchecked: the window's TBReDraw runs and the entry checks. Without that toolbar or slot the
    // check stays as it was.
    if (entry->isChecked()) {
        QWidget *toolbar = form ? form->findChild<QWidget *>(QStringLiteral("Toolbar1")) : nullptr;
        if (!toolbar)
            return;
        for (QAction *button : toolbar->actions()) {
            button->setText(QString());
            button->setIconText(QString());
        }
        entry->setChecked(false);
    } else {
        if (!offers(form, "TBReDraw()"))
            return;
        QMetaObject::invokeMethod(form, "TBReDraw");
        entry->setChecked(true);
    }
}

void frmMain::sortActiveForm(int setNo, bool ascending)
{
    QObject *manager = formManager ? formManager() : nullptr;
    // Without a host's form manager the active window is the one asked.
    QObject *form = manager ? activeFormOf(manager) : QApplication::activeWindow();
    if (offers(form, "sort(int,bool)"))
        QMetaObject::invokeMethod(form, "sort", Q_ARG(int, setNo), Q_ARG(bool, ascending));
}

void frmMain::toggleStatusBar()
{
    // The bar's new visibility is the opposite of its current state; the entry's check follows it.
    const bool shown = statusBar()->isHidden();
    statusBar()->setVisible(shown);
    menuAction(QStringLiteral("mnuWTool"))->setChecked(shown);
}

void frmMain::showHelp(int errorStyle)
{
    // A missing file is always a warning; errorStyle applies only when the system cannot open the
    // file (plain for contents, warning for search).
    if (m_helpFile.isEmpty() || !QFileInfo::exists(m_helpFile)) {
        ShowMsg(QStringLiteral("无法显示帮助目录，该工程没有相关联的帮助。"), MsgStyle::Warning);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_helpFile)))
        ShowMsg(QStringLiteral("无法打开帮助文件：") + QDir::toNativeSeparators(m_helpFile), errorStyle);
}

void frmMain::openRemote()
{
    // One link at a time, and only when the rights task can be taken.
    if (m_remoteOpen)
        return;
    if (!TaskBegin(remoteTask()))
        return;
    m_remoteOpen = true;
    m_mail = new farMail(this);
    m_mail->SiteKey = remoteSiteKey();
    // The folder is the writable generic data location plus "/qelmar/remote/" plus the site key.
    m_mail->WorkDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/qelmar/remote/")
                      + m_mail->SiteKey;
    m_mail->SubSysId = gSession.cFlag;
    // New mail to compose, mail received, and the list closing go to the three slots below.
    connect(m_mail, &farMail::AfterNewMail, this, &frmMain::composeTransfer);
    connect(m_mail, &farMail::OnGetFrom, this, &frmMain::receiveTransfer);
    connect(m_mail, &farMail::UnloadMailList, this, &frmMain::UnloadMailList);
    m_mail->Start();
    m_mail->ShowList();
}

void frmMain::composeTransfer(const QString &file)
{
    frmRmtLst *list = frmRmtLst::instance();
    // The shared list is set up for export, then the conditions dialog runs modally with the mail
    // object as parent.
    list->cDBName = file;
    list->bImport = false;
    list->mail = m_mail;
    frmRemoteTJ conditions(m_mail, m_mail);
    ModalSeam::execDialog(&conditions);
}

void frmMain::receiveTransfer(const QString &file)
{
    frmRmtLst *list = frmRmtLst::instance();
    list->cDBName = file;
    // The same list, set up for import, is filled at once.
    list->bImport = true;
    list->mail = m_mail;
    list->FillGrid();
}

void frmMain::UnloadMailList()
{
    // The link is released before the rights task is ended, both under the same task name.
    ReleaseRemote();
    TaskEnd(remoteTask());
}

void frmMain::ReleaseRemote()
{
    m_remoteOpen = false;
    if (m_mail) {
        // All signals from the mail object to this window are cut before its deferred deletion, so
        // none arrives after the link is released; with no link this only clears the flag.
        m_mail->disconnect(this);
        m_mail->hide();
        m_mail->deleteLater();
        m_mail = nullptr;
    }
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // A callback returning false keeps the window open; without a callback the close goes ahead.
    if (onClose && !onClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    // A release on the desktop panel runs the mnuWDesk handler directly, without the entry's
    // enabled state or check flip, and the event is consumed.
    if (watched == m_panels.value(kDesktopPanel) && event->type() == QEvent::MouseButtonRelease) {
        runHandler(QStringLiteral("mnuWDesk"));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
