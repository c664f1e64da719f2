// The arrears, the payment forecast and the alert list as a user walks
// them, by keys only on whatever has the focus: each from the shell's tree,
// a refused condition with its message, then the result window.
#include "../host/hostaccount.h"
#include "../common/testmoney.h"

#include "analysisui/frmalert.h"
#include "analysisui/frmysqkfx2.h"
#include "analysisui/frmysskyc2.h"
#include "host/clsproductfacade.h"
#include "platform/controls/kdgrid.h"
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

// Every slot walks one analysis against the data put in by initTestCase: one vendor, one 500
// invoice on 30-day terms and its purchase bill. The shell built there is shared by all slots and
// closed only in cleanupTestCase.
class TestAnalysesRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    // Makes the shell the active window before walking the tree, so the keys downToItem sends
    // reach the tree. Its result is returned for the caller to QVERIFY.
    bool openFromTree(const QString &name)
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QApplication::setActiveWindow(m_shell);
        return downToItem(tree, name);
    }

    // Esc on whatever has the focus in a result window closes it, as in
    // the report windows.
    static bool closedByEsc(QWidget *window)
    {
        // If the window cannot be made active, nothing is pressed, so no Esc can land on another
        // window.
        if (!activate(window))
            return false;
        const QPointer<QWidget> shown(window);   // a window that deletes itself on close may go at once
        press(Qt::Key_Escape);
        // A null pointer (the window was deleted) and a hidden window both count as closed.
        return !shown || !shown->isVisible();
    }

    // Collects column 0 from row `from` to the last row. The callers pass 2 to skip the first two
    // rows, so arrears expects V01 followed by its 总计 line.
    static QStringList firstColumn(KdGrid *grid, int from)
    {
        QStringList cells;
        for (int r = from; r < grid->Rows(); ++r)
            cells << grid->CellText(r, 0);
        return cells;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        // From here on, the slots check the messages ModalSeam records, through shownTexts and
        // shownMessages.
        ModalSeam::setTestMode(true);
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, iVenCreLine) VALUES"
                                    " ('V01', '甲公司', '甲', 1000)"));
        // P30 is carried by both the ledger row and the bill. A 1 March date plus 30 days gives
        // the 31 March due date that forecast checks.
        db().Execute(QStringLiteral("INSERT INTO PayCondition (cPayCode, cPayName, iPayCreDays) VALUES ('P30', '30天', 30)"));
        // An audited invoice of 500 of 1 March on 30-day terms, posted.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode,"
                                    " cCoVouchType, cCoVouchID, iDAmount_f, iCAmount_f, iDAmount, iCAmount, iFlag, cSign,"
                                    " cFlag, cexch_name, cPayCode, cProcStyle) VALUES (3, '01', 'A1', ?, ?, 'V01', '01', 'A1',"
                                    " 0, ?, 0, ?, 0, 'Z', 'AP', '人民币', 'P30', '01')"),
                     {QDate(2026, 3, 1), QDate(2026, 3, 1), mv("500"), mv("500")});
        // The bill's code A1 matches the ledger row's voucher id and has a verifier. The alert
        // list expects to show A1.
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cVenCode,"
                                    " cexch_name, cExchRate, bNegative, cPayCode, cPBVVerifier) VALUES (1, '01', 'A1', ?,"
                                    " 'V01', 'V01', '人民币', 1, 0, 'P30', '李四')"),
                     {QDate(2026, 3, 1)});
        // One line of 500, so the bill agrees with the ledger's 500.
        db().Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriSum, iSum)"
                                    " VALUES (1, 1, 'I1', 1, ?, ?)"),
                     {mv("500"), mv("500")});
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    // Its menu entry stands above the analyses in the tree.
    void alertList()
    {
        QVERIFY(openFromTree(u"报警单查询"_s));
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"frmAlertTJ"_s);
            QVERIFY(tabUntil(u"txtAlertDays"_s));
            type(u"20"_s);
            QVERIFY(tabUntil(u"cmdOK"_s));
            press(Qt::Key_Return);
        });
        // answerByKeys only queues the handler. This Enter on the tree item opens the dialog,
        // which the handler then walks and confirms.
        press(Qt::Key_Return);
        auto *list = shownWindow<frmAlert>("frmAlert");
        QVERIFY(list);
        // A1 sits in row 1 and 合计 in row 2, so exactly one document row comes before the total.
        QCOMPARE(list->kdGrid1->CellText(1, 1), u"A1"_s);
        QCOMPARE(list->kdGrid1->CellText(2, 0), u"合计"_s);
        QVERIFY(closedByEsc(list));
    }

    void arrears()
    {
        // Clears what alertList recorded, so shownTexts().value(0) is this dialog's first message.
        ModalSeam::reset();
        QVERIFY(openFromTree(u"欠款分析"_s));
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"FrmYSQKFX1"_s);
            // A cut-off after the login date is refused on leaving the field.
            QVERIFY(tabUntil(u"TxtJZRQ"_s));
            // Ctrl+A and Backspace empty the date. Tab then draws the non-date message, and the
            // focus stays in TxtJZRQ.
            press(Qt::Key_A, Qt::ControlModifier);
            press(Qt::Key_Backspace);
            press(Qt::Key_Tab);
            QVERIFY(shownTexts().value(0).startsWith(u"必须输入日期型数据！"_s));
            QCOMPARE(QApplication::focusWidget()->objectName(), u"TxtJZRQ"_s);
            press(Qt::Key_A, Qt::ControlModifier);
            // 16 March is one day past the business date and becomes the second message, value(1).
            type(u"2026-03-16"_s);
            press(Qt::Key_Tab);
            QVERIFY(shownTexts().value(1).startsWith(u"输入的日期必须小于等于当前业务日期！"_s));
            QCOMPARE(QApplication::focusWidget()->objectName(), u"TxtJZRQ"_s);
            press(Qt::Key_A, Qt::ControlModifier);
            // 15 March is accepted, so tabUntil can leave the field for Commqr.
            type(u"2026-03-15"_s);
            QVERIFY(tabUntil(u"Commqr"_s));
            press(Qt::Key_Return);
        });
        press(Qt::Key_Return);
        auto *window = shownWindow<Frmysqkfx2>("Frmysqkfx2");
        QVERIFY(window);
        QCOMPARE(firstColumn(window->grid(), 2), (QStringList{u"V01"_s, u"总计"_s}));
        // Column 4 of the vendor row holds the whole 500 still owed.
        QCOMPARE(window->grid()->CellText(2, 4), u"500.00"_s);
        QVERIFY(closedByEsc(window));
    }

    void forecast()
    {
        ModalSeam::reset();
        QVERIFY(openFromTree(u"付款预测"_s));
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"frmSkyc"_s);
            QVERIFY(tabUntil(u"txtFL1"_s));
            // X99 is no vendor, and it is refused only when ComdQR is pressed. The Ctrl+A and V01
            // that follow rely on the focus being back in txtFL1.
            type(u"X99"_s);
            QVERIFY(tabUntil(u"ComdQR"_s));
            press(Qt::Key_Return);
            QCOMPARE(shownTexts().value(0), u"供应商[X99]不存在，请重新输入。"_s);
            press(Qt::Key_A, Qt::ControlModifier);
            type(u"V01"_s);
            // Counts past their ranges are refused on leaving the field.
            QVERIFY(tabUntil(u"txtNum"_s));
            // 10001 is one above the 10000 limit the message names.
            type(u"10001"_s);
            press(Qt::Key_Tab);
            QCOMPARE(shownTexts().value(1), u"对象个数范围为[1-10000]，请重新输入。"_s);
            QCOMPARE(QApplication::focusWidget()->objectName(), u"txtNum"_s);
            press(Qt::Key_A, Qt::ControlModifier);
            type(u"0"_s);   // all objects
            QVERIFY(tabUntil(u"txtDays"_s));
            // 10000 is one above 9999.
            type(u"10000"_s);
            press(Qt::Key_Tab);
            QCOMPARE(shownTexts().value(2), u"过期天数范围为[1-9999]，请重新输入。"_s);
            QCOMPARE(QApplication::focusWidget()->objectName(), u"txtDays"_s);
            press(Qt::Key_A, Qt::ControlModifier);
            type(u"9999"_s);
            QVERIFY(tabUntil(u"ComdQR"_s));
            // Exactly three messages: once corrected, no field draws another.
            QCOMPARE(shownTexts().size(), 3);
            press(Qt::Key_Return);
        });
        press(Qt::Key_Return);
        auto *window = shownWindow<FrmYsSkYc2>("FrmYsSkYc2");
        QVERIFY(window);
        // Due 31 March, within the login month.
        QCOMPARE(firstColumn(window->grid(), 2), (QStringList{u"V01"_s, u"合计"_s}));
        // Column 13 of the vendor row holds the 500 due.
        QCOMPARE(window->grid()->CellText(2, 13), u"500.00"_s);
        QVERIFY(closedByEsc(window));
    }

};

QELMAR_TEST_MAIN(TestAnalysesRoad)
#include "tst_db_analysesroad.moc"
