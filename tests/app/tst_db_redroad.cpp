// 红票对冲 (automatic and by hand) and the automatic prepayment offset as a
// user reaches them: by keys only, from the shell's tree into the windows,
// to the ledger rows they book.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledger/posting.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

// The test functions share one shell and one database. Only the seam is reset before each
// function, so ledger rows persist. redOffsetByHand depends on the -200 that R1 still holds after
// automaticRedOffset, and automaticPrepaymentOffset uses its own vendors so those rows do not
// interfere.
class TestRedRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;
    int m_nextId = 1;

    KdDatabase &db() { return m_account.account(); }

    // Inserts a head and one line with the same cLink, "P0"+id, then posts them. A non-empty
    // reverses argument makes the document red: the head gets bD_C 1, the line gets bD_C 0, and
    // cVouchID1 names the reversed document.
    void addVouch(const QString &vendor, const QString &id, const char *amount, const QString &reverses = {})
    {
        const bool red = !reverses.isEmpty();
        db().Execute(u"INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name, iExchRate,"
                     " bD_C, iAmount_f, iAmount, iRAmount_f, iRAmount, cFlag, cVouchID1, cCode, bStartFlag)"
                     " VALUES (?, 'P0', ?, ?, ?, '人民币', 1, ?, ?, ?, ?, ?, 'AP', ?, '2202', 0)"_s,
                     {u"P0"_s + id, id, QDate(2026, 3, 5), vendor, red ? 1 : 0, mv(amount), mv(amount), mv(amount),
                      mv(amount), red ? QVariant(reverses) : QVariant()});
        db().Execute(u"INSERT INTO Ap_Vouchs (cLink, bD_C, cCode, cexch_name, iExchRate, iAmount_f, iAmount, cDwCode)"
                     " VALUES (?, ?, '1402', '人民币', 1, ?, ?, ?)"_s,
                     {u"P0"_s + id, red ? 0 : 1, mv(amount), mv(amount), vendor});
        EngineContext ctx = SessionEngineContext();
        // Posting must return "JZP0"+id. For id B1 that is "JZP0B1"; any other result fails inside
        // this helper.
        QCOMPARE(PostApVouch(ctx, u"P0"_s, id, false), u"JZP0"_s + id);
    }

    void addInvoice(const QString &vendor, const QString &code, const char *amount)
    {
        const int head = m_nextId++;
        db().Execute(u"INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cexch_name,"
                     " cExchRate, bNegative, iPBVTaxRate) VALUES (?, '01', ?, ?, ?, '人民币', 1, 0, 0)"_s,
                     {head, code, QDate(2026, 3, 4), vendor});
        db().Execute(u"INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriSum, iSum, iOriTotal,"
                     " iTotal) VALUES (?, ?, 'I1', 1, ?, ?, ?, 0, 0)"_s,
                     {head * 10, head, mv(amount), mv(amount), mv(amount)});
        EngineContext ctx = SessionEngineContext();
        // Invoices are posted with the last argument true, and the result must equal "JZ01"+code,
        // for example "JZ01P9".
        QCOMPARE(PostInvoice(ctx, u"01"_s, code, true), u"JZ01"_s + code);
    }

    void addPrepayment(const QString &vendor, const QString &id, const char *amount)
    {
        const QDate date(2026, 3, 2);
        // The prepayment's cSSCode '1' is the settle style inserted in initTestCase.
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cDigest,"
                     " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag,"
                     " iPayForOther, cSSCode) VALUES ('49', ?, 'AP', ?, 3, ?, '预付', '人民币', 1, ?, ?, ?, ?,"
                     " 0, 0, 0, '1')"_s,
                     {id, date, vendor, mv(amount), mv(amount), mv(amount), mv(amount)});
        EngineContext ctx = SessionEngineContext();
        // The cancel record repeats the bill's type, number, date, vendor and currency. The test
        // passes only if PostCancel returns a non-empty string.
        cLsCancel o;
        o.cRPFlag = u"49"_s;
        o.cJSDNum = id;
        o.dJSDDate = date;
        o.cDwCode = vendor;
        o.cExchname = u"人民币"_s;
        o.iexchrate = 1;
        QVERIFY(!PostCancel(ctx, o, false).isEmpty());
    }

    Money open(const QString &id)
    {
        // Open balance of a document: the sum of credit minus debit foreign amounts over the
        // detail rows that point to it with iFlag < 3. NULL amounts count as zero, and a default
        // Money is returned when the reader yields no row.
        KdReader r = db().Query(u"SELECT SUM(COALESCE(iCAmount_f, 0) - COALESCE(iDAmount_f, 0)) AS iAmount"
                                " FROM Ap_Detail WHERE cCoVouchID = ? AND iFlag < 3"_s,
                                {id});
        return r.Next() ? r.Amount(u"iAmount"_s) : Money();
    }

    // From the tree into 红票对冲, V01 listed by keys, then `keys`.
    void redWindow(const std::function<void(QDialog &)> &keys)
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QVERIFY(activate(m_shell));
        QVERIFY(downToItem(tree, u"红票对冲"_s));
        // The handler is registered before the Return that opens the dialog. Focus starts on
        // Edit1, V01 goes into Edit2, and cmdFind lists its documents before the caller's keys
        // run.
        answerByKeys([&](QDialog &dialog) {
            QCOMPARE(QApplication::focusWidget()->objectName(), u"Edit1"_s);
            QVERIFY(tabUntil(u"Edit2"_s));
            type(u"V01"_s);
            QVERIFY(tabUntil(u"cmdFind"_s));
            press(Qt::Key_Space);
            keys(dialog);
        });
        press(Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        // V01 serves the red-offset tests. V02 and V03 are kept apart for the prepayment offset so
        // its totals are not mixed with V01's documents.
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲'),"
                     " ('V02', '乙公司', '乙'), ('V03', '丙公司', '丙')"_s);
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSEnd) VALUES ('1', '现金', 1)"_s);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    // Resetting before each function keeps shownTexts().last() and the queued answers limited to
    // that function.
    void init() { ModalSeam::reset(); }

    // The red 500.00 pairs with its blue balance of 300.00; Enter on the
    // result books it and the window closes.
    void automaticRedOffset()
    {
        // Blue B1 holds 300 and red R1 holds 500 against it. The offset is the smaller 300, so B1
        // is left at 0 and R1 at 500 - 300 = 200, reported with a negative sign as -200.
        addVouch(u"V01"_s, u"B1"_s, "300");
        addVouch(u"V01"_s, u"R1"_s, "500", u"B1"_s);
        QString pair;
        redWindow([&](QDialog &) {
            QVERIFY(tabUntil(u"cmdAuto"_s));
            // The inner handler answers the result dialog that Space on cmdAuto opens. It reads
            // the grid before pressing cmdOk, because the dialog closes after that press.
            answerByKeys([&](QDialog &result) {
                auto *grid = result.findChild<SuperGrid *>(u"SuperGrid1"_s);
                // Row 1 column 2, ">", row 2 column 2, a space, then row 2 column 4, giving "R1>B1
                // 300.00".
                pair = grid->TextMatrix(1, 2) + u">"_s + grid->TextMatrix(2, 2) + u" "_s + grid->TextMatrix(2, 4);
                QCOMPARE(QApplication::focusWidget()->objectName(), u"cmdOk"_s);
                press(Qt::Key_Space);
            });
            press(Qt::Key_Space);
        });
        QCOMPARE(pair, u"R1>B1 300.00"_s);
        QCOMPARE(shownTexts().last(), u"自动红冲成功！"_s);
        QCOMPARE(open(u"B1"_s), Money());
        QCOMPARE(open(u"R1"_s), m("-200"));
    }

    // What the red still holds, 200.00, offset by hand against an invoice:
    // the amount typed in the blue list, F6 books it, the red leaves the list.
    void redOffsetByHand()
    {
        // Invoice P9 for 1000 gives the 200 still open on R1 a blue document to offset against.
        addInvoice(u"V01"_s, u"P9"_s, "1000");
        int left = -1;
        redWindow([&](QDialog &dialog) {
            QVERIFY(tabUntil(u"cmdHand"_s));
            // The single yes/no question expected during the hand offset is answered No in
            // advance, because it appears while keys are being pressed.
            ModalSeam::queueAnswer(ModalSeam::No);
            answerByKeys([&](QDialog &hand) {
                auto *grid = hand.findChild<SuperGrid *>(u"SuperGrid1"_s);
                QCOMPARE(QApplication::focusWidget(), grid);
                QCOMPARE(grid->TextMatrix(1, 3), u"P9"_s);
                // Focus is on the grid at P9's row. The 200 typed there is R1's whole balance, so
                // P9 drops from 1000 to 800 and R1 to 0.
                type(u"200"_s);
                press(Qt::Key_Return);
                // F6 is OK; the button's click follows its animation.
                press(Qt::Key_F6);
                // F6 accepts only after the button's animation, so the result is polled instead of
                // read once.
                QTRY_COMPARE(hand.result(), int(QDialog::Accepted));
            });
            press(Qt::Key_Space);
            // The row count is read after the hand dialog closes. Two rows remain once R1 has left
            // the list.
            left = dialog.findChild<SuperGrid *>(u"SuperGrid1"_s)->Rows();
            QVERIFY(activate(&dialog));
            press(Qt::Key_Escape);
        });
        QCOMPARE(shownTexts().last(), u"红票对冲操作完成"_s);
        QCOMPARE(left, 2);
        QCOMPARE(open(u"R1"_s), Money());
        QCOMPARE(open(u"P9"_s), m("800"));
    }

    // 自动转账 with a total of 1,000.00 over V02 (600) and V03 (700): the
    // result list shows 600.00 and 400.00.
    void automaticPrepaymentOffset()
    {
        // The total of 1000 is split per vendor. V02 can use only its 600 prepayment, leaving 400
        // for V03, which is less than both its 800 prepayment and its 700 invoice. The invoices
        // end at 900 - 600 = 300 and 700 - 400 = 300.
        addPrepayment(u"V02"_s, u"F2"_s, "600");
        addInvoice(u"V02"_s, u"P2"_s, "900");
        addPrepayment(u"V03"_s, u"F3"_s, "800");
        addInvoice(u"V03"_s, u"P3"_s, "700");
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QVERIFY(activate(m_shell));
        tree->setFocus();
        // Home moves the tree to its first item so downToItem starts from the top, whatever item
        // earlier functions left current.
        press(Qt::Key_Home);
        QVERIFY(downToItem(tree, u"预付冲应付"_s));
        QStringList results;
        answerByKeys([&](QDialog &dialog) {
            QVERIFY(tabUntil(u"txtTotal"_s));
            type(u"1000"_s);
            QVERIFY(tabUntil(u"Edit2_0"_s));
            type(u"V02"_s);
            QVERIFY(tabUntil(u"EdtCusPre"_s));
            type(u"V03"_s);
            // Back past the date to the buttons at the foot: the grids take Tab.
            for (int i = 0; i < 20 && QApplication::focusWidget()->objectName() != u"CmdAuto"_s; ++i)
                press(Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget()->objectName(), u"CmdAuto"_s);
            ModalSeam::queueAnswer(ModalSeam::No);
            answerByKeys([&](QDialog &list) {
                auto *grid = list.findChild<KdGrid *>(u"KDGrid1"_s);
                // Row 0 is skipped. Each remaining row is recorded as column 0, a space, then
                // column 2.
                for (int r = 1; r < grid->Rows(); ++r)
                    results << grid->TextMatrix(r, 0) + u" "_s + grid->TextMatrix(r, 2);
                press(Qt::Key_Escape);
            });
            press(Qt::Key_Space);
            QVERIFY(activate(&dialog));
            press(Qt::Key_Escape);
        });
        press(Qt::Key_Return);
        QCOMPARE(results, (QStringList{u"V02 600.00"_s, u"V03 400.00"_s}));
        QCOMPARE(open(u"P2"_s), m("300"));
        QCOMPARE(open(u"P3"_s), m("300"));
        // After the offset, no row may be left in LockVouch.
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM LockVouch"_s).toInt(), 0);
    }
};

QELMAR_TEST_MAIN(TestRedRoad)
#include "tst_db_redroad.moc"
