#pragma once

#include "platform/controls/gridbase.h"

// The general grid of lists and totals lines: cells by TextMatrix, a
// caption row from FormatString, rows added from tab text, row-wise
// selection on request. Alignment codes: 0 left-top, 1 left-centre,
// 2 left-bottom, 3 centre-top, 4 centre, 5 centre-bottom, 6 right-top,
// 7 right-centre, 8 right-bottom, 9 general (numbers right, texts left).
class FlexGrid : public GridBase
{
    Q_OBJECT
public:
    explicit FlexGrid(QWidget *parent = nullptr);

    // Captions of the first row, one per column, separated by "|"; a
    // leading "<", "^" or ">" aligns the column left, centred or right.
    // The columns take the count and a width that fits their caption.
    QString FormatString() const { return m_formatString; }
    void SetFormatString(const QString &format);

    // Cell by number, row by row: index = row * Cols + col.
    QString TextArray(int index) const;
    void SetTextArray(int index, const QString &text);

    int ColAlignment(int col) const;
    void SetColAlignment(int col, int code);
    int FixedAlignment(int col) const;          // -1: as the column
    void SetFixedAlignment(int col, int code);

    int SelectionMode() const { return selectionMode(); }   // 0 free, 1 by row
    void SetSelectionMode(int mode);
    int HighLight() const { return highLight(); }           // 0 never, 1 always, 2 with focus
    void SetHighLight(int mode);
    int FocusRect() const { return focusRectShown() ? 1 : 0; }
    void SetFocusRect(int shown);
    int AllowUserResizing() const { return userResizing() ? 1 : 0; }   // 1: columns
    void SetAllowUserResizing(int allow);

    // The current cell's place and size in twips, for a control laid over it.
    int CellLeft() const;
    int CellTop() const;
    int CellWidth() const;
    int CellHeight() const;

    static Qt::Alignment alignmentOfCode(int code);
    static int codeOfAlignment(Qt::Alignment alignment);

private:
    QString m_formatString;
};
