/*
 * Exercises the three grid classes, KdGrid, FlexGrid and SuperGrid, through their members,
 * simulated keys and mouse clicks, input method events and grabbed pixels. Tests that need
 * painting, focus or key delivery call showActive first; checks on text, format strings, sorting
 * and clip run on grids that are never shown. Widths are set and read in twips and converted with
 * Twips before any pixel comparison. The SuperGrid editing tests start from fillEntryGrid, with
 * the current cell on row 1, column 1, and observe the grid's reference-parameter signals
 * (CellCheck, RowLeave, FillComboList, RefClick) through lambdas that may cancel or replace
 * values.
 */
#include "gridtext.h"
#include "testdb.h"

#include "platform/controls/controlunits.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

// The three grids driven through their members, keys and mouse.
using namespace Qt::StringLiterals;

class TestGrids : public QObject
{
    Q_OBJECT

private:
    // A template so that it works for every grid class. A QVERIFY failure here returns only from
    // the helper, not from the calling test.
    template <typename Grid>
    static void showActive(Grid &grid)
    {
        grid.resize(420, 260);
        grid.show();
        QApplication::setActiveWindow(&grid);
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        // Focus is set after activation so that later key clicks on the grid reach it.
        grid.setFocus();
    }

    // A 4 x 3 entry grid: heading row, a fixed first column, two data rows.
    static void fillEntryGrid(SuperGrid &grid)
    {
        // Creates three columns with their captions in row 0, each alignment taken from its
        // leading sign.
        grid.SetFormatString(QStringLiteral("^序号|^供应商|>金额"));
        grid.SetRows(4);
        grid.AddItem(QString(), 99);
        // After the AddItem above, the row count is set back so that the grid holds the heading
        // plus the two data rows filled below.
        grid.SetRows(3);
        grid.SetTextMatrix(1, 0, QStringLiteral("1"));
        grid.SetTextMatrix(1, 1, QStringLiteral("北方钢铁"));
        grid.SetTextMatrix(1, 2, QStringLiteral("100.00"));
        grid.SetTextMatrix(2, 0, QStringLiteral("2"));
        grid.SetTextMatrix(2, 1, QStringLiteral("南方木业"));
        grid.SetTextMatrix(2, 2, QStringLiteral("50.00"));
        // Row 1, column 1 is the first supplier cell, which the editing tests type into.
        grid.SetRow(1);
        grid.SetCol(1);
    }

    // Text as an input method hands it over (how Chinese is typed).
    static void commitText(QWidget *widget, const QString &text)
    {
        // A commit string inserts text without any key event, so this covers text that arrives
        // without a key.
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(widget, &event);
    }

    static QLineEdit *lineEditor(SuperGrid &grid)
    {
        // Null when no editor is open or when the editor is not a QLineEdit, such as a drop-down's
        // combo box.
        return qobject_cast<QLineEdit *>(grid.Editor());
    }

    static QStringList column(const GridBase &grid, int col)
    {
        QStringList texts;
        // Starts after the fixed rows, so only data texts are returned.
        for (int row = grid.FixedRows(); row < grid.Rows(); ++row)
            texts << grid.TextMatrix(row, col);
        return texts;
    }

private slots:
    void init() { ModalSeam::reset(); }

    void reportGridRowsFromTabText()
    {
        KdGrid grid;
        grid.SetCols(3);
        grid.SetRows(1);
        // Five tab-separated parts for three columns: the extra ones are dropped. The next row has
        // one part and leaves its other cells empty.
        grid.AddRowText(QStringLiteral("A01\t北方钢铁\t1,200.00\textra\tcells"));
        grid.AddRowText(QStringLiteral("A02"));
        QCOMPARE(grid.Rows(), 3);
        QCOMPARE(grid.CellText(1, 2), QStringLiteral("1,200.00"));
        QCOMPARE(grid.CellText(2, 0), QStringLiteral("A02"));
        QCOMPARE(grid.CellText(2, 1), QString());
        QCOMPARE(grid.TextMatrix(1, 1), grid.CellText(1, 1));
        // A cell outside the grid reads as empty instead of failing.
        QCOMPARE(grid.CellText(9, 9), QString());

        // Column 2 is removed and then added again, so its old text is gone while column 1 keeps
        // its text.
        grid.SetCols(2);                         // cut back, then widened again: empty
        grid.SetCols(3);
        QCOMPARE(grid.CellText(1, 1), QStringLiteral("北方钢铁"));
        QCOMPARE(grid.CellText(1, 2), QString());

        grid.SetRows(grid.FixedRows());          // empties the data rows
        QCOMPARE(grid.Rows(), 1);
        // With the data rows gone the current row falls back to the heading row 0.
        QCOMPARE(grid.Row(), 0);
    }

    void reportGridTakesManyRowsQuickly()
    {
        KdGrid grid;
        showActive(grid);
        grid.SetCols(6);
        grid.SetRows(2);
        grid.SetFixedRows(2);
        grid.SetFixedCols(2);
        QElapsedTimer timer;
        timer.start();
        grid.SetRedraw(false);
        for (int i = 0; i < 100000; ++i)
            grid.AddRowText(QStringLiteral("%1\t供应商%1\t%2\t\t\t").arg(i).arg(i * 1.5));
        grid.SetRedraw(true);
        // 2 fixed rows + 100000 added = 100002.
        QCOMPARE(grid.Rows(), 100002);
        // The elapsed time includes turning Redraw back on.
        QVERIFY2(timer.elapsed() < 10000, "filling a report grid must not slow down with its size");

        // Ctrl+End goes to the last row, 100001, and scrolls it into view while the fixed heading
        // stays painted.
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid.Row(), 100001);
        QVERIFY(!grid.cellRect(100001, 2).isEmpty());      // scrolled into view
        QVERIFY(grid.TopRow() > 99000);
        QVERIFY(!grid.cellRect(0, 0).isEmpty());           // the headings stay
        QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
        // Ctrl+Home returns to the first non-fixed row, 2, which also becomes the top row.
        QCOMPARE(grid.Row(), 2);
        QCOMPARE(grid.TopRow(), 2);
    }

    void widthsAlignmentsAndHiddenColumns()
    {
        KdGrid grid;
        showActive(grid);
        grid.SetCols(4);
        grid.SetRows(3);
        grid.SetFixedCols(0);
        grid.SetColWidth(0, 1500);
        // A width of 0 hides the column: its cellRect is empty and IsColVisible is false.
        grid.SetColWidth(1, 0);
        grid.SetColWidth(2, 1000);
        QCOMPARE(grid.ColWidth(0), 1500);
        QCOMPARE(grid.ColWidth(2), 1000);            // read back as set, in twips
        QCOMPARE(grid.cellRect(1, 0).width(), Twips::toPixels(1500, &grid));
        QVERIFY(grid.cellRect(1, 1).isEmpty());
        QVERIFY(!grid.IsColVisible(1));

        grid.SetRow(1);
        grid.SetCol(0);
        // Right from column 0 skips the hidden column 1 and lands on 2.
        QTest::keyClick(&grid, Qt::Key_Right);        // over the hidden column
        QCOMPARE(grid.Col(), 2);

        // KdGrid is checked with alignment codes 0 to 2 and FlexGrid with 0 to 9. Each must read
        // back as set, and a fixed alignment reads -1 until it is set.
        for (int code : {0, 1, 2}) {
            grid.SetColAlignment(3, code);
            QCOMPARE(grid.ColAlignment(3), code);
        }
        FlexGrid flex;
        for (int code = 0; code <= 9; ++code) {
            flex.SetColAlignment(1, code);
            QCOMPARE(flex.ColAlignment(1), code);
        }
        QCOMPARE(flex.FixedAlignment(1), -1);
        flex.SetFixedAlignment(1, 4);
        QCOMPARE(flex.FixedAlignment(1), 4);
    }

    void reportGridEvents()
    {
        KdGrid grid;
        grid.SetCols(3);
        grid.SetRows(1);
        for (int i = 1; i <= 5; ++i)
            grid.AddRowText(QStringLiteral("%1\tx\ty").arg(i));
        showActive(grid);

        QSignalSpy doubleClicks(&grid, &GridBase::DblClick);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(3, 1).center());
        // The test expects one DblClick, with row 3 and column 1 as arguments, and the current row
        // moved to 3.
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(3, 1).center());
        QCOMPARE(doubleClicks.size(), 1);
        QCOMPARE(doubleClicks.at(0).at(0).toInt(), 3);
        QCOMPARE(doubleClicks.at(0).at(1).toInt(), 1);
        QCOMPARE(grid.Row(), 3);
        // A double-click on heading row 0 emits nothing.
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(0, 1).center());
        QCOMPARE(doubleClicks.size(), 1);             // not on the heading row

        // A handler may swallow a key or turn it into another one.
        int swallow = KeyCode::Down;
        // key is a reference: Down is swallowed, so the row stays 3; Return is turned into Up, so
        // the row becomes 2.
        connect(&grid, &GridBase::KeyDown, this, [&swallow](int &key, int) {
            if (key == swallow)
                key = 0;
            else if (key == KeyCode::Return)
                key = KeyCode::Up;
        });
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(grid.Row(), 3);
        QTest::keyClick(&grid, Qt::Key_Return);
        QCOMPARE(grid.Row(), 2);

        // Back colours come from the window, row and text in hand.
        QList<QString> asked;
        // Asked for each painted cell with its row, column and text; setting color changes that
        // cell's background. grab() paints at once, so asked is filled before the checks.
        connect(&grid, &KdGrid::CellBackColor, this, [&asked](int row, int, const QString &text, QColor &color) {
            asked << text;
            if (row == 4)
                color = Qt::green;
        });
        const QImage image = grid.viewport()->grab().toImage();
        QVERIFY(asked.contains(QStringLiteral("4")));
        const QRect green = grid.cellRect(4, 2);
        // The pixel is read a third of the cell width right of the centre of row 4, column 2.
        QCOMPARE(image.pixelColor(green.center() + QPoint(green.width() / 3, 0)), QColor(Qt::green));
    }

    void mergedHeadingAndColumnResize()
    {
        KdGrid grid;
        grid.SetCols(4);
        grid.SetRows(3);
        grid.SetFixedRows(2);
        grid.SetFixedCols(0);
        grid.SetCellText(0, 1, QStringLiteral("本期发生"));
        grid.SetCellText(1, 1, QStringLiteral("借方"));
        grid.SetCellText(1, 2, QStringLiteral("贷方"));
        grid.MergeCells(0, 1, 0, 2, true);
        showActive(grid);

        // No grid line between the merged cells, one between the unmerged ones below.
        const QImage image = grid.viewport()->grab().toImage();
        const QRect left = grid.cellRect(0, 1);
        const QColor fixed = grid.BackColorFixed();
        // Two pixels below the top, on the right edge of the merged cell's left part. Fixed
        // background there means no grid line is drawn between the merged cells.
        const QPoint seamTop(left.right(), left.top() + 2);
        QCOMPARE(image.pixelColor(seamTop), fixed);
        const QRect below = grid.cellRect(1, 1);
        // Row 1 is not merged, so the same spot on its edge differs from the fixed background.
        QVERIFY(image.pixelColor(QPoint(below.right(), below.top() + 2)) != fixed);
        grid.MergeCells(0, 1, 0, 2, false);
        // After unmerging, a fresh grab shows the line again.
        QVERIFY(grid.viewport()->grab().toImage().pixelColor(seamTop) != fixed);

        // Dragging a heading border resizes the column unless the window refuses.
        bool allow = false;
        // AllowColResize gives the column and a reference flag; the drag changes the width only
        // when ok is true.
        connect(&grid, &GridBase::AllowColResize, this, [&allow](int, bool &ok) { ok = allow; });
        const int before = grid.ColWidth(1);
        // The right edge of row 1, column 1, a fixed heading row because FixedRows is 2.
        const QPoint border(below.right(), below.center().y());
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, border);
        QTest::mouseMove(grid.viewport(), border + QPoint(40, 0));
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, border + QPoint(40, 0));
        QCOMPARE(grid.ColWidth(1), before);
        allow = true;
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, border);
        QTest::mouseMove(grid.viewport(), border + QPoint(40, 0));
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, border + QPoint(40, 0));
        // The 40-pixel drag adds its twip equivalent to the width.
        QCOMPARE(grid.ColWidth(1), before + Twips::fromPixels(40, &grid));
    }

    // A filled grid widens each shown column to its heading and its widest
    // text: when Redraw comes back on, or else once the event loop runs. It
    // never narrows a column, and leaves alone a hidden column and a width
    // the user dragged or the window kept.
    void fillingWidensColumnsToTheirTexts()
    {
        KdGrid grid;
        grid.SetCols(5);
        grid.SetRows(1);
        grid.SetFixedRows(1);
        grid.SetFixedCols(0);
        const QStringList heading{u"日期"_s, u"报警级别"_s, u"金额"_s, u"隐藏"_s, u"备注"_s};
        for (int col = 0; col < grid.Cols(); ++col) {
            grid.SetTextMatrix(0, col, heading[col]);
            // Every column starts at 300 twips. Then column 3 is hidden, column 4 is kept, and
            // column 2 is already wide.
            grid.SetColWidth(col, 300);
        }
        grid.SetColWidth(3, 0);
        grid.KeepColWidth(4, 300);
        grid.SetColWidth(2, 6000);
        grid.SetRedraw(false);
        grid.AddItem(u"2026-12-14\t1\t164,459.12\t很长的隐藏文字\t很长的备注文字"_s);
        grid.AddItem(u"\t\t1.00"_s);
        // With Redraw off, filling widens nothing yet.
        QCOMPARE(grid.ColWidth(0), 300);
        grid.SetRedraw(true);
        // Only column 4, whose width is kept, still has cut text: its heading and its long note.
        QCOMPARE(cutCells(grid), (QStringList{u"0,4:备注"_s, u"1,4:很长的备注文字"_s}));
        QCOMPARE(grid.ColWidth(2), 6000);
        QCOMPARE(grid.ColWidth(3), 0);
        QCOMPARE(grid.ColWidth(4), 300);

        // Row 2 is the second added item. The longer text is cut until the event loop runs, and
        // processEvents then widens column 0.
        grid.SetTextMatrix(2, 0, u"2026-12-14 至 2027-01-31"_s);
        QVERIFY(!cutCells(grid).isEmpty());
        QApplication::processEvents();
        QCOMPARE(cutCells(grid), (QStringList{u"0,4:备注"_s, u"1,4:很长的备注文字"_s}));
    }

    void formatStringCaptionsAndWidths()
    {
        FlexGrid grid;
        // Blanks round the third caption are trimmed from the text but still widen the column.
        grid.SetFormatString(QStringLiteral("^结算时间|<核销方式|> 对应本位币汇率 |选中"));
        QCOMPARE(grid.Cols(), 4);
        QCOMPARE(grid.TextMatrix(0, 0), QStringLiteral("结算时间"));
        QCOMPARE(grid.TextMatrix(0, 2), QStringLiteral("对应本位币汇率"));
        // The test expects '^' to give 4, '<' to give 1, '>' to give 7, and a caption without a
        // sign to give 9.
        QCOMPARE(grid.ColAlignment(0), 4);
        QCOMPARE(grid.ColAlignment(1), 1);
        QCOMPARE(grid.ColAlignment(2), 7);
        QCOMPARE(grid.ColAlignment(3), 9);
        const QFontMetrics metrics(grid.HeadFont());
        for (int col = 0; col < grid.Cols(); ++col) {
            const int needed = metrics.horizontalAdvance(grid.TextMatrix(0, col));
            QVERIFY2(Twips::toPixels(grid.ColWidth(col), &grid) > needed, "a caption fits its column");
        }
        QVERIFY(grid.ColWidth(2) > grid.ColWidth(1));    // blanks round a caption widen it
    }

    void rowsByIndexTextArrayAndRemoval()
    {
        FlexGrid grid;
        grid.SetCols(2);
        grid.SetRows(1);
        grid.AddItem(QStringLiteral("a\t1"));
        grid.AddItem(QStringLiteral("c\t3"));
        // Inserted at row 2, so "c" moves down to row 3.
        grid.AddItem(QStringLiteral("b\t2"), 2);
        QCOMPARE(column(grid, 0), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        // The index is row × Cols + col: 2 × 2 + 1 is row 2, column 1, which holds "2".
        QCOMPARE(grid.TextArray(2 * 2 + 1), QStringLiteral("2"));
        // 3 × 2 is row 3, column 0.
        grid.SetTextArray(3 * 2, QStringLiteral("C"));
        QCOMPARE(grid.TextMatrix(3, 0), QStringLiteral("C"));
        grid.SetRow(3);
        // Removing row 1 ("a") moves everything up, and current row 3 becomes 2 with its content.
        grid.RemoveItem(1);
        QCOMPARE(column(grid, 0), (QStringList{QStringLiteral("b"), QStringLiteral("C")}));
        QCOMPARE(grid.Row(), 2);                       // the current row moved with its content
    }

    void sort_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QStringList>("sorted");
        // Under the generic orders the numbers come first by value, with "1,000" read as a
        // thousand, then the words without regard to case; descending is the exact reverse.
        const QStringList generic = {QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("1,000"),
                                     QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("cherry")};
        QTest::newRow("generic ascending") << 1 << generic;
        QStringList reversed = generic;
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("generic descending") << 2 << reversed;
        // Compared as text, "1,000" < "10" < "2". With case, the capital "Banana" sorts before
        // "apple".
        QTest::newRow("text without case")
            << 5 << QStringList{QStringLiteral("1,000"), QStringLiteral("10"), QStringLiteral("2"),
                                QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("cherry")};
        QTest::newRow("text with case")
            << 7 << QStringList{QStringLiteral("1,000"), QStringLiteral("10"), QStringLiteral("2"),
                                QStringLiteral("Banana"), QStringLiteral("apple"), QStringLiteral("cherry")};
    }

    void sort()
    {
        QFETCH(int, how);
        QFETCH(QStringList, sorted);
        FlexGrid grid;
        grid.SetCols(2);
        grid.SetRows(1);
        for (const QString &text : {QStringLiteral("cherry"), QStringLiteral("10"), QStringLiteral("apple"),
                                    QStringLiteral("1,000"), QStringLiteral("Banana"), QStringLiteral("2")})
            grid.AddItem(QStringLiteral("x\t") + text);
        // The sort covers rows 1 to the last row, keyed on column 1; column 0 is all "x", so only
        // column 1 decides the order.
        grid.SetRow(1);
        grid.SetCol(1);
        grid.SetRowSel(grid.Rows() - 1);
        grid.Sort(how);
        QCOMPARE(column(grid, 1), sorted);
    }

    void clipFillsTheSelectedBlockInOneStep()
    {
        SuperGrid grid;
        grid.SetCols(3);
        grid.SetRows(5);
        grid.SetFixedCols(0);
        grid.SetTextMatrix(4, 0, QStringLiteral("total"));
        // The block from row 1, column 0 to the last row and column, as the
        // result-set loader fills it; then back to the current cell alone.
        grid.SetRow(1);
        grid.SetCol(0);
        grid.SetRowSel(3);
        grid.SetColSel(2);
        // Rows are separated by "\r" or "\n" and cells by tabs. The third row leaves column 1
        // empty, and row 4 lies outside the block and keeps "total".
        grid.SetClip(QStringLiteral("A\t北方\t1.00\rB\tO'Neil\t2.00\nC\t\t3.00\r"));
        // Collapsing the selection to the current cell makes Clip return that cell alone.
        grid.SetRowSel(grid.Row());
        grid.SetColSel(grid.Col());
        QCOMPARE(grid.TextMatrix(2, 1), QStringLiteral("O'Neil"));
        QCOMPARE(grid.TextMatrix(3, 2), QStringLiteral("3.00"));
        QCOMPARE(grid.TextMatrix(3, 1), QString());
        QCOMPARE(grid.TextMatrix(4, 0), QStringLiteral("total"));    // outside the block
        QCOMPARE(grid.Clip(), QStringLiteral("A"));
        grid.SetRowSel(2);
        grid.SetColSel(1);
        // A two-by-two block is joined with tabs and "\r", with no trailing separator.
        QCOMPARE(grid.Clip(), QStringLiteral("A\t北方\rB\tO'Neil"));
    }

    void rowSelectionAndColours()
    {
        FlexGrid grid;
        grid.SetCols(3);
        grid.SetRows(6);
        grid.SetSelectionMode(1);
        showActive(grid);
        grid.SetRow(2);
        // In this selection mode Shift+Down extends RowSel while Row stays anchored at 2.
        QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(grid.Row(), 2);
        QCOMPARE(grid.RowSel(), 4);
        grid.SetCellForeColor(3, 1, ColorCode::toColor(255));
        QCOMPARE(ColorCode::fromColor(grid.CellForeColor(3, 1)), 255L);
        // A cell with no colour set reads as an invalid QColor.
        QVERIFY(!grid.CellForeColor(3, 2).isValid());
        // The test expects this colour code to map to blue.
        QCOMPARE(ColorCode::toColor(16711680), QColor(Qt::blue));
    }

    // ---- editing --------------------------------------------------------

    void typingStartsAnEditThatEnterTakes()
    {
        SuperGrid grid;
        fillEntryGrid(grid);
        showActive(grid);
        QSignalSpy states(&grid, &SuperGrid::EditStateChange);
        QList<QStringList> checks;
        // text and cancel are references; row and column identify the cell being taken.
        connect(&grid, &SuperGrid::CellCheck, this, [&checks](QString &text, int &, int row, int col) {
            checks << QStringList{text, QString::number(row), QString::number(col)};
        });

        // Committed text opens the editor (EditState 1) holding that text.
        commitText(&grid, QStringLiteral("东"));
        QCOMPARE(grid.EditState(), 1);
        QLineEdit *editor = lineEditor(grid);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("东"));
        commitText(editor, QStringLiteral("方"));
        QTest::keyClicks(editor, QStringLiteral("'"));
        commitText(editor, QStringLiteral("公司"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(grid.EditState(), 0);
        QCOMPARE(grid.TextMatrix(1, 1), QStringLiteral("东方'公司"));
        // Only one CellCheck, raised when Enter takes the whole edit, with the final text, row 1
        // and column 1.
        QCOMPARE(checks, (QList<QStringList>{{QStringLiteral("东方'公司"), QStringLiteral("1"), QStringLiteral("1")}}));
        // Two state changes: opened (true), then closed (false).
        QCOMPARE(states.size(), 2);
        QCOMPARE(states.at(0).at(0).toBool(), true);
        QCOMPARE(states.at(1).at(0).toBool(), false);
        QVERIFY(grid.RowModified());
        QCOMPARE(grid.Row(), 1);                       // Enter takes the edit in place

        // Space opens the cell on its text; Esc restores it.
        QTest::keyClick(&grid, Qt::Key_Space);
        editor = lineEditor(grid);
        QCOMPARE(editor->text(), QStringLiteral("东方'公司"));
        QTest::keyClicks(editor, QStringLiteral("xyz"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QCOMPARE(grid.EditState(), 0);
        QCOMPARE(grid.TextMatrix(1, 1), QStringLiteral("东方'公司"));
        QCOMPARE(checks.size(), 1);
    }

    void refusedCheckKeepsTheEditOpen()
    {
        SuperGrid grid;
        fillEntryGrid(grid);
        showActive(grid);
        // Setting cancel refuses the text. Replacing text stores the replacement instead of what
        // was typed.
        connect(&grid, &SuperGrid::CellCheck, this, [](QString &text, int &cancel, int, int) {
            if (text == QStringLiteral("bad"))
                cancel = 1;
            else if (text == QStringLiteral("nf"))
                text = QStringLiteral("南方木业");     // the window puts in a replacement
        });
        // Typing on the grid opens the editor on the typed text.
        QTest::keyClicks(&grid, QStringLiteral("bad"));
        QTest::keyClick(lineEditor(grid), Qt::Key_Tab);
        QCOMPARE(grid.EditState(), 1);
        QCOMPARE(grid.Col(), 1);
        QCOMPARE(grid.TextMatrix(1, 1), QStringLiteral("北方钢铁"));
        QCOMPARE(QApplication::focusWidget(), grid.Editor());
        // While the check refuses, EndEdit returns 1 and the edit stays open.
        QCOMPARE(grid.EndEdit(), 1);

        QLineEdit *editor = lineEditor(grid);
        editor->setText(QStringLiteral("nf"));
        QTest::keyClick(editor, Qt::Key_Tab);          // taken with the replacement, on to the next cell
        QCOMPARE(grid.TextMatrix(1, 1), QStringLiteral("南方木业"));
        QCOMPARE(grid.EditState(), 0);
        QCOMPARE(grid.Col(), 2);
        // Column 2 is the last, so Tab wraps to the next row's column 1, after the fixed column 0;
        // Backtab goes back.
        QTest::keyClick(&grid, Qt::Key_Tab);           // past the row's end: next row's first data cell
        QCOMPARE(grid.Row(), 2);
        QCOMPARE(grid.Col(), 1);
        QTest::keyClick(&grid, Qt::Key_Backtab);
        QCOMPARE(grid.Row(), 1);
        QCOMPARE(grid.Col(), 2);
    }

    void rowLeaveGuardsAChangedRow()
    {
        SuperGrid grid;
        fillEntryGrid(grid);
        showActive(grid);
        int refuse = 1;
        QList<int> leftRows;
        // cancel refuses leaving the row; col, a reference, sets the column the cursor lands on.
        connect(&grid, &SuperGrid::RowLeave, this, [&](int &cancel, int row, int &col) {
            leftRows << row;
            cancel = refuse;
            col = 2;                                   // back at the amount
        });

        // An unchanged row is left without raising RowLeave.
        QTest::keyClick(&grid, Qt::Key_Down);          // nothing changed: no question
        QCOMPARE(grid.Row(), 2);
        QVERIFY(leftRows.isEmpty());
        QTest::keyClick(&grid, Qt::Key_Up);

        QTest::keyClicks(&grid, QStringLiteral("7"));
        // Down first takes the edit, so the cell keeps "7"; then RowLeave refuses, and the cursor
        // stays on row 1 at column 2.
        QTest::keyClick(lineEditor(grid), Qt::Key_Down);   // takes the edit, then refused
        QCOMPARE(leftRows, QList<int>{1});
        QCOMPARE(grid.Row(), 1);
        QCOMPARE(grid.Col(), 2);
        QCOMPARE(grid.TextMatrix(1, 1), QStringLiteral("7"));
        // A refused RowLeave makes EndEdit return 1; this call raises the second RowLeave.
        QCOMPARE(grid.EndEdit(), 1);

        refuse = 0;
        // The third RowLeave allows it: EndEdit returns 2 and the row is no longer modified.
        QCOMPARE(grid.EndEdit(), 2);                   // the window saved the row
        QVERIFY(!grid.RowModified());
        // The row is unmodified, so EndEdit returns 2 without asking: leftRows stays at 3.
        QCOMPARE(grid.EndEdit(), 2);
        QCOMPARE(leftRows.size(), 3);
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(grid.Row(), 2);
        QCOMPARE(leftRows.size(), 3);
    }

    void cellsThatTakeNoEdit()
    {
        SuperGrid grid;
        fillEntryGrid(grid);
        grid.SetFixedCols(1);
        showActive(grid);
        // SetCellLocked acts on the current cell only, so after moving to column 2 CellLocked
        // reads false.
        grid.SetCellLocked(true);                      // the current cell 1,1
        QVERIFY(grid.CellLocked());
        QTest::keyClicks(&grid, QStringLiteral("x"));
        QCOMPARE(grid.EditState(), 0);
        grid.SetCol(2);
        QVERIFY(!grid.CellLocked());
        grid.SetReadOnly(true);
        QTest::keyClick(&grid, Qt::Key_Space);
        QCOMPARE(grid.EditState(), 0);
        grid.SetReadOnly(false);
        grid.SetCol(0);                                // a fixed column
        // Typing in a fixed column opens no editor and leaves its text alone.
        QTest::keyClicks(&grid, QStringLiteral("x"));
        QCOMPARE(grid.EditState(), 0);
        QCOMPARE(grid.TextMatrix(1, 0), QStringLiteral("1"));
    }

    void numberColumnsTakeNumbersOnly()
    {
        SuperGrid grid;
        fillEntryGrid(grid);
        grid.DefineCol(2, 8, 0, SuperGrid::DecimalInput, 2);
        showActive(grid);
        grid.SetCol(2);
        QTest::keyClick(&grid, Qt::Key_F2);
        QLineEdit *editor = lineEditor(grid);
        editor->clear();
        QTest::keyClicks(editor, QStringLiteral("-12a3.4567"));
        // The letter is dropped and only two decimals are kept.
        QCOMPARE(editor->text(), QStringLiteral("-123.45"));
        QTest::keyClick(editor, Qt::Key_Escape);
        grid.DefineCol(2, 4, 0, SuperGrid::WholeNumberInput);
        QTest::keyClicks(&grid, QStringLiteral("12.3456"));
        // The '.' is refused and the text stops at "1234".
        QCOMPARE(lineEditor(grid)->text(), QStringLiteral("1234"));
    }

    void dropDownAndReferenceColumns()
    {
        SuperGrid grid;
        fillEntryGrid(grid);
        grid.SetColStyle(1, SuperGrid::DropDownStyle);
        grid.DefineCol(2, 30, 1, SuperGrid::TextInput);
        showActive(grid);
        // Asked for the list of the current cell when its drop-down opens; the lambda also checks
        // that the cell is 1,1.
        connect(&grid, &SuperGrid::FillComboList, this, [](int row, int col, QStringList &list) {
            QCOMPARE(row, 1);
            QCOMPARE(col, 1);
            list = {QStringLiteral("现金"), QStringLiteral("支票"), QStringLiteral("汇票")};
        });
        QTest::keyClick(&grid, Qt::Key_Space);
        auto *combo = qobject_cast<QComboBox *>(grid.Editor());
        QVERIFY(combo);
        QCOMPARE(combo->count(), 3);
        combo->setCurrentIndex(1);
        // Return takes the chosen entry, here index 1.
        QTest::keyClick(combo, Qt::Key_Return);
        QCOMPARE(grid.TextMatrix(1, 1), QStringLiteral("支票"));

        // Raised by F2 inside the editor with the editor's text; what the handler writes back
        // replaces the editor text.
        connect(&grid, &SuperGrid::RefClick, this, [](QString &text, int row, int col) {
            QCOMPARE(text, QStringLiteral("100.00"));
            QCOMPARE(row, 1);
            QCOMPARE(col, 2);
            text = QStringLiteral("2202");
        });
        grid.SetCol(2);
        QTest::keyClick(&grid, Qt::Key_F2);
        QLineEdit *editor = lineEditor(grid);
        // This column definition gives the editor a reference button named cmdCellRef.
        QVERIFY(editor->findChild<QToolButton *>(QStringLiteral("cmdCellRef")));
        QTest::keyClick(editor, Qt::Key_F2);
        QCOMPARE(editor->text(), QStringLiteral("2202"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(grid.TextMatrix(1, 2), QStringLiteral("2202"));
    }

    // Every key a user may press in an open cell, modifiers included: a
    // key the editor leaves alone must not bounce back from the grid.
    void everyKeyInAnOpenCell_data()
    {
        // Each row is one key and its modifiers, sent in turn to the editor of every column type.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        const QList<std::tuple<const char *, int, int>> keys{
            {"ctrl+a", Qt::Key_A, ctrl},         {"ctrl+c", Qt::Key_C, ctrl},
            {"ctrl+v", Qt::Key_V, ctrl},         {"ctrl+x", Qt::Key_X, ctrl},
            {"ctrl+z", Qt::Key_Z, ctrl},         {"shift+home", Qt::Key_Home, shift},
            {"shift+left", Qt::Key_Left, shift}, {"ctrl+left", Qt::Key_Left, ctrl},
            {"upper-case A", Qt::Key_A, shift},  {"shift+tab", Qt::Key_Backtab, shift},
            {"tab", Qt::Key_Tab, 0},             {"enter", Qt::Key_Return, 0},
            {"esc", Qt::Key_Escape, 0},          {"left", Qt::Key_Left, 0},
            {"right", Qt::Key_Right, 0},         {"up", Qt::Key_Up, 0},
            {"down", Qt::Key_Down, 0},           {"ctrl+shift+end", Qt::Key_End, ctrl | shift},
        };
        for (const auto &[name, key, modifiers] : keys)
            QTest::newRow(name) << key << modifiers;
    }

    void everyKeyInAnOpenCell()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        SuperGrid grid;
        fillEntryGrid(grid);
        // Columns: 1 plain text, 2 decimal, 3 drop-down, 4 with a reference button.
        grid.SetCols(5);
        grid.SetColStyle(3, SuperGrid::DropDownStyle);
        grid.DefineCol(2, 12, 0, SuperGrid::DecimalInput, 2);
        grid.DefineCol(4, 30, 1, SuperGrid::TextInput);
        connect(&grid, &SuperGrid::FillComboList, this, [](int, int, QStringList &list) {
            list = {QStringLiteral("现金"), QStringLiteral("支票")};
        });
        showActive(grid);
        for (int col = 1; col < grid.Cols(); ++col) {
            // Row and column are set again each round because keys like Tab or Down may have moved
            // the current cell.
            grid.SetRow(1);
            grid.SetCol(col);
            QTest::keyClick(&grid, Qt::Key_F2);
            QVERIFY(grid.Editor());
            // Sent to the focus widget, which may be the editor or a child of it, such as a combo
            // box.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            // Lets any queued handling of the key finish before the check.
            QCoreApplication::processEvents();
            if (grid.Editor())
                QTest::keyClick(grid.Editor(), Qt::Key_Escape);
            // Whatever the key did, once Esc is sent no edit may stay open.
            QCOMPARE(grid.EditState(), 0);
        }
    }

    // What is typed and edited with those keys reaches the cell once.
    void editingKeysChangeTheCellOnce()
    {
        SuperGrid grid;
        fillEntryGrid(grid);
        showActive(grid);
        QTest::keyClicks(&grid, QStringLiteral("ab"));
        QLineEdit *editor = lineEditor(grid);
        // Shift+Home selects "ab". Ctrl+Left goes to the start, and Shift+C inserts one 'C',
        // giving "Cab".
        QTest::keyClick(editor, Qt::Key_Home, Qt::ShiftModifier);
        QCOMPARE(editor->selectedText(), QStringLiteral("ab"));
        QTest::keyClick(editor, Qt::Key_Left, Qt::ControlModifier);
        QTest::keyClick(editor, 'C', Qt::ShiftModifier);
        QCOMPARE(editor->text(), QStringLiteral("Cab"));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A and Ctrl+X empty the text; Ctrl+Z brings back "Cab".
        QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(editor->text(), QString());
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("Cab"));
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(&grid, 'D', Qt::ShiftModifier);   // sent to the grid, it goes to the editor
        QTest::keyClick(editor, Qt::Key_Return);
        // Each key changed the text once, so the cell gets exactly "CabD".
        QCOMPARE(grid.TextMatrix(1, 1), QStringLiteral("CabD"));
    }

    void programMovesDropAnOpenEdit()
    {
        SuperGrid grid;
        fillEntryGrid(grid);
        showActive(grid);
        QSignalSpy states(&grid, &SuperGrid::EditStateChange);
        QTest::keyClicks(&grid, QStringLiteral("abc"));
        // Moving the row from code drops the open edit: the typed text is not stored, and
        // EditStateChange fires once for opening and once for closing.
        grid.SetRow(2);
        QCOMPARE(grid.EditState(), 0);
        QCOMPARE(states.size(), 2);
        QCOMPARE(grid.TextMatrix(1, 1), QStringLiteral("北方钢铁"));
        // QTRY_VERIFY waits because the editor may be removed through the event loop.
        QTRY_VERIFY(grid.Editor() == nullptr);
    }
};

QELMAR_TEST_MAIN(TestGrids)
#include "tst_controls_grids.moc"
