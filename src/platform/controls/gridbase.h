#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QRect>
#include <QVector>

// The drawing, scrolling and selection core of the program's grids (the
// report grid, the flex grid and the editable grid build on it).
//
// Rows and columns count from 0 and the fixed (heading) rows and columns
// are part of the count, as the windows expect: with one fixed row, row 0
// holds the captions and the data starts at row 1. Fixed rows and columns
// stay in place while the rest scrolls, a row or a column at a time. Only
// the visible cells are drawn, so a grid of many rows stays quick; fill it
// with Redraw off.
//
// Sizes are in twips; a width or height of 0 hides the column or row.
// Row and Col name the current cell; RowSel and ColSel the
// other corner of the selected block. A user's move asks the grid first
// (an editable grid finishes its edit there) and reports LeaveCell and
// EnterCell; a move by the program reports EnterCell only.
class GridBase : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum SelectionMode { SelectFree = 0, SelectByRow = 1 };
    enum HighLight { HighLightNever = 0, HighLightAlways = 1, HighLightWithFocus = 2 };

    explicit GridBase(QWidget *parent = nullptr);
    ~GridBase() override;

    int Rows() const { return int(m_rows.size()); }
    void SetRows(int rows);                 // adds empty rows or drops rows at the end
    int Cols() const { return m_cols; }
    void SetCols(int cols);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int rows);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int cols);

    QString TextMatrix(int row, int col) const;     // "" outside the grid
    void SetTextMatrix(int row, int col, const QString &text);
    // One row from its cells separated by tabs, first column first, at
    // `index` or after the last row; texts beyond the last column are dropped.
    void AddItem(const QString &tabText, int index = -1);
    void RemoveItem(int row);
    // The selected block as text, cells separated by tabs and rows by
    // carriage returns; setting it fills the block from such a text in one
    // step (line feeds are taken as well).
    QString Clip() const;
    void SetClip(const QString &text);
    // Sorts the rows from Row to RowSel by the columns from Col to ColSel:
    // 1 / 2 generic (numbers as numbers) ascending / descending, 3 / 4
    // numeric, 5 / 6 text without regard to case, 7 / 8 text.
    void Sort(int how);

    int ColWidth(int col) const;            // twips
    void SetColWidth(int col, int twips);
    // Each shown column as wide as its widest text, heading rows included,
    // up to `maxPixels`; hidden columns stay hidden.
    void FitColsToText(int maxPixels = 360);
    // Once texts or widths change, a shown column narrower than its heading or its
    // widest text widens to it (up to kWidenLimitPixels) when the filling
    // ends: with Redraw back on, or when control returns to the event loop.
    // A width the user drags, or one kept here (a stored column set's),
    // stays as it is.
    static constexpr int kWidenLimitPixels = 400;
    void KeepColWidth(int col, int twips);
    // Once the window is laid out and the columns have widened to their
    // texts, widens the grid's window by what the grid lacks to show every
    // shown column side by side, as far as the screen allows.
    void WidenWindowToShowColumns();
    bool ColWidthKept(int col) const { return col >= 0 && col < m_keptWidth.size() && m_keptWidth[col]; }
    int RowHeight(int row) const;
    void SetRowHeight(int row, int twips);

    int Row() const { return m_row; }
    void SetRow(int row);
    int Col() const { return m_col; }
    void SetCol(int col);
    int RowSel() const { return m_rowSel; }
    void SetRowSel(int row);
    int ColSel() const { return m_colSel; }
    void SetColSel(int col);
    int TopRow() const { return m_topRow; }         // first scrolled row shown
    void SetTopRow(int row);
    int LeftCol() const { return m_leftCol; }
    void SetLeftCol(int col);
    int MouseRow() const { return m_mouseRow; }     // cell under the mouse, -1 outside
    int MouseCol() const { return m_mouseCol; }

    bool Redraw() const { return m_redraw; }
    void SetRedraw(bool redraw);

    QColor CellForeColor(int row, int col) const;   // invalid when the grid's own
    void SetCellForeColor(int row, int col, const QColor &color);
    QColor CellBackColor(int row, int col) const;
    void SetCellBackColor(int row, int col, const QColor &color);
    QColor ForeColor() const { return m_foreColor; }
    void SetForeColor(const QColor &color);
    QColor BackColor() const { return m_backColor; }
    void SetBackColor(const QColor &color);
    QColor BackColorFixed() const { return m_backColorFixed; }
    void SetBackColorFixed(const QColor &color);
    QFont HeadFont() const { return m_headFont; }  // font of the fixed cells
    void SetHeadFont(const QFont &font);

    // Where a cell is drawn, in the viewport's pixels; empty when it is not
    // in view.
    QRect cellRect(int row, int col) const;
    QSize sizeHint() const override;

signals:
    void EnterCell();                       // the current cell changed
    void LeaveCell();                       // a user's move leaves the current cell
    void Click();
    void DblClick(int row, int col);        // on a data cell
    // Before a key acts: a handler may change the code, or set it to 0 to
    // swallow the key.
    void KeyDown(int &keyCode, int shift);
    void KeyUp(int keyCode, int shift);
    // Buttons 1 left, 2 right, 4 middle; x and y in twips.
    void MouseDown(int button, int shift, int x, int y);
    void MouseUp(int button, int shift, int x, int y);
    void Scroll();
    // Before the user drags a column's width; a handler may refuse.
    void AllowColResize(int col, bool &allow);

protected:
    // Qt alignment of a column; 0 is the general alignment: numbers to the
    // right, other texts to the left.
    Qt::Alignment columnAlignment(int col) const;
    void setColumnAlignment(int col, Qt::Alignment alignment);
    Qt::Alignment fixedAlignment(int col) const;
    void setFixedAlignment(int col, Qt::Alignment alignment);   // 0 follows the column
    // The cells of the fixed columns below the fixed rows take the column's
    // alignment (a report's code and name columns); the fixed rows keep theirs.
    void setFixedColumnsAligned(bool aligned);
    // Alignment of the columns (and of their fixed cells) that set none.
    void setDefaultAlignment(Qt::Alignment column, Qt::Alignment fixed);
    void setSelectionMode(SelectionMode mode);
    SelectionMode selectionMode() const { return m_selectionMode; }
    void setHighLight(HighLight mode);
    HighLight highLight() const { return m_highLight; }
    void setFocusRectShown(bool shown);
    bool focusRectShown() const { return m_focusRect; }
    void setUserResizing(bool allowed) { m_userResizing = allowed; }
    bool userResizing() const { return m_userResizing; }
    void mergeCells(int row1, int col1, int row2, int col2, bool merge);
    bool cellLockedAt(int row, int col) const;
    void setCellLockedAt(int row, int col, bool locked);

    // A user's move to another cell; extend keeps Row and Col and moves the
    // other corner of the selection. False when the grid refused it.
    bool moveTo(int row, int col, bool extend = false);
    // Moves the current cell without asking (the caller has asked).
    void setCurrent(int row, int col);
    void ensureVisible(int row, int col);
    bool isDataCell(int row, int col) const;
    // Next or previous cell in reading order that shows, -1/-1 when none.
    QPoint neighbourCell(int row, int col, int step) const;
    QPoint cellAt(const QPoint &viewportPos) const;      // x = col, y = row; -1 outside

    // Hooks of the editable grid.
    virtual bool canLeaveCell(int newRow, int newCol);
    virtual void abortEdit() {}
    virtual void viewChanged() {}
    virtual void handleKey(QKeyEvent *event);
    // Back colour of a cell (fixed ones too) as it is drawn.
    virtual QColor cellBackground(int row, int col, const QString &text) const;
    int defaultRowHeightPixels() const;
    int colWidthPixels(int col) const;
    int rowHeightPixels(int row) const;
    void refresh();                        // redraws unless Redraw is off

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct CellAttr
    {
        QColor fore;
        QColor back;
        bool locked = false;
    };
    struct RowData
    {
        QVector<QString> cells;
        QHash<int, CellAttr> attrs;   // the few cells with a colour or lock
        int heightTwips = -1;         // -1: the default height
    };
    struct Span
    {
        int row = -1;
        int y = 0;
        int size = 0;
    };

    bool validCell(int row, int col) const;
    RowData makeRow() const;
    QVector<Span> visibleRows() const;
    QVector<Span> visibleCols() const;
    int fixedHeight() const;
    int fixedWidth() const;
    int maxTopRow() const;
    int maxLeftCol() const;
    void updateScrollBars();
    void clampCurrent();
    bool inSelection(int row, int col) const;
    int mergeIndexAt(int row, int col) const;
    void drawCell(QPainter &painter, int row, int col, const QRect &rect, const QString &text) const;
    int resizeHandleAt(const QPoint &pos) const;
    int textWidthPixels(int col) const;
    void scheduleWiden();
    void widenColsToText();
    void updateMouseCell(const QPoint &pos);

    QVector<RowData> m_rows;
    int m_cols = 2;
    int m_fixedRows = 1;
    int m_fixedCols = 1;
    QVector<int> m_colTwips;                 // -1: the default width
    QVector<bool> m_keptWidth;
    bool m_widenPending = false;
    QHash<int, Qt::Alignment> m_colAlign;
    QHash<int, Qt::Alignment> m_fixedAlign;
    Qt::Alignment m_defaultAlign;
    Qt::Alignment m_defaultFixedAlign;
    QVector<QRect> m_merges;                 // x = col, y = row

    int m_row = 1;
    int m_col = 1;
    int m_rowSel = 1;
    int m_colSel = 1;
    int m_topRow = 1;
    int m_leftCol = 1;
    int m_mouseRow = -1;
    int m_mouseCol = -1;

    bool m_redraw = true;
    SelectionMode m_selectionMode = SelectFree;
    HighLight m_highLight = HighLightAlways;
    bool m_focusRect = true;
    bool m_userResizing = true;
    bool m_fixedColumnsAligned = false;
    QColor m_foreColor;
    QColor m_backColor;
    QColor m_backColorFixed;
    QFont m_headFont;
    bool m_headFontSet = false;

    int m_resizingCol = -1;
    int m_resizeStartX = 0;
    int m_resizeStartWidth = 0;
    QPoint m_pressCell{-1, -1};
    bool m_selecting = false;
};
