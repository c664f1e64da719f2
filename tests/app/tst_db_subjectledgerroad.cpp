// The subject ledgers as a user walks to them, by keys only: from the
// shell's tree to the condition dialog of 科目余额表, confirmed as it
// opens; Enter on the table's grid drills into the detail ledger.
#include "../reports/subjectledgerfixture.h"
#include "../reportsui/reportwindowfixture.h"

#include "host/clsproductfacade.h"
#include "platform/controls/kdgrid.h"
#include "platform/modalseam.h"
#include "reports/subjectbalance.h"
#include "reports/subjectdetail.h"
#include "reportsui/subjectledgerwindows.h"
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

class TestSubjectLedgerRoad : public QObject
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
        KdDatabase &db = m_account.account();
        insertMarchLedger(db);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    // 科目余额表 for the login month, all subjects; Enter on its grid
    // opens 科目明细账 with the voucher of March.
    void balanceToDetailByKeys()
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QApplication::setActiveWindow(m_shell);
        QVERIFY(downToItem(tree, u"科目余额表"_s));
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"FrmYETJKH"_s);
            QCOMPARE(dialog.windowTitle(), u"供应商往来科目余额表"_s);
            QVERIFY(enterUntil([&] { return !dialog.isVisible(); }));
        });
        press(Qt::Key_Return);
        auto *window = shownWindow<FrmYEKMCX>("FrmYEKMCX");
        QVERIFY(window);
        QVERIFY2(ModalSeam::shownMessages().isEmpty(), qPrintable(ModalSeam::shownMessages().value(0).text));
        QCOMPARE(window->LabSum->text(), u"科目余额表"_s);
        QCOMPARE(gridColumn(window->kdGrid1, 0), (QStringList{u"220201"_s, u"小计："_s, u"合计："_s}));
        QCOMPARE(gridColumn(window->kdGrid1, SubjBalanceCol::CloseLocal).last(), u"300.00"_s);

        QVERIFY(activate(window));
        press(Qt::Key_Return);
        auto *detail = shownWindow<FrmYEKMMXZ>("FrmYEKMMXZ");
        QVERIFY(detail);
        QVERIFY(gridColumn(detail->kdGrid1, SubjectDetailCol::VoucherNo).contains(u"记-0012"_s));

        // Down to the voucher's line; Ctrl+Enter opens it to change while
        // it is not posted, as it is once it is.
        QVERIFY(activate(detail));
        QVERIFY(tabUntil(u"kdGrid1"_s));
        for (int i = 0; i < 10 && detail->kdGrid1->TextMatrix(detail->kdGrid1->Row(), SubjectDetailCol::VoucherNo)
                                      != u"记-0012"_s;
             ++i)
            press(Qt::Key_Down);
        QCOMPARE(detail->kdGrid1->TextMatrix(detail->kdGrid1->Row(), SubjectDetailCol::VoucherNo), u"记-0012"_s);
        KdDatabase &db = m_account.account();
        for (const bool posted : {false, true}) {
            db.Execute(u"UPDATE GL_accvouch SET ibook = ? WHERE coutno_id = 'AP2'"_s, {posted ? 1 : 0});
            QString title;
            answerByKeys([&](QDialog &dialog) {
                title = dialog.windowTitle();
                press(Qt::Key_Escape);
            });
            QVERIFY(activate(detail));
            QVERIFY(tabUntil(u"kdGrid1"_s));
            press(Qt::Key_Return, Qt::ControlModifier);
            // The ledger only shows a voucher; changing it is the voucher query's.
        QCOMPARE(title, u"查询凭证"_s);
        }
        QVERIFY2(RoadKeys::shownTexts().isEmpty(), qPrintable(RoadKeys::shownTexts().join(u'\n')));
        detail->close();
        window->close();
    }
};

QELMAR_TEST_MAIN(TestSubjectLedgerRoad)
#include "tst_db_subjectledgerroad.moc"
