// The further pages of the initial settings by keys: aging intervals and
// alarm levels typed into their grids, the document types, the
// settlement-style subjects and the bad-debt parameters.
#include "../app/roadkeys.h"
#include "kmsetkeys.h"
#include "../host/hostaccount.h"

#include "common/sessioncontext.h"
#include "host/clsproductfacade.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "common/msgstyle.h"
#include "platform/modalseam.h"
#include "settingsui/baddebtpage.h"
#include "settingsui/frmkmset.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;
using KmsetKeys::typeCell;

class TestFrmKmsetPages : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<frmKmset> m_window;

    KdDatabase &db() { return m_account.account(); }
    QString rows(const QString &sql) { return db().OpenRecordset(sql)->GetString(u"|"_s, u";"_s); }

    static QStringList gridRows(SuperGrid *grid)
    {
        QStringList all;
        for (int r = 1; r < grid->Rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->Cols(); ++c)
                cells << grid->TextMatrix(r, c);
            all << cells.join(u'|');
        }
        return all;
    }

    frmKmset *open(bool aging = false) { return KmsetKeys::open(m_window, aging); }

    void toPage(const QString &title) { KmsetKeys::toPage(m_window, title); }


    QStringList shown() { return shownTexts(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(u"DELETE FROM Ap_BillAge"_s);
        db().Execute(u"DELETE FROM Ap_AlarmSet"_s);
    }

    void init() { ModalSeam::reset(); }

    void cleanup()
    {
        if (m_window) {
            ModalSeam::queueAnswer(ModalSeam::Yes);
            m_window->findChild<QAction *>(u"exit"_s)->trigger();
            delete m_window.data();
        }
    }

    // Opened by the aging dialog's button: the interval page first. 30 then
    // 60 typed into the empty table give three intervals, stored at once; a
    // bound below the one before is refused.
    void agingIntervals()
    {
        frmKmset *window = open(true);
        QCOMPARE(window->currentPage(), u"supergrid4"_s);
        SuperGrid *grid = window->pageGrid(4);
        QCOMPARE(gridRows(grid), QStringList{u"01|0以上|0"_s});
        QCOMPARE(grid->Row(), 1);
        QCOMPARE(grid->Col(), 2);
        typeCell(grid, 1, 2, u"30"_s);
        QCOMPARE(gridRows(grid), (QStringList{u"01|1-30|30"_s, u"02|31以上|"_s}));
        QCOMPARE(grid->Row(), 2);
        typeCell(grid, 2, 2, u"60"_s);
        QCOMPARE(gridRows(grid), (QStringList{u"01|1-30|30"_s, u"02|31-60|60"_s, u"03|61以上|"_s}));
        QCOMPARE(rows(u"SELECT cNum, iCount, cDays FROM Ap_BillAge WHERE cFlag = 'AP' ORDER BY cNum"_s),
                 u"01|30|1-30;02|60|31-60;03|0|61以上"_s);
        QVERIFY(shown().isEmpty());

        typeCell(grid, 2, 2, u"20"_s);
        QCOMPARE(shown(), QStringList{u"总天数应大于30"_s});
        // The refused row keeps the user on the page.
        ModalSeam::reset();
        auto *tree = window->findChild<QTreeWidget *>(u"TreeView1"_s);
        QVERIFY(!window->close());
        QCOMPARE(window->currentPage(), u"supergrid4"_s);
        QCOMPARE(tree->currentItem()->text(0), u"账龄区间设置"_s);
        typeCell(grid, 2, 2, u"90"_s);
        QCOMPARE(rows(u"SELECT iCount FROM Ap_BillAge WHERE cFlag = 'AP' ORDER BY cNum"_s), u"30;90;0"_s);

        // The toolbar delete: the open row stays, another goes after the question.
        grid->SetRow(3);
        window->Toolbar1_ButtonClick(u"delete"_s);
        QCOMPARE(ModalSeam::shownMessages().constLast().text, u"此行不能删除"_s);
        grid->SetRow(1);
        ModalSeam::queueAnswer(ModalSeam::Yes);
        window->Toolbar1_ButtonClick(u"delete"_s);
        QCOMPARE(gridRows(grid), (QStringList{u"01|1-90|90"_s, u"02|91 以上|"_s}));
        QCOMPARE(rows(u"SELECT COUNT(*) FROM Ap_BillAge WHERE cFlag = 'AP'"_s), u"2"_s);
    }

    // The menu key on an interval grid pops the main window's 增加/删除 menu
    // up; its 增加 adds a row as the toolbar's does.
    void popupMenuOfTheGrid()
    {
        frmKmset *window = open(true);
        SuperGrid *grid = window->pageGrid(4);
        QMenu *menu = gfrmMain->findChild<QMenu *>(u"popKm"_s);
        QVERIFY(menu && !menu->isVisible());
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5));
        QApplication::sendEvent(grid, &key);
        QVERIFY(menu->isVisible());
        menu->hide();
        QAction *add = gfrmMain->findChild<QAction *>(u"mnuKmAdd"_s);
        QVERIFY(add->isEnabled());
        const int rowsBefore = grid->Rows();
        add->trigger();
        QCOMPARE(grid->Rows(), rowsBefore + 1);
    }

    // Alarm levels: bound and name per row; an unnamed last level keeps the
    // user on the page.
    void alarmLevels()
    {
        open();
        toPage(u"报警级别设置"_s);
        SuperGrid *grid = m_window->pageGrid(5);
        QCOMPARE(gridRows(grid), QStringList{u"01|0 以上|0| "_s});
        grid->setFocus();
        grid->SetRow(1);
        grid->SetCol(2);
        type(u"50"_s);
        press(Qt::Key_Tab);
        type(u"A1"_s);
        press(Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(gridRows(grid), (QStringList{u"01|0-50%|50|A1"_s, u"02|50%以上||"_s}));
        typeCell(grid, 2, 2, u"80"_s, Qt::Key_Tab);
        type(u"A2"_s);
        press(Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(rows(u"SELECT cClassName, iRate, iRate1, iRate2 FROM Ap_AlarmSet WHERE cFlag = 'AP' ORDER BY cNum"_s),
                 u"A1|0|50|0-50%;A2|50|80|50%-80%;|80|0|80%以上"_s);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));

        auto *tree = m_window->findChild<QTreeWidget *>(u"TreeView1"_s);
        QVERIFY(!m_window->close());
        QCOMPARE(shown(), QStringList{u"最后一级的级别名不能为空"_s});
        QCOMPARE(tree->currentItem()->text(0), u"报警级别设置"_s);
        typeCell(grid, 3, 3, u"A3"_s);
        QCOMPARE(rows(u"SELECT cClassName FROM Ap_AlarmSet WHERE cNum = '03'"_s), u"A3"_s);
    }

    // Own document types: a new name gets the first free code; a name the
    // side has is refused; ten types take no more.
    void documentTypes()
    {
        db().Execute(u"DELETE FROM Ap_VouchType WHERE cTypeClass = '2' AND cTypeCode <> 'P0' AND cTypeCode <> 'R0'"_s);
        open();
        toPage(u"单据类型设置"_s);
        SuperGrid *grid = m_window->pageGrid(7);
        QCOMPARE(grid->Row(), grid->Rows() - 1);
        QCOMPARE(grid->Col(), 2);
        typeCell(grid, grid->Rows() - 1, 2, u"Freight"_s, Qt::Key_Up);
        QCOMPARE(rows(u"SELECT cTypeCode, cTypeName, cTypeClass, cFlag FROM Ap_VouchType WHERE cTypeName = 'Freight'"_s),
                 u"P1|Freight|2|P"_s);
        QCOMPARE(grid->TextMatrix(grid->Rows() - 2, 1), u"应付单"_s);
        QVERIFY(grid->TextMatrix(grid->Rows() - 1, 0).isEmpty());

        // The code of an invoice type counts as its name.
        typeCell(grid, grid->Rows() - 1, 2, u"01"_s, Qt::Key_Up);
        QCOMPARE(shown(), QStringList{u"单据类型名称重复"_s});
        press(Qt::Key_Escape);
        ModalSeam::reset();

        for (int n = 2; n <= 9; ++n)
            db().Execute(u"INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag) VALUES (?, ?, '2', 'P')"_s,
                         {u"P"_s + QString::number(n), u"类型"_s + QString::number(n)});
        toPage(u"基本科目设置"_s);
        toPage(u"单据类型设置"_s);
        QVERIFY(!grid->TextMatrix(grid->Rows() - 1, 0).isEmpty());
        m_window->Toolbar1_ButtonClick(u"add"_s);
        QCOMPARE(shown(), QStringList{u"至多设置9种类型"_s});
    }

    // Settlement-style subjects: a style and currency picked from their
    // lists, a subject typed; the row is written with its id; the same
    // style and currency again is refused.
    void settlementStyleSubjects()
    {
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, bend, cother) VALUES ('100201', '工行存款', 1, '')"_s);
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSEnd) VALUES ('1', '现金结算', 1)"_s);
        db().Execute(u"INSERT INTO foreigncurrency (cexch_name, cexch_code, iotherused) VALUES ('美元', 'USD', 0)"_s);
        open();
        toPage(u"结算方式科目设置"_s);
        SuperGrid *grid = m_window->pageGrid(3);
        for (int row : {1, 2}) {
            grid->setFocus();
            grid->SetRow(row);
            grid->SetCol(1);
            press(Qt::Key_Space);    // the list: the first style
            press(Qt::Key_Down);
            press(Qt::Key_Tab);
            press(Qt::Key_Space);    // the first currency: the local one
            press(Qt::Key_Down);
            press(Qt::Key_Tab);
            type(u"100201"_s);
            press(Qt::Key_Down);
            QCoreApplication::processEvents();
        }
        QCOMPARE(shown(), QStringList{u"结算方式+币种重复"_s});
        QCOMPARE(rows(u"SELECT s.cSSName, a.cexch_name, a.cCode, a.cFlag FROM Ap_SStyleCode a"
                      " JOIN SettleStyle s ON s.cSSCode = a.cSettleStyle"_s),
                 u"现金结算|人民币|100201|AP"_s);
        QVERIFY(!grid->TextMatrix(1, 0).isEmpty());
        press(Qt::Key_Escape);
    }

    // Esc leaves the window from the tree and from a page, but first only
    // drops what an open cell holds.
    void escapeLeaves()
    {
        db().Execute(u"DELETE FROM Ap_BillAge"_s);
        QPointer<frmKmset> window = open(true);
        SuperGrid *grid = window->pageGrid(4);
        grid->setFocus();
        grid->SetRow(1);
        grid->SetCol(2);
        type(u"45"_s);
        QCOMPARE(grid->EditState(), 1);
        press(Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(window && window->isVisible());
        QCOMPARE(gridRows(grid), QStringList{u"01|0以上|0"_s});
        press(Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!window || !window->isVisible());

        window = open();
        window->findChild<QTreeWidget *>(u"TreeView1"_s)->setFocus();
        press(Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!window || !window->isVisible());
        QVERIFY(shown().isEmpty());
    }

    // Bad-debt parameters by the percentage method: 5 % stored as 0.05,
    // shown again with three decimals below 1 %.
    void badDebtParameters()
    {
        gAccPara.iBadAccDeal = 1;
        db().Execute(u"DELETE FROM Ar_BadPara"_s);
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, bend, cother) VALUES ('1231', '坏账准备', 1, ''),"
                     " ('6701', '资产减值损失', 1, '')"_s);
        open();
        toPage(u"坏账准备设置"_s);
        BadDebtPage *page = m_window->badDebtPage();
        QVERIFY(!page->findChild<SuperGrid *>(u"SuperGrid6"_s)->isVisible());
        auto *rate = page->findChild<KdEdit *>(u"Edit2(0)"_s);
        rate->setFocus();
        type(u"5"_s);
        press(Qt::Key_Return);
        type(u"1000"_s);
        press(Qt::Key_Return);
        type(u"1231"_s);
        press(Qt::Key_Return);
        type(u"6701"_s);
        page->findChild<QPushButton *>(u"Command3"_s)->click();
        QCOMPARE(shown(), QStringList{u"储存完毕"_s});
        QCOMPARE(ModalSeam::shownMessages().last().style, int(MsgStyle::Information));   // a success
        QCOMPARE(rows(u"SELECT nJtRate, nQcYe, cHzCode, cDyCode FROM Ar_BadPara"_s), u"0.05|1000.0000|1231|6701"_s);

        db().Execute(u"UPDATE Ar_BadPara SET nJtRate = 0.005"_s);
        toPage(u"账龄区间设置"_s);
        toPage(u"坏账准备设置"_s);
        QCOMPARE(rate->text(), u"0.500"_s);
        gAccPara.iBadAccDeal = 0;
    }
};

QELMAR_TEST_MAIN(TestFrmKmsetPages)
#include "tst_db_frmkmsetpages.moc"
