#include "testdb.h"

#include "common/sessioncontext.h"
#include "host/frmmain.h"
#include "host/menutable.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

// A module window as the main window's menus see it.
class FakeForm : public QWidget
{
    Q_OBJECT
public:
    FakeForm()
    {
        setWindowTitle(QStringLiteral("单据处理"));
        toolbar = new QToolBar(this);
        toolbar->setObjectName(QStringLiteral("Toolbar1"));
        toolbar->addAction(QStringLiteral("打印"));
        toolbar->addAction(QStringLiteral("退出"));
    }
    Q_INVOKABLE void PrnSet(int mode) { prnModes.append(mode); }
    Q_INVOKABLE void TBReDraw()
    {
        toolbar->actions().at(0)->setText(QStringLiteral("打印"));
        toolbar->actions().at(1)->setText(QStringLiteral("退出"));
    }
    Q_INVOKABLE void sort(int setNo, bool ascending) { sorts.append({setNo, ascending}); }

    QToolBar *toolbar;
    QList<int> prnModes;
    QList<QPair<int, bool>> sorts;
};

// The host's form manager; hands out its active form as a widget pointer.
class FakeFormManager : public QObject
{
    Q_OBJECT
public:
    explicit FakeFormManager(QWidget *form) : m_form(form) {}
    Q_INVOKABLE QWidget *GetActiveForm() const { return m_form; }

private:
    QWidget *m_form;
};

class TestFrmMain : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void menuIdsReachTheirHandler_data();
    void menuIdsReachTheirHandler();
    void everyListedHandlerIsAMenuEntry();
    void loadShowsTheSide_data();
    void loadShowsTheSide();
    void loadShowsRemoteLinkWhenEnabled();
    void functionsListVisibleEntriesWithIds();
    void badDebtProvisionFollowsMethod();
    void unboundEntriesStayDisabled();
    void statusBarMenuKeepsItsCheck();
    void fifthPanelRunsTheDesktopHandler();
    void closeAsksTheHost();
    void reloginCallsTheHost();
    void helpWithoutFileComplains();
    void remoteLinkOpensOnce();
    void menusActOnTheActiveForm();
    void windowMenuListsOpenWindows();
    void sortGoesThroughTheFormManager_data();
    void sortGoesThroughTheFormManager();
};

void TestFrmMain::init()
{
    gSession.cFlag = QStringLiteral("AP");
    gSession.bRemote = false;
    gAccPara.iBadAccDeal = 0;
    gAppInfo.cTitle = QStringLiteral("应付Qelmar");
    ModalSeam::reset();
}

void TestFrmMain::menuIdsReachTheirHandler_data()
{
    QTest::addColumn<QString>("menuId");
    QTest::addColumn<QString>("handler");   // "" = not listed

    for (const char *prefix : {"AR", "AP", "AA", "AB"})
        QTest::addRow("%s050201", prefix) << QString::fromLatin1(prefix) + QStringLiteral("050201")
                                          << QStringLiteral("MnuTDJFP");
    QTest::newRow("0403") << QStringLiteral("AP0403") << QStringLiteral("MnuRDJFK");
    QTest::newRow("0409") << QStringLiteral("AP0409") << QStringLiteral("MnuRDJFK");
    QTest::newRow("0401") << QStringLiteral("AP0401") << QStringLiteral("MnuTDJJSD");
    QTest::newRow("050203") << QStringLiteral("AB050203") << QStringLiteral("MnuTDJJSD");
    QTest::newRow("0508") << QStringLiteral("AA0508") << QStringLiteral("mnuSH");
    QTest::newRow("lower-case prefix") << QStringLiteral("ap0402") << QString();
    QTest::newRow("unknown prefix") << QStringLiteral("XX0402") << QString();
    QTest::newRow("prefix only") << QStringLiteral("AP") << QString();
    QTest::newRow("code too long") << QStringLiteral("AP04020") << QString();
    QTest::newRow("code without prefix") << QStringLiteral("0402") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestFrmMain::menuIdsReachTheirHandler()
{
    QFETCH(QString, menuId);
    QFETCH(QString, handler);

    QCOMPARE(MenuTable::handlerOf(menuId), handler);

    frmMain frm;
    QStringList ran;
    for (const QString &name : MenuTable::handlers())
        frm.bindHandler(name, [&ran, name] { ran.append(name); });
    QCOMPARE(frm.RunMenuId(menuId), !handler.isEmpty());
    QCOMPARE(ran, handler.isEmpty() ? QStringList() : QStringList{handler});
}

void TestFrmMain::everyListedHandlerIsAMenuEntry()
{
    frmMain frm;
    for (const QString &name : MenuTable::handlers()) {
        QAction *action = frm.menuAction(name);
        QVERIFY2(action && !action->menu(), qPrintable(name));
    }
}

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
}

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

void TestFrmMain::functionsListVisibleEntriesWithIds()
{
    frmMain frm;
    frm.bindHandler(QStringLiteral("MnuRDJJS"), [] {});
    frm.MDIForm_Load();
    const QList<MenuFunction> functions = frm.functions();

    auto find = [&functions](const QString &id) -> const MenuFunction * {
        for (const MenuFunction &f : functions)
            if (f.cMenuId == id)
                return &f;
        return nullptr;
    };
    const MenuFunction *transfer = find(QStringLiteral("AP040401"));
    QVERIFY(transfer);
    QCOMPARE(transfer->path, QStringLiteral("日常处理(&R)/转账处理"));
    QCOMPARE(transfer->caption, QStringLiteral("应付冲应付"));
    QVERIFY(!transfer->enabled);

    const MenuFunction *settlement = find(QStringLiteral("AP0402"));
    QVERIFY(settlement);
    QVERIFY(settlement->enabled);

    QVERIFY(find(QStringLiteral("AP0403")));    // the payment selection, once
    QVERIFY(!find(QStringLiteral("AP0409")));
    QVERIFY(!find(QStringLiteral("AP040501"))); // bad debts are hidden on this side
    QVERIFY(!find(QStringLiteral("AP0508")));   // in the hidden document menu
}

void TestFrmMain::badDebtProvisionFollowsMethod()
{
    frmMain frm;
    int provisions = 0;
    frm.bindHandler(QStringLiteral("MnuRHZJT"), [&provisions] { ++provisions; });
    frm.MDIForm_Load();
    QMenu *daily = frm.menuAction("mnuR")->menu();
    QAction *provision = frm.menuAction("MnuRHZJT");

    gAccPara.iBadAccDeal = 4;
    emit daily->aboutToShow();
    QVERIFY(!provision->isEnabled());
    QVERIFY(frm.RunMenuId(QStringLiteral("AP040501")));   // the menu id still reaches it
    QCOMPARE(provisions, 1);

    gAccPara.iBadAccDeal = 1;
    emit daily->aboutToShow();
    QVERIFY(provision->isEnabled());
}

void TestFrmMain::unboundEntriesStayDisabled()
{
    frmMain frm;
    frm.MDIForm_Load();
    QVERIFY(!frm.menuAction("MnuRDJJS")->isEnabled());
    QVERIFY(frm.RunMenuId(QStringLiteral("AP0402")));   // listed, nothing to run yet

    gAccPara.iBadAccDeal = 1;
    emit frm.menuAction("mnuR")->menu()->aboutToShow();
    QVERIFY(!frm.menuAction("MnuRHZJT")->isEnabled());

    frm.bindHandler(QStringLiteral("MnuRDJJS"), [] {});
    QVERIFY(frm.menuAction("MnuRDJJS")->isEnabled());
    QVERIFY(frm.menuAction("mnuWindowCascade")->isEnabled());   // an entry without a function
}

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

void TestFrmMain::fifthPanelRunsTheDesktopHandler()
{
    frmMain frm;
    frm.MDIForm_Load();
    QCOMPARE(frm.statusBar()->findChildren<QLabel *>().size(), 5);
    QVERIFY(!frm.menuAction("mnuWDesk")->isEnabled());   // until the desktop is bound

    int toggles = 0;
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

    frm.menuAction("mnuFileExit")->trigger();
    QCOMPARE(asked, 2);

    allow = true;
    QVERIFY(frm.close());
    QCOMPARE(asked, 3);
}

void TestFrmMain::reloginCallsTheHost()
{
    frmMain frm;
    int relogins = 0;
    frm.onRelogin = [&relogins] { ++relogins; };
    frm.menuAction("mnuFCXZC")->trigger();
    QCOMPARE(relogins, 1);
}

void TestFrmMain::helpWithoutFileComplains()
{
    frmMain frm;
    frm.MDIForm_Load();
    for (const char *name : {"mnuHelpContents", "mnuHelpSearch"}) {
        ModalSeam::reset();
        frm.menuAction(QLatin1String(name))->trigger();
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        const ModalSeam::ShownMessage &shown = ModalSeam::shownMessages().first();
        QCOMPARE(shown.text, QStringLiteral("无法显示帮助目录，该工程没有相关联的帮助。"));
        QCOMPARE(shown.style, 48);
        QCOMPARE(shown.title, QStringLiteral("应付Qelmar"));
    }
}

void TestFrmMain::remoteLinkOpensOnce()
{
    gSession.bRemote = true;
    frmMain frm;
    frm.MDIForm_Load();
    QVERIFY(!frm.IsRemoteOpen());

    frm.menuAction("mnuRemote")->trigger();
    QVERIFY(frm.IsRemoteOpen());
    frm.menuAction("mnuRemote")->trigger();
    QVERIFY(frm.IsRemoteOpen());

    frm.ReleaseRemote();
    QVERIFY(!frm.IsRemoteOpen());
}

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
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));

    frm.menuAction("mnuFilePageSetup")->trigger();
    frm.menuAction("mnuFilePrint")->trigger();
    frm.menuAction("mnuFilePrintPreview")->trigger();
    frm.menuAction("mnuFileOut")->trigger();
    QCOMPARE(form.prnModes, (QList<int>{4, 1, 2, 3}));

    labels->trigger();
    QVERIFY(!labels->isChecked());
    QCOMPARE(form.toolbar->actions().at(0)->text(), QString());
    QCOMPARE(form.toolbar->actions().at(1)->text(), QString());

    labels->trigger();
    QVERIFY(labels->isChecked());
    QCOMPARE(form.toolbar->actions().at(0)->text(), QStringLiteral("打印"));
}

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
    frm.formManager = [&manager] { return &manager; };
    frm.menuAction(entry)->trigger();
    QCOMPARE(form.sorts, (QList<QPair<int, bool>>{{setNo, ascending}}));
}

QELMAR_TEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
