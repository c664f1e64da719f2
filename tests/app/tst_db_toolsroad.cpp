// The tool windows as a user reaches them: by keys only, from the shell's
// tree into the report manager and its designer, the desktop and the
// calendar.
#include "../host/hostaccount.h"

#include "host/clsproductfacade.h"
#include "host/frmbackground.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdbbgl.h"
#include "platform/controls/reportstore.h"
#include "platform/controls/rtprn.h"
#include "platform/controls/userreport.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"
#include "toolsui/frmtablemanager.h"
#include "toolsui/frmuseredit.h"

#include <QFile>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

// Shares one shell across the tests. Before the shell is shown, one vendor and one P0 document,
// Y001, are inserted; the designer's grid later shows that document.
class TestToolsRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    // Looked up on each call rather than kept in a field.
    QTreeWidget *tree() { return m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        m_account.account().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        m_account.account().Execute(u"INSERT INTO Ap_Vouch (cVouchType, cVouchID, dVouchDate, cDwCode, cFlag, cexch_name,"
                                    " iExchRate, bD_C) VALUES ('P0', 'Y001', ?, 'V01', 'AP', '人民币', 1, 1)"_s,
                                    {QDate(2026, 3, 2)});
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    // Each test checks shown messages and dialogs from an empty record.
    void init() { ModalSeam::reset(); }
    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    // 账表管理: a new report over the documents' view, saved and printed,
    // then listed in the manager.
    void designAReport()
    {
        QVERIFY(activate(m_shell));
        QVERIFY(downToItem(tree(), u"账表管理"_s));
        press(Qt::Key_Return);
        auto *manager = shownWindow<frmTableManager>("frmTableManager");
        QVERIFY(manager);
        QVERIFY(activate(manager));
        // The manager opens on the custom class, where Ctrl+N starts a new report in the designer.
        QCOMPARE(manager->list()->CurClass(), u"自定义账表"_s);
        press(Qt::Key_N, Qt::ControlModifier);
        auto *designer = shownWindow<frmUserEdit>("frmUserEdit");
        QVERIFY(designer);
        QVERIFY(activate(designer));

        // Registered before Ctrl+D, which opens the dialog this answers.
        answerByKeys([](QDialog &) {
            QCOMPARE(QApplication::focusWidget()->objectName(), u"txtName"_s);
            // Ctrl+A selects the proposed name so the typed one replaces it.
            press(Qt::Key_A, Qt::ControlModifier);
            type(u"DJ01"_s);
            press(Qt::Key_Tab);
            auto *source = qobject_cast<QComboBox *>(QApplication::focusWidget());
            QVERIFY(source);
            // views and columns by their captions
            for (int i = 0; i < 30 && source->currentText() != u"应付单查询"_s; ++i)
                press(Qt::Key_Down);
            QCOMPARE(source->currentText(), u"应付单查询"_s);
            press(Qt::Key_Tab);
            auto *columns = qobject_cast<QTreeWidget *>(QApplication::focusWidget());
            QVERIFY(columns);
            for (const QString &field : {u"单据编号"_s, u"供应商"_s}) {
                // The loop stops on the caption in the first column; the second column must hold
                // the same caption, and Space ticks the column. The two captions become the
                // report's two columns in that order.
                for (int i = 0; i < 60 && columns->currentItem()->text(0) != field; ++i)
                    press(Qt::Key_Down);
                QCOMPARE(columns->currentItem()->text(1), field);
                press(Qt::Key_Space);
            }
            press(Qt::Key_Return);
        });
        press(Qt::Key_D, Qt::ControlModifier);
        QVERIFY(activate(designer));
        const ReportStore::Report &report = designer->RPT->report();
        QCOMPARE(report.source, u"Ap_APVch"_s);
        QCOMPARE(report.columns.size(), 2);
        // Compared in lower case, so only the letters of the field name have to match.
        QCOMPARE(report.columns[0].field.toLower(), u"cvouchid"_s);
        QCOMPARE(report.columns[0].caption, u"单据编号"_s);
        QCOMPARE(report.columns[1].caption, u"供应商"_s);
        // Row 1 shows the document inserted at start-up, with the vendor's short name, not its
        // full one.
        QCOMPARE(designer->RPT->grid()->TextMatrix(1, 0), u"Y001"_s);
        QCOMPARE(designer->RPT->grid()->TextMatrix(1, 1), u"甲"_s);
        press(Qt::Key_S, Qt::ControlModifier);
        // Ctrl+S saves. The id must lie above the built-in reports, so it is a new user report.
        const int id = designer->RPT->ReportID;
        QVERIFY(id > ReportStore::LastBuiltInId);

        const QString pdf = m_account.folder() + u"/road.pdf"_s;
        // Printing is pointed at a file in the account's folder.
        RTPrn::of(designer->RPT)->strrtpOutputFile = pdf;
        press(Qt::Key_P, Qt::ControlModifier);
        // The file is checked only when the printer in use is the PDF one; with any other printer
        // this check is skipped.
        if (RTPrn::of(designer->RPT)->strrtpPrinterName() == RTPrn::PdfPrinterName)
            QVERIFY(QFile::exists(pdf));
        // Esc closes the designer outright.
        press(Qt::Key_Escape);
        QVERIFY(!shownWindow<frmUserEdit>("frmUserEdit"));

        QVERIFY(activate(manager));
        // The saved report is found again in the list by its id and shows the name typed in the
        // dialog.
        QVERIFY(manager->list()->select(1, id));
        QCOMPARE(manager->list()->ReportName(), u"DJ01"_s);
        press(Qt::Key_Escape);
        QVERIFY(!shownWindow<frmTableManager>("frmTableManager"));
    }

    // 桌面: down to 单据结算 and Enter opens the settlement.
    void desktopOpensTheSettlement()
    {
        QVERIFY(activate(m_shell));
        QVERIFY(downToItem(tree(), u"桌面"_s));
        press(Qt::Key_Return);
        auto *desktop = shownWindow<frmBackground>("frmBackground");
        QVERIFY(desktop);
        QVERIFY(activate(desktop));
        desktop->setFocus();
        // Four presses of Down from the desktop's focus reach the settlement entry.
        for (int i = 0; i < 4; ++i)
            press(Qt::Key_Down);
        press(Qt::Key_Return);
        QWidget *settlement = shownWindow<QWidget>("frmJSD");
        QVERIFY(settlement);
        settlement->close();
        // Only hidden, not closed.
        desktop->hide();
    }

    void calendarByKeys()
    {
        QVERIFY(activate(m_shell));
        tree()->setFocus();
        // Home first, so the walk down starts from the top of the tree whatever the earlier tests
        // left selected.
        press(Qt::Key_Home);
        QVERIFY(downToItem(tree(), u"会计日历"_s));
        QString march;
        answerByKeys([&march](QDialog &dialog) {
            auto *grid = dialog.findChild<FlexGrid *>(u"MsGrid1"_s);
            // Read while the dialog is still open, before Esc closes it.
            march = grid->TextMatrix(3, 2);
            press(Qt::Key_Escape);
        });
        press(Qt::Key_Return);
        QCOMPARE(march, u"2026-03-31"_s);
        // The seam also records the dialog by name, which shows the calendar really came up.
        QVERIFY(ModalSeam::shownDialogs().contains(u"frmKJYL"_s));
    }
};

QTEST_MAIN(TestToolsRoad)
#include "tst_db_toolsroad.moc"
