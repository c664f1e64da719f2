// The prepayment offset and the exchange gain/loss as a user reaches them:
// by keys only, from the shell's tree into their windows, to the ledger
// rows they book.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"
#include "../print/printfixture.h"

#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledger/posting.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "platform/controls/rtprn.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;


// Books through the ledger engine what each window needs, then drives the window by keys and
// checks the ledger rows it books; the tests share one account and run in order, so
// exchangeRateOutOfReason depends on U1 as exchangeGainLoss left it.
class TestOffsetRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    // A document's open balance is credit minus debit over its Ap_Detail rows with iFlag below 3,
    // taken from the foreign columns unless local is set; if the query gives no row, an empty
    // Money comes back.
    Money openBalance(const QString &id, bool local = false)
    {
        KdReader r = db().Query(local ? u"SELECT SUM(COALESCE(iCAmount, 0) - COALESCE(iDAmount, 0)) AS iAmount"
                                        " FROM Ap_Detail WHERE cCoVouchID = ? AND iFlag < 3"_s
                                      : u"SELECT SUM(COALESCE(iCAmount_f, 0) - COALESCE(iDAmount_f, 0)) AS iAmount"
                                        " FROM Ap_Detail WHERE cCoVouchID = ? AND iFlag < 3"_s,
                                {id});
        return r.Next() ? r.Amount(u"iAmount"_s) : Money();
    }

    // Stores a one-line purchase invoice for V01 and posts it; the local amount is the foreign one
    // times rate, rounded to 2 places, so 100 at 7 gives 700.00, and PostInvoice must return JZ01
    // followed by the code.
    void addInvoice(int head, const QString &code, const QString &currency, double rate, const char *amount_f,
                    const QDate &date)
    {
        const Money f = m(amount_f), local = f.multipliedBy(rate, 2);
        db().Execute(u"INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cexch_name,"
                     " cExchRate, bNegative, iPBVTaxRate) VALUES (?, '01', ?, ?, 'V01', ?, ?, 0, 0)"_s,
                     {head, code, date, currency, rate});
        // The line's ID is head × 10, so each invoice's single line gets its own ID.
        db().Execute(u"INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriSum, iSum, iOriTotal,"
                     " iTotal) VALUES (?, ?, 'I1', 1, ?, ?, ?, 0, 0)"_s,
                     {head * 10, head, f.toVariant(), f.toVariant(), local.toVariant()});
        EngineContext ctx = SessionEngineContext();
        QCOMPARE(PostInvoice(ctx, u"01"_s, code, true), u"JZ01"_s + code);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSEnd) VALUES ('1', '现金', 1)"_s);
        // 美元, with 2 decimals, is added for the two exchange tests.
        db().Execute(u"INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec, iotherused) VALUES"
                     " ('美元', 'USD', 1, 2, 0)"_s);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    // Reset before each test, so shownTexts and shownDialogs hold only that test's messages and
    // dialogs.
    void init() { ModalSeam::reset(); }

    // 1,000 paid in advance against invoices of 600 and 700: the total
    // typed and spread by 分摊 over both grids, OK books the offset.
    void prepaymentOffset()
    {
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cDigest,"
                     " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag,"
                     " iPayForOther, cSSCode) VALUES ('49', 'F1', 'AP', ?, 3, 'V01', '预付', '人民币', 1, ?, ?, ?, ?,"
                     " 0, 0, 0, '1')"_s,
                     {QDate(2026, 3, 2), mv("1000"), mv("1000"), mv("1000"), mv("1000")});
        {
            EngineContext ctx = SessionEngineContext();
            cLsCancel o;
            o.cRPFlag = u"49"_s;
            o.cJSDNum = u"F1"_s;
            o.dJSDDate = QDate(2026, 3, 2);
            o.cDwCode = u"V01"_s;
            o.cExchname = u"人民币"_s;
            o.iexchrate = 1;
            // PostCancel books the stored prepayment F1 and must return non-empty text.
            QVERIFY(!PostCancel(ctx, o, false).isEmpty());
        }
        // The invoices of 600 and 700 make 1,300, more than the 1,000 prepaid, so part of the
        // second invoice stays open.
        addInvoice(1, u"P1"_s, u"人民币"_s, 1, "600", QDate(2026, 3, 3));
        addInvoice(2, u"P2"_s, u"人民币"_s, 1, "700", QDate(2026, 3, 4));

        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QVERIFY(tree);
        QVERIFY(activate(m_shell));
        QVERIFY(downToItem(tree, u"预付冲应付"_s));
        QString prepayTotal, payTotal, payRows;
        // No is queued in advance for a question asked while the window books the offset.
        ModalSeam::queueAnswer(ModalSeam::No);
        answerByKeys([&](QDialog &dialog) {
            // Date as it comes, the total, then the vendor on the first page.
            QCOMPARE(QApplication::focusWidget()->objectName(), u"Edit1"_s);
            press(Qt::Key_Return);
            type(u"1000"_s);
            press(Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget()->objectName(), u"Edit2_0"_s);
            type(u"V01"_s);
            QVERIFY(tabUntil(u"cmdFindPre"_s));
            press(Qt::Key_Space);
            auto *pre = dialog.findChild<SuperGrid *>(u"SuperGrid1"_s);
            // Three rows: the header, F1 with 1,000.00 in column 4, and a total row that is read
            // at row 2 below.
            QCOMPARE(pre->Rows(), 3);
            QCOMPARE(pre->TextMatrix(1, 0), u"F1"_s);
            QCOMPARE(pre->TextMatrix(1, 4), u"1,000.00"_s);
            // The payables' page, its search, then 分摊.
            press(Qt::Key_Tab, Qt::ControlModifier);
            QVERIFY(tabUntil(u"cmdFindAR"_s));
            press(Qt::Key_Space);
            auto *pay = dialog.findChild<SuperGrid *>(u"SuperGrid2"_s);
            // Four rows: the header, P1, P2 and a total row that is read at row 3 below.
            QCOMPARE(pay->Rows(), 4);
            QVERIFY(tabUntil(u"CmdAssignAr"_s));
            // 分摊 fills column 9 from the 1,000 typed: P1 takes its whole 600 and P2 the remaining
            // 400, as payRows checks.
            press(Qt::Key_Space);
            // In the grid's amount cell one cent over the balance is refused,
            // the balance itself taken.
            QVERIFY(tabUntil(u"SuperGrid2"_s));
            QCOMPARE(pay->Row(), 1);
            QCOMPARE(pay->Col(), 9);
            // 600.01 is one cent over P1's balance of 600, so the refusal must appear; Escape
            // drops that entry before 600 is typed.
            type(u"600.01"_s);
            press(Qt::Key_Return);
            QCOMPARE(shownTexts(), QStringList{u"转账金额应小于余额"_s});
            press(Qt::Key_Escape);
            type(u"600"_s);
            press(Qt::Key_Return);
            // Still one message, because 600 itself is taken without any message.
            QCOMPARE(shownTexts().size(), 1);
            prepayTotal = pre->TextMatrix(2, 5);
            payTotal = pay->TextMatrix(3, 9);
            payRows = pay->TextMatrix(1, 9) + u"|"_s + pay->TextMatrix(2, 9);
            // F6 is OK; the button's click follows its animation.
            press(Qt::Key_F6);
            // After OK, F1 is used up and leaves the prepayment grid, so it drops to two rows.
            QTRY_COMPARE(pre->Rows(), 2);
            press(Qt::Key_Escape);
        });
        press(Qt::Key_Return);

        QCOMPARE(prepayTotal, u"1,000.00"_s);
        QCOMPARE(payTotal, u"1,000.00"_s);
        QCOMPARE(payRows, u"600.00|400.00"_s);
        QVERIFY(shownTexts().contains(u"操作成功！"_s));
        // The offset must book exactly three Ap_Detail rows with cProcStyle 9L.
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM Ap_Detail WHERE cProcStyle = '9L'"_s).toInt(), 3);
        QCOMPARE(openBalance(u"F1"_s), Money());
        QCOMPARE(openBalance(u"P1"_s), Money());
        // F1 and P1 are fully cleared, while P2 keeps 700 − 400 = 300 open.
        QCOMPARE(openBalance(u"P2"_s), m("300"));
        // The vendor's lock went with the window.
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
    }

    // A USD invoice of 100 booked at 7 revalued at the month-end rate 7.2:
    // all currencies ticked, the trial shows the difference, its detail and
    // its print (with the date and period it was calculated for) by keys,
    // 完成 books it.
    void exchangeGainLoss()
    {
        const QString out = QDir(m_account.folder()).filePath(u"hdsy.pdf"_s);
        db().Execute(u"INSERT INTO exch (cexch_name, iPeriod, itype, nflat) VALUES ('美元', 3, 3, 7.2)"_s);
        // January and February are closed: March is the month revalued.
        db().Execute(u"DELETE FROM GL_mend WHERE iPeriod <= 2"_s);
        db().Execute(u"INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (1, 1), (2, 1)"_s);
        // U1 is 100 USD at book rate 7, which is 700.00 local; at the month-end rate 7.2 from exch
        // it becomes 720.00, a difference of 20.00.
        addInvoice(3, u"U1"_s, u"美元"_s, 7, "100", QDate(2026, 3, 5));

        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QVERIFY(activate(m_shell));
        QVERIFY(downToItem(tree, u"汇兑损益"_s));
        QString diff, date;
        ModalSeam::queueAnswer(ModalSeam::No);
        answerByKeys([&](QDialog &dialog) {
            // The window's date is read before anything is changed; it must default to 2026-03-15.
            date = dialog.findChild<QLineEdit *>(u"Edit1"_s)->text();
            QVERIFY(tabUntil(u"cmdAll"_s));
            press(Qt::Key_Space);
            QVERIFY(tabUntil(u"cmdNext"_s));
            press(Qt::Key_Space);
            QCOMPARE(dialog.windowTitle(), u"汇兑损益试算"_s);
            diff = dialog.findChild<SuperGrid *>(u"SuperGrid2"_s)->TextMatrix(1, 5);
            // Print output goes to hdsy.pdf before Ctrl+P, so the PDF's text can be checked once
            // the dialog is done.
            RTPrn::of(&dialog)->strrtpOutputFile = out;
            QCOMPARE(QApplication::focusWidget()->objectName(), u"SuperGrid2"_s);
            // A button's key clicks it a moment later, as a user sees it pressed.
            press(Qt::Key_D, Qt::ControlModifier);
            QTRY_VERIFY(ModalSeam::shownDialogs().contains(u"frmDetail"_s));
            press(Qt::Key_P, Qt::ControlModifier);
            QTRY_VERIFY(QFile::exists(out));
            press(Qt::Key_F6);
            // Waits until the dialog has closed or accepted, because F6 only clicks a moment after
            // the key press.
            QTRY_VERIFY(!dialog.isVisible() || dialog.result() == QDialog::Accepted);
        });
        press(Qt::Key_Return);

        QCOMPARE(date, u"2026-03-15"_s);
        QCOMPARE(diff, u"20.00"_s);
        // Two messages in this order: the voucher question, answered No as queued, then the
        // success message.
        QCOMPARE(shownTexts(), (QStringList{u"是否立即制单"_s, u"操作成功！"_s}));
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM Ap_Detail WHERE cProcStyle = '9M'"_s).toInt(), 1);
        // U1's local open balance is now 720, its revalued amount.
        QCOMPARE(openBalance(u"U1"_s, true), m("720"));
        const QString text = pdfText(out);
        // The print must carry the calculation date and the period, as well as the currency, the
        // revalued 720.00 and the difference 20.00.
        for (const QString &expected : {u"汇兑损益"_s, u"计算日期：2026-03-15"_s, u"会计期间：2026年第3期"_s, u"美元"_s,
                                        u"720.00"_s, u"20.00"_s})
            QVERIFY2(text.contains(expected), qPrintable(expected + u"\n"_s + text));
    }

    // A month-end rate that is no number ("nan", "inf") or that no amount can
    // hold is refused in its cell; one
    // twice the book rate or more is taken only when the user confirms it.
    void exchangeRateOutOfReason()
    {
        // U2 adds 10,000,000,000 USD at 7, which is 70,000,000,000 local; together with U1 (100
        // USD, 720 local after the previous test), the USD row holds 10,000,000,100 foreign and
        // 70,000,000,720 local.
        addInvoice(4, u"U2"_s, u"美元"_s, 7, "10000000000", QDate(2026, 3, 6));
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QVERIFY(activate(m_shell));
        QVERIFY(downToItem(tree, u"汇兑损益"_s));
        QStringList seen;
        answerByKeys([&](QDialog &dialog) {
            QVERIFY(tabUntil(u"cmdAll"_s));
            press(Qt::Key_Space);
            QVERIFY(tabUntil(u"cmdNext"_s));
            press(Qt::Key_Space);
            auto *grid = dialog.findChild<SuperGrid *>(u"SuperGrid2"_s);
            // Types one rate into row 1, column 3 and records the messages shown, the rate cell
            // and the difference in column 5; ModalSeam is reset each time, so only this attempt's
            // messages count, and an answer of 0 queues nothing.
            const auto typeRate = [&](const QString &rate, int answer) {
                ModalSeam::reset();
                if (answer)
                    ModalSeam::queueAnswer(answer);
                grid->setFocus();
                grid->SetRow(1);
                grid->SetCol(3);
                // A rate that starts with a digit is typed after F2 and Ctrl+A so that it replaces
                // the cell's text, while nan and inf are typed straight into the cell.
                if (rate.front().isDigit()) {
                    press(Qt::Key_F2);
                    press(Qt::Key_A, Qt::ControlModifier);
                }
                type(rate);
                press(Qt::Key_Return);
                // A refused entry can leave the editor open; Escape closes it, so the cell is read
                // with the value it kept.
                if (grid->Editor())
                    press(Qt::Key_Escape);
                seen << shownTexts().join(u" / "_s) + u" => "_s + grid->TextMatrix(1, 3) + u" "_s
                            + grid->TextMatrix(1, 5);
            };
            // The difference before any change, which must come back after every refused rate.
            const QString before = grid->TextMatrix(1, 5);
            typeRate(u"nan"_s, 0);
            typeRate(u"inf"_s, 0);
            // 99999999 is refused with the range message, because 10,000,000,100 × 99,999,999
            // local cannot be held as an amount.
            typeRate(u"99999999"_s, 0);
            // 71 is more than twice the book rate 7, so it asks first, and No keeps 7.2; the
            // difference it reports is 10,000,000,100 × 71 = 710,000,007,100 less 70,000,000,720,
            // which is 640,000,006,380.00.
            typeRate(u"71"_s, ModalSeam::No);
            typeRate(u"71"_s, ModalSeam::Yes);
            // 7.5 is under twice 7, so no question is asked: 10,000,000,100 × 7.5 =
            // 75,000,000,750, less 70,000,000,720, gives 5,000,000,030.00.
            typeRate(u"7.5"_s, 0);
            for (int i : {0, 1})
                QCOMPARE(seen.value(i), u"月末汇率必须是数字，请重新输入。 => 7.2 "_s + before);
            QCOMPARE(seen.value(2), u"按月末汇率99999999调整后的本币余额超出金额范围，请重新输入。 => 7.2 "_s + before);
            QCOMPARE(seen.value(3), u"月末汇率71与账面汇率7相差过大，差额为640,000,006,380.00，是否继续？ => 7.2 "_s
                                        + before);
            QCOMPARE(seen.value(4), u"月末汇率71与账面汇率7相差过大，差额为640,000,006,380.00，是否继续？ => 71 "
                                    "640,000,006,380.00"_s);
            QCOMPARE(seen.value(5), u" => 7.5 5,000,000,030.00"_s);
        });
        press(Qt::Key_Return);
        // Six attempts must leave six records, so none of the checks above can pass on a missing
        // entry.
        QCOMPARE(seen.size(), 6);
    }
};

QELMAR_TEST_MAIN(TestOffsetRoad)
#include "tst_db_offsetroad.moc"
