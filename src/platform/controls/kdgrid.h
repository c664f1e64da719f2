#pragma once

#include "platform/controls/gridbase.h"

// The report grid of the ledger, statement and analysis windows: read-only,
// whole rows selected, heading rows of merged captions, rows appended from
// tab text. Alignment codes: 0 left, 1 right, 2 centred.
class KdGrid : public GridBase
{
    Q_OBJECT
public:
    explicit KdGrid(QWidget *parent = nullptr);

    QString CellText(int row, int col) const { return TextMatrix(row, col); }
    void SetCellText(int row, int col, const QString &text) { SetTextMatrix(row, col, text); }
    void AddRowText(const QString &tabText) { AddItem(tabText); }

    int ColAlignment(int col) const;
    void SetColAlignment(int col, int code);
    // Joins (or parts again) the rectangle of cells into one cell that
    // shows the first cell's text.
    void MergeCells(int row1, int col1, int row2, int col2, bool merge = true);

    // Data cells of the fixed columns aligned as their column (a report's
    // code and name), not as the headings.
    void SetFixedColsAligned(bool aligned) { setFixedColumnsAligned(aligned); }

    // Whether a column shows: asks ColVisible, which starts from the width.
    bool IsColVisible(int col);

signals:
    // Asks the back colour of a cell as it is drawn; a handler that leaves
    // the colour alone keeps the grid's own.
    void CellBackColor(int row, int col, const QString &text, QColor &color);
    // Asks whether a column shows: flag 0 hidden, -1 shown.
    void ColVisible(int col, int &flag);
    // Raised by the windows to have the grid filled; the two objects are
    // the caller's and may be null.
    void RequestData(QObject *first, QObject *second);

protected:
    QColor cellBackground(int row, int col, const QString &text) const override;
};
