// The settlement locate as a user walks it, by keys only on whatever has the
// focus: from the shell's tree to the settlement form, a vendor with two
// saved payments, Alt+L, the second payment's number and Enter to OK.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "host/clsproductfacade.h"
#include "platform/controls/kdedit.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "settlementui/frmjsd.h"
#include "shellwindow.h"

#include <QApplication>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

// Walks one settlement locate through the running shell, and each step checks where the focus is
// or what the form shows, so a change in tab order or default focus breaks the walk.
class TestJsdLocateRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    // Stores one saved payment of type '49' for vendor V01, dated 10 March 2026 in period 3; the
    // amount string goes through mv into all four amount columns.
    void addPayment(const QString &id, const char *amount)
    {
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cDigest,"
                     " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag,"
                     " iPayForOther, cOperator, cSSCode) VALUES ('49', ?, 'AP', ?, 3, 'V01', '付款', '人民币', 1,"
                     " ?, ?, ?, ?, 0, 0, 0, '张三', '1')"_s,
                     {id, QDate(2026, 3, 10), mv(amount), mv(amount), mv(amount), mv(amount)});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        // Switched on before the shell opens, because the checks below read what ModalSeam
        // recorded as shown.
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        addPayment(u"0000000001"_s, "100");
        // Payment 0000000001 of 100 is stored before 0000000002 of 250; the form is expected to
        // come up on the first, and the locate must move it to the second.
        addPayment(u"0000000002"_s, "250");
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    void locateByNumber()
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QApplication::setActiveWindow(m_shell);
        QVERIFY(downToItem(tree, u"单据结算"_s));
        press(Qt::Key_Return);
        frmJSD *form = shownWindow<frmJSD>("frmJSD");
        QVERIFY(form);
        QVERIFY(activate(form));
        type(u"V01"_s);
        // Enter after the vendor code fills the form with that vendor's first payment, 0000000001,
        // which is checked before the locate starts.
        press(Qt::Key_Return);
        QCOMPARE(form->txtJSDCode->text(), u"0000000001"_s);

        // The handler is set before Alt+L, the key that opens the locate dialog; inside it the
        // focus must start in txtJSDCode, Enter moves on until cmdSure has the focus, and the last
        // Enter must accept.
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(QApplication::focusWidget()->objectName(), u"txtJSDCode"_s);
            type(u"0000000002"_s);
            QVERIFY(enterUntil([&] { return QApplication::focusWidget()->objectName() == u"cmdSure"_s; }));
            press(Qt::Key_Return);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        });
        press(Qt::Key_L, Qt::AltModifier);
        // Exactly one dialog, frmJSDLoca, must have been shown, and no message at all.
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"frmJSDLoca"_s});
        QVERIFY(ModalSeam::shownMessages().isEmpty());
        // After the accepted locate, the form holds the second payment, with its 250 shown to two
        // decimals.
        QCOMPARE(form->txtJSDCode->text(), u"0000000002"_s);
        QCOMPARE(form->txtAmount->text(), u"250.00"_s);
    }
};

QTEST_MAIN(TestJsdLocateRoad)
#include "tst_db_jsdlocateroad.moc"
