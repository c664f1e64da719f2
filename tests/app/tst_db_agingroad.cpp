// The aging analysis as a user walks it, by keys only on whatever has the
// focus: 应付账龄分析 from the shell's tree, the conditions in its dialog,
// the figures by interval in the result window, and its print.
#include "../host/hostaccount.h"
#include "../print/printfixture.h"
#include "../common/testmoney.h"

#include "analysisui/frmyszlfx2.h"
#include "host/clsproductfacade.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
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

class TestAgingRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    void row(const char *dw, const char *id, const char *credit, const QDate &date)
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode,"
                                    " cCoVouchType, cCoVouchID, iDAmount_f, iCAmount_f, iDAmount, iCAmount, iFlag, cSign,"
                                    " cFlag, cexch_name, cProcStyle, cDeptCode) VALUES (?, '01', ?, ?, ?, ?, '01', ?, 0, ?, 0, ?,"
                                    " 0, 'Z', 'AP', '人民币', '01', 'D1')"),
                     {date.month(), QLatin1String(id), date, date, QLatin1String(dw), QLatin1String(id), mv(credit),
                      mv(credit)});
    }

    // Every data row of the result grid, its cells joined by "|".
    static QStringList gridRows(KdGrid *grid)
    {
        QStringList rows;
        for (int r = 2; r < grid->Rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->Cols(); ++c)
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
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, iVenCreLine) VALUES"
                                    " ('V01', '甲公司', '甲', 1000), ('V02', '乙公司', '乙', NULL)"));
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES ('D1', '采购部', 1)"));
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cFlag) VALUES ('01', '专用发票', 'P')"));
        db().Execute(QStringLiteral("INSERT INTO Ap_BillAge (cNum, iCount, cDays, cFlag) VALUES ('01', 30, '1-30', 'AP'),"
                                    " ('02', 60, '31-60', 'AP'), ('03', 0, '61以上', 'AP')"));
        // Login 2026-03-15: 30, 31 and 0 days old, and 100 days.
        row("V01", "F1", "100", QDate(2026, 2, 13));
        row("V01", "F2", "200", QDate(2026, 2, 12));
        row("V02", "F3", "50", QDate(2026, 3, 15));
        row("V02", "F4", "400", QDate(2025, 12, 5));
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    // The vendors by interval with the department as detail: a row per
    // vendor and department (no credit line with that detail), the vendor's
    // subtotal, the counts and totals;
    // then the print of what is shown.
    void agingByInterval()
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QApplication::setActiveWindow(m_shell);
        QVERIFY(downToItem(tree, u"应付账龄分析"_s));
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"FrmYSZLFX1"_s);
            // 分析对象 供应商, Tab past the code and the range to 明细对象: 部门.
            for (int i = 0; i < 3; ++i)
                press(Qt::Key_Tab);
            auto *detail = qobject_cast<QComboBox *>(QApplication::focusWidget());
            QVERIFY(detail);
            QCOMPARE(detail->objectName(), u"CombItem1"_s);
            press(Qt::Key_Down);
            QCOMPARE(detail->currentText(), u"部门"_s);
            press(Qt::Key_Return);
        });
        press(Qt::Key_Return);
        QVERIFY2(ModalSeam::shownMessages().isEmpty(), qPrintable(ModalSeam::shownMessages().value(0).text));
        auto *window = shownWindow<FrmYSZLFX2>("FrmYSZLFX2");
        QVERIFY(window);
        QCOMPARE(window->grid()->CellText(0, 3), u"账期内"_s);
        QCOMPARE(window->grid()->CellText(0, 9), u"61以上"_s);
        QCOMPARE(gridRows(window->grid()),
                 (QStringList{u"D1|采购部|300.00|||100.00|33.33|200.00|66.67|||"_s,
                              u"小计:V01|甲|300.00|||100.00|33.33|200.00|66.67|||"_s,
                              u"D1|采购部|450.00|50.00|11.11|||||400.00|88.89|"_s,
                              u"小计:V02|乙|450.00|50.00|11.11|||||400.00|88.89|"_s,
                              u"合计:|数量||1||1||1||1||"_s,
                              u"合计:|金额|750.00|50.00|6.67|100.00|13.33|200.00|26.67|400.00|53.33|"_s}));

        // Another vendor in the item combo computes again with the same conditions.
        activate(window);
        window->itemCombo()->setFocus();
        press(Qt::Key_Down);
        QCOMPARE(window->itemCombo()->currentText(), u"V01  甲公司"_s);
        QCOMPARE(gridRows(window->grid()).size(), 4);

        const QString out = QDir(QDir::tempPath()).filePath(u"aging-road.pdf"_s);
        QFile::remove(out);
        RTPrn::of(window)->strrtpOutputFile = out;
        press(Qt::Key_P, Qt::ControlModifier);
        const QString text = pdfText(out);
        for (const char *expected : {"应付账龄分析", "甲公司", "300.00", "200.00", "合计"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + text));
        QFile::remove(out);
        window->close();
    }
};

QELMAR_TEST_MAIN(TestAgingRoad)
#include "tst_db_agingroad.moc"
