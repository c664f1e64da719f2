/*
 * Serves as a two-row header grid: row 1 holds the column captions, set cell by cell, and row 0 is
 * rebuilt from the band list after each change to the column count, the band count or a band, so
 * it keeps matching them.
 */
#include "platform/controls/headerctl.h"

HeaderCtl::HeaderCtl(QWidget *parent)
    : GridBase(parent)
{
    SetRows(2);
    SetFixedRows(2);
}

void HeaderCtl::SetColumns(int count)
{
    SetCols(count);
    writeBandRow();
}

void HeaderCtl::SetBands(int count)
{
    m_bands.resize(count);
    writeBandRow();
}

void HeaderCtl::SetBand(int index, int first, int last, const QString &caption)
{
    if (index < 0 || index >= m_bands.size())
        return;
    m_bands[index] = {first, last, caption};
    writeBandRow();
}

void HeaderCtl::SetHeaderHeight(int twips)
{
    // An odd height gives the extra twip to row 1: 301 makes rows of 150 and 151.
    SetRowHeight(0, twips / 2);
    SetRowHeight(1, twips - twips / 2);
}

int HeaderCtl::TotalWidth() const
{
    int width = 0;
    for (int col = 0; col < Cols(); ++col)
        width += ColWidth(col);
    return width;
}

// Row 0 repeats a band's caption over its columns, so a printout merges it.
void HeaderCtl::writeBandRow()
{
    for (int col = 0; col < Cols(); ++col)
        SetTextMatrix(0, col, QString());
    for (const Band &band : std::as_const(m_bands)) {
        for (int col = band.first; col <= band.last && col < Cols(); ++col)
            SetTextMatrix(0, col, band.caption);
    }
}
