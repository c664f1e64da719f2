#pragma once

#include <QApplication>
#include <QCursor>

class GridBase;

// Whether a list that fetches its rows as its grid is scrolled should
// fetch more: the view or the current row has come within a few screens
// of `lastRow`, the last row fetched.
bool NearLastFetchedRow(const GridBase *grid, int lastRow);

// The wait cursor while a list reads its rows.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
