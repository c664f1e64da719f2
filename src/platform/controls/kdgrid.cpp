/*
 * Adapts GridBase to the report windows. The constructor sets whole-row selection, and the
 * alignment calls translate codes 0, 1 and 2 into Qt flags. IsColVisible and cellBackground give
 * ColVisible and CellBackColor handlers the last word on a column's visibility and a cell's
 * colour.
 */
#include "platform/controls/kdgrid.h"

KdGrid::KdGrid(QWidget *parent)
    : GridBase(parent)
{
    setSelectionMode(SelectByRow);
    setHighLight(HighLightAlways);
    setFocusRectShown(false);
    setDefaultAlignment(Qt::AlignLeft, Qt::AlignHCenter);
}

int KdGrid::ColAlignment(int col) const
{
    const Qt::Alignment align = columnAlignment(col);
    // Right is tested before centre, so flags that hold both read as 1.
    if (align & Qt::AlignRight)
        return 1;
    return align & Qt::AlignHCenter ? 2 : 0;
}

void KdGrid::SetColAlignment(int col, int code)
{
    setColumnAlignment(col, code == 1 ? Qt::AlignRight : (code == 2 ? Qt::AlignHCenter : Qt::AlignLeft));
}

void KdGrid::MergeCells(int row1, int col1, int row2, int col2, bool merge)
{
    mergeCells(row1, col1, row2, col2, merge);
}

bool KdGrid::IsColVisible(int col)
{
    // A zero width starts the flag at hidden (0) and any other width at shown (-1); a ColVisible
    // handler may overwrite it before it is read back.
    int flag = ColWidth(col) != 0 ? -1 : 0;
    emit ColVisible(col, flag);
    return flag != 0;
}

QColor KdGrid::cellBackground(int row, int col, const QString &text) const
{
    QColor color = GridBase::cellBackground(row, col, text);
    emit const_cast<KdGrid *>(this)->CellBackColor(row, col, text, color);
    return color;
}
