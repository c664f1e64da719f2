// The bad debts as a payables user reaches them: by their menu ids, then
// by keys only in 计提坏账, 发生, 收回 and 查询 of the customers, and the
// provision taken back in the receivables' cancel list.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledgerui/canceldialogs.h"
#include "ledger/posting.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

// The slots share one receivables ledger: customer C01, bad-debt parameters with 1000 left, a
// posted 300 document and a 120 receipt SK1. Each slot starts from the remaining amount the one
// before left, so they rely on running in declaration order: 1000, then 700 after occurrence, 820
// after recovery, and nothing after provision.
class TestBadDebtRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }
    // Reads the remaining amount from Ar_BadPara, the figure each slot checks after booking.
    Money remain() { return db().Scalar(u"SELECT iRemainAmount FROM Ar_BadPara"_s).value<Money>(); }

    // The bad debts are the receivables' menu: the payables tree does not
    // list them, as the menu bar hides them; the host runs them by their ids.
    bool runItem(const QString &caption)
    {
        // Maps each caption to the host's function id. An unknown caption or a shell that cannot
        // be activated gives false and runs nothing.
        static const QHash<QString, QString> ids{{u"计提坏账"_s, u"AP040501"_s}, {u"发生"_s, u"AP040502"_s},
                                                 {u"收回"_s, u"AP040503"_s}, {u"查询"_s, u"AP040504"_s}};
        if (!activate(m_shell) || !ids.contains(caption))
            return false;
        // Returns true once the call is made, whatever it showed, so callers check the window or
        // the messages themselves.
        m_facade.CallFunction(ids.value(caption), {}, {}, {});
        return true;
    }

private slots:
    void initTestCase()
    {
        // Added before loginLine is taken, so the login that follows carries the receivables start
        // date.
        m_account.addOption(u"AR"_s, u"99"_s, u"dARStartDate"_s, u"2026-01-01"_s);
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '甲公司', '甲客')"_s);
        // Rate 0.005, with 1000 as both opening balance and amount left.
        db().Execute(u"INSERT INTO Ar_BadPara (iJtStyle, nJtRate, nQcYe, iRemainAmount, cCancelNo, cProcStyle)"
                     " VALUES (1, 0.005, ?, ?, 'HZ0000000001', '9F')"_s,
                     {mv("1000"), mv("1000")});
        db().Execute(u"INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name, iExchRate,"
                     " bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s, cFlag)"
                     " VALUES ('R0RA', 'R0', 'RA', ?, 'C01', '人民币', 1, 1, ?, ?, 0, ?, ?, 0, 'AR')"_s,
                     {QDate(2026, 3, 2), mv("300"), mv("300"), mv("300"), mv("300")});
        // The session side is AR only while the context is built and the document posted. It is
        // then set back to the payables side, and the posting must answer JZR0RA.
        const QString side = std::exchange(gSession.cFlag, u"AR"_s);
        EngineContext ctx = SessionEngineContext();
        const QString posted = PostApVouch(ctx, u"R0"_s, u"RA"_s, false);
        gSession.cFlag = side;
        QCOMPARE(posted, u"JZR0RA"_s);
        // Receipt SK1 of 120 for C01, the one recovery picks with F2.
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cexch_name,"
                     " iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag, iPayForOther)"
                     " VALUES ('48', 'SK1', 'AR', ?, 3, 'C01', '人民币', 1, ?, ?, ?, ?, 0, 0, 0)"_s,
                     {QDate(2026, 3, 5), mv("120"), mv("120"), mv("120"), mv("120")});
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    // Each slot starts with no recorded messages and no queued answers.
    void init() { ModalSeam::reset(); }

    // 发生: the customer's document ticked with Space and written off with F6.
    void occurrence()
    {
        // Queued before runItem opens the conditions dialog: it types the customer and confirms
        // with Space on cmdOk.
        answerByKeys([](QDialog &) {
            QVERIFY(tabUntil(u"Edit1(0)"_s));
            type(u"C01"_s);
            QVERIFY(tabUntil(u"cmdOk"_s));
            press(Qt::Key_Space);
        });
        QVERIFY(runItem(u"发生"_s));
        auto *list = shownWindow<QWidget>("frmBlost");
        QVERIFY(activate(list));
        auto *grid = list->findChild<SuperGrid *>(u"SuperGrid1"_s);
        QCOMPARE(QApplication::focusWidget(), grid);
        press(Qt::Key_Space);
        // Space ticks row 1: column 0 then shows Y beside its 300.00 in column 10.
        QCOMPARE(grid->TextMatrix(1, 0) + grid->TextMatrix(1, 10), u"Y300.00"_s);
        // Answers No to 是否立即制单, so no voucher is made.
        ModalSeam::queueAnswer(ModalSeam::No);
        press(Qt::Key_F6);
        QCOMPARE(shownTexts(), QStringList{u"是否立即制单"_s});
        // After the write-off only the first row is left.
        QCOMPARE(grid->Rows(), 1);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!shownWindow<QWidget>("frmBlost"));
        // 1000 less the 300 written off leaves 700.
        QCOMPARE(remain(), m("700"));
    }

    // 收回: the receipt picked with F2 and Enter, booked with OK.
    void recovery()
    {
        answerByKeys([](QDialog &) {
            type(u"c01"_s);
            QVERIFY(tabUntil(u"Edit1(5)"_s));
            // The inner handler answers the list F2 opens with Enter, which brings SK1 into
            // Edit1(5).
            answerByKeys([](QDialog &) { press(Qt::Key_Return); });
            press(Qt::Key_F2);
            QCOMPARE(QApplication::focusWidget()->objectName(), u"Edit1(5)"_s);
            QCOMPARE(static_cast<QLineEdit *>(QApplication::focusWidget())->text(), u"SK1"_s);
            // Queued before OK, because the question follows the booking.
            ModalSeam::queueAnswer(ModalSeam::No);
            QVERIFY(tabUntil(u"cmdOk"_s));
            press(Qt::Key_Space);
        });
        QVERIFY(runItem(u"收回"_s));
        QCOMPARE(shownTexts(), QStringList{u"是否立即制单"_s});
        // 700 plus the 120 recovered gives 820.
        QCOMPARE(remain(), m("820"));
    }

    // 查询: the figures, the detail with Ctrl+D, both closed with Esc.
    void query()
    {
        QVERIFY(runItem(u"查询"_s));
        auto *find = shownWindow<QWidget>("frmBfind");
        QVERIFY(activate(find));
        auto *grid = find->findChild<SuperGrid *>(u"SuperGrid1"_s);
        // Columns 2 to 4 hold 300 lost, 120 recovered and 820 left.
        QCOMPARE(grid->TextMatrix(1, 2) + u"|"_s + grid->TextMatrix(1, 3) + u"|"_s + grid->TextMatrix(1, 4),
                 u"300.00|120.00|820.00"_s);
        press(Qt::Key_D, Qt::ControlModifier);
        auto *detail = shownWindow<QWidget>("frmBdetail");
        QVERIFY(activate(detail));
        QCOMPARE(detail->findChild<SuperGrid *>(u"SuperGrid1"_s)->Rows(), 3);
        press(Qt::Key_Escape);
        QVERIFY(activate(find));
        // The detail is closed and the find window active again, so this Esc closes the find
        // window.
        press(Qt::Key_Escape);
        QTRY_VERIFY(!shownWindow<QWidget>("frmBfind"));
    }

    // 计提坏账: 0.5 % of the receivables left (0.00) against 820.00, booked with F6.
    void provision()
    {
        QVERIFY(runItem(u"计提坏账"_s));
        auto *form = shownWindow<QWidget>("frmBpre");
        QVERIFY(activate(form));
        auto *grid = form->findChild<SuperGrid *>(u"SuperGrid1"_s);
        // 0.5 % of nothing left is 0.00; less the 820.00 already set aside, that gives -820.00.
        QCOMPARE(grid->TextMatrix(1, 4), u"-820.00"_s);
        ModalSeam::queueAnswer(ModalSeam::No);
        press(Qt::Key_F6);
        QCOMPARE(shownTexts(), QStringList{u"是否立即制单"_s});
        // After booking, the remaining amount is an empty Money.
        QCOMPARE(remain(), Money());
    }

    // The provision stands for the year until the receivables' cancel list
    // takes it back (Space marks it, F6 undoes it); then it is made again.
    void provisionCancelledAndMadeAgain()
    {
        // A second provision in the same year is refused with this message.
        QVERIFY(runItem(u"计提坏账"_s));
        QCOMPARE(shownTexts(), QStringList{u"本年度已计提过坏账"_s});
        ModalSeam::reset();
        {
            // The cancel list works on the receivables side. The scope guard puts the side back
            // even when a failed check returns early.
            const QString side = std::exchange(gSession.cFlag, u"AR"_s);
            const auto restore = qScopeGuard([side] { gSession.cFlag = side; });
            answerByKeys([](QDialog &) {
                QVERIFY(tabUntil(u"cmbType"_s));
                auto *types = qobject_cast<QComboBox *>(QApplication::focusWidget());
                // At most ten Down presses; the QCOMPARE after it catches a list that lacks 计提坏账.
                for (int i = 0; i < 10 && types->currentText() != u"计提坏账"_s; ++i)
                    press(Qt::Key_Down);
                QCOMPARE(types->currentText(), u"计提坏账"_s);
                QVERIFY(tabUntil(u"cmdOk"_s));
                press(Qt::Key_Space);
            });
            // The conditions dialog is built directly and run through ModalSeam, where the queued
            // handler confirms it.
            frmCancelTJ conditions(m_shell);
            ModalSeam::execDialog(&conditions);
            auto *list = shownWindow<QWidget>("frmCancel");
            QVERIFY(activate(list));
            auto *grid = list->findChild<SuperGrid *>(u"SuperGrid1"_s);
            QCOMPARE(grid->Rows(), 2);
            // The one row shows the kind in column 2 and the amount in column 6.
            QCOMPARE(grid->TextMatrix(1, 2) + u' ' + grid->TextMatrix(1, 6), u"计提坏账 -820.00"_s);
            QCOMPARE(QApplication::focusWidget(), grid);
            press(Qt::Key_Space);
            press(Qt::Key_F6);
            QCOMPARE(grid->Rows(), 1);
            press(Qt::Key_Escape);
            QTRY_VERIFY(!shownWindow<QWidget>("frmCancel"));
        }
        // Undoing restores the 820 and clears the provision date, which lifts the yearly refusal.
        QCOMPARE(remain(), m("820"));
        QVERIFY(db().Scalar(u"SELECT dJtDate FROM Ar_BadPara"_s).isNull());

        ModalSeam::reset();
        // Runs the same provision again and expects the same -820.00 and an empty remaining
        // amount.
        provision();
    }
};

QELMAR_TEST_MAIN(TestBadDebtRoad)
#include "tst_db_baddebtroad.moc"
