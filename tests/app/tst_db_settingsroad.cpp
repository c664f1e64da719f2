// The set-up of the payables side as a user walks it, by keys only on
// whatever has the focus: the options with the first start of the side,
// the initial settings and the opening-balance list, each reached from the
// shell's tree.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "kit/kddatabase.h"
#include "opening/openingposting.h"
#include "openingui/frmbegin.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "settingsui/frmkmset.h"
#include "host/clsproductfacade.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

namespace {

QStringList shown()
{
    QStringList texts;
    for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
        texts << m.text;
    return texts;
}

// Tab through the dialog until the widget named `name` has the focus.
bool tabTo(const QString &name)
{
    for (int i = 0; i < 40; ++i) {
        if (QApplication::focusWidget() && QApplication::focusWidget()->objectName() == name)
            return true;
        press(Qt::Key_Tab);
    }
    return false;
}

} // namespace

class TestSettingsRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }
    QString rows(const QString &sql) { return db().OpenRecordset(sql)->GetString(u"|"_s); }

    QTreeWidget *tree() { return m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions")); }

    // Enter on a function of the tree.
    bool run(const QString &function)
    {
        QApplication::setActiveWindow(m_shell);
        tree()->setFocus();
        press(Qt::Key_Home);
        if (!downToItem(tree(), function))
            return false;
        press(Qt::Key_Return);
        return true;
    }

private slots:
    void initTestCase()
    {
        // The side is set up but not started; its accounts are not kept in
        // the general ledger's own way, so the shell starts without a start
        // month and the options give it one.
        m_account.setOption(u"AP"_s, u"dAPStartDate"_s, u"未启用"_s);
        m_account.setOption(u"AA"_s, u"iCtlStlProvid"_s, u"True"_s);
        db().Execute(QStringLiteral("UPDATE GL_mend SET bFlag_AP = 0"));
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    void init() { ModalSeam::reset(); }

    // 选项 on a side without a start date: the start month is chosen among
    // the months of the year, OK starts the side there; the functions then
    // take the login month (March) and the months before it are closed.
    void optionsFirstStart()
    {
        bool firstStart = false;
        answerByKeys([&](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"frmAccParaSet"_s);
            QVERIFY(tabTo(u"cmbStart"_s));
            auto *months = qobject_cast<QComboBox *>(QApplication::focusWidget());
            firstStart = months->isVisible() && months->isEnabled();
            QCOMPARE(months->currentText(), u"2026-01"_s);
            press(Qt::Key_Down);
            press(Qt::Key_Down);
            QCOMPARE(months->currentText(), u"2026-03"_s);
            QVERIFY(tabTo(u"Combo3"_s));
            press(Qt::Key_Down);   // 按供应商 -> 按地区分类
            press(Qt::Key_Return);
        });
        QVERIFY(run(u"选项"_s));
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        QVERIFY(firstStart);
        QCOMPARE(rows(u"SELECT cValue FROM AccInformation WHERE cSysID = 'AP' AND cName = 'dAPStartDate'"_s),
                 u"2026-03-01"_s);
        QCOMPARE(rows(u"SELECT cValue FROM AccInformation WHERE cSysID = 'AP' AND cName = 'iSetDealBasis'"_s), u"3"_s);
        QCOMPARE(rows(u"SELECT iPeriod FROM GL_mend WHERE bFlag_AP <> 0 ORDER BY iPeriod"_s), u"1\n2"_s);
        QCOMPARE(gAccPara.iSetBasis, 3);

        // A function that asks for the start month now opens: its filter
        // shows, Esc leaves it.
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"frmVouchTJ"_s);
            press(Qt::Key_Escape);
        });
        QVERIFY(run(u"单据处理"_s));
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        QCOMPARE(gSession.iStartMonth, 3);
        QCOMPARE(gSession.iLastClosedPeriod, 2);

        // Outside the first start the options show no start month.
        answerByKeys([](QDialog &dialog) {
            auto *months = dialog.findChild<QComboBox *>(u"cmbStart"_s);
            QVERIFY(months && !months->isVisible());
            press(Qt::Key_Escape);
        });
        QVERIFY(run(u"选项"_s));
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
    }

    // 期初余额: the filter takes an empty set of conditions, the list shows
    // every opening document with a balance and their net total; Filter
    // (Ctrl+K) narrows it to the prepayments.
    void openingBalanceList()
    {
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"));
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iRAmount_f, iRAmount, cFlag, bStartFlag, cCode)"
                                    " VALUES ('P0Q1', 'P0', 'Q1', ?, 'V01', '人民币', 1, 0, ?, ?, ?, ?, 'AP', 1, '2202')"),
                     {QDate(2026, 2, 20), mv("1234.50"), mv("1234.50"), mv("1234.50"), mv("1234.50")});
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cexch_name, iExchRate, iAmount, iAmount_f, iPayForOther, cPreCode, bStartFlag)"
                                    " VALUES ('49', 'Y1', 'AP', ?, 2, 'V01', '人民币', 1, ?, ?, 0, '1123', 1)"),
                     {QDate(2026, 2, 21), mv("200"), mv("200")});
        {
            EngineContext ctx = SessionEngineContext();
            KdTransaction transaction(ctx.db);
            QVERIFY(PostBeginVouch(ctx, u"P0"_s, u"Q1"_s, false));
            QVERIFY(PostBeginVouch(ctx, u"49"_s, u"Y1"_s, false));
            transaction.commit();
        }
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"frmbFilter"_s);
            press(Qt::Key_Return);   // Enter on the kinds, where it opens, confirms
        });
        QVERIFY(run(u"期初余额"_s));
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        auto *list = shownWindow<frmBegin>("frmBegin");
        QVERIFY(list);
        activate(list);
        FlexGrid *grid = list->grid();
        QCOMPARE(grid->Rows(), 3);
        QCOMPARE(grid->TextMatrix(1, frmBegin::ColTypeName), u"其他应付单"_s);
        QCOMPARE(grid->TextMatrix(1, frmBegin::ColDwName), u"甲"_s);
        QCOMPARE(grid->TextMatrix(1, frmBegin::ColDirection), u"贷"_s);
        QCOMPARE(grid->TextMatrix(1, frmBegin::ColAmount), u"1,234.50"_s);
        QCOMPARE(grid->TextMatrix(2, frmBegin::ColTypeName), u"预付款"_s);
        QCOMPARE(grid->TextMatrix(2, frmBegin::ColDirection), u"借"_s);
        QCOMPARE(list->findChild<QLineEdit *>(u"txtNatSum"_s)->text(), u"贷 1,034.50"_s);

        // Ctrl+K: the kind 预付款 by Down in the first list, then OK.
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(QApplication::focusWidget()->objectName(), u"CboVouchName"_s);
            for (int i = 0; i < 3; ++i)
                press(Qt::Key_Down);
            QCOMPARE(dialog.findChild<QComboBox *>(u"CboVouchName"_s)->currentText(), u"预付款"_s);
            // Tab leaves the kinds (Enter there confirms); the vendor by its
            // code, the field then shows its short name.
            press(Qt::Key_Tab);
            QVERIFY(enterUntil([] { return QApplication::focusWidget()->objectName() == u"txtDwName"_s; }));
            type(u"V01"_s);
            press(Qt::Key_Return);
            QCOMPARE(dialog.findChild<QLineEdit *>(u"txtDwName"_s)->text(), u"甲"_s);
            QVERIFY(enterUntil([] { return QApplication::focusWidget()->objectName() == u"cmdSure"_s; }));
            press(Qt::Key_Return);
        });
        press(Qt::Key_K, Qt::ControlModifier);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        QCOMPARE(grid->Rows(), 2);
        QCOMPARE(grid->TextMatrix(1, frmBegin::ColNumber), u"Y1"_s);
        QCOMPARE(list->findChild<QLineEdit *>(u"txtNatSum"_s)->text(), u"借 200.00"_s);

        // Someone else deleted the document meanwhile: Enter on its row
        // says so and takes the row away.
        db().Execute(QStringLiteral("DELETE FROM Ap_CloseBill WHERE cVouchID = 'Y1'"));
        activate(list);
        press(Qt::Key_Return);
        QCOMPARE(shown(), QStringList{u"可能其他人已经将当前单据删除，请执行刷新功能后再试。"_s});
        QCOMPARE(grid->Rows(), 1);
        QCOMPARE(list->findChild<QLineEdit *>(u"txtNatSum"_s)->text(), u"0.00"_s);
        list->close();
    }

    // 初始设置: Tab from the tree to the local payable subject, a subject
    // that does not exist is refused and the field emptied, the payable
    // subject is written with its currency.
    void basicSubject()
    {
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bend, bsup, cother) VALUES"
                                    " ('220299', '应付货款', 1, 1, 'AP')"));
        QVERIFY(run(u"初始设置"_s));
        auto *window = shownWindow<frmKmset>("frmKmset");
        QVERIFY(window);
        activate(window);
        QCOMPARE(window->currentPage(), u"frame1"_s);
        window->findChild<QTreeWidget *>(u"TreeView1"_s)->setFocus();
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->basicField(6));
        type(u"9999"_s);
        press(Qt::Key_Tab);
        QCOMPARE(shown(), QStringList{u"科目9999不存在"_s});
        QCOMPARE(QApplication::focusWidget(), window->basicField(6));
        QVERIFY(window->basicField(6)->text().isEmpty());
        ModalSeam::reset();
        type(u"220299"_s);
        press(Qt::Key_Tab);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        QCOMPARE(rows(u"SELECT cApCode, cApCodeName FROM Ap_InputCode WHERE cNum = '31'"_s), u"220299|人民币"_s);
        // Up climbs the page as it is laid out: from the first foreign
        // field to the local one, from there to the exchange gain subject.
        QCOMPARE(QApplication::focusWidget(), window->basicField(7));
        press(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), window->basicField(6));
        press(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), window->basicField(1));

        // Down in the tree to the control subjects (by district, as the
        // options set them); the subject typed into the first row is
        // written when the row is left.
        db().Execute(QStringLiteral("INSERT INTO DistrictClass (cDCCode, cDCName) VALUES ('D1', '华东'), ('D2', '华北')"));
        window->findChild<QTreeWidget *>(u"TreeView1"_s)->setFocus();
        press(Qt::Key_Down);
        QCOMPARE(window->currentPage(), u"supergrid1"_s);
        SuperGrid *grid = window->controlGrid();
        QCOMPARE(grid->TextMatrix(0, 0), u"地区编码"_s);
        QCOMPARE(grid->TextMatrix(1, 1), u"华东"_s);
        grid->setFocus();
        QCOMPARE(grid->Row(), 1);
        QCOMPARE(grid->Col(), 2);
        type(u"220299"_s);
        press(Qt::Key_Down);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        QCOMPARE(rows(u"SELECT iTag, cKeyCode, cCtrlCode, cCtrlCode_f, cPreCode FROM Ap_CtrlCode"_s),
                 u"3|D1|220299|人民币|"_s);

        // An unknown subject in the next row: the close is refused while
        // the cell holds it; Esc drops the edit and the window closes.
        QCOMPARE(grid->Row(), 2);
        type(u"9999"_s);
        QVERIFY(!window->close());
        QCOMPARE(shown(), QStringList{u"科目9999不存在"_s});
        QVERIFY(shownWindow<frmKmset>("frmKmset"));
        press(Qt::Key_Escape);
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ap_CtrlCode"_s), u"1"_s);
        window->close();
        QVERIFY(!shownWindow<frmKmset>("frmKmset"));
    }

    // 初始设置, Down in the tree to 账龄区间设置: 45 typed into the first
    // interval closes it and opens the next, written at once.
    void agingIntervals()
    {
        db().Execute(QStringLiteral("DELETE FROM Ap_BillAge WHERE cFlag = 'AP'"));
        QVERIFY(run(u"初始设置"_s));
        auto *window = shownWindow<frmKmset>("frmKmset");
        QVERIFY(window);
        activate(window);
        auto *pages = window->findChild<QTreeWidget *>(u"TreeView1"_s);
        pages->setFocus();
        for (int i = 0; i < 10 && window->currentPage() != u"supergrid4"_s; ++i)
            press(Qt::Key_Down);
        ModalSeam::reset();
        QCOMPARE(window->currentPage(), u"supergrid4"_s);
        press(Qt::Key_Tab);
        SuperGrid *grid = window->pageGrid(4);
        QCOMPARE(QApplication::focusWidget(), grid);
        type(u"45"_s);
        press(Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        QCOMPARE(rows(u"SELECT cNum, iCount, cDays FROM Ap_BillAge WHERE cFlag = 'AP' ORDER BY cNum"_s),
                 u"01|45|1-45\n02|0|46以上"_s);
        window->close();
    }
};

QELMAR_TEST_MAIN(TestSettingsRoad)
#include "tst_db_settingsroad.moc"
