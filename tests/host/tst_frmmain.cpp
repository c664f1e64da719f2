/*
 * Exercises the module main window frmMain from outside. It checks how menu ids are routed through
 * MenuTable, the menu tree as built before loading, what MDIForm_Load changes for each side chosen
 * by gSession.cFlag, and the function list. It also covers when entries are enabled, how errors
 * and help messages are shown, the status bar, and the host callbacks for close and re-login.
 * Every test builds its own frmMain after init has reset the shared globals. Menu handlers are
 * replaced with bindHandler lambdas that record calls. FakeForm and FakeFormManager take the part
 * of module windows, which frmMain reaches by invokable method name.
 */
#include "testdb.h"

#include "common/sessioncontext.h"
#include "host/frmmain.h"
#include "host/menutable.h"
#include "kit/kderror.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

// A module window as the main window's menus see it.
class FakeForm : public QWidget
{
    Q_OBJECT
public:
    // Builds a toolbar named Toolbar1 with two captioned actions, so tests can see label toggling
    // through their texts; the window title is what the window menu is expected to list.
    FakeForm()
    {
        setWindowTitle(QStringLiteral("单据处理"));
        toolbar = new QToolBar(this);
        toolbar->setObjectName(QStringLiteral("Toolbar1"));
        toolbar->addAction(QStringLiteral("打印"));
        toolbar->addAction(QStringLiteral("退出"));
    }
    // Records each print mode in call order; menusActOnTheActiveForm expects page setup, print,
    // preview and output to send 4, 1, 2 and 3.
    Q_INVOKABLE void PrnSet(int mode) { prnModes.append(mode); }
    // Puts back the two constructor captions; it is the only code that sets them again, so a
    // restored caption proves frmMain called it.
    Q_INVOKABLE void TBReDraw()
    {
        // Indexes 0 and 1 rely on the constructor having added exactly two actions.
        toolbar->actions().at(0)->setText(QStringLiteral("打印"));
        toolbar->actions().at(1)->setText(QStringLiteral("退出"));
    }
    // Records one pair per sort request, so a test can demand that exactly one call arrived.
    Q_INVOKABLE void sort(int setNo, bool ascending) { sorts.append({setNo, ascending}); }
    // Collects the key of each simulated toolbar button press, in order.
    Q_INVOKABLE void Toolbar1_ButtonClick(const QString &key) { keys.append(key); }

    // Owned by the form through its parent, so it lives as long as the form.
    QToolBar *toolbar;
    QList<int> prnModes;
    QStringList keys;
    QList<QPair<int, bool>> sorts;
};

// The host's form manager; hands out its active form as a widget pointer.
class FakeFormManager : public QObject
{
    Q_OBJECT
public:
    // Keeps the given form without owning it; the caller keeps the form alive while the manager is
    // in use.
    explicit FakeFormManager(QWidget *form) : m_form(form) {}
    // Invokable so frmMain can reach it through the meta-object by name; it returns the same form
    // on every call.
    Q_INVOKABLE QWidget *GetActiveForm() const { return m_form; }

private:
    QWidget *m_form;
};

// The menu-id table of the host's calls: function code and the menu
// handler it runs, after any of the four prefixes.
struct MenuIdCase
{
    // Function code without its two-letter prefix, for example "0402".
    const char *code;
    // Object name of the menu action that the code must run.
    const char *handler;
};

// Two handlers appear twice: MnuTDJJSD for 0401 and 050203, and MnuRDJFK for 0403 and 0409. Tests
// expect MenuTable::handlers() to list each one once, and the function list to show MnuRDJFK once.
constexpr MenuIdCase kMenuIds[] = {
    {"01", "MnuCCSSZ"},      {"02", "MnuCQCYE"},      {"03", "MnuCZT"},
    {"0401", "MnuTDJJSD"},   {"0402", "MnuRDJJS"},    {"0403", "MnuRDJFK"},
    {"040401", "MnuRBz"},    {"040402", "MnuRZZ1"},   {"040403", "MnuRZZ2"},
    {"040404", "MnuRZZHP"},  {"040501", "MnuRHZJT"},  {"040502", "MnuRHZFS"},
    {"040503", "MnuRHZSH"},  {"040504", "MnuRHZCX"},  {"0406", "MnuRHDSY"},
    {"0407", "MnuRZD"},      {"0408", "MnuRYM"},      {"0409", "MnuRDJFK"},
    {"0501", "MnuSBBB"},     {"050201", "MnuTDJFP"},  {"050202", "MnuTDJYS"},
    {"050203", "MnuTDJJSD"}, {"050204", "MnuTDJPZ"},  {"050205", "mnuBJD"},
    {"050301", "MnuTYFZZ"},  {"050302", "MnuTYWZZ"},  {"050303", "MnuTYWMX"},
    {"050304", "MnuTYWDZ"},  {"050401", "MnuTFXYS"},  {"050402", "MnuTFXFK"},
    {"050403", "MnuTFXQK"},  {"050404", "MnuTFXSK"},  {"050501", "MnuTKMYE"},
    {"050502", "MnuTKMMX"},  {"050503", "mnuZBPrint"}, {"0506", "MnuQXJZ"},
    {"0507", "mnuQXHX"},     {"0508", "mnuSH"},
};

// The menu tree at design time, before the load procedure: the enclosing
// menu ("" for the menu bar, "popup" for a menu other windows show), the
// caption ("-" a separator), whether it is hidden, its shortcut and
// whether it carries a check mark.
struct MenuTreeCase
{
    // Object name of the action, looked up through frmMain::menuAction.
    const char *name;
    // "" means a top-level menu-bar entry, "popup" means a menu kept off the menu bar, and
    // anything else is the name of the enclosing menu.
    const char *parent;
    const char *caption;
    bool hidden = false;
    // An empty string yields an empty QKeySequence, so entries without a shortcut are compared
    // against no shortcut.
    const char *shortcut = "";
    bool checkable = false;
};

// The full set of named actions the window may hold; menuTreeHasNoOtherEntries fails on any named
// QAction that is not listed here.
const MenuTreeCase kMenuTree[] = {
    {"mnuFile", "", "文件(&F)"},
    {"mnuFilePageSetup", "mnuFile", "打印设置"},
    {"mnuFilePrintPreview", "mnuFile", "打印预览(&V)", true},
    {"mnuFilePrint", "mnuFile", "打印(&P)...", true, "Ctrl+P"},
    {"mnuFileOut", "mnuFile", "输出(&O)", true},
    {"mnuFCXZC", "mnuFile", "重新注册(&R)"},
    {"mnuF5", "mnuFile", "-"},
    {"mnuRemote", "mnuFile", "远程应用(&I)"},
    {"mnuFileExit", "mnuFile", "退出(&X)"},
    {"mnuEdit", "", "编辑(&E)", true},
    {"mnuC", "", "设置(&C)"},
    {"MnuCCSSZ", "mnuC", "初始设置"},
    {"mnuC1", "mnuC", "-"},
    {"MnuCFL", "mnuC", "分类体系"},
    {"MnuMDQFL", "MnuCFL", "地区分类"},
    {"MnuMCHFL", "MnuCFL", "存货分类"},
    {"MnuMKHFL", "MnuCFL", "供应商分类"},
    {"MnuCJC", "mnuC", "编码档案"},
    {"MnuMWB", "MnuCJC", "外币"},
    {"MnuMBM", "MnuCJC", "部门档案"},
    {"MnuMCH", "MnuCJC", "存货档案"},
    {"MnuMJSFS", "MnuCJC", "结算方式"},
    {"MnuMFKTJ", "MnuCJC", "付款条件"},
    {"MnuMPZLB", "MnuCJC", "凭证类别", true},
    {"MnuMYWY", "MnuCJC", "职员档案"},
    {"MnuMKH", "MnuCJC", "供应商档案"},
    {"mnuC3", "mnuC", "-"},
    {"MnuMDJ", "mnuC", "单据设计"},
    {"MnuMDJFP2", "MnuMDJ", "专用发票"},
    {"MnuMDJFP1", "MnuMDJ", "普通发票"},
    {"MnuMDJYSD", "MnuMDJ", "应收单"},
    {"MnuMZDY", "mnuC", "自定义项"},
    {"mnuC4", "mnuC", "-"},
    {"MnuCQCYE", "mnuC", "期初余额"},
    {"mnuC5", "mnuC", "-"},
    {"MnuCZT", "mnuC", "选项 ..."},
    {"MnuD", "", "单据处理(&D)"},
    {"mnuSH", "MnuD", "发票审核"},
    {"MnuDFPZD", "MnuD", "发票制单"},
    {"MnuDZDCX", "MnuD", "凭证查询"},
    {"mnuR", "", "日常处理(&R)"},
    {"MnuRDJCL", "mnuR", "单据处理"},
    {"MnuRDJJS", "mnuR", "单据结算"},
    {"MnuRDJFK", "mnuR", "选择付款"},
    {"MnuRDJGL", "mnuR", "票据管理"},
    {"MnuRZZ", "mnuR", "转账处理"},
    {"MnuRBz", "MnuRZZ", "应收冲应收"},
    {"MnuRZZ1", "MnuRZZ", "预付冲应付"},
    {"MnuRZZ2", "MnuRZZ", "应付冲应收"},
    {"MnuRZZHP", "MnuRZZ", "红票对冲"},
    {"MnuRHZ", "mnuR", "坏账处理"},
    {"MnuRHZJT", "MnuRHZ", "计提坏账"},
    {"MnuRHZFS", "MnuRHZ", "发生"},
    {"MnuRHZSH", "MnuRHZ", "收回"},
    {"MnuRHZCX", "MnuRHZ", "查询"},
    {"MnuRHDSY", "mnuR", "汇兑损益"},
    {"MnuRZD", "mnuR", "制单"},
    {"MnuRYM", "mnuR", "月末结账"},
    {"MnuT", "", "统计分析(&T)"},
    {"MnuSBBB", "MnuT", "账表管理"},
    {"MnuTDJ", "MnuT", "单据查询"},
    {"MnuTDJFP", "MnuTDJ", "发票查询"},
    {"MnuTDJYS", "MnuTDJ", "应付单查询"},
    {"MnuTDJJSD", "MnuTDJ", "结算单查询"},
    {"MnuTDJPZ", "MnuTDJ", "凭证查询"},
    {"mnuBJD", "MnuTDJ", "报警单查询"},
    {"MnuTYW", "MnuT", "业务账表查询"},
    {"MnuTYFZZ", "MnuTYW", "业务总账表"},
    {"MnuTYWZZ", "MnuTYW", "业务余额表"},
    {"MnuTYWMX", "MnuTYW", "业务明细账"},
    {"MnuTYWDZ", "MnuTYW", "对账单"},
    {"MnuTFX", "MnuT", "业务分析"},
    {"MnuTFXYS", "MnuTFX", "应付账龄分析"},
    {"MnuTFXFK", "MnuTFX", "付款账龄分析"},
    {"MnuTFXQK", "MnuTFX", "欠款分析"},
    {"MnuTFXHK", "MnuTFX", "综合分析", true},
    {"MnuTFXSK", "MnuTFX", "收款预测"},
    {"MnuTKM", "MnuT", "科目账表查询"},
    {"MnuTKMYE", "MnuTKM", "科目余额表"},
    {"MnuTKMMX", "MnuTKM", "科目明细账"},
    {"mnuZBPrint", "MnuTKM", "三栏明细账打印"},
    {"mnuS", "", "工具(&S)"},
    {"MnuSJSB", "mnuS", "记事簿", false, "F11"},
    {"mnuCacl", "mnuS", "计算器", false, "F9"},
    {"mnuCanlendar", "mnuS", "会计日历", false, "F7"},
    {"mnuS1", "mnuS", "-"},
    {"MnuQXJZ", "mnuS", "取消结账"},
    {"mnuQXHX", "mnuS", "取消操作"},
    {"mnuW", "", "窗口(&W)"},
    {"mnuWindowTileHorizontal", "mnuW", "水平平铺(&H)"},
    {"mnuWindowTileVertical", "mnuW", "垂直平铺(&V)"},
    {"mnuWindowCascade", "mnuW", "层叠(&C)"},
    {"mnuWindowArrangeIcons", "mnuW", "排列图标(&A)"},
    {"mnuWDesk", "mnuW", "桌面", false, "", true},
    {"mnuWTool", "mnuW", "状态栏", false, "", true},
    {"mnuHelp", "", "帮助(&H)"},
    {"mnuHelpContents", "mnuHelp", "系统帮助"},
    {"mnuHelpSearch", "mnuHelp", "搜索帮助主题(&S)...", true},
    {"mnuHelpWWW", "mnuHelp", "网上Tessan"},
    {"mnuHelpAbout", "mnuHelp", "关于Tessan..."},
    {"mnuCustomer", "", "客户往来管理(&K)", true},
    {"MnuTB", "popup", "", true},
    {"MnuTBXZ", "MnuTB", "文字标签", false, "", true},
    {"popKm", "popup", "", true},
    {"mnuKmAdd", "popKm", "增加"},
    {"mnuKmDel", "popKm", "删除"},
    {"mnuSort1", "popup", "排序", true},
    {"mnuSortUp1", "mnuSort1", "升序"},
    {"mnuSortDown1", "mnuSort1", "降序"},
    {"mnuSort2", "popup", "排序", true},
    {"mnuSortUp2", "mnuSort2", "升序"},
    {"mnuSortDown2", "mnuSort2", "降序"},
};

// Each private slot with a _data partner is run once per row that the partner adds.
class TestFrmMain : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void everyMenuIdReachesItsHandler_data();
    void everyMenuIdReachesItsHandler();
    void unlistedMenuIdsDoNothing_data();
    void unlistedMenuIdsDoNothing();
    void everyListedHandlerIsAMenuEntry();
    void designTimeMenuTree_data();
    void designTimeMenuTree();
    void menuTreeHasNoOtherEntries();
    void loadShowsTheSide_data();
    void loadShowsTheSide();
    void loadShowsRemoteLinkWhenEnabled();
    void functionsListVisibleEntriesWithIds();
    void badDebtProvisionFollowsMethod();
    void unboundEntriesStayDisabled();
    void failingMenuEntryShowsItsError();
    void statusBarMenuKeepsItsCheck();
    void fifthPanelRunsTheDesktopHandler();
    void closeAsksTheHost();
    void reloginCallsTheHost();
    void helpWithoutFileComplains();
    void menusActOnTheActiveForm();
    void windowMenuListsOpenWindows();
    void sortGoesThroughTheFormManager_data();
    void sortGoesThroughTheFormManager();
    void settingsPopupPressesItsButtons();
};

// QtTest calls this before every test function, so each test starts on the AP side with remote off
// and bad-debt setting 0. The title set here is the one the help message must carry. Without the
// ModalSeam reset, messages from earlier tests would break the message counts.
void TestFrmMain::init()
{
    gSession.cFlag = QStringLiteral("AP");
    gSession.bRemote = false;
    gAccPara.iBadAccDeal = 0;
    gAppInfo.cTitle = QStringLiteral("应付Qelmar");
    ModalSeam::reset();
}

// One row per table entry, each named by its code so a failure shows which id broke.
void TestFrmMain::everyMenuIdReachesItsHandler_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("handler");
    for (const MenuIdCase &entry : kMenuIds)
        QTest::newRow(entry.code) << QString::fromLatin1(entry.code) << QString::fromLatin1(entry.handler);
}

// Checks both the table lookup and the actual dispatch for every prefix. For example "AP0402" must
// resolve to MnuRDJJS and run only that handler.
void TestFrmMain::everyMenuIdReachesItsHandler()
{
    QFETCH(QString, code);
    QFETCH(QString, handler);

    frmMain frm;
    QStringList ran;
    // Every known handler records its own name, so a dispatch to the wrong entry shows up as an
    // extra or different name in ran.
    for (const QString &name : MenuTable::handlers())
        frm.bindHandler(name, [&ran, name] { ran.append(name); });
    for (const char *prefix : {"AR", "AP", "AA", "AB"}) {
        const QString id = QLatin1String(prefix) + code;
        QCOMPARE(MenuTable::handlerOf(id), handler);
        // Cleared per prefix so each RunMenuId is judged on its own call alone.
        ran.clear();
        QVERIFY(frm.RunMenuId(id));
        QCOMPARE(ran, QStringList{handler});
    }
}

// Matching is exact: the prefix is case-sensitive and must be one of the four, and the remainder
// must equal a listed code. "AP04020" must not match through its listed start "0402". An empty id
// must also be refused.
void TestFrmMain::unlistedMenuIdsDoNothing_data()
{
    QTest::addColumn<QString>("menuId");
    QTest::newRow("lower-case prefix") << QStringLiteral("ap0402");
    QTest::newRow("unknown prefix") << QStringLiteral("XX0402");
    QTest::newRow("prefix only") << QStringLiteral("AP");
    QTest::newRow("code too long") << QStringLiteral("AP04020");
    QTest::newRow("code without prefix") << QStringLiteral("0402");
    QTest::newRow("code not listed") << QStringLiteral("AP0410");
    QTest::newRow("menu code of the remote link") << QStringLiteral("AP0103");
    QTest::newRow("empty") << QString();
}

void TestFrmMain::unlistedMenuIdsDoNothing()
{
    QFETCH(QString, menuId);

    // Unlisted ids resolve to an empty handler name; RunMenuId then returns false and must not run
    // any bound handler.
    QCOMPARE(MenuTable::handlerOf(menuId), QString());
    frmMain frm;
    QStringList ran;
    for (const QString &name : MenuTable::handlers())
        frm.bindHandler(name, [&ran, name] { ran.append(name); });
    QVERIFY(!frm.RunMenuId(menuId));
    QCOMPARE(ran, QStringList());
}

// Drops repeated handlers while keeping first-seen order, so the comparison also fixes the order
// that MenuTable::handlers() returns. Each handler must then be a leaf action, not a submenu.
void TestFrmMain::everyListedHandlerIsAMenuEntry()
{
    frmMain frm;
    QStringList tableHandlers;
    for (const MenuIdCase &entry : kMenuIds)
        if (!tableHandlers.contains(QLatin1String(entry.handler)))
            tableHandlers.append(QLatin1String(entry.handler));
    QCOMPARE(MenuTable::handlers(), tableHandlers);
    for (const QString &name : MenuTable::handlers()) {
        QAction *action = frm.menuAction(name);
        QVERIFY2(action && !action->menu(), qPrintable(name));
    }
}

void TestFrmMain::designTimeMenuTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("checkable");
    // Names and shortcuts are plain ASCII; captions are decoded as UTF-8 because they hold Chinese
    // text.
    for (const MenuTreeCase &entry : kMenuTree)
        QTest::newRow(entry.name) << QString::fromLatin1(entry.name) << QString::fromLatin1(entry.parent)
                                  << QString::fromUtf8(entry.caption) << entry.hidden
                                  << QString::fromLatin1(entry.shortcut) << entry.checkable;
}

void TestFrmMain::designTimeMenuTree()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(bool, hidden);
    QFETCH(QString, shortcut);
    QFETCH(bool, checkable);

    frmMain frm;   // not loaded: as designed
    QAction *action = frm.menuAction(name);
    QVERIFY(action);
    // For a "-" row only separator-ness is checked, since separators carry no caption.
    if (caption == QLatin1String("-")) {
        QVERIFY(action->isSeparator());
    } else {
        QVERIFY(!action->isSeparator());
        QCOMPARE(action->text(), caption);
    }
    // QAction::isVisible reports the action's own flag, so the hidden column is checked even while
    // the window is not shown.
    QCOMPARE(action->isVisible(), !hidden);
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->isCheckable(), checkable);

    // A top-level entry must sit on the menu bar. A popup must be a menu that is kept off the menu
    // bar. Any other entry must be a direct child of its named parent's menu.
    if (parent.isEmpty()) {
        QVERIFY(frm.menuBar()->actions().contains(action));
    } else if (parent == QLatin1String("popup")) {
        QVERIFY(action->menu());
        QVERIFY(!frm.menuBar()->actions().contains(action));
    } else {
        QAction *enclosing = frm.menuAction(parent);
        QVERIFY(enclosing && enclosing->menu());
        QVERIFY(enclosing->menu()->actions().contains(action));
    }
}

// Menus without entries are menus all the same, and nothing outside the
// table hangs in the tree.
void TestFrmMain::menuTreeHasNoOtherEntries()
{
    // Actions without an object name are skipped, since they are not table entries, for example
    // the window titles that the window menu adds.
    frmMain frm;
    QStringList names;
    for (const MenuTreeCase &entry : kMenuTree)
        names.append(QLatin1String(entry.name));
    for (QAction *action : frm.findChildren<QAction *>()) {
        if (!action->objectName().isEmpty())
            QVERIFY2(names.contains(action->objectName()), qPrintable(action->objectName()));
    }
    // These two menus have no children in the table, yet each must still own a QMenu, and that
    // menu must stay empty.
    for (const char *name : {"mnuEdit", "mnuCustomer"}) {
        QMenu *menu = frm.menuAction(QLatin1String(name))->menu();
        QVERIFY2(menu, name);
        QVERIFY(menu->actions().isEmpty());
    }
    // Loading must not reveal the two empty menus.
    frm.MDIForm_Load();
    QVERIFY(!frm.menuAction("mnuEdit")->isVisible());
    QVERIFY(!frm.menuAction("mnuCustomer")->isVisible());
}

// Each row names the side, the entry, and its expected visibility and caption after loading. On AP
// some captions change, such as MnuRBz and the forecast entry, while AR keeps the design caption
// for MnuRBz. The AP help caption contains the title set in init.
void TestFrmMain::loadShowsTheSide_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("caption");

    const QString ap = QStringLiteral("AP");
    const QString ar = QStringLiteral("AR");
    QTest::newRow("AP vendor archive") << ap << "MnuMKH" << true << "供应商档案";
    QTest::newRow("AP bad debts hidden") << ap << "MnuRHZ" << false << "坏账处理";
    QTest::newRow("AP payment selection") << ap << "MnuRDJFK" << true << "选择付款";
    QTest::newRow("AP transfer") << ap << "MnuRBz" << true << "应付冲应付";
    QTest::newRow("AP document template") << ap << "MnuMDJYSD" << true << "应付单";
    QTest::newRow("AP forecast") << ap << "MnuTFXSK" << true << "付款预测";
    QTest::newRow("AP document menu hidden") << ap << "MnuD" << false << "单据处理(&D)";
    QTest::newRow("AP help") << ap << "mnuHelpContents" << true << "Tessan应付Qelmar帮助";
    QTest::newRow("AP about") << ap << "mnuHelpAbout" << true << "关于Vorn管理软件";
    QTest::newRow("AR customer archive") << ar << "MnuMKH" << true << "客户档案";
    QTest::newRow("AR bad debts shown") << ar << "MnuRHZ" << true << "坏账处理";
    QTest::newRow("AR payment selection hidden") << ar << "MnuRDJFK" << false << "选择付款";
    QTest::newRow("AR transfer keeps caption") << ar << "MnuRBz" << true << "应收冲应收";
    QTest::newRow("AR prepayment transfer") << ar << "MnuRZZ1" << true << "预收冲应收";
}

// The side is set before the window is built, so construction and loading both see it. Loading
// must leave the window hidden.
void TestFrmMain::loadShowsTheSide()
{
    QFETCH(QString, side);
    QFETCH(QString, name);
    QFETCH(bool, visible);
    QFETCH(QString, caption);

    gSession.cFlag = side;
    frmMain frm;
    frm.MDIForm_Load();

    QVERIFY(frm.isHidden());
    QAction *action = frm.menuAction(name);
    QVERIFY(action);
    QCOMPARE(action->isVisible(), visible);
    QCOMPARE(action->text(), caption);
    // The function list shows a submenu's entries where the menu bar shows them.
    if (action->menu()) {
        const QList<MenuFunction> functions = frm.functions();
        // For a submenu such as MnuRHZ on AR, its entries are listed under a path ending "/坏账处理";
        // such entries must exist exactly when the submenu is visible.
        QCOMPARE(std::any_of(functions.begin(), functions.end(),
                             [&](const MenuFunction &f) { return f.path.endsWith(QLatin1Char('/') + caption); }),
                 visible);
    }
}

// The remote link and its separator follow gSession.bRemote each time MDIForm_Load runs. A second
// load on the same window must apply the new flag without showing the window.
void TestFrmMain::loadShowsRemoteLinkWhenEnabled()
{
    frmMain frm;
    frm.MDIForm_Load();
    QVERIFY(!frm.menuAction("mnuRemote")->isVisible());
    QVERIFY(!frm.menuAction("mnuF5")->isVisible());

    gSession.bRemote = true;
    frm.MDIForm_Load();   // as after re-login
    QVERIFY(frm.menuAction("mnuRemote")->isVisible());
    QVERIFY(frm.menuAction("mnuF5")->isVisible());
    QVERIFY(frm.isHidden());
}

// MnuRDJJS is bound to a no-op only so it counts as available; MnuRDJCL counts its runs to prove
// that RunMenuCommand reaches it.
void TestFrmMain::functionsListVisibleEntriesWithIds()
{
    frmMain frm;
    frm.bindHandler(QStringLiteral("MnuRDJJS"), [] {});
    int documents = 0;
    frm.bindHandler(QStringLiteral("MnuRDJCL"), [&documents] { ++documents; });
    frm.MDIForm_Load();
    const QList<MenuFunction> functions = frm.functions();

    auto find = [&functions](const QString &name) -> const MenuFunction * {
        for (const MenuFunction &f : functions)
            if (f.menuName == name)
                return &f;
        return nullptr;
    };
    const MenuFunction *transfer = find(QStringLiteral("MnuRZZHP"));
    QVERIFY(transfer);
    QCOMPARE(transfer->path, QStringLiteral("日常处理(&R)/转账处理"));
    QCOMPARE(transfer->caption, QStringLiteral("红票对冲"));
    // The id is the side prefix followed by the table code: "AP" plus "040404".
    QCOMPARE(transfer->cMenuId, QStringLiteral("AP040404"));
    QVERIFY(transfer->enabled);       // its window is registered

    const MenuFunction *settlement = find(QStringLiteral("MnuRDJJS"));
    QVERIFY(settlement && settlement->enabled);
    QCOMPARE(settlement->cMenuId, QStringLiteral("AP0402"));

    // Commands without an id are offered by name and run as a click does.
    const MenuFunction *list = find(QStringLiteral("MnuRDJCL"));
    QVERIFY(list && list->enabled);
    QVERIFY(list->cMenuId.isEmpty());
    QVERIFY(frm.RunMenuCommand(QStringLiteral("MnuRDJCL")));
    QCOMPARE(documents, 1);
    QVERIFY(find(QStringLiteral("mnuFCXZC")));      // re-login
    QVERIFY(find(QStringLiteral("MnuMDJFP2")));     // the template designer, its window registered
    QVERIFY(find(QStringLiteral("MnuMDJFP2"))->enabled);

    // The audit of the hidden document menu runs by its id, listed with
    // the daily work right after the other entries of that menu.
    const MenuFunction *audit = find(QStringLiteral("mnuSH"));
    QVERIFY(audit);
    QCOMPARE(audit->cMenuId, QStringLiteral("AP0508"));
    QCOMPARE(audit->path, QStringLiteral("日常处理(&R)"));
    // Pointer distance into the list gives the index, so the audit must sit exactly one place
    // after month-end closing (MnuRYM).
    QCOMPARE(audit - functions.constData(), find(QStringLiteral("MnuRYM")) - functions.constData() + 1);

    // The bad debts are the receivables' menu: hidden on this side, in the
    // menu bar and in the list alike; their ids still run them.
    QVERIFY(!frm.menuAction("MnuRHZ")->isVisible());
    for (const char *badDebt : {"MnuRHZJT", "MnuRHZFS", "MnuRHZSH", "MnuRHZCX"})
        QVERIFY2(!find(QLatin1String(badDebt)), badDebt);

    for (const char *absent : {"MnuDFPZD",         // hidden document menu, no id
                               "mnuFileExit", "mnuFilePageSetup", "mnuWTool", "mnuWindowCascade",  // window commands
                               "MnuMPZLB", "mnuKmAdd", "mnuSortUp1", "mnuC1", "MnuRZZ"})
        QVERIFY2(!find(QLatin1String(absent)), absent);
    QVERIFY(find(QStringLiteral("mnuWDesk")));   // the desktop is the module's own
    // Entries missing from the function list cannot be run by name; exit is refused.
    QVERIFY(!frm.RunMenuCommand(QStringLiteral("mnuFileExit")));
    // MnuRDJFK owns the codes 0403 and 0409 yet must be listed only once.
    QCOMPARE(std::count_if(functions.begin(), functions.end(),
                           [](const MenuFunction &f) { return f.menuName == QLatin1String("MnuRDJFK"); }),
             1);   // the payment selection, once for its two ids
}

// Uses the daily menu's aboutToShow to refresh entry states, as opening the menu would.
void TestFrmMain::badDebtProvisionFollowsMethod()
{
    frmMain frm;
    int provisions = 0;
    frm.bindHandler(QStringLiteral("MnuRHZJT"), [&provisions] { ++provisions; });
    frm.MDIForm_Load();
    QMenu *daily = frm.menuAction("mnuR")->menu();
    QAction *provision = frm.menuAction("MnuRHZJT");

    // With setting 4 the provision entry is disabled on refresh, but RunMenuId must still run it.
    gAccPara.iBadAccDeal = 4;
    emit daily->aboutToShow();
    QVERIFY(!provision->isEnabled());
    QVERIFY(frm.RunMenuId(QStringLiteral("AP040501")));   // the menu id still reaches it
    QCOMPARE(provisions, 1);

    // With setting 1 the next refresh enables it again.
    gAccPara.iBadAccDeal = 1;
    emit daily->aboutToShow();
    QVERIFY(provision->isEnabled());
}

// The third bindHandler argument reports whether a function's window is available; returning false
// leaves the entry disabled after loading.
void TestFrmMain::unboundEntriesStayDisabled()
{
    frmMain frm;
    // Two functions whose windows are not there.
    for (const char *name : {"MnuRHZFS", "MnuRHZCX"})
        frm.bindHandler(QLatin1String(name), [] {}, [] { return false; });
    frm.MDIForm_Load();
    QVERIFY(!frm.menuAction("MnuRHZFS")->isEnabled());
    // Every listed id has its window now: one runs with its handler stood in.
    frm.bindHandler(QStringLiteral("mnuZBPrint"), [] {});
    QVERIFY(frm.RunMenuId(QStringLiteral("AP050503")));

    gAccPara.iBadAccDeal = 1;
    // Setting 1 would normally enable bad-debt entries, so this refresh shows that availability
    // overrides it.
    emit frm.menuAction("mnuR")->menu()->aboutToShow();
    QVERIFY(!frm.menuAction("MnuRHZCX")->isEnabled());   // the menu's refresh enables nothing unbound

    // Binding again without a predicate enables the entry at once, with no further load or
    // refresh.
    frm.bindHandler(QStringLiteral("MnuRHZFS"), [] {});
    QVERIFY(frm.menuAction("MnuRHZFS")->isEnabled());
    // Entries with no function behind them are not affected by these rules.
    QVERIFY(frm.menuAction("mnuWindowCascade")->isEnabled());   // an entry without a function
}

// A failure of a menu entry chosen in the window is shown, not thrown into
// the event loop.
void TestFrmMain::failingMenuEntryShowsItsError()
{
    // The KdError message text must reach ModalSeam unchanged, as exactly one message with style
    // 48.
    frmMain frm;
    frm.bindHandler(QStringLiteral("MnuRDJJS"), [] { throw KdError(QStringLiteral("单据被锁定")); });
    // Triggering the action directly follows the same path as a click in the window.
    frm.menuAction("MnuRDJJS")->trigger();
    QCOMPARE(ModalSeam::shownMessages().size(), 1);
    QCOMPARE(ModalSeam::shownMessages().first().text, QStringLiteral("单据被锁定"));
    QCOMPARE(ModalSeam::shownMessages().first().style, 48);
}

// After load the bar is shown and the entry is checked. Each trigger flips both together, so the
// check always matches the bar.
void TestFrmMain::statusBarMenuKeepsItsCheck()
{
    frmMain frm;
    frm.MDIForm_Load();
    QAction *statusMenu = frm.menuAction("mnuWTool");
    QStatusBar *bar = frm.findChild<QStatusBar *>(QStringLiteral("sbStatusBar"));
    QVERIFY(bar);
    QVERIFY(statusMenu->isChecked());
    QVERIFY(!bar->isHidden());

    statusMenu->trigger();
    QVERIFY(bar->isHidden());
    QVERIFY(!statusMenu->isChecked());

    statusMenu->trigger();
    QVERIFY(!bar->isHidden());
    QVERIFY(statusMenu->isChecked());
}

// Loading creates exactly five status panels. Only the fifth runs the mnuWDesk handler on a click,
// and the menu entry runs the same handler.
void TestFrmMain::fifthPanelRunsTheDesktopHandler()
{
    frmMain frm;
    frm.MDIForm_Load();
    QCOMPARE(frm.statusBar()->findChildren<QLabel *>().size(), 5);
    int toggles = 0;
    // Bound after loading; the click must still reach it, so the handler is looked up when it
    // runs.
    frm.bindHandler(QStringLiteral("mnuWDesk"), [&toggles] { ++toggles; });
    auto *fourth = frm.findChild<QLabel *>(QStringLiteral("sbStatusBar_Panel4"));
    auto *fifth = frm.findChild<QLabel *>(QStringLiteral("sbStatusBar_Panel5"));
    QTest::mouseClick(fourth, Qt::LeftButton);
    QCOMPARE(toggles, 0);
    QTest::mouseClick(fifth, Qt::LeftButton);
    QCOMPARE(toggles, 1);
    frm.menuAction("mnuWDesk")->trigger();
    QCOMPARE(toggles, 2);
}

// onClose is asked on every close attempt, and its answer decides whether close() succeeds.
void TestFrmMain::closeAsksTheHost()
{
    frmMain frm;
    frm.MDIForm_Load();
    int asked = 0;
    bool allow = false;
    frm.onClose = [&] {
        ++asked;
        return allow;
    };

    QVERIFY(!frm.close());
    QCOMPARE(asked, 1);

    // The exit entry goes through the same close path, so it asks the host as well.
    frm.menuAction("mnuFileExit")->trigger();
    QCOMPARE(asked, 2);

    allow = true;
    QVERIFY(frm.close());
    QCOMPARE(asked, 3);
}

// Works without MDIForm_Load: the re-login entry calls onRelogin directly.
void TestFrmMain::reloginCallsTheHost()
{
    frmMain frm;
    int relogins = 0;
    frm.onRelogin = [&relogins] { ++relogins; };
    frm.menuAction("mnuFCXZC")->trigger();
    QCOMPARE(relogins, 1);
}

// The contents entry must open a visible top-level widget named frmHelp; it is closed again so it
// does not outlive the test.
void TestFrmMain::helpWithoutFileComplains()
{
    frmMain frm;
    frm.MDIForm_Load();
    // The contents open the help window over the side's topics.
    frm.menuAction(QStringLiteral("mnuHelpContents"))->trigger();
    QWidget *help = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmHelp") && w->isVisible())
            help = w;
    }
    QVERIFY(help);
    help->close();
    // The help search entry must show one message with style 48 and the application title as its
    // caption. ModalSeam is reset first so only this entry's message is counted.
    for (const char *name : {"mnuHelpSearch"}) {
        ModalSeam::reset();
        frm.menuAction(QLatin1String(name))->trigger();
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        const ModalSeam::ShownMessage &shown = ModalSeam::shownMessages().first();
        QCOMPARE(shown.text, QStringLiteral("无法显示帮助目录，该工程没有相关联的帮助。"));
        QCOMPARE(shown.style, 48);
        QCOMPARE(shown.title, QStringLiteral("应付Qelmar"));
    }
}

// The label entry starts checked after loading. With no active form, triggering it leaves the
// check unchanged.
void TestFrmMain::menusActOnTheActiveForm()
{
    frmMain frm;
    frm.MDIForm_Load();
    QAction *labels = frm.menuAction("MnuTBXZ");
    QVERIFY(labels->isChecked());

    // Without an active form nothing happens.
    labels->trigger();
    QVERIFY(labels->isChecked());

    FakeForm form;
    form.show();
    // The form must be the active window, since the print and label entries act on it only when it
    // is active.
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));

    frm.menuAction("mnuFilePageSetup")->trigger();
    frm.menuAction("mnuFilePrint")->trigger();
    frm.menuAction("mnuFilePrintPreview")->trigger();
    frm.menuAction("mnuFileOut")->trigger();
    QCOMPARE(form.prnModes, (QList<int>{4, 1, 2, 3}));

    // Unchecking clears both toolbar captions; checking again brings them back through the form's
    // TBReDraw.
    labels->trigger();
    QVERIFY(!labels->isChecked());
    QCOMPARE(form.toolbar->actions().at(0)->text(), QString());
    QCOMPARE(form.toolbar->actions().at(1)->text(), QString());

    labels->trigger();
    QVERIFY(labels->isChecked());
    QCOMPARE(form.toolbar->actions().at(0)->text(), QStringLiteral("打印"));
}

// Window titles are the unnamed, non-separator actions in the window menu. Refreshing twice must
// not list a window twice, and a closed window must drop out on the next refresh.
void TestFrmMain::windowMenuListsOpenWindows()
{
    frmMain frm;
    QMenu *windowMenu = frm.menuAction("mnuW")->menu();
    FakeForm form;
    form.show();

    auto listed = [windowMenu] {
        QStringList titles;
        for (QAction *action : windowMenu->actions())
            if (action->objectName().isEmpty() && !action->isSeparator())
                titles.append(action->text());
        return titles;
    };
    emit windowMenu->aboutToShow();
    emit windowMenu->aboutToShow();
    QCOMPARE(listed(), QStringList{QStringLiteral("单据处理")});

    form.close();
    emit windowMenu->aboutToShow();
    QCOMPARE(listed(), QStringList());
}

// The number in the entry name selects the sort set and Up or Down selects the direction.
void TestFrmMain::sortGoesThroughTheFormManager_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("setNo");
    QTest::addColumn<bool>("ascending");
    QTest::newRow("up 1") << "mnuSortUp1" << 1 << true;
    QTest::newRow("down 1") << "mnuSortDown1" << 1 << false;
    QTest::newRow("up 2") << "mnuSortUp2" << 2 << true;
    QTest::newRow("down 2") << "mnuSortDown2" << 2 << false;
}

// Runs without loading. The first trigger, with no form manager, must do nothing, so exactly one
// sort call is expected after the manager is set.
void TestFrmMain::sortGoesThroughTheFormManager()
{
    QFETCH(QString, entry);
    QFETCH(int, setNo);
    QFETCH(bool, ascending);

    frmMain frm;
    QVERIFY(frm.mnuSort1() && frm.mnuSort2() && frm.MnuTB() && frm.popKm());
    frm.menuAction(entry)->trigger();   // no form manager: nothing happens

    FakeForm form;
    FakeFormManager manager(&form);
    // The manager's GetActiveForm decides which form receives the sort call.
    frm.formManager = [&manager] { return &manager; };
    frm.menuAction(entry)->trigger();
    QCOMPARE(form.sorts, (QList<QPair<int, bool>>{{setNo, ascending}}));
}

// Once a widget named frmKmset exists, the add and delete entries press its toolbar buttons with
// the keys "add" and "delete", in that order.
void TestFrmMain::settingsPopupPressesItsButtons()
{
    frmMain frm;
    frm.MDIForm_Load();
    frm.menuAction("mnuKmAdd")->trigger();   // no settings window: nothing happens
    FakeForm settings;
    settings.setObjectName(QStringLiteral("frmKmset"));
    frm.menuAction("mnuKmAdd")->trigger();
    frm.menuAction("mnuKmDel")->trigger();
    QCOMPARE(settings.keys, (QStringList{QStringLiteral("add"), QStringLiteral("delete")}));
}

QELMAR_TEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
