// Help as a user meets it: every window the shell's tree opens has a topic
// of its own, its 帮助 button opens it, and the help can be read and closed
// by keys beside a modal dialog.
#include "../host/hostaccount.h"

#include "../common/testmoney.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledger/posting.h"
#include "opening/estimatedpayable.h"
#include "platform/modalseam.h"
#include "remote/closebills.h"
#include "remoteui/frmrmtlst.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"
#include "toolsui/frmhelp.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

namespace {

frmHelp *shownHelp()
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *help = qobject_cast<frmHelp *>(w); help && help->isVisible())
            return help;
    }
    return nullptr;
}

void closeHelp()
{
    if (frmHelp *help = shownHelp())
        help->close();
    QCoreApplication::processEvents();
}

// The window's 帮助, on a toolbar or as a push button; nullptr without one.
QObject *helpButton(QWidget &window)
{
    for (QAction *action : window.findChildren<QAction *>()) {
        if (action->text() == u"帮助"_s && action->isVisible())
            return action;
    }
    for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        if (button->text() == u"帮助"_s && button->isVisible())
            return button;
    }
    return nullptr;
}

void press(QObject *button)
{
    if (auto *action = qobject_cast<QAction *>(button))
        action->trigger();
    else if (auto *push = qobject_cast<QAbstractButton *>(button))
        push->click();
    QCoreApplication::processEvents();
}

// Functions that are no window: they end the session, toggle a bar or are
// the help itself.
const QSet<QString> kNoWindow{u"mnuFileExit"_s, u"mnuFCXZC"_s, u"mnuWTool"_s, u"MnuTBXZ"_s, u"mnuHelpContents"_s};

// Dialogs whose confirmation changes the account for the functions after.
const QSet<QString> kChanging{u"frmEnd"_s, u"frmAccParaSet"_s, u"frmQXJZ"_s};

// The confirm buttons of the query conditions, which Enter does not press
// from every field.
const QSet<QString> kConfirms{u"ComdOK"_s, u"CmdQR"_s, u"cmdOk"_s, u"cmdOK"_s};

// Toolbar commands that open another window (a card, a list, a dialog, a
// document) and change nothing by themselves, by their keys in lower case.
const QSet<QString> kOpeners{u"add"_s,    u"filter"_s, u"locate"_s, u"vouch"_s,  u"find"_s,   u"tb_danju"_s,
                             u"tb_xx"_s,  u"tb_set"_s, u"dj"_s,     u"digest"_s, u"tb_vouch"_s, u"tb_find"_s,
                             u"order"_s,  u"compare"_s, u"hlset"_s};

QList<QAction *> openers(QWidget &window)
{
    QList<QAction *> found;
    for (QAction *action : window.findChildren<QAction *>()) {
        if (kOpeners.contains(action->objectName().toLower()) && action->isVisible() && action->isEnabled())
            found << action;
    }
    return found;
}

// Closes a window; a card that asks to save its edit is told No.
void closeWindow(QWidget *window)
{
    ModalSeam::queueAnswer(ModalSeam::No);
    window->close();
    QCoreApplication::processEvents();
}

} // namespace

class TestHelpRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    QTreeWidget *tree() { return m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s); }
    KdDatabase &db() { return m_account.account(); }

    // Documents for the lists to show, so that their openers have a row:
    // an other payable document unaudited and one posted without a
    // voucher, a purchase invoice, an estimated payable among the opening
    // balances, a payment to transfer; the bad debts set up.
    void seed()
    {
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        db().Execute(u"INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '乙公司', '乙')"_s);
        const QDate day(2026, 3, 2);
        for (const char *id : {"Q1", "Q2"})
            db().Execute(u"INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name, iExchRate,"
                         " bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s, cFlag)"
                         " VALUES (?, 'P0', ?, ?, 'V01', '人民币', 1, 0, ?, ?, 0, ?, ?, 0, 'AP')"_s,
                         {u"P0"_s + QLatin1String(id), QLatin1String(id), day, mv("100"), mv("100"), mv("100"), mv("100")});
        EngineContext ctx = SessionEngineContext();
        QVERIFY(!PostApVouch(ctx, u"P0"_s, u"Q2"_s, false).isEmpty());
        db().Execute(u"INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cexch_name,"
                     " cExchRate, bNegative, bFirst) VALUES (1, '01', 'F1', ?, 'V01', '人民币', 1, 0, 0)"_s,
                     {day});
        db().Execute(u"INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriMoney, iOriSum,"
                     " iMoney, iSum, iOriTotal, iTotal) VALUES (1, 1, 'I1', 1, 10, ?, ?, ?, ?, 0, 0)"_s,
                     {mv("10"), mv("10"), mv("10"), mv("10")});
        EstimatedPayable estimate;
        estimate.date = QDate(2025, 12, 31);
        estimate.dwCode = u"V01"_s;
        estimate.currency = u"人民币"_s;
        estimate.amount_f = estimate.amount = m("50");
        QVERIFY2(EstimatedPayables::Save(ctx, estimate, true), qPrintable(ctx.messages.lastText()));
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cexch_name,"
                     " iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag, iPayForOther)"
                     " VALUES ('49', 'FK1', 'AP', ?, 3, 'V01', '人民币', 1, ?, ?, ?, ?, 0, 0, 0)"_s,
                     {day, mv("20"), mv("20"), mv("20"), mv("20")});
        db().Execute(u"INSERT INTO Ar_BadPara (iJtStyle, nJtRate, nQcYe, iRemainAmount, cCancelNo, cProcStyle)"
                     " VALUES (1, 0.005, 0, 0, 'HZ0000000001', '9F')"_s);
        db().Execute(u"INSERT INTO Ar_BadAge (cNum, iCount, cDays, iRate) VALUES ('1', 0, '0以上', 5)"_s);
        db().Execute(u"INSERT INTO dsign (cSign, ctext, i_id) VALUES ('记', '记账凭证', 1)"_s);
        gAccPara.iBadAccDeal = 1;
    }

private slots:
    // The provision's method, with the parameters and intervals it asks for.
    void setBadDebtMethod(int method)
    {
        db().Execute(u"UPDATE Ar_BadPara SET iJtStyle = ?"_s, {method});
        m_account.setOption(u"AP"_s, u"iBadAccDeal"_s, QString::number(method));
        gAccPara.iBadAccDeal = method;
    }

    void initTestCase()
    {
        // a foreign currency, so that the exchange opens its window
        db().Execute(u"INSERT INTO foreigncurrency (cexch_name, cexch_code, iotherused) VALUES ('美元', 'USD', 0)"_s);
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        seed();
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void init() { ModalSeam::reset(); }
    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    // From the tree (and the bad debts by their ids), each function's
    // window and, its conditions confirmed, the window they open; and from
    // each of those what its toolbar opens: cards, lists, dialogs. Each has
    // a topic that is not the contents, and its 帮助 button and F1 open it.
    void everyWindowHasItsTopic()
    {
        QStringList functions;
        for (QTreeWidgetItemIterator it(tree(), QTreeWidgetItemIterator::NoChildren | QTreeWidgetItemIterator::Enabled);
             *it; ++it) {
            if (!kNoWindow.contains((*it)->data(0, Qt::UserRole + 1).toString()))
                functions << (*it)->text(0);
        }
        QVERIFY(functions.size() > 40);
        QStringList withoutTopic, deadHelp, deadF1;
        QSet<QString> met;
        int windows = 0;
        const auto check = [&](const QString &function, QWidget &window) {
            const QString topic = frmHelp::topicOf(&window);
            const QString where = function + u" ("_s + window.objectName() + u')';
            ++windows;
            met << window.objectName();
            if (topic == frmHelp::contentsTitle())
                withoutTopic << where;
            const auto opensTopic = [&](const std::function<void()> &ask) {
                closeHelp();
                ask();
                const frmHelp *help = shownHelp();
                const bool opened = help && help->shownTitle() == topic;
                closeHelp();
                return opened;
            };
            if (QObject *button = helpButton(window); button && !opensTopic([button] { press(button); }))
                deadHelp << where;
            // F1 where the focus is, as a user presses it
            QWidget *focus = window.focusWidget() ? window.focusWidget() : &window;
            if (!opensTopic([focus] {
                    QTest::keyClick(focus, Qt::Key_F1);
                    QCoreApplication::processEvents();
                }))
                deadF1 << where;
        };
        const auto visible = [] {
            QSet<QWidget *> shown;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && !qobject_cast<frmHelp *>(w))
                    shown.insert(w);
            }
            return shown;
        };
        const auto walk = [&](const QString &function, const std::function<void()> &run) {
            ModalSeam::reset();
            const QSet<QWidget *> before = visible();
            // A condition dialog is confirmed, so that the window it opens
            // is met as well; the month-end and the options change the account.
            std::function<int(QDialog &)> answer = [&](QDialog &dialog) {
                dialog.show();
                activate(&dialog);
                check(function, dialog);
                QPushButton *confirm = nullptr;
                for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
                    if ((button->isDefault() || kConfirms.contains(button->objectName())) && button->isVisible()
                        && button->isEnabled())
                        confirm = button;
                }
                if (confirm && !kChanging.contains(dialog.objectName())) {
                    ModalSeam::queueDialog(answer);
                    confirm->click();
                    QCoreApplication::processEvents();
                }
                const int result = dialog.result();
                dialog.hide();
                return result;
            };
            ModalSeam::queueDialog(answer);
            run();
            const QList<QWidget *> opened = (visible() - before).values();
            for (QWidget *w : opened) {
                activate(w);
                check(function, *w);
            }
            // what each window opens in its turn: checked, then closed
            for (QWidget *w : opened) {
                for (QAction *action : openers(*w)) {
                    const QSet<QWidget *> known = visible();
                    ModalSeam::queueDialog(answer);
                    activate(w);
                    action->trigger();
                    QCoreApplication::processEvents();
                    for (QWidget *further : visible() - known) {
                        activate(further);
                        check(function, *further);
                        closeWindow(further);
                    }
                }
            }
            for (QWidget *w : opened)
                closeWindow(w);
        };
        for (const QString &function : functions) {
            QVERIFY2(activate(m_shell), qPrintable(function));
            QVERIFY2(downToItem(tree(), function), qPrintable(function));
            walk(function, [] { RoadKeys::press(Qt::Key_Return); });
        }
        // the receivables' bad debts, which the payables tree does not list;
        // the provision by the aging method as well
        for (const char *id : {"AP040501", "AP040502", "AP040503", "AP040504"})
            walk(QLatin1String(id), [this, id] { m_facade.CallFunction(QLatin1String(id), {}, {}, {}); });
        setBadDebtMethod(3);
        walk(u"AP040501"_s, [this] { m_facade.CallFunction(u"AP040501"_s, {}, {}, {}); });
        setBadDebtMethod(1);
        // the list of a remote transfer, which the mail opens
        walk(u"远程应用"_s, [this] {
            frmRmtLst *list = frmRmtLst::instance();
            list->cDBName = m_account.folder() + u"/help.qtf"_s;
            list->bImport = false;
            list->SetSendList({});
            list->show();
        });

        // the cross-side offset and the undo of the month-end refuse on a
        // new account before their windows open
        QVERIFY(windows > functions.size());
        QVERIFY2(withoutTopic.isEmpty(), qPrintable(u"no topic: "_s + withoutTopic.join(u", "_s)));
        QVERIFY2(deadHelp.isEmpty(), qPrintable(u"帮助 does not open the topic: "_s + deadHelp.join(u", "_s)));
        QVERIFY2(deadF1.isEmpty(), qPrintable(u"F1 does not open the topic: "_s + deadF1.join(u", "_s)));
        // the windows behind a list or a card, met through their openers
        const QStringList behind{u"frmVouchLr"_s, u"frmVouchch"_s, u"frmDigset"_s, u"frmZD1"_s, u"frmPZCX1"_s,
                                 u"frmBeginLr"_s, u"frmZGYF"_s, u"frmBpre"_s, u"frmAge"_s, u"frmRmtLst"_s};
        QStringList missed;
        for (const QString &name : behind) {
            if (!met.contains(name))
                missed << name;
        }
        QVERIFY2(missed.isEmpty(), qPrintable(u"not reached: "_s + missed.join(u", "_s)));
    }

    // F1 in a modal dialog opens its topic beside it: the help takes keys
    // while the dialog is open, and Esc closes it.
    void helpBesideAModalDialog()
    {
        QDialog dialog(m_shell);
        dialog.setObjectName(u"frmVouchTJ"_s);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QVERIFY(activate(&dialog));
        QTest::keyClick(&dialog, Qt::Key_F1);
        frmHelp *help = shownHelp();
        QVERIFY(help);
        QCOMPARE(help->shownTitle(), frmHelp::topicOf(&dialog));
        QVERIFY(help->shownTitle() != frmHelp::contentsTitle());
        QVERIFY(activate(help));
        // delivered as the window system does, where a blocked window gets nothing
        QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!shownHelp());
        QVERIFY(dialog.isVisible());

        // without a modal dialog too
        dialog.hide();
        m_facade.RunMenu(u"mnuHelpContents"_s);
        help = shownHelp();
        QVERIFY(help);
        QVERIFY(activate(help));
        QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!shownHelp());
    }
};

QELMAR_TEST_MAIN(TestHelpRoad)
#include "tst_db_helproad.moc"
