/*
 * Estimates how many rows one screen holds from the viewport and font heights, and tests how close
 * the view is to the last fetched row.
 */
#include "commonui/gridfetch.h"

#include "platform/controls/gridbase.h"

#include <QtGlobal>

bool NearLastFetchedRow(const GridBase *grid, int lastRow)
{
    const int shown = qMax(1, grid->viewport()->height() / qMax(1, grid->fontMetrics().height()));
    // For example, with 20 rows on screen, more rows are wanted once TopRow is within 60 of
    // lastRow or the current row is within 20.
    return grid->TopRow() + 3 * shown >= lastRow || grid->Row() + shown >= lastRow;
}
