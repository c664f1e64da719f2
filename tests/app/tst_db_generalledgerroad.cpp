// The business general ledger as a user walks to it, by keys only on
// whatever has the focus: from the shell's tree to its condition dialog, a
// vendor typed by its code, the months shown.
#include "../reportsui/reportwindowfixture.h"

#include "host/clsproductfacade.h"
#include "platform/controls/kdgrid.h"
#include "platform/modalseam.h"
#include "reportsui/generalledgerwindow.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

class TestGeneralLedgerRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        insertReportArchives(m_account.account());
        insertPayablesLedger(m_account.account());
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    // 业务总账表 of V01 in March (the login month): the opening of January
    // and February, March's dollar invoice, the total.
    void generalLedgerByKeys()
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QApplication::setActiveWindow(m_shell);
        QVERIFY(downToItem(tree, u"业务总账表"_s));
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"FrmYSAYTJ"_s);
            QCOMPARE(dialog.windowTitle(), u"应付总账查询条件"_s);
            QCOMPARE(QApplication::focusWidget()->objectName(), u"CombItem"_s);
            press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), u"TxtItem"_s);
            type(u"V01"_s);
            QVERIFY(enterUntil([&] { return !dialog.isVisible(); }));
        });
        press(Qt::Key_Return);
        auto *window = shownWindow<FrmYSAYZZ>("FrmYSAYZZ");
        QVERIFY(window);
        QVERIFY2(ModalSeam::shownMessages().isEmpty(), qPrintable(ModalSeam::shownMessages().value(0).text));
        QCOMPARE(window->windowTitle(), u"供应商业务总账表"_s);
        QCOMPARE(window->LabSum->text(), u"供应商业务总账"_s);
        const KdGrid *grid = window->kdGrid1;
        QCOMPARE(gridColumn(grid, 0), (QStringList{u"期初"_s, u"3"_s, u"合计"_s}));
        QCOMPARE(gridColumn(grid, 3), (QStringList{QString(), u"140.00"_s, u"140.00"_s}));
        QCOMPARE(gridColumn(grid, 9), (QStringList{u"1,100.00"_s, u"1,240.00"_s, u"1,240.00"_s}));
        window->close();
    }
};

QELMAR_TEST_MAIN(TestGeneralLedgerRoad)
#include "tst_db_generalledgerroad.moc"
