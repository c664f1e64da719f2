// The transfers between counterparties as a user reaches them: by keys
// only, from the shell's tree into 应付冲应收 and 应付冲应付, to the ledger
// rows and documents they book.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledger/posting.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

class TestTransferRoad : public QObject
{
    Q_OBJECT

private:
    // Owns the account database that db() returns; all test cases share it, so rows booked by one
    // test case stay in place for the next one.
    HostAccount m_account;
    clsProductFacade m_facade;
    // Held as a QPointer, so it becomes null if the shell window is destroyed before
    // cleanupTestCase closes it.
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    void addPurInvoice(int head, const QString &code, const char *amount)
    {
        db().Execute(u"INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cexch_name,"
                     " cExchRate, bNegative, iPBVTaxRate) VALUES (?, '01', ?, ?, 'V01', '人民币', 1, 0, 0)"_s,
                     {head, code, QDate(2026, 3, 3)});
        db().Execute(u"INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriSum, iSum, iOriTotal,"
                     " iTotal) VALUES (?, ?, 'I1', 1, ?, ?, ?, 0, 0)"_s,
                     {head * 10, head, mv(amount), mv(amount), mv(amount)});
        EngineContext ctx = SessionEngineContext();
        // Posting returns the ledger id, which is "JZ01" followed by the code; for code P3 that is
        // "JZ01P3".
        QCOMPARE(PostInvoice(ctx, u"01"_s, code, true), u"JZ01"_s + code);
    }

    // A sales invoice of customer C01, booked on the receivables side.
    void addSaleInvoice(int head, const QString &code, const char *amount)
    {
        db().Execute(u"INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode, cexch_name, iExchRate,"
                     " bReturnFlag, cChecker, cMemo) VALUES (?, '26', ?, ?, 'C01', '人民币', 1, 0, '王五', '销售')"_s,
                     {head, code, QDate(2026, 3, 4)});
        db().Execute(u"INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iTaxUnitPrice, iSum, iNatSum,"
                     " iExchSum, iMoneySum) VALUES (?, ?, 'S1', 1, ?, ?, ?, 0, 0)"_s,
                     {head * 10, head, mv(amount), mv(amount), mv(amount)});
        // Switches the session to the receivables side for this posting and keeps the previous
        // side. The side is restored before the QCOMPARE because a failing QCOMPARE returns at
        // once, and later purchase postings would then run on the receivables side.
        const QString side = std::exchange(gSession.cFlag, u"AR"_s);
        EngineContext ctx = SessionEngineContext();
        const QString posted = PostInvoice(ctx, u"26"_s, code, true);
        gSession.cFlag = side;
        QCOMPARE(posted, u"JZ26"_s + code);
    }

    // Returns the open balance of document id for vendor V01: credits minus debits over its
    // Ap_Detail rows with iFlag below 3. It returns an empty Money when the reader yields no row.
    Money open(const QString &id)
    {
        KdReader r = db().Query(u"SELECT SUM(COALESCE(iCAmount_f, 0) - COALESCE(iDAmount_f, 0)) AS iAmount"
                                " FROM Ap_Detail WHERE cCoVouchID = ? AND cDwCode = ? AND iFlag < 3"_s,
                                {id, u"V01"_s});
        return r.Next() ? r.Amount(u"iAmount"_s) : Money();
    }

private slots:
    // The AR option with a start date lets sale invoices post here. Test mode makes message boxes
    // take their answers from the ModalSeam queue instead of waiting for a user.
    void initTestCase()
    {
        // The receivables side runs in this account too.
        m_account.addOption(u"AR"_s, u"99"_s, u"dARStartDate"_s, u"2026-01-01"_s);
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲'),"
                     " ('V02', '乙公司', '乙')"_s);
        db().Execute(u"INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '甲公司', '甲客')"_s);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    // Clears queued answers and recorded messages before each test, so one test's answers are
    // never used by the next.
    void init() { ModalSeam::reset(); }

    // An invoice of 300 moved from 甲 to 乙 in full.
    void transferToAnotherVendor()
    {
        addPurInvoice(3, u"P3"_s, "300");
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QVERIFY(activate(m_shell));
        QVERIFY(downToItem(tree, u"应付冲应付"_s));
        // This No answers the 是否立即制单 question, so the transfer is booked without a voucher.
        ModalSeam::queueAnswer(ModalSeam::No);
        QString listed;
        // The handler is set up before the Return that opens the dialog. The grid's first row is
        // read after the search, where columns 3, 7 and 10 give the code, side and amount.
        answerByKeys([&](QDialog &dialog) {
            QVERIFY(tabUntil(u"edtDw1"_s));
            type(u"V01"_s);
            QVERIFY(tabUntil(u"edtDw2"_s));
            type(u"V02"_s);
            QVERIFY(tabUntil(u"cmdFind"_s));
            press(Qt::Key_Space);
            auto *grid = dialog.findChild<SuperGrid *>(u"SuperGrid1"_s);
            listed = grid->TextMatrix(1, 3) + u" "_s + grid->TextMatrix(1, 7) + u" "_s + grid->TextMatrix(1, 10);
            QVERIFY(tabUntil(u"cmdOk"_s));
            press(Qt::Key_Space);
            // Waits for the list to refresh after OK until it shows two rows.
            QTRY_COMPARE(grid->Rows(), 2);
            press(Qt::Key_Escape);
        });
        press(Qt::Key_Return);

        QCOMPARE(listed, u"P3 贷 300.00"_s);
        QCOMPARE(shownTexts(), (QStringList{u"是否立即制单"_s, u"操作成功！"_s}));
        QCOMPARE(open(u"P3"_s), Money());
        // The full 300 leaves P3 and arrives as a single BZ row on V02.
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM Ap_Detail WHERE cProcStyle = 'BZ' AND cDwCode = 'V02'"_s).toInt(), 1);
    }

    // Payables of 600 against receivables of 400 by hand: the payables
    // left over become an advance receipt of the customer.
    void payablesAgainstReceivables()
    {
        addPurInvoice(1, u"P1"_s, "600");
        addSaleInvoice(2, u"S1"_s, "400");
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QVERIFY(activate(m_shell));
        QVERIFY(downToItem(tree, u"应付冲应收"_s));
        // The queued answers are used in the order the questions come.
        ModalSeam::queueAnswer(ModalSeam::Ok);      // the refused cent
        ModalSeam::queueAnswer(ModalSeam::Yes);     // the remainder
        ModalSeam::queueAnswer(ModalSeam::No);      // no voucher now
        QString ownRows, otherRows, spread;
        answerByKeys([&](QDialog &dialog) {
            QCOMPARE(QApplication::focusWidget()->objectName(), u"Edit1"_s);
            QVERIFY(tabUntil(u"txtTotal"_s));
            type(u"600"_s);
            QVERIFY(tabUntil(u"Edit2_0"_s));
            type(u"V01"_s);
            QVERIFY(tabUntil(u"cmdFindAr"_s));
            press(Qt::Key_Space);
            auto *own = dialog.findChild<SuperGrid *>(u"SuperGrid1"_s);
            ownRows = own->TextMatrix(1, 3) + u" "_s + own->TextMatrix(1, 6);
            // Ctrl+Tab moves to the receivables page, where the second list and its vendor field
            // are.
            press(Qt::Key_Tab, Qt::ControlModifier);
            QVERIFY(tabUntil(u"Edit3_0"_s));
            type(u"C01"_s);
            QVERIFY(tabUntil(u"cmdFindAp"_s));
            press(Qt::Key_Space);
            auto *other = dialog.findChild<SuperGrid *>(u"SuperGrid2"_s);
            otherRows = other->TextMatrix(1, 3) + u" "_s + other->TextMatrix(1, 6);
            // 分摊 spreads the total over both lists; one cent over a
            // balance typed by hand is refused.
            QVERIFY(tabUntil(u"cmdAllAp"_s));
            press(Qt::Key_Space);
            // Spreading the 600 typed total fills 600 on P1 and 400 on S1, the whole receivable.
            spread = own->TextMatrix(1, 7) + u"|"_s + other->TextMatrix(1, 7);
            QVERIFY(tabUntil(u"SuperGrid2"_s));
            // 400.01 is one cent over S1's balance of 400, so the entry is refused and the queued
            // Ok closes the message.
            type(u"400.01"_s);
            press(Qt::Key_Return);
            QCOMPARE(shownTexts(), QStringList{u"转账金额应小于余额"_s});
            press(Qt::Key_Escape);
            // F6 books the transfer.
            press(Qt::Key_F6);
            QTRY_COMPARE(own->Rows(), 2);
            press(Qt::Key_Escape);
        });
        press(Qt::Key_Return);

        QCOMPARE(ownRows, u"P1 600.00"_s);
        QCOMPARE(otherRows, u"S1 400.00"_s);
        QCOMPARE(spread, u"600.00|400.00"_s);
        // The recorded texts accumulate across the test, so mid(1) skips the refusal message
        // already checked above.
        QCOMPARE(shownTexts().mid(1), (QStringList{u"是否将应付剩余金额作为预收款处理"_s, u"是否立即制单"_s, u"操作成功！"_s}));
        QCOMPARE(open(u"P1"_s), Money());
        // The 600 payable less the 400 receivable leaves 200, which is recorded as an advance
        // receipt of C01 with voucher type 48.
        QCOMPARE(db().Scalar(u"SELECT iRAmount FROM Ap_CloseBill WHERE cSrcFlag = 'A' AND cVouchType = '48'"
                             " AND cDwCode = 'C01'"_s).value<Money>(),
                 m("200"));
        // No LockVouch rows may remain after the booking.
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
    }
};

QELMAR_TEST_MAIN(TestTransferRoad)
#include "tst_db_transferroad.moc"
