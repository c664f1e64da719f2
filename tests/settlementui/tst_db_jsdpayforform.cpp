/*
 * Tests the pay-for-others split and prepayment use on frmJSD in a database account. initTestCase
 * logs in, puts ModalSeam into test mode, seeds three vendors, posts D1 (V01, 400) and D2 (V02,
 * 500), adds one 1,000 payment and keeps one frmJSD open for every test. The tests depend on
 * running in declaration order: writeOffPayFor writes off the split made by splitByKeys, and the
 * later tests use the 100 advance it leaves. Dialogs are answered by callbacks queued on
 * ModalSeam, and the messages raised are read back through shown().
 */
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledger/posting.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "settlement/advances.h"
#include "settlementui/frmjsd.h"
#include "settlementui/frmpayfor.h"
#include "settlementui/frmprepay.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Texts of the messages ModalSeam recorded since the last reset, in the order they were shown.
QStringList shown()
{
    QStringList out;
    for (const ModalSeam::ShownMessage &message : ModalSeam::shownMessages())
        out << message.text;
    return out;
}

// Types into the grid's current cell and takes it with `leave`.
void typeCell(SuperGrid *grid, const QString &text, Qt::Key leave = Qt::Key_Tab)
{
    QTest::keyClicks(grid, text);
    // Typing may have opened a cell editor; the leave key goes to that editor when there is one so
    // the cell is committed, else to the grid.
    QTest::keyClick(grid->Editor() ? grid->Editor() : grid, leave);
}

} // namespace

// Pay-for-others and prepayment use on the settlement form: the split
// dialog by keys, the write-off of a split payment switching between its
// counterparties, and the prepayment picker.
class TestJsdPayForForm : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    // QPointer lets cleanupTestCase see whether the form is already gone before closing it.
    QPointer<frmJSD> m_form;

    KdDatabase &db() { return m_account.account(); }
    // Whole recordset as text, fields joined by "|" and rows by newline, as the expected strings
    // show.
    QString rows(const QString &sql) { return db().OpenRecordset(sql, {})->GetString(u"|"_s); }

    // Inserts a P0 payable whose open amount equals its full amount, then posts it. An empty
    // result from PostApVouch fails the test with the error text.
    void postDocument(const QString &vendor, const QString &id, const char *amount, int day)
    {
        db().Execute(u"INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name, iExchRate,"
                     " bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s, cFlag, cDigest)"
                     " VALUES (?, 'P0', ?, ?, ?, '人民币', 1, 0, ?, ?, 0, ?, ?, 0, 'AP', '其他应付')"_s,
                     {u"P0"_s + id, id, QDate(2026, 3, day), vendor, mv(amount), mv(amount), mv(amount), mv(amount)});
        EngineContext ctx = SessionEngineContext();
        QString err;
        QVERIFY2(!PostApVouch(ctx, u"P0"_s, id, false, &err).isEmpty(), qPrintable(err));
    }

    // A fully open type 49 payment for V01 with iPayForOther 0.
    void addPayment(const QString &id, const char *amount, int day)
    {
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cDigest,"
                     " cSSCode, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag,"
                     " iPayForOther, cOperator, cSrcFlag) VALUES ('49', ?, 'AP', ?, 3, 'V01', '付款', '1', '人民币', 1,"
                     " ?, ?, ?, ?, 0, 0, 0, '张三', 'A')"_s,
                     {id, QDate(2026, 3, day), mv(amount), mv(amount), mv(amount), mv(amount)});
    }

    // Opens V01's settlements and steps Next at most ten times until the wanted code shows; the
    // QCOMPARE fails the test if it is not reached.
    void showPayment(const QString &id)
    {
        m_form->OpenCustList(QString(), u"V01"_s);
        m_form->txtCust->setText(u"V01  甲"_s);
        for (int i = 0; i < 10 && m_form->txtJSDCode->text() != id; ++i)
            m_form->ButtonClick(u"Next"_s);
        QCOMPARE(m_form->txtJSDCode->text(), id);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        // Test mode routes modal dialogs and questions through ModalSeam's queues instead of
        // blocking.
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲'),"
                     " ('V02', '乙公司', '乙'), ('V03', '丙公司', '丙')"_s);
        postDocument(u"V01"_s, u"D1"_s, "400", 2);
        postDocument(u"V02"_s, u"D2"_s, "500", 3);
        addPayment(u"0000000001"_s, "1000", 10);
        // The one form is shown so focus and key events reach its widgets.
        m_form = new frmJSD;
        m_form->show();
    }

    void cleanupTestCase()
    {
        if (m_form)
            m_form->close();
        m_facade.LogOff();
    }

    void init() { ModalSeam::reset(); }

    // 600 of the 1,000 for V02 by keys; the own vendor refused on the way.
    // The total counts an amount as soon as it is taken.
    void splitByKeys()
    {
        showPayment(u"0000000001"_s);
        QString totalTyped;
        // The callback runs when frmPayFor opens modally, and its return value becomes the
        // dialog's result.
        ModalSeam::queueDialog([&totalTyped](QDialog &d) {
            auto &dialog = static_cast<frmPayFor &>(d);
            dialog.cmdAddClick();
            SuperGrid *grid = dialog.sGrid;
            typeCell(grid, u"V01"_s);
            typeCell(grid, u"600"_s, Qt::Key_Return);
            totalTyped = dialog.txtAmount->text();
            dialog.cmdSureClick();              // the row is refused: its own vendor
            // After the refusal focus is back on the vendor column, so the cell is cleared and V02
            // typed in its place.
            if (!dialog.result() && grid->Col() == 0) {
                grid->SetTextMatrix(1, 0, QString());
                typeCell(grid, u"V02"_s, Qt::Key_Return);
            }
            dialog.cmdSureClick();
            return dialog.result();
        });
        m_form->ButtonClick(u"PayFor"_s);
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"frmPayFor"_s});
        QCOMPARE(totalTyped, u"600.00"_s);
        QCOMPARE(shown(), QStringList{u"不能分摊给自己！"_s});
        // The parent row keeps 1000 with flag 1; the children are V02 at 600 and V01 at the
        // remaining 400 (1000 − 600), both flag 2.
        QCOMPARE(rows(u"SELECT cDwCode, iAmount_f, iPayForOther FROM Ap_CloseBill ORDER BY iPayForOther, Auto_ID"_s),
                 u"V01|1000.0000|1\nV02|600.0000|2\nV01|400.0000|2"_s);
        QCOMPARE(m_form->CboCustFor->count(), 2);
        QCOMPARE(m_form->CboCustFor->currentText(), u"V02  乙公司"_s);
        QCOMPARE(m_form->txtAmountFor->text(), u"600.00"_s);
        // Closing the dialog leaves no lock behind.
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
    }

    // Written off counterparty by counterparty: the one chosen before the
    // write-off stays chosen, each one's documents and amounts are kept
    // while the other is shown, and both are booked by one Save once the
    // user agrees to V02's rest becoming its advance.
    void writeOffPayFor()
    {
        showPayment(u"0000000001"_s);
        // Index 0 is V02 and 1 is V01. setCurrentIndex does not emit activated, so the signal is
        // emitted by hand as a user's choice would.
        m_form->CboCustFor->setCurrentIndex(1);
        emit m_form->CboCustFor->activated(1);
        m_form->ButtonClick(u"SameHX"_s);
        QCOMPARE(m_form->state(), int(frmJSD::WritingOff));
        QCOMPARE(m_form->CboCustFor->currentText(), u"V01  甲公司"_s);
        QCOMPARE(m_form->txtAmountFor->text(), u"400.00"_s);
        QCOMPARE(m_form->sGrid->TextMatrix(1, 1), u"D1"_s);
        // Auto writes off D1 in full: 400 in column 16.
        m_form->ButtonClick(u"Auto"_s);
        QCOMPARE(m_form->sGrid->TextMatrix(1, 16), u"400.00"_s);
        m_form->CboCustFor->setCurrentIndex(0);
        emit m_form->CboCustFor->activated(0);
        // Switching to V02 shows its 600 and its own document D2; Auto then settles 500 of it.
        QCOMPARE(m_form->txtAmountFor->text(), u"600.00"_s);
        QCOMPARE(m_form->sGrid->TextMatrix(1, 1), u"D2"_s);
        m_form->ButtonClick(u"Auto"_s);
        QCOMPARE(m_form->sGrid->TextMatrix(1, 16), u"500.00"_s);
        m_form->CboCustFor->setCurrentIndex(1);
        emit m_form->CboCustFor->activated(1);
        // Switching back shows V01's rows and amounts as they were left.
        QCOMPARE(m_form->sGrid->TextMatrix(1, 1), u"D1"_s);
        QCOMPARE(m_form->sGrid->TextMatrix(1, 16), u"400.00"_s);

        // V02's split is 600 and 500 was written off, so 100 is listed as going to advance.
        const QString question = u"以下代付金额未核销，将作为预付款记账：\nV02  乙公司  100.00\n是否继续？"_s;
        // Answering No abandons the save: the form stays in WritingOff and no 9P detail is
        // written.
        ModalSeam::queueAnswer(ModalSeam::No);
        m_form->ButtonClick(u"Save"_s);
        QCOMPARE(shown(), QStringList{question});
        QCOMPARE(m_form->state(), int(frmJSD::WritingOff));
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM Ap_Detail WHERE cProcStyle = '9P'"_s).toInt(), 0);

        ModalSeam::reset();
        // Yes to the advance question, then No to the voucher question.
        ModalSeam::queueAnswer(ModalSeam::Yes);
        ModalSeam::queueAnswer(ModalSeam::No);
        m_form->ButtonClick(u"Save"_s);
        QCOMPARE(shown(), (QStringList{question, u"是否生成凭证？"_s}));
        QCOMPARE(rows(u"SELECT cVouchID, iRAmount FROM Ap_Vouch ORDER BY cVouchID"_s), u"D1|0.0000\nD2|0.0000"_s);
        // V02's 100 left over stays as its advance.
        QCOMPARE(rows(u"SELECT iRAmount FROM Ap_CloseBill WHERE iPayForOther = 1"_s), u"100.0000"_s);
        EngineContext ctx = SessionEngineContext();
        // V02 holds the 100 advance; V01 has none, since all 400 went to D1.
        QCOMPARE(OpenAdvanceTotal(ctx, u"V02"_s, {}, u"49"_s), m("100"));
        QCOMPARE(OpenAdvanceTotal(ctx, u"V01"_s, {}, u"49"_s), Money());
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
    }

    // By document: the field is filled only through the picker; a use above
    // the balance is refused in the cell, the rest booked as chosen.
    void prepaymentPicker()
    {
        // The style is a global, so it is set back to 0 at the end for the later tests.
        gAccPara.iImprestStyle = 2;
        postDocument(u"V01"_s, u"D3"_s, "700", 12);
        addPayment(u"0000000002"_s, "300", 14);
        showPayment(u"0000000002"_s);
        ModalSeam::queueAnswer(ModalSeam::No);
        // The whole 300 of payment 0000000002 becomes an advance; the voucher question is answered
        // No.
        m_form->ButtonClick(u"ToPre"_s);                 // 300 becomes an advance
        addPayment(u"0000000003"_s, "500", 15);
        showPayment(u"0000000003"_s);
        QCOMPARE(m_form->txtSumPrePay->text(), u"300.00"_s);
        m_form->ButtonClick(u"SameHX"_s);
        // Locked in this style, so the field can only be filled through the picker.
        QVERIFY(m_form->txtPrePay->Locked());
        ModalSeam::reset();
        ModalSeam::queueDialog([](QDialog &d) {
            auto &dialog = static_cast<frmPrePay &>(d);
            SuperGrid *grid = dialog.sGrid;
            // The picker must list exactly the one advance from 0000000002; otherwise the dialog
            // is rejected and the later checks fail.
            if (grid->Rows() != 2 || grid->TextMatrix(1, 2) != u"0000000002"_s)
                return int(QDialog::Rejected);
            grid->SetRow(1);
            grid->SetCol(5);
            typeCell(grid, u"300.01"_s, Qt::Key_Return);     // refused, the edit stays open
            // Escape drops the refused 300.01 so 300 can be typed fresh.
            QTest::keyClick(grid->Editor(), Qt::Key_Escape);
            typeCell(grid, u"300"_s, Qt::Key_Return);
            dialog.cmdSure();
            return dialog.result();
        });
        m_form->txtPrePay->setFocus();
        m_form->txtPrePay->PressButton();
        QCOMPARE(shown(), QStringList{u"本次使用不能大于余额！"_s});
        QCOMPARE(m_form->txtPrePay->text(), u"300.00"_s);
        m_form->ButtonClick(u"Auto"_s);
        // D3's 700 is settled by the payment's own 500 and 200 of the advance, which leaves 100 of
        // the 300.
        QCOMPARE(m_form->sGrid->TextMatrix(1, 16), u"700.00"_s);
        ModalSeam::queueAnswer(ModalSeam::No);
        m_form->ButtonClick(u"Save"_s);
        // The payment's own 500 is used first: 100 of the advance goes back.
        QCOMPARE(rows(u"SELECT cVouchID, iRAmount FROM Ap_CloseBill WHERE cVouchID IN ('0000000002', '0000000003')"
                      " ORDER BY cVouchID"_s),
                 u"0000000002|100.0000\n0000000003|0.0000"_s);
        QCOMPARE(m_form->txtSumPrePay->text(), u"100.00"_s);
        gAccPara.iImprestStyle = 0;
    }

    // By balance the amount typed is what the booking uses: the field
    // offers no picker, neither by its button nor by F2.
    void byBalanceWithoutPicker()
    {
        // By balance: the typed amount is used directly.
        gAccPara.iImprestStyle = 1;
        addPayment(u"0000000004"_s, "200", 17);
        showPayment(u"0000000004"_s);
        m_form->ButtonClick(u"SameHX"_s);
        // The 100 left by prepaymentPicker is still the open advance.
        QCOMPARE(m_form->txtSumPrePay->text(), u"100.00"_s);
        QVERIFY(!m_form->txtPrePay->Locked());
        m_form->txtPrePay->setFocus();
        m_form->txtPrePay->PressButton();
        QTest::keyClick(m_form->txtPrePay, Qt::Key_F2);
        // Neither the button nor F2 opened any dialog.
        QCOMPARE(ModalSeam::shownDialogs(), QStringList());
        m_form->ButtonClick(u"Cancel"_s);
        // Cancel leaves write-off mode and returns to browsing.
        QCOMPARE(m_form->state(), int(frmJSD::Browse));
        gAccPara.iImprestStyle = 0;
    }

    // The settlement's lock lost while the split was typed (the session
    // cleared as dead, another clerk holding it now): OK is refused, the
    // dialog stays open with the rows typed and nothing is stored.
    void splitRefusedWhenLockLost()
    {
        addPayment(u"0000000009"_s, "500", 18);
        showPayment(u"0000000009"_s);
        bool refused = false;
        QString typed;
        ModalSeam::queueDialog([&](QDialog &d) {
            auto &dialog = static_cast<frmPayFor &>(d);
            dialog.cmdAddClick();
            typeCell(dialog.sGrid, u"V02"_s);
            typeCell(dialog.sGrid, u"200"_s, Qt::Key_Return);
            // Moving every lock to another session and user makes the form's lock belong to
            // someone else before OK is pressed.
            db().Execute(u"UPDATE LockVouch SET iSession_Id = iSession_Id + 1000, cUser = '李四'"_s);
            dialog.cmdSureClick();
            // Refused means the dialog was rejected and bSetSuccess stayed false.
            refused = dialog.result() == QDialog::Rejected && !dialog.bSetSuccess;
            typed = dialog.sGrid->TextMatrix(1, 0) + u'|' + dialog.sGrid->TextMatrix(1, 1);
            return int(QDialog::Rejected);
        });
        m_form->ButtonClick(u"PayFor"_s);
        QVERIFY(refused);
        QCOMPARE(typed, u"V02  乙公司|200.00"_s);
        QCOMPARE(shown(), QStringList{u"此结算单正在被其他人操作，请稍候再试。（李四：修改）"_s});
        // Only the original row with flag 0 remains, so no split was stored.
        QCOMPARE(rows(u"SELECT iPayForOther FROM Ap_CloseBill WHERE cVouchID = '0000000009' ORDER BY Auto_ID"_s),
                 u"0"_s);
        // The payment and its locks are removed so no later test sees them.
        db().Execute(u"DELETE FROM Ap_CloseBill WHERE cVouchID = '0000000009'"_s);
        db().Execute(u"DELETE FROM LockVouch"_s);
    }
};

QELMAR_TEST_MAIN(TestJsdPayForForm)
#include "tst_db_jsdpayforform.moc"
