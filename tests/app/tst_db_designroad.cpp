// Opening documents printed and an invoice template designed, as a user
// walks them from the shell's tree by keys on whatever has the focus.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"
#include "../print/printfixture.h"

#include "documentsui/frmvouchlr.h"
#include "commonui/sessionengine.h"
#include "host/clsproductfacade.h"
#include "kit/kddatabase.h"
#include "kit/voucherdesign.h"
#include "opening/openingposting.h"
#include "openingui/frmbegin.h"
#include "openingui/frmbeginlr.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/controls/voucher.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "settingsui/frmvouchdesign.h"
#include "shellwindow.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

class TestDesignRoad : public QObject
{
    Q_OBJECT

private:
    // Supplies the login line, the database that db() returns, and the folder where the printed
    // PDF is written.
    HostAccount m_account;
    clsProductFacade m_facade;
    // This is a QPointer, so it turns null if the shell is destroyed; initTestCase checks that
    // showShell gave one.
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    // Gives the shell the active window and the tree the focus, goes Home to the first item, then
    // moves down until the named function is current, and Enter runs it.
    void runFromTree(const QString &function)
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QApplication::setActiveWindow(m_shell);
        tree->setFocus();
        press(Qt::Key_Home);
        QVERIFY2(downToItem(tree, function), qPrintable(function));
        // Any dialog this opens is answered by the handler passed to answerByKeys, so each test
        // registers that handler before calling here.
        press(Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        // Seeds vendor V01, account 1123 and opening prepayment bill Y1 of 1000 in yuan at rate 1;
        // the opening list and card read these back.
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, bend, cother) VALUES ('1123', '预付账款', 1, 'AP')"_s);
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cexch_name,"
                     " iExchRate, iAmount_f, iAmount, iRAmount_f, iRAmount, cPreCode, cOperator, bStartFlag, bPrepay,"
                     " iPayForOther) VALUES ('49', 'Y1', 'AP', ?, 0, 'V01', '人民币', 1, ?, ?, ?, ?, '1123', '张三',"
                     " 1, 1, 0)"_s,
                     {QDate(2025, 12, 20), mv("1000"), mv("1000"), mv("1000"), mv("1000")});
        // The bill is posted inside a transaction, and the commit is reached only if
        // PostBeginVouch succeeds.
        EngineContext ctx = SessionEngineContext();
        KdTransaction transaction(ctx.db);
        QVERIFY(PostBeginVouch(ctx, u"49"_s, u"Y1"_s, false));
        transaction.commit();
        // The shell is shown only after the data is in place, so the functions it opens find it.
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    // Resets ModalSeam before each test, so each test starts from a fresh ModalSeam.
    void init() { ModalSeam::reset(); }

    // 期初余额 → the filter taken as it is → Enter on the prepayment's row
    // opens its card → Ctrl+P prints it.
    void openingPrepaymentPrinted()
    {
        // Registered before the tree runs 期初余额, so the dialog it opens gets Enter.
        answerByKeys([](QDialog &) { press(Qt::Key_Return); });   // Enter on the kinds confirms
        runFromTree(u"期初余额"_s);
        auto *list = shownWindow<frmBegin>("frmBegin");
        QVERIFY(list);
        activate(list);
        FlexGrid *grid = list->grid();
        QVERIFY(grid->Rows() > 1);
        grid->setFocus();
        // At most Rows() presses, so a list without Y1 ends the loop and fails at the QCOMPARE
        // below.
        for (int i = 0; i < grid->Rows() && grid->TextMatrix(grid->Row(), frmBegin::ColNumber) != u"Y1"_s; ++i)
            press(Qt::Key_Down);
        QCOMPARE(grid->TextMatrix(grid->Row(), frmBegin::ColNumber), u"Y1"_s);
        press(Qt::Key_Return);
        QPointer<frmBeginLr> card = shownWindow<frmBeginLr>("frmBeginLr");
        QVERIFY(card);
        activate(card);
        QCOMPARE(card->control().TitleText(), u"预付款"_s);
        const QString out = m_account.folder() + u"/road-prepay.pdf"_s;
        // Ctrl+P sends the card's print to this file, and pdfText reads the text back from it.
        RTPrn::of(card)->strrtpOutputFile = out;
        press(Qt::Key_P, Qt::ControlModifier);
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        const QString text = pdfText(out);
        // The 1000 seeded as the prepayment prints with two decimals, as 1000.00.
        QVERIFY2(text.contains(u"结算单号：Y1"_s) && text.contains(u"金额：1000.00"_s), qPrintable(text));
        card->close();
        list->close();
    }

    // 单据设计 → 普通发票: Tab to the invoice number, Ctrl+Down takes it a
    // row down, F6 saves, Esc leaves; a new invoice card shows it there.
    void invoiceTemplateDesigned()
    {
        QString before, after;
        // Captures by reference, so before and after are filled inside the dialog and checked once
        // runFromTree returns.
        answerByKeys([&](QDialog &dialog) {
            auto &design = static_cast<frmVouchDesign &>(dialog);
            QCOMPARE(design.control().TitleText(), u"采购普通发票"_s);
            QVERIFY(tabUntil(u"cPBVCodeT"_s));
            // ItemIndex is taken minus one to index the template's items.
            const VoucherItemDef &def = design.control().Design()->Template().items.at(
                design.control().Model().ItemIndex(u"cPBVCodeT"_s) - 1);
            before = u"%1,%2"_s.arg(def.row).arg(def.col);
            press(Qt::Key_Down, Qt::ControlModifier);
            // The item is looked up again after Ctrl+Down to read its new place.
            const VoucherItemDef &moved = design.control().Design()->Template().items.at(
                design.control().Model().ItemIndex(u"cPBVCodeT"_s) - 1);
            after = u"%1,%2"_s.arg(moved.row).arg(moved.col);
            press(Qt::Key_F6);
            press(Qt::Key_Escape);
        });
        runFromTree(u"普通发票"_s);
        QCOMPARE(before, u"0,0"_s);
        // From "0,0" to "1,0": Ctrl+Down added one to the row and kept the column.
        QCOMPARE(after, u"1,0"_s);
        QCOMPARE(shownTexts(), QStringList{u"单据格式已保存。"_s});
        // F6 wrote the move to the stored ApPurP template, whose row matches the row in after.
        QCOMPARE(db().Scalar(u"SELECT iRow FROM Ap_VouchTemplateItem WHERE cTemplate = 'ApPurP'"
                             " AND cKey = 'cPBVCodeT'"_s).toInt(), 1);
        QVERIFY(!shownWindow<QDialog>("frmVouchDesign"));
    }
};

QELMAR_TEST_MAIN(TestDesignRoad)
#include "tst_db_designroad.moc"
