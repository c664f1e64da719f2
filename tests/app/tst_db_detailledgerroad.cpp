// The business detail ledger and the statement of account as a user walks
// to them, by keys only on whatever has the focus: from the shell's tree
// to their condition dialogs, a vendor typed by its code, the figures
// shown; from the ledger on to the balance table by Enter.
#include "../reportsui/reportwindowfixture.h"

#include "host/clsproductfacade.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "reports/statement.h"
#include "reportsui/balancetablewindow.h"
#include "reportsui/detailledgerwindow.h"
#include "reportsui/statementwindow.h"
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
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

class TestDetailLedgerRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    // A function of the tree; in its dialog Tab to the vendor, its code
    // typed, Enter until the dialog is done: the window named `form`.
    template <typename Window>
    Window *walkTo(const QString &function, const char *form, const QString &vendor)
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QApplication::setActiveWindow(m_shell);
        if (!downToItem(tree, function))
            return nullptr;
        answerByKeys([vendor](QDialog &dialog) {
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CombItem"));
            press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("TxtItem"));
            type(vendor);
            QVERIFY(enterUntil([&] { return !dialog.isVisible(); }));
        });
        press(Qt::Key_Return);
        Window *window = shownWindow<Window>(form);
        if (window)
            activate(window);
        return window;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        insertReportArchives(db());
        insertPayablesLedger(db());
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    void init() { ModalSeam::reset(); }

    // 业务明细账 of V01 in March (the login month): the opening balance of
    // January and February, the dollar invoice with its running balance,
    // the totals; Enter on the grid goes on to the balance table.
    void detailLedgerByKeys()
    {
        auto *window = walkTo<FrmYSMXCX>(u"业务明细账"_s, "FrmYSMXCX", u"V01"_s);
        QVERIFY(window);
        QVERIFY2(ModalSeam::shownMessages().isEmpty(), qPrintable(ModalSeam::shownMessages().value(0).text));
        const KdGrid *grid = window->kdGrid1;
        QCOMPARE(window->LabSum->text(), u"供应商业务明细账"_s);
        QCOMPARE(gridColumn(grid, DetailCol::Digest), (QStringList{u"期初余额"_s, u"美元货款"_s, u"合计"_s, u"总计"_s}));
        QCOMPARE(gridColumn(grid, DetailCol::Balance),
                 (QStringList{u"1,100.00"_s, u"1,240.00"_s, u"1,240.00"_s, u"1,240.00"_s}));
        QCOMPARE(grid->TextMatrix(3, DetailCol::IncAmount), u"140.00"_s);
        QCOMPARE(grid->TextMatrix(3, DetailCol::VID), u"P003"_s);

        window->kdGrid1->setFocus();
        press(Qt::Key_Return);
        auto *balance = shownWindow<FrmYSZZCX>("FrmYSZZCX");
        QVERIFY(balance);
        QCOMPARE(balance->kdGrid1->TextMatrix(2, 0), u"V01"_s);
        balance->close();
        window->close();
    }

    // 对账单 of V01 for March: opening and closing balance, the invoice
    // between them.
    void statementByKeys()
    {
        auto *window = walkTo<FrmYSDZD2>(u"对账单"_s, "FrmYSDZD2", u"V01"_s);
        QVERIFY(window);
        QVERIFY2(ModalSeam::shownMessages().isEmpty(), qPrintable(ModalSeam::shownMessages().value(0).text));
        const KdGrid *grid = window->kdGrid1;
        QCOMPARE(gridColumn(grid, StatementCol::Digest), (QStringList{u"期初余额: "_s, u"美元货款"_s, u"期末余额: "_s}));
        QCOMPARE(gridColumn(grid, StatementCol::IncAmount), (QStringList{u"1,100.00"_s, u"140.00"_s, u"1,240.00"_s}));
        QCOMPARE(window->CombItem->currentText(), u"V01  甲公司"_s);
        window->close();
    }
};

QELMAR_TEST_MAIN(TestDetailLedgerRoad)
#include "tst_db_detailledgerroad.moc"
