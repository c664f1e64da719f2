// Every key a user may press in an open grid cell, in the entry grids of
// the windows reached from the shell's tree: editing keys with Shift and
// Ctrl, upper-case letters, and the keys that take or drop the edit.
#include "../host/hostaccount.h"

#include "documentsui/frmvouchlr.h"
#include "host/clsproductfacade.h"
#include "openingui/frmbegin.h"
#include "openingui/frmbeginlr.h"
#include "platform/controls/supergrid.h"
#include "platform/controls/voucher.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "settingsui/frmkmset.h"
#include "shellwindow.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

namespace {

// A key and the modifiers pressed with it in a single click.
struct CellKey
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Keys that stay in the cell first, then those that leave it.
const CellKey cellKeys[] = {
    {Qt::Key_A, Qt::ShiftModifier},      {Qt::Key_A, Qt::ControlModifier},    {Qt::Key_C, Qt::ControlModifier},
    {Qt::Key_X, Qt::ControlModifier},    {Qt::Key_V, Qt::ControlModifier},    {Qt::Key_Z, Qt::ControlModifier},
    {Qt::Key_Home, Qt::ShiftModifier},   {Qt::Key_Left, Qt::ShiftModifier},   {Qt::Key_Left, Qt::ControlModifier},
    {Qt::Key_Left, Qt::NoModifier},      {Qt::Key_Right, Qt::NoModifier},     {Qt::Key_Escape, Qt::NoModifier},
    {Qt::Key_Tab, Qt::NoModifier},       {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Return, Qt::NoModifier},
    {Qt::Key_Down, Qt::NoModifier},      {Qt::Key_Up, Qt::NoModifier},
};

// Opens the first cell from the current one on that takes an edit.
bool openSomeCell(SuperGrid *grid)
{
    // Never starts inside the fixed rows. For example, with Row() 0 and FixedRows() 1 the search
    // starts at row 1. It scans row by row from the first non-fixed column, even on the current
    // row.
    for (int row = std::max(grid->Row(), grid->FixedRows()); row < grid->Rows(); ++row) {
        for (int col = grid->FixedCols(); col < grid->Cols(); ++col) {
            grid->SetRow(row);
            grid->SetCol(col);
            grid->setFocus();
            // F2 asks for an edit; a non-null Editor() afterwards shows the cell took it.
            QTest::keyClick(grid, Qt::Key_F2);
            if (grid->Editor())
                return true;
        }
    }
    // No cell from here on took an edit; the caller fails with its where text.
    return false;
}

// Each key in an open cell of the grid; the grid and its window live on.
void pressEveryKey(SuperGrid *grid, const QString &where)
{
    // Lets the loop notice if a key deleted the grid, for example by closing its window.
    QPointer<SuperGrid> alive = grid;
    grid->setFocus();
    // Rewinds to the first data row, so the search covers the whole body.
    grid->SetRow(grid->FixedRows());
    QVERIFY2(openSomeCell(grid), qPrintable(where));
    for (const CellKey &k : cellKeys) {
        // Keys such as Escape, Tab or Return may have ended the edit, so a cell is reopened before
        // the next key.
        if (!grid->Editor())
            QVERIFY2(openSomeCell(grid), qPrintable(where));
        // Keys go to the focus widget as a user's would, so that widget must be the open editor.
        QVERIFY2(QApplication::focusWidget() == grid->Editor(), qPrintable(where));
        QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
        QCoreApplication::processEvents();
        QVERIFY2(alive, qPrintable(where));
    }
    // Leaves no edit open for whatever the caller does next.
    if (grid->Editor())
        QTest::keyClick(grid->Editor(), Qt::Key_Escape);
}

// Only visible, editable grids with at least one row below the fixed rows can have a cell opened.
QList<SuperGrid *> entryGrids(QWidget *window)
{
    QList<SuperGrid *> grids;
    for (SuperGrid *grid : window->findChildren<SuperGrid *>()) {
        if (grid->isVisible() && !grid->ReadOnly() && grid->Rows() > grid->FixedRows())
            grids << grid;
    }
    return grids;
}

} // namespace

class TestGridKeysRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    // Returns false, rather than failing, when the tree has no such item.
    bool run(const QString &function)
    {
        QApplication::setActiveWindow(m_shell);
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        tree->setFocus();
        press(Qt::Key_Home);
        if (!downToItem(tree, function))
            return false;
        press(Qt::Key_Return);
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        // Seeds the lookup rows the settings pages and cards refer to.
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVenDepart, cDCCode)"
                     " VALUES ('V01', '甲公司', '甲', 'D1', 'D1')"_s);
        db().Execute(u"INSERT INTO DistrictClass (cDCCode, cDCName) VALUES ('D1', '华东')"_s);
        db().Execute(u"INSERT INTO InventoryClass (cInvCCode, cInvCName, iInvCGrade, bInvCEnd)"
                     " VALUES ('01', '原料', 1, 1)"_s);
        db().Execute(u"INSERT INTO Inventory (cInvCode, cInvName, cInvCCode, iTaxRate) VALUES ('I1', '钢材', '01', 17)"_s);
        db().Execute(u"INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES ('D1', '采购部', 1)"_s);
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, bend, cother) VALUES ('2202', '应付账款', 1, 'AP')"_s);
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSEnd) VALUES ('1', '现金结算', 1)"_s);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    void init() { ModalSeam::reset(); }

    // 初始设置: every page of the tree, every entry grid on it (control,
    // product and settlement-style subjects, aging and alarm intervals, ...).
    void settingsPages()
    {
        QVERIFY(run(u"初始设置"_s));
        auto *window = shownWindow<frmKmset>("frmKmset");
        QVERIFY(window);
        activate(window);
        auto *pages = window->findChild<QTreeWidget *>(u"TreeView1"_s);
        QTreeWidgetItem *root = pages->topLevelItem(0);
        QStringList walked;
        // Each child page of the first top-level item is selected in turn; every entry grid
        // visible on that page gets the full set of keys.
        for (int i = 0; i < root->childCount(); ++i) {
            pages->setFocus();
            pages->setCurrentItem(root->child(i));
            QCoreApplication::processEvents();
            for (SuperGrid *grid : entryGrids(window)) {
                pressEveryKey(grid, window->currentPage());
                walked << window->currentPage();
            }
            // Drops seam state between pages.
            ModalSeam::reset();
        }
        // The walk must have reached these four pages.
        for (const char *page : {"supergrid1", "supergrid2", "supergrid3", "supergrid4"})
            QVERIFY2(walked.contains(QLatin1String(page)), qPrintable(walked.join(u' ')));
        window->close();
    }

    // 期初余额: the body of a new opening invoice card.
    void openingCardBody()
    {
        // Queued before the function runs, so the kinds dialog it opens is confirmed by Enter.
        answerByKeys([](QDialog &) { press(Qt::Key_Return); });   // Enter on the kinds confirms
        QVERIFY(run(u"期初余额"_s));
        auto *list = shownWindow<frmBegin>("frmBegin");
        QVERIFY(list);
        activate(list);
        // The dialog F5 raises is answered the same way.
        answerByKeys([](QDialog &) { press(Qt::Key_Return); });
        press(Qt::Key_F5);
        QPointer<frmBeginLr> card = shownWindow<frmBeginLr>("frmBeginLr");
        QVERIFY(card);
        activate(card);
        press(Qt::Key_I, Qt::ControlModifier);
        pressEveryKey(card->control().Lines(), u"opening card"_s);
        QVERIFY(card);
        // Tells the save prompt No, so the card closes without saving.
        ModalSeam::queueAnswer(ModalSeam::No);
        card->close();
        list->close();
    }

    // 单据处理: the body of a new invoice card.
    void documentCardBody()
    {
        openNewDocumentCard(m_shell, u"01 "_s);
        QPointer<QWidget> list = shownWindow<QWidget>("frmVouch");
        QPointer<frmVouchLr> card = shownWindow<frmVouchLr>("frmVouchLr");
        QVERIFY(list && card);
        press(Qt::Key_I, Qt::ControlModifier);
        pressEveryKey(card->control().Lines(), u"document card"_s);
        QVERIFY(card);
        // Tells the save prompt No, so the card closes without saving.
        ModalSeam::queueAnswer(ModalSeam::No);
        card->close();
        list->close();
    }
};

QELMAR_TEST_MAIN(TestGridKeysRoad)
#include "tst_db_gridkeysroad.moc"
