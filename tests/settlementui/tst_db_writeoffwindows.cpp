/*
 * Drives the write-off windows offscreen against a logged-in test account and checks what reaches
 * the screen and the database. Each slot builds its dialog or grid, reaches controls by object
 * name through findChild, types with QTest keys and reads messages back from ModalSeam, which init
 * clears before every slot. gridTyping needs postDocument, which writes a payable row for vendor
 * V01 and then posts it through the ledger. initTestCase adds a second currency before logging in,
 * and the rate tests read it back as the second line of the rate grid.
 */
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/enginecontext.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "ledger/posting.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "settlementui/frmhlset.h"
#include "settlementui/frmjsdhxfilter.h"
#include "settlementui/hxgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Texts of every message ModalSeam recorded since the last reset, so a test compares the whole
// list and an extra message fails it.
QStringList shown()
{
    QStringList out;
    for (const ModalSeam::ShownMessage &message : ModalSeam::shownMessages())
        out << message.text;
    return out;
}

// Types into a cell of an editable grid as a user does: onto the cell,
// the text, Enter.
void typeCell(SuperGrid *grid, int row, int col, const QString &text)
{
    // Focus and position come first so the key clicks below reach the grid at the chosen cell.
    grid->setFocus();
    grid->SetRow(row);
    grid->SetCol(col);
    QTest::keyClicks(grid, text);
    // When typing opened a cell editor, Return has to go to that editor to end the edit; without
    // one the grid itself gets the key.
    if (QWidget *editor = grid->Editor())
        QTest::keyClick(editor, Qt::Key_Return);
    else
        QTest::keyClick(grid, Qt::Key_Return);
}

} // namespace

// The write-off's windows offscreen in a logged-in session: the rates of
// the intermediate currency, the write-off filter and the grid with its
// totals, through their named controls and keys.
class TestWriteOffWindows : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }

    void postDocument(const QString &id, const char *amount)
    {
        // A payable document of vendor V01 in the local currency at rate 1, so original and local
        // amounts are the same value; the link is P0 followed by the id.
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s,"
                                    " cFlag, cDigest) VALUES (?, 'P0', ?, ?, 'V01', '人民币', 1, 0, ?, ?, 2, ?, ?, 2,"
                                    " 'AP', '其他应付')"),
                     {QStringLiteral("P0") + id, id, QDate(2026, 3, 12), mv(amount), mv(amount), mv(amount), mv(amount)});
        EngineContext ctx = SessionEngineContext();
        QString err;
        // An empty result from PostApVouch counts as failure and err is printed; a failing QVERIFY
        // here returns only from this helper, so the calling slot goes on with the failure already
        // recorded.
        QVERIFY2(!PostApVouch(ctx, QStringLiteral("P0"), id, false, &err).isEmpty(), qPrintable(err));
    }

private slots:
    void initTestCase()
    {
        // A foreign currency besides the local one, so the rate grid has a second row; it goes in
        // before the login on the next line.
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec) VALUES ('美元', 1, 4)"));
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
    }

    void init() { ModalSeam::reset(); }

    // With the local currency as intermediate currency a rate typed in one
    // column fills the other; OK stores both rows and the choice, a rate of
    // 0 is refused and keeps the table as it was.
    void intermediateRates()
    {
        // Clears the remembered intermediate currency, so the choice checked after the first OK
        // can only come from that OK.
        FrmHlset::setMidExch(QString());
        {
            // The inner scope ends this dialog before the stored rates are read back.
            FrmHlset dialog(QStringLiteral("人民币"), 1, false);
            auto *mid = dialog.findChild<QComboBox *>(QStringLiteral("CombMid"));
            QCOMPARE(mid->currentText(), QStringLiteral("人民币"));
            auto *grid = dialog.findChild<SuperGrid *>(QStringLiteral("Grid"));
            QCOMPARE(grid->TextMatrix(1, 0), QStringLiteral("人民币"));
            QCOMPARE(grid->TextMatrix(1, 1), QStringLiteral("1"));
            QCOMPARE(grid->TextMatrix(2, 0), QStringLiteral("美元"));
            dialog.show();
            // The foreign row's rate typed in column 1; with the local currency as intermediate at
            // rate 1, column 2 shows the same 6.8.
            typeCell(grid, 2, 1, QStringLiteral("6.8"));
            QCOMPARE(grid->TextMatrix(2, 2), QStringLiteral("6.8"));
            dialog.findChild<QLineEdit *>(QStringLiteral("txtError"))->setText(QStringLiteral("0.05"));
            dialog.findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QCOMPARE(db().Scalar(QStringLiteral("SELECT iExchRate FROM Ap_MidExch WHERE cExchName = '美元'")).toDouble(), 6.8);
        // Two rows for the intermediate currency: the local currency's own row and the one for 美元.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_MidExch WHERE cMidExch = '人民币'")).toInt(), 2);
        QCOMPARE(FrmHlset::midExch(), QStringLiteral("人民币"));

        FrmHlset dialog(QStringLiteral("人民币"), 1, false);
        dialog.show();
        auto *grid = dialog.findChild<SuperGrid *>(QStringLiteral("Grid"));
        // The second dialog reads back the 0.05 set in the first.
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("txtError"))->text(), QStringLiteral("0.05"));
        // This time 0 goes into column 2, the other rate column; OK must refuse it with a single
        // message.
        typeCell(grid, 2, 2, QStringLiteral("0"));
        dialog.findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();
        QCOMPARE(shown(), QStringList{"汇率不能为0!"});
        QCOMPARE(db().Scalar(QStringLiteral("SELECT iExchRate FROM Ap_MidExch WHERE cExchName = '美元'")).toDouble(), 6.8);

        // With true as third argument the dialog opens read-only: currency choice disabled and
        // grid locked.
        FrmHlset readOnly(QStringLiteral("人民币"), 1, true);
        QVERIFY(!readOnly.findChild<QComboBox *>(QStringLiteral("CombMid"))->isEnabled());
        QVERIFY(readOnly.findChild<SuperGrid *>(QStringLiteral("Grid"))->ReadOnly());
    }

    // The filter swallows quotes and wildcards; OK gives the condition of
    // the filled fields with their values bound, Cancel none.
    void writeOffFilter()
    {
        frmJSDHxFilter dialog(false);
        dialog.show();
        auto *code = dialog.findChild<QLineEdit *>(QStringLiteral("txtBillCode0"));
        code->setFocus();
        // The quote, percent sign and ampersand are each dropped as typed, leaving P1.
        QTest::keyClicks(code, QStringLiteral("P'1%&"));
        QCOMPARE(code->text(), QStringLiteral("P1"));
        // Full-width digits and slashes must still read as 31 March 2026.
        dialog.findChild<QLineEdit *>(QStringLiteral("txtDate1"))->setText(QStringLiteral("２０２６／３／３１"));
        dialog.findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();
        QVERIFY(dialog.blnOk);
        // Pieces come in the dialog's own order, date first, not in the order the fields were
        // filled; params follow the pieces one for one.
        QCOMPARE(dialog.strSql.pieces, (QStringList{"v.dVouchDate <= ?", "v.cVouchID >= ?"}));
        QCOMPARE(dialog.strSql.params, (QVariantList{QDate(2026, 3, 31), QStringLiteral("P1")}));

        // Constructed with true, the bill type list starts on 普通发票.
        frmJSDHxFilter other(true);
        QCOMPARE(other.findChild<QComboBox *>(QStringLiteral("cboBillType"))->currentText(), QStringLiteral("普通发票"));
        other.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        QVERIFY(!other.blnOk);
        QVERIFY(other.strSql.isEmpty());
    }

    // The grid lists the vendor's open documents; a typed amount beyond the
    // payment is refused with its message, an accepted one is formatted and
    // counted in the totals line.
    void gridTyping()
    {
        // Two open documents of 300 and 200, 500 in all, against a payment of 400 set below.
        postDocument(QStringLiteral("D1"), "300");
        postDocument(QStringLiteral("D2"), "200");
        QWidget form;
        auto *sGrid = new SuperGrid(&form);
        sGrid->setObjectName(QStringLiteral("sGrid"));
        auto *totals = new FlexGrid(&form);
        totals->setObjectName(QStringLiteral("Grid"));
        // hx is declared after form, so it is destroyed first, while the two grids that form owns
        // still exist.
        HxGrid hx(sGrid, totals);
        WriteOffHead &h = hx.model().head;
        h.cDwCode = QStringLiteral("V01");
        h.cExchName = QStringLiteral("人民币");
        h.amount = m("400");
        h.dDate = QDate(2026, 3, 15);
        hx.LoadVouch(QStringLiteral("V01"));
        form.show();
        // One heading row, the two documents, then ten further rows.
        QCOMPARE(sGrid->Rows(), 1 + 2 + 10);
        QCOMPARE(sGrid->TextMatrix(1, HxCol::Number), QStringLiteral("D1"));
        QCOMPARE(sGrid->TextMatrix(1, HxCol::Balance), QStringLiteral("300.00"));
        // 200 of the 400 goes to the second document's row, and the cell shows it with two
        // decimals.
        typeCell(sGrid, 2, HxCol::Settle, QStringLiteral("200"));
        QCOMPARE(sGrid->TextMatrix(2, HxCol::Settle), QStringLiteral("200.00"));
        // 200 already settled plus 201 makes 401, over the 400 payment, so this entry is refused.
        typeCell(sGrid, 1, HxCol::Settle, QStringLiteral("201"));
        QCOMPARE(shown(), QStringList{"结算单金额不足，请重新输入。"});
        // The refused edit can leave the cell editor open; Escape drops it, so the cell stays
        // empty.
        if (QWidget *editor = sGrid->Editor())
            QTest::keyClick(editor, Qt::Key_Escape);
        QCOMPARE(sGrid->TextMatrix(1, HxCol::Settle), QString());
        // 200 + 150 = 350 stays within 400 and is accepted; the totals line then shows settled
        // 350.00 and balances 300 + 200 = 500.00 under the caption in column 0.
        typeCell(sGrid, 1, HxCol::Settle, QStringLiteral("150"));
        QCOMPARE(totals->TextMatrix(0, HxCol::Settle), QStringLiteral("350.00"));
        QCOMPARE(totals->TextMatrix(0, HxCol::Balance), QStringLiteral("500.00"));
        QCOMPARE(totals->TextMatrix(0, 0), QStringLiteral("合计"));
    }
};

// Builds the application, then TestSupport::init turns on ModalSeam test mode and ends the program
// with code 77 on a PostgreSQL run without a server.
QELMAR_TEST_MAIN(TestWriteOffWindows)
#include "tst_db_writeoffwindows.moc"
