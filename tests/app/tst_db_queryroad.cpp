// The settlement query as a user walks it, by keys only: 结算单查询 from the
// shell's tree, the result list, the payment's document, its write-off
// history and its voucher, then the list printed.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"
#include "../print/printfixture.h"

#include "host/clsproductfacade.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "queriesui/frmfindlist.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

// The test functions share one shell. initTestCase seeds a vendor, one settlement row, its
// write-off detail and a voucher line before the shell is shown, so every query step finds these
// rows.
class TestQueryRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    // A QPointer reads as null if the shell window is destroyed, so a shell that fails to open is
    // caught by QVERIFY(m_shell) instead of being used.
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

private slots:
    void initTestCase()
    {
        // The facade must accept the login line before showShell, and test mode is switched on
        // before any window exists, so every dialog shown later is already in that mode.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        // F1 carries an amount of 1000 with 700 remaining. The valid amount typed into the find
        // dialog, 1,000.00, is this same 1000.
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, cDwCode, cexch_name, iExchRate,"
                     " iAmount, iAmount_f, iRAmount, iRAmount_f, cCancelMan, bPrepay, iPayForOther, cSSCode)"
                     " VALUES ('49', 'F1', 'AP', ?, 'V01', '人民币', 1, ?, ?, ?, ?, '张三', 0, 0, '1')"_s,
                     {QDate(2026, 3, 10), mv("1000"), mv("1000"), mv("700"), mv("700")});
        // The detail row ties F1 to P1 through write-off HX1 and to voucher PZ12. The history and
        // voucher steps below need this link.
        db().Execute(u"INSERT INTO Ap_Detail (cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode, cexch_name, iExchRate,"
                     " iDAmount, iDAmount_f, iCAmount, iCAmount_f, cFlag, cProcStyle, cCancelNo, bPrepay, iFlag,"
                     " cCoVouchType, cCoVouchID, cPZID) VALUES ('49', 'F1', ?, ?, 'V01', '人民币', 1, ?, ?, 0, 0, 'AP',"
                     " '9P', 'HX1', 0, 0, '01', 'P1', 'PZ12')"_s,
                     {QDate(2026, 3, 10), QDate(2026, 3, 10), mv("300"), mv("300")});
        // coutno_id 'PZ12' equals the detail's cPZID, so the voucher opened with Ctrl+G has a line
        // for this payment.
        db().Execute(u"INSERT INTO GL_accvouch (coutno_id, coutsysname, iperiod, csign, ino_id, inid, ccode, cdigest,"
                     " md, mc, dbill_date, doutbilldate) VALUES ('PZ12', 'AP', 3, '记', 12, 1, '2202', '付款', ?, 0, ?, ?)"_s,
                     {mv("300"), QDate(2026, 3, 10), QDate(2026, 3, 10)});
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    void settlementQuery()
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QApplication::setActiveWindow(m_shell);
        QVERIFY(downToItem(tree, u"结算单查询"_s));
        // The handler is registered before the key that opens the dialog. Here that key is the
        // Return on the tree item after the handler.
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"FrmFindJSD"_s);
            // A bad amount is refused and keeps the dialog open.
            QVERIFY(tabUntil(u"EdtJe1"_s));
            // A non-numeric amount must give exactly one message, 金额非法！, and put focus back on
            // EdtJe1 rather than close the dialog.
            type(u"x"_s);
            QVERIFY(tabUntil(u"CmdQR"_s));
            press(Qt::Key_Space);
            QCOMPARE(shownTexts(), QStringList{u"金额非法！"_s});
            QCOMPARE(QApplication::focusWidget()->objectName(), u"EdtJe1"_s);
            // Backspace removes the single "x" first. The retry uses a thousands separator, which
            // must be accepted.
            press(Qt::Key_Backspace);
            type(u"1,000.00"_s);
            QVERIFY(tabUntil(u"CmdQR"_s));
            press(Qt::Key_Space);
        });
        press(Qt::Key_Return);
        auto *list = shownWindow<FrmFindList>("FrmFindList");
        QVERIFY(list);
        // Rows() is 3 while the count text reports one document, so the grid holds two rows
        // besides that document's own.
        QCOMPARE(list->grid()->Rows(), 3);
        QCOMPARE(list->countText(), u"单据张数:1"_s);
        QVERIFY(activate(list));
        QCOMPARE(QApplication::focusWidget(), list->grid());

        // The payment itself, its history, its voucher.
        ModalSeam::reset();
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"frmJSDcx"_s);
            press(Qt::Key_Escape);
        });
        press(Qt::Key_Return);
        // Each closed dialog leaves the list behind it, so activate(list) brings it back to the
        // front before the next key: Return for the document, Ctrl+L for the history, Ctrl+G for
        // the voucher.
        QVERIFY(activate(list));
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"FrmFindDjJS"_s);
            press(Qt::Key_Escape);
        });
        press(Qt::Key_L, Qt::ControlModifier);
        QVERIFY(activate(list));
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"ZzPzVoucher"_s);
            press(Qt::Key_Escape);
        });
        press(Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(ModalSeam::shownDialogs(), (QStringList{u"frmJSDcx"_s, u"FrmFindDjJS"_s, u"ZzPzVoucher"_s}));
        // If any message box appeared during the three dialogs, the joined texts become the
        // failure message.
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u'\n')));

        QVERIFY(activate(list));
        const QString out = QDir(QDir::tempPath()).filePath(u"query-road.pdf"_s);
        // The PDF is removed before printing so a file left from an earlier run cannot pass the
        // text checks. It is removed again afterwards.
        QFile::remove(out);
        // Pointing the list's printer at this path makes Ctrl+P write the PDF that pdfText then
        // reads.
        RTPrn::of(list)->strrtpOutputFile = out;
        press(Qt::Key_P, Qt::ControlModifier);
        const QString text = pdfText(out);
        // On a miss, the failure message shows the expected string followed by all the extracted
        // text.
        for (const char *expected : {"结算单查询", "F1", "合计", "单据张数:1"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + text));
        QFile::remove(out);
        press(Qt::Key_Escape);
        // Escape must close the list so that no FrmFindList window is found afterwards.
        QVERIFY(!shownWindow<FrmFindList>("FrmFindList"));
    }
};

QELMAR_TEST_MAIN(TestQueryRoad)
#include "tst_db_queryroad.moc"
