// A payment written off as a user does it: by keys only on whatever has the
// focus, from the shell's tree to the settlement form, the vendor typed,
// the write-off begun, Auto, the booking saved; the ledger rows and the
// balances it leaves.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/enginecontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledger/posting.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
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

class TestWriteOffRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }
    QString rows(const QString &sql, const QVariantList &args = {})
    {
        return db().OpenRecordset(sql, args)->GetString(u"|"_s);
    }

    // A payable document of V01, posted.
    void postDocument(const QString &id, const char *amount, int day)
    {
        db().Execute(u"INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name, iExchRate,"
                     " bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s, cFlag, cDigest)"
                     " VALUES (?, 'P0', ?, ?, 'V01', '人民币', 1, 0, ?, ?, 2, ?, ?, 2, 'AP', '其他应付')"_s,
                     {u"P0"_s + id, id, QDate(2026, 3, day), mv(amount), mv(amount), mv(amount), mv(amount)});
        EngineContext ctx = SessionEngineContext();
        QString err;
        QVERIFY2(!PostApVouch(ctx, u"P0"_s, id, false, &err).isEmpty(), qPrintable(err));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        postDocument(u"D1"_s, "400", 2);
        postDocument(u"D2"_s, "300", 5);
        // The saved payment of 600, not yet written off.
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cDigest,"
                     " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag,"
                     " iPayForOther, cOperator) VALUES ('49', '0000000001', 'AP', ?, 3, 'V01', '付款', '人民币', 1,"
                     " ?, ?, ?, ?, 0, 0, 0, '张三')"_s,
                     {QDate(2026, 3, 10), mv("600"), mv("600"), mv("600"), mv("600")});
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    void paymentWrittenOffByAuto()
    {
        ModalSeam::reset();
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QVERIFY(tree);
        QVERIFY(downToItem(tree, u"单据结算"_s));
        press(Qt::Key_Return);
        auto *form = shownWindow<frmJSD>("frmJSD");
        QVERIFY(form);
        QVERIFY(activate(form));

        // The vendor typed into the counterparty field: its payment shows.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->txtCust));
        type(u"V01"_s);
        press(Qt::Key_Return);
        QCOMPARE(form->txtJSDCode->text(), u"0000000001"_s);

        // Alt+H writes off in the settlement's currency; the grid lists the
        // two documents, oldest first.
        press(Qt::Key_H, Qt::AltModifier);
        QCOMPARE(form->state(), int(frmJSD::WritingOff));
        SuperGrid *grid = form->sGrid;
        QCOMPARE(grid->TextMatrix(1, 1), u"D1"_s);
        QCOMPARE(grid->TextMatrix(2, 1), u"D2"_s);

        // The first document's 本次结算 is current: what the clerk types lands there.
        type(u"400"_s);
        press(Qt::Key_Return);
        QCOMPARE(grid->TextMatrix(1, 16), u"400.00"_s);

        // Alt+A spreads the 600 in grid order; the totals line shows it.
        press(Qt::Key_A, Qt::AltModifier);
        QCOMPARE(grid->TextMatrix(1, 16), u"400.00"_s);
        QCOMPARE(grid->TextMatrix(2, 16), u"200.00"_s);
        QCOMPARE(form->Grid->TextMatrix(0, 16), u"600.00"_s);

        // F6 books it; no voucher now.
        ModalSeam::queueAnswer(ModalSeam::No);
        press(Qt::Key_F6);
        QStringList texts;
        for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
            texts << m.text;
        QCOMPARE(texts, QStringList{u"是否生成凭证？"_s});
        QCOMPARE(form->state(), int(frmJSD::Browse));

        QCOMPARE(rows(u"SELECT cVouchType, cCoVouchID, iFlag, iDAmount, iCAmount FROM Ap_Detail"
                      " WHERE cProcStyle = '9P' ORDER BY Auto_ID"_s),
                 u"49|D1|0|400.0000|0.0000\n49|D2|0|200.0000|0.0000\n49|0000000001|6|0.0000|600.0000"_s);
        QCOMPARE(rows(u"SELECT cVouchID, iRAmount FROM Ap_Vouch ORDER BY cVouchID"_s),
                 u"D1|0.0000\nD2|100.0000"_s);
        QCOMPARE(rows(u"SELECT iRAmount, cCancelMan FROM Ap_CloseBill"_s), u"0.0000|张三"_s);
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
        form->close();
    }

    // Esc: in the vendor field it first puts back a changed vendor; else it
    // leaves the form, asking first while a payment is being added.
    void escapeLeavesTheForm()
    {
        ModalSeam::reset();
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QVERIFY(activate(m_shell));
        tree->setFocus();
        QVERIFY(downToItem(tree, u"单据结算"_s));
        press(Qt::Key_Return);
        QPointer<frmJSD> form = shownWindow<frmJSD>("frmJSD");
        QVERIFY(form);
        QVERIFY(activate(form));
        type(u"V01"_s);
        press(Qt::Key_Return);
        const QString shown = form->txtCust->text();
        form->txtCust->selectAll();
        type(u"V0"_s);
        press(Qt::Key_Escape);
        QVERIFY(form);
        QCOMPARE(form->txtCust->text(), shown);

        press(Qt::Key_F5);
        QCOMPARE(form->state(), int(frmJSD::Adding));
        ModalSeam::queueAnswer(ModalSeam::No);
        press(Qt::Key_Escape);
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->state(), int(frmJSD::Adding));
        ModalSeam::queueAnswer(ModalSeam::Yes);
        press(Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!form || !form->isVisible());
        QStringList texts;
        for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
            texts << m.text;
        QCOMPARE(texts, QStringList(2, u"结算单尚未保存，确认要退出吗？"_s));

        // Browsing, Esc in the vendor field showing its vendor leaves at once.
        QVERIFY(activate(m_shell));
        tree->setFocus();
        QVERIFY(downToItem(tree, u"单据结算"_s));
        press(Qt::Key_Return);
        form = shownWindow<frmJSD>("frmJSD");
        QVERIFY(activate(form));
        type(u"V01"_s);
        press(Qt::Key_Return);
        press(Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!form || !form->isVisible());
    }
};

QELMAR_TEST_MAIN(TestWriteOffRoad)
#include "tst_db_writeoffroad.moc"
