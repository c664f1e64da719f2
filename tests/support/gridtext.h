#pragma once

#include "platform/controls/controlunits.h"
#include "platform/controls/gridbase.h"

#include <QFontMetrics>
#include <QStringList>

// The cells whose text their column cuts, as "row,col:text": shown columns,
// every shown row, headings too (a caption merged over its neighbours
// aside). Empty when every text fits.
inline QStringList cutCells(const GridBase &grid)
{
    QStringList cut;
    for (int col = 0; col < grid.Cols(); ++col) {
        // The cell's text area: three pixels left, four right.
        const int room = Twips::toPixels(grid.ColWidth(col), &grid) - 7;
        if (grid.ColWidth(col) == 0)
            continue;
        for (int row = 0; row < grid.Rows(); ++row) {
            const QString text = grid.TextMatrix(row, col);
            if (grid.RowHeight(row) == 0 || text.isEmpty())
                continue;
            const bool heading = row < grid.FixedRows();
            if (heading && (grid.TextMatrix(row, col - 1) == text || grid.TextMatrix(row, col + 1) == text))
                continue;
            const QFontMetrics metrics(heading || col < grid.FixedCols() ? grid.HeadFont() : grid.font());
            if (metrics.horizontalAdvance(text) > room)
                cut << QStringLiteral("%1,%2:%3").arg(row).arg(col).arg(text);
        }
    }
    return cut;
}

// The given columns that do not show whole in the grid's view with its
// first columns in view: they lie beyond its right edge.
inline QList<int> columnsBeyondView(const GridBase &grid, const QList<int> &columns)
{
    QList<int> beyond;
    int right = 0;
    for (int col = 0; col < grid.Cols(); ++col) {
        right += Twips::toPixels(grid.ColWidth(col), &grid);
        if (columns.contains(col) && grid.ColWidth(col) > 0 && right > grid.viewport()->width())
            beyond << col;
    }
    return beyond;
}
