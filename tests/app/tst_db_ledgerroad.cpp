// The business balance table as a user walks to it, by keys only on
// whatever has the focus: from the shell's tree to its condition dialog,
// a vendor typed by its code, the table shown with its figures,
// printed to PDF and previewed.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"
#include "../print/printfixture.h"

#include "host/clsproductfacade.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "reportsui/balancetablewindow.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

class TestLedgerRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    void ledgerRow(const char *vendor, int period, const char *debit, const char *credit)
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cFlag, cDwCode, iPeriod, iDAmount, iCAmount, iDAmount_f,"
                                    " iCAmount_f, cexch_name, iDAmount_s, iCAmount_s, iFlag, cVouchType, cVouchID)"
                                    " VALUES ('AP', ?, ?, ?, ?, 0, 0, '人民币', 0, 0, 0, 'P0', 'X')"),
                     {QLatin1String(vendor), period, mv(debit), mv(credit)});
    }

    // 业务余额表 from the tree; in its dialog Tab to the vendor, the
    // code typed, Enter until the dialog is done: the table.
    FrmYSZZCX *openBalanceTable(const QString &vendor)
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QApplication::setActiveWindow(m_shell);
        if (!downToItem(tree, u"业务余额表"_s))
            return nullptr;
        answerByKeys([vendor](QDialog &dialog) {
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CombItem"));
            press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("TxtItem"));
            if (!vendor.isEmpty())
                type(vendor);
            QVERIFY(enterUntil([&] { return !dialog.isVisible(); }));
        });
        press(Qt::Key_Return);
        FrmYSZZCX *window = shownWindow<FrmYSZZCX>("FrmYSZZCX");
        if (window)
            activate(window);
        return window;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES"
                                    " ('01', '甲公司', '甲'), ('010', '乙公司', '乙')"));
        ledgerRow("01", 0, "0", "1000");
        ledgerRow("01", 2, "100", "0");
        ledgerRow("01", 3, "0", "500");
        ledgerRow("01", 3, "200", "0");
        ledgerRow("010", 3, "0", "2100");
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    void init() { ModalSeam::reset(); }

    // Vendor 01 in March (the login month): its line and the total, 010
    // left out; Ctrl+P prints the table to PDF with its title and figures.
    void balanceTableByKeys()
    {
        FrmYSZZCX *window = openBalanceTable(u"01"_s);
        QVERIFY(window);
        QVERIFY2(ModalSeam::shownMessages().isEmpty(), qPrintable(ModalSeam::shownMessages().value(0).text));
        KdGrid *grid = window->kdGrid1;
        QCOMPARE(window->CombItem->currentText(), u"01  甲公司"_s);
        QCOMPARE(window->LblPeriod->text(), u"2026.03-2026.03"_s);
        QCOMPARE(grid->Rows(), 4);
        const QStringList first{grid->TextMatrix(2, 0), grid->TextMatrix(2, 1), grid->TextMatrix(2, 4),
                                grid->TextMatrix(2, 7), grid->TextMatrix(2, 10), grid->TextMatrix(2, 13)};
        QCOMPARE(first, (QStringList{u"01"_s, u"甲"_s, u"900.00"_s, u"500.00"_s, u"200.00"_s, u"1,200.00"_s}));
        QCOMPARE(grid->TextMatrix(3, 0), u" 合计: "_s);
        QCOMPARE(grid->TextMatrix(3, 13), u"1,200.00"_s);
        // 金额式: only the local column of each triple shows.
        QCOMPARE(grid->ColWidth(2), 0);
        QCOMPARE(grid->ColWidth(3), 0);
        QCOMPARE(grid->ColWidth(4), 2000);

        const QString out = QDir(m_account.folder()).filePath(u"balance.pdf"_s);
        RTPrn::of(window)->strrtpOutputFile = out;
        grid->setFocus();
        press(Qt::Key_P, Qt::ControlModifier);
        const QString text = pdfText(out);
        QVERIFY2(text.contains(u"供应商业务余额表"_s), qPrintable(text));
        QVERIFY(text.contains(u"合计"_s));
        QVERIFY(text.contains(u"1,200.00"_s));
        window->close();
    }

    // The whole table previewed: the preview's print writes the PDF.
    void previewOfAllVendors()
    {
        FrmYSZZCX *window = openBalanceTable(QString());
        QVERIFY(window);
        QCOMPARE(window->kdGrid1->Rows(), 5);
        QCOMPARE(window->kdGrid1->TextMatrix(4, 13), u"3,300.00"_s);
        const QString out = QDir(m_account.folder()).filePath(u"preview.pdf"_s);
        RTPrn::of(window)->strrtpOutputFile = out;
        ModalSeam::queueDialog([](QDialog &dialog) {
            dialog.findChild<QPrintPreviewWidget *>()->print();
            return int(QDialog::Accepted);
        });
        window->button(u"TB_View"_s)->trigger();
        const QString text = pdfText(out);
        QVERIFY2(text.contains(u"供应商业务余额表"_s), qPrintable(text));
        QVERIFY(text.contains(u"3,300.00"_s));
        QVERIFY(text.contains(u"乙"_s));
        window->close();
    }
};

QELMAR_TEST_MAIN(TestLedgerRoad)
#include "tst_db_ledgerroad.moc"
