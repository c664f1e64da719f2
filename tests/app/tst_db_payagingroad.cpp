// The payment aging as a user walks it, by keys only on whatever has the
// focus: 付款账龄分析 from the shell's tree, a refused condition and its
// message, then the payments by lateness in the result window.
#include "../host/hostaccount.h"
#include "../common/testmoney.h"

#include "analysisui/frmysskfx2.h"
#include "host/clsproductfacade.h"
#include "platform/controls/kdgrid.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

// Walks the payment aging from the shell's tree, with two payments on one vendor's 30-day terms as
// its data: one paid on the due day and one a day late.
class TestPayAgingRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    // QPointer, so the check after showShell and the later close see null if the shell window is
    // deleted.
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    // Payment `id` settling invoice `coId` of 8 February on 30-day terms.
    void payment(const char *id, const char *coId, const char *amount, const QDate &reg)
    {
        // The period is the month of the registration date, so both payments fall in period 3; the
        // amount goes to both debit columns, and the credit columns stay zero.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode,"
                                    " cCoVouchType, cCoVouchID, iDAmount_f, iCAmount_f, iDAmount, iCAmount, iFlag, cSign,"
                                    " cFlag, cexch_name, cPayCode, cProcStyle, bPrePay) VALUES (?, '49', ?, ?, ?, 'V01', '01',"
                                    " ?, ?, 0, ?, 0, 0, 'Z', 'AP', '人民币', 'P30', '9P', 0)"),
                     {reg.month(), QLatin1String(id), QDate(2026, 2, 8), reg, QLatin1String(coId), mv(amount), mv(amount)});
    }

    // Skips rows 0 and 1 and joins each later row's cells from column `from` onward with '|', one
    // string per row.
    static QStringList gridRows(KdGrid *grid, int from)
    {
        QStringList rows;
        for (int r = 2; r < grid->Rows(); ++r) {
            QStringList cells;
            for (int c = from; c < grid->Cols(); ++c)
                cells << grid->CellText(r, c);
            rows << cells.join(u'|');
        }
        return rows;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"));
        db().Execute(QStringLiteral("INSERT INTO PayCondition (cPayCode, cPayName, iPayCreDays) VALUES ('P30', '30天', 30)"));
        // Three aging intervals: up to 30 days, up to 60, and a last one with a count of 0 for
        // anything beyond.
        db().Execute(QStringLiteral("INSERT INTO Ap_BillAge (cNum, iCount, cDays, cFlag) VALUES ('01', 30, '1-30', 'AP'),"
                                    " ('02', 60, '31-60', 'AP'), ('03', 0, '61以上', 'AP')"));
        // Due on 10 March: paid that day, and a day late.
        payment("K1", "F1", "100", QDate(2026, 3, 10));
        // 8 February plus the 30 days of P30 is 10 March, so K1 is on time and K2 falls in the
        // first interval.
        payment("K2", "F2", "200", QDate(2026, 3, 11));
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    void paymentAgingByInterval()
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QApplication::setActiveWindow(m_shell);
        QVERIFY(downToItem(tree, u"付款账龄分析"_s));
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"FrmYSSKFX1"_s);
            // An empty start date is refused and keeps the dialog open.
            QVERIFY(tabUntil(u"Txtstart"_s));
            // Ctrl+A then Backspace empties the start date, so the confirm below must be refused.
            press(Qt::Key_A, Qt::ControlModifier);
            press(Qt::Key_Backspace);
            QVERIFY(tabUntil(u"ComdQR"_s));
            press(Qt::Key_Return);
            QCOMPARE(shownTexts().value(0), u"请输入开始日期！"_s);
            QVERIFY(dialog.isVisible());
            QCOMPARE(QApplication::focusWidget()->objectName(), u"Txtstart"_s);
            type(u"2026-03-01"_s);
            QVERIFY(tabUntil(u"ComdQR"_s));
            press(Qt::Key_Return);
        });
        // The dialog's answer is queued first, because Return on the tree item opens it modally.
        press(Qt::Key_Return);
        // The refusal was raised only once; the second confirm, with a date, passes.
        QCOMPARE(shownTexts(), QStringList{u"请输入开始日期！"_s});
        auto *window = shownWindow<FrmYSSKFX2>("FrmYSSKFX2");
        QVERIFY(window);
        QCOMPARE(window->grid()->CellText(0, 3), u"预付款"_s);
        QCOMPARE(window->grid()->CellText(0, 5), u"账期内"_s);
        QCOMPARE(window->grid()->CellText(0, 7), u"1-30"_s);
        QCOMPARE(gridRows(window->grid(), 0).value(0).left(4), u"V01|"_s);
        // From column 2: 100 of 300 is in terms (33.33 %) and 200 is in 1-30 (66.67 %). The second
        // row counts the documents, one in each at 50 %, and the last row repeats the first.
        QCOMPARE(gridRows(window->grid(), 2),
                 (QStringList{u"300.00|||100.00|33.33|200.00|66.67||||"_s, u"2|||1|50.00|1|50.00||||"_s,
                              u"300.00|||100.00|33.33|200.00|66.67||||"_s}));
        window->close();
    }
};

QELMAR_TEST_MAIN(TestPayAgingRoad)
#include "tst_db_payagingroad.moc"
