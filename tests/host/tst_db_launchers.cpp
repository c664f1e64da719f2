/*
 * Drives the payables launchers by menu id or main-window action through a logged-in facade
 * session, then checks which message was shown, which dialog or window opened, and whether the
 * function's task is still held. initTestCase registers every form in WindowRegistry as a plain
 * widget, so only the launchers' own checks and setup run. init resets the account options and
 * clears the bad-debt and currency tables; cleanup logs off, so each test logs in itself.
 * ModalSeam records messages and modal dialogs; texts(), openWindows() and held() read the
 * outcome, and held() also ends the task it finds.
 */
#include "hostaccount.h"

#include "common/launchchecks.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "host/frmmain.h"
#include "host/launchers.h"
#include "host/startup.h"
#include "host/windowregistry.h"
#include "platform/kdlogin.h"
#include "platform/modalseam.h"

#include <QAction>
#include <QApplication>
#include <QDialog>

namespace {

// These texts are compared exactly. In the month tests, kBeforeStart comes when the login month
// precedes the start, and kClosed when the login month is closed.
const QString kBeforeStart = QStringLiteral("系统登录在启用日期之前，不能执行此项功能！");
const QString kClosed = QStringLiteral("系统登录月份已经结账，不能执行此项功能！");
const QString kSetUp = QStringLiteral("请您先进行坏账的初始设置");

// A stand-in window of a function: a dialog for modal forms; the provision
// window has the grid its launcher sets up.
QWidget *standIn(const QString &formName, bool modal, QWidget *parent)
{
    // Modal forms become QDialog, and the tests look for them in ModalSeam::shownDialogs().
    // Modeless forms become top-level windows, which openWindows() finds.
    QWidget *form = modal ? new QDialog(parent) : new QWidget(parent, Qt::Window);
    form->setObjectName(formName);
    // Every form gets a child named SuperGrid1. The provision launcher sets its Cols and
    // FormatString properties, and badDebtSetUp reads them back from here.
    auto *grid = new QObject(form);
    grid->setObjectName(QStringLiteral("SuperGrid1"));
    return form;
}

// The name is captured by value, so the factory does not depend on the lifetime of the char
// pointer.
void list(const char *formName, bool modal)
{
    const QString name = QLatin1String(formName);
    WindowRegistry::set(name, [name, modal](QWidget *parent) { return standIn(name, modal, parent); });
}

// Only visible top-level widgets whose objectName matches exactly are returned. Closed windows
// therefore drop out of the count.
QList<QWidget *> openWindows(const QString &formName)
{
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == formName)
            found << w;
    }
    return found;
}

// The messages shown; a refusal without the warning icon says so.
QStringList texts()
{
    QStringList shown;
    for (const ModalSeam::ShownMessage &message : ModalSeam::shownMessages())
        shown << (message.style == 48 ? message.text : message.text + QStringLiteral(" (style %1)").arg(message.style));
    return shown;
}

// True when the session held the task; it holds it no more afterwards.
bool held(const QString &task)
{
    bool ended = false;
    // TaskExec reports through `ended` whether the task was held and has been ended. After a true
    // result, a second held(task) gives false.
    goLogin->TaskExec(task, 0, 0, ended);
    return ended;
}

} // namespace

// The launchers of the working functions, driven as the host drives them:
// by menu id, through a logged-in session, with stand-in windows.
class TestLaunchers : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    void login(const QString &date = QStringLiteral("2026-03-15"))
    {
        // Each login is a new session, because cleanup logs off after every test. The reset drops
        // anything recorded during login, so only the call under test is checked.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine(HostAccount::password(), date)));
        ModalSeam::reset();
    }

    void call(const char *menuId) { m_facade.CallFunction(QLatin1String(menuId), {}, {}, {}); }

    // Rewrites every GL_mend row of the given flag column: periods up to `last` get 1 and later
    // ones 0. For example, last = 3 closes January to March, so the default 2026-03-15 login lands
    // in a closed month. last = 0 clears every flag.
    void closeMonths(int last, const char *column = "bFlag_AP")
    {
        m_account.account().Execute(
            QStringLiteral("UPDATE GL_mend SET %1 = CASE WHEN iPeriod <= ? THEN 1 ELSE 0 END").arg(QLatin1String(column)),
            {last});
    }

private slots:
    void initTestCase()
    {
        // The registrations are made once and stay for the whole run. The modeless forms are the
        // ones tests find through openWindows().
        for (const char *name : {"frmJSD", "frmKmset", "frmBpre", "frmAge"})
            list(name, false);
        for (const char *name : {"frmBZ", "frmYscyf", "frmHDSY", "frmZdCX", "frmQXJZ", "frmBoccur", "frmbFilter",
                                 "CurrencyEditor", "UserDefineEditor"})
            list(name, true);
    }

    void init()
    {
        // Undoes the option, close and table changes of the previous test. resetOptions also
        // rebuilds GL_mend with a January start.
        m_account.resetOptions();
        for (const char *table : {"Ar_BadPara", "Ar_BadAge", "foreigncurrency"})
            m_account.account().Execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        ModalSeam::reset();
    }

    void cleanup() { m_facade.LogOff(); }

    // The two month tests in the order each launcher runs them; a task the
    // menu handler began is ended again after a refusal, a task the
    // launcher begins is not begun at all.
    void monthTests_data()
    {
        QTest::addColumn<QString>("menuId");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("startMonth");
        QTest::addColumn<int>("lastClosed");
        QTest::addColumn<QString>("refusal");
        // The login is on 2026-03-15. A start month of 4 puts March before the start; lastClosed 3
        // closes March; lastClosed 2 leaves March as the first open month.
        QTest::newRow("settlement before the start") << "AP0402" << "AP0502" << "frmJSD" << 4 << 0 << kBeforeStart;
        QTest::newRow("settlement in a closed month") << "AP0402" << "AP0502" << "frmJSD" << 1 << 3 << kClosed;
        QTest::newRow("settlement after the last close") << "AP0402" << "AP0502" << "frmJSD" << 1 << 2 << QString();
        QTest::newRow("transfer before the start") << "AP040401" << "AP050504" << "frmBZ" << 4 << 0 << kBeforeStart;
        QTest::newRow("transfer in a closed month") << "AP040401" << "AP050504" << "frmBZ" << 1 << 3 << kClosed;
        QTest::newRow("transfer allowed") << "AP040401" << "AP050504" << "frmBZ" << 1 << 0 << QString();
        QTest::newRow("vouchers before the start") << "AP0407" << "AP0402" << "frmZdCX" << 4 << 0 << kBeforeStart;
        // Voucher making asks inventory's close, not the side's own.
        QTest::newRow("vouchers in a closed payables month") << "AP0407" << "AP0402" << "frmZdCX" << 1 << 3 << QString();
        QTest::newRow("vouchers after the last close") << "AP0407" << "AP0402" << "frmZdCX" << 1 << 2 << QString();
    }
    void monthTests()
    {
        QFETCH(QString, menuId);
        QFETCH(QString, task);
        QFETCH(QString, form);
        QFETCH(int, startMonth);
        QFETCH(int, lastClosed);
        QFETCH(QString, refusal);

        // Months before the start count as closed, yet start 4 gives kBeforeStart and not kClosed.
        // So the start test runs before the close test.
        m_account.resetOptions(QDate(HostAccount::Year, startMonth, 1));
        if (lastClosed > 0)
            closeMonths(lastClosed);
        login();
        call(qPrintable(menuId));
        if (refusal.isEmpty()) {
            QCOMPARE(texts(), QStringList());
            // A successful launch may show either a modal dialog or a modeless window, depending
            // on the form.
            QVERIFY(ModalSeam::shownDialogs().contains(form) || !openWindows(form).isEmpty());
            // held() ends the task here, so the next row starts with no task held.
            QVERIFY(held(task));
        } else {
            QCOMPARE(texts(), QStringList{refusal});
            QVERIFY(ModalSeam::shownDialogs().isEmpty());
            QVERIFY(openWindows(form).isEmpty());
            QVERIFY(!held(task));
        }
    }

    void voucherMakingStopsInAnInventoryClosedMonth()
    {
        // Writes the inventory close column instead of the payables one. Voucher making is refused
        // on that flag alone.
        closeMonths(3, "bflag_IA");
        login();
        call("AP0407");
        QCOMPARE(texts(), QStringList{kClosed});
        QVERIFY(ModalSeam::shownDialogs().isEmpty());
        QVERIFY(!held(QStringLiteral("AP0402")));

        ModalSeam::reset();
        closeMonths(2, "bflag_IA");
        call("AP0407");
        // Clears the inventory flags straight after the call, before the assertions can abort the
        // test.
        closeMonths(0, "bflag_IA");
        QCOMPARE(texts(), QStringList());
        QVERIFY(held(QStringLiteral("AP0402")));
    }

    // The three queries only read: they open before the start month too.
    void queriesOpenBeforeTheStart()
    {
        // The start is April and the login is in March, so each of the three queries lands before
        // the start.
        m_account.resetOptions(QDate(HostAccount::Year, 4, 1));
        login();
        for (const char *menuId : {"AP050201", "AP050202", "AP050203"})
            call(menuId);
        QCOMPARE(texts(), QStringList());
        QCOMPARE(ModalSeam::shownDialogs(), (QStringList{QStringLiteral("FrmFindFP"), QStringLiteral("FrmFindDJ"),
                                                         QStringLiteral("FrmFindJSD")}));
    }

    // Another user closes the month after the session was read: the
    // launchers read the close again. A year without a close keeps the
    // months before the start closed, so cancel close has nothing to open.
    void theCloseIsReadAgain()
    {
        // With a February start, January counts as closed. The login falls in March, which is open
        // when the session is read.
        m_account.resetOptions(QDate(HostAccount::Year, 2, 1));
        login(QStringLiteral("2026-03-15"));
        // The close is written after login. A refusal therefore shows the launcher read the close
        // at call time, not from the session.
        closeMonths(3);
        MainForm()->menuAction(QStringLiteral("MnuRDJJS"))->trigger();
        QCOMPARE(texts(), QStringList{kClosed});

        ModalSeam::reset();
        closeMonths(0);   // no flag left in the account at all
        MainForm()->menuAction(QStringLiteral("MnuRDJJS"))->trigger();
        // Even with no flag left, the reread close gives 1, because January precedes the February
        // start.
        QCOMPARE(gSession.iLastClosedPeriod, 1);
        QVERIFY(held(QStringLiteral("AP0502")));
        // The window is closed so that later calls open it anew instead of only raising it.
        for (QWidget *w : openWindows(QStringLiteral("frmJSD")))
            w->close();
        MainForm()->menuAction(QStringLiteral("MnuQXJZ"))->trigger();
        QCOMPARE(texts(), QStringList{QStringLiteral("本年度没有结账")});
        QVERIFY(ModalSeam::shownDialogs().isEmpty());
        QVERIFY(!held(QStringLiteral("AP0806")));

        ModalSeam::reset();
        // Closing January and February gives cancel close a month to reopen.
        closeMonths(2);
        call("AP0506");
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{QStringLiteral("frmQXJZ")});
        QVERIFY(held(QStringLiteral("AP0806")));
    }

    // An open window only comes to the front: no second window, no task.
    void anOpenWindowComesToTheFront()
    {
        login();
        call("AP0402");
        QCOMPARE(openWindows(QStringLiteral("frmJSD")).size(), 1);
        QVERIFY(held(QStringLiteral("AP0502")));
        // IsFormLoaded matches the form name regardless of case, unlike openWindows().
        QVERIFY(IsFormLoaded(QStringLiteral("FRMjsd")));
        call("AP0402");
        QCOMPARE(openWindows(QStringLiteral("frmJSD")).size(), 1);
        // The second call only raises the open window, so no task is begun.
        QVERIFY(!held(QStringLiteral("AP0502")));
        for (QWidget *w : openWindows(QStringLiteral("frmJSD")))
            w->close();
        QVERIFY(!IsFormLoaded(QStringLiteral("frmJSD")));
    }

    void refusedRights()
    {
        login();
        // The right is withdrawn after login and restored right after the call, before any
        // assertion. The refusal therefore comes from a check made at call time, and a failing
        // assertion cannot leave the right missing.
        m_account.setRight(QStringLiteral("AP0502"), false);
        call("AP0402");
        m_account.setRight(QStringLiteral("AP0502"), true);
        QCOMPARE(texts(), QStringList{QStringLiteral("您没有执行[单据结算]的权利！")});
        QVERIFY(openWindows(QStringLiteral("frmJSD")).isEmpty());

        // The two editors that opened without a right before.
        for (const auto &[menu, right, text] :
             {std::tuple{"MnuMWB", "AS006", "您没有执行[外币]的权利！"},
              std::tuple{"MnuMZDY", "AS019", "您没有执行[自定义项]的权利！"}}) {
            // Each editor is tried twice: without its right it is refused, and with the right
            // restored it opens exactly one dialog.
            ModalSeam::reset();
            m_account.setRight(QLatin1String(right), false);
            MainForm()->menuAction(QLatin1String(menu))->trigger();
            m_account.setRight(QLatin1String(right), true);
            QCOMPARE(texts(), QStringList{QString::fromUtf8(text)});
            QVERIFY(ModalSeam::shownDialogs().isEmpty());

            MainForm()->menuAction(QLatin1String(menu))->trigger();
            QCOMPARE(ModalSeam::shownDialogs().size(), 1);
            QVERIFY(!held(QLatin1String(right)));   // held while the editor ran only
        }
    }

    // A function opens its window under its task; in a closed month it is
    // refused before any window opens.
    void aFunctionOpensItsWindow()
    {
        login();
        // Both entries are enabled after login, before any month is closed.
        QVERIFY(MainForm()->menuAction(QStringLiteral("MnuRDJFK"))->isEnabled());
        QVERIFY(MainForm()->menuAction(QStringLiteral("MnuRDJJS"))->isEnabled());
        call("AP0403");
        QCOMPARE(texts(), QStringList());
        QVERIFY(held(QStringLiteral("AP0503")));
        // Closes everything but the main window so the second call does not just raise the form.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w != MainForm())
                w->close();
        }

        // March is now closed, and the refusal comes before any window opens.
        closeMonths(3);
        call("AP0403");
        QCOMPARE(texts(), QStringList{kClosed});
    }

    void otherSideAndCurrencies()
    {
        login();
        // Only the payables side is enabled in this account, so the cross-side write-off is
        // refused.
        call("AP040403");
        QCOMPARE(texts(), QStringList{QStringLiteral("应收系统未启用,不能执行此功能")});
        QVERIFY(!held(QStringLiteral("AP050502")));

        ModalSeam::reset();
        call("AP0406");
        QCOMPARE(texts(), QStringList{QStringLiteral("请您先设置外币表")});
        QVERIFY(!held(QStringLiteral("AP0507")));
        ModalSeam::reset();
        // The doubled quote escapes a quote in SQL. One currency row is enough for the exchange
        // gain and loss form to open.
        m_account.account().Execute(
            QStringLiteral("INSERT INTO foreigncurrency (cexch_name, iotherused) VALUES ('美''元', 0)"));
        call("AP0406");
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{QStringLiteral("frmHDSY")});
    }

    void badDebtSetUp()
    {
        // The method is an account option read at login, so every change is followed by LogOff and
        // a new login. params replaces Ar_BadPara with a single row.
        const auto method = [this](int m) { m_account.setOption(QStringLiteral("AP"), QStringLiteral("iBadAccDeal"), QString::number(m)); };
        const auto params = [this](int style, const QVariant &date) {
            m_account.account().Execute(QStringLiteral("DELETE FROM Ar_BadPara"));
            m_account.account().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, dJtDate) VALUES (?, ?)"),
                                        {style, date});
        };
        // Direct write-off needs no parameters.
        method(4);
        login();
        // Method 4 opens frmBoccur with Ar_BadPara still empty.
        call("AP040502");
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{QStringLiteral("frmBoccur")});
        QVERIFY(held(QStringLiteral("AR050602")));
        m_facade.LogOff();

        method(1);
        login();
        call("AP040502");
        QCOMPARE(texts(), QStringList{kSetUp});
        // Under method 1, a parameter row with style 2 and no date still counts as missing set-up,
        // so kSetUp is shown a second time.
        params(2, QVariant());
        call("AP040502");
        QCOMPARE(texts(), (QStringList{kSetUp, kSetUp}));
        QVERIFY(!held(QStringLiteral("AR050602")));
        m_facade.LogOff();

        // The provision: its window depends on the method.
        method(1);
        // A provision date in the login year makes the launcher refuse a second provision.
        params(1, QDate(2026, 2, 28));
        login();
        call("AP040501");
        QCOMPARE(texts(), QStringList{QStringLiteral("本年度已计提过坏账")});
        // With a null date, the provision goes ahead and opens frmBpre with the balance method's
        // title and columns.
        params(1, QVariant());
        call("AP040501");
        const QList<QWidget *> balance = openWindows(QStringLiteral("frmBpre"));
        QCOMPARE(balance.size(), 1);
        QCOMPARE(balance.first()->windowTitle(), QStringLiteral("应收账款百分比法"));
        QCOMPARE(balance.first()->findChild<QObject *>(QStringLiteral("SuperGrid1"))->property("FormatString").toString(),
                 QStringLiteral("^ 应收账款总额 |^  计提比率 |^  坏账准备 |^ 坏账准备余额 |^  本次计提 "));
        QVERIFY(held(QStringLiteral("AR050601")));
        call("AP040501");   // open: to the front only
        QCOMPARE(openWindows(QStringLiteral("frmBpre")).size(), 1);
        QVERIFY(!held(QStringLiteral("AR050601")));
        balance.first()->close();
        m_facade.LogOff();

        // Method 2 reuses frmBpre with a three-column sales grid.
        method(2);
        params(2, QVariant());
        login();
        call("AP040501");
        const QList<QWidget *> sales = openWindows(QStringLiteral("frmBpre"));
        QCOMPARE(sales.size(), 1);
        const QObject *grid = sales.first()->findChild<QObject *>(QStringLiteral("SuperGrid1"));
        QCOMPARE(grid->property("Cols").toInt(), 3);
        QCOMPARE(grid->property("FormatString").toString(),
                 QStringLiteral("^   销售总额   |^   计提比率   |^   坏账准备   "));
        sales.first()->close();
        m_facade.LogOff();

        // Aging without its intervals, and a method without a window: no task stays.
        method(3);
        // The aging method also needs rows in Ar_BadAge. Without them it shows kSetUp and holds no
        // task; one interval row is enough.
        params(3, QVariant());
        login();
        call("AP040501");
        QCOMPARE(texts(), QStringList{kSetUp});
        QVERIFY(openWindows(QStringLiteral("frmAge")).isEmpty());
        QVERIFY(!held(QStringLiteral("AR050601")));
        m_account.account().Execute(QStringLiteral("INSERT INTO Ar_BadAge (cNum, iCount) VALUES ('1', 30)"));
        call("AP040501");
        QCOMPARE(openWindows(QStringLiteral("frmAge")).size(), 1);
        m_facade.LogOff();

        // Method 4 opens no provision window, and no task is left held.
        method(4);
        params(4, QVariant());
        login();
        call("AP040501");
        QCOMPARE(texts(), QStringList());
        QVERIFY(openWindows(QStringLiteral("frmBpre")).isEmpty());
        QVERIFY(!held(QStringLiteral("AR050601")));
    }

    // Opening balances may be looked at but not changed once the first
    // month is closed.
    void openingBalances()
    {
        QVariant readOnly;
        // Stands in for the dialog's run: it reads bReadOnly as the launcher set it, then rejects
        // so nothing is edited.
        const auto capture = [&readOnly](QDialog &dialog) {
            readOnly = dialog.property("bReadOnly");
            return int(QDialog::Rejected);
        };
        login();
        EngineContext ctx = SessionEngineContext();
        // Nothing is closed yet, so the opening balances are not locked and the dialog opens
        // editable.
        QVERIFY(!IsBeginLocked(ctx, true));
        ModalSeam::queueDialog(capture);
        call("AP02");
        QCOMPARE(readOnly, QVariant(false));
        QVERIFY(held(QStringLiteral("AP0306")));

        ModalSeam::reset();
        m_account.setRight(QStringLiteral("AP0306"), false);
        call("AP02");
        m_account.setRight(QStringLiteral("AP0306"), true);
        QCOMPARE(texts(), QStringList{QStringLiteral("您没有执行[期初余额]的权利！")});
        QVERIFY(ModalSeam::shownDialogs().isEmpty());

        ModalSeam::reset();
        // Closing the first month makes the launcher ask before opening.
        closeMonths(1);
        readOnly.clear();
        // The answer No is queued for the question, so declining it opens nothing.
        ModalSeam::queueAnswer(ModalSeam::No);
        call("AP02");
        QVERIFY(ModalSeam::shownDialogs().isEmpty());
        ModalSeam::queueAnswer(ModalSeam::Yes);
        ModalSeam::queueDialog(capture);
        call("AP02");
        QCOMPARE(readOnly, QVariant(true));
        QVERIFY(!held(QStringLiteral("AP0306")));
        const QString question = QStringLiteral("    第一个会计期间已经结账。\n\n期初余额只能查看，是否继续？");
        // Both calls asked the same question, so two messages are recorded, and the second is
        // checked for its text and style 36.
        QCOMPARE(ModalSeam::shownMessages().size(), 2);
        QCOMPARE(ModalSeam::shownMessages().at(1).text, question);
        QCOMPARE(ModalSeam::shownMessages().at(1).style, 36);

        ctx = SessionEngineContext();
        // With false, IsBeginLocked reports the lock without adding a message. With true, it adds
        // the message checked below.
        QVERIFY(IsBeginLocked(ctx, false));
        QVERIFY(ctx.messages.isEmpty());
        QVERIFY(IsBeginLocked(ctx, true));
        QCOMPARE(ctx.messages.lastText(), QStringLiteral("    系统第一个月份已经结账，\n\n不能对期初余额进行增删改!"));
    }
};

// Runs the test class through the project's own main macro, not QTEST_MAIN.
QELMAR_TEST_MAIN(TestLaunchers)
#include "tst_db_launchers.moc"
