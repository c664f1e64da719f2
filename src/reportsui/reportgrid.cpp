/*
 * Sets up a report grid's empty layout and feeds a builder's rows into it. SetUp rebuilds the
 * columns, the two fixed heading rows, the widths, the alignments and the merged captions with
 * redraw off. ClearRows drops every row below the fixed ones. GridSink turns redraw off and
 * empties the rows when it is created, appends rows and progress text while a build runs, and lets
 * window events run at most every 50 ms; its destructor turns redraw back on and clears the label.
 */
#include "reportsui/reportgrid.h"

#include "platform/controls/kdgrid.h"

#include <QCoreApplication>
#include <QLabel>

namespace ReportGrid {

void SetUp(KdGrid *grid, int columns, int fixedCols, const QVector<Heading> &headings,
           const QVector<int> &widths, const QVector<int> &alignments)
{
    grid->SetRedraw(false);
    // Dropping all rows before setting the columns and then restoring two leaves only empty
    // heading rows, whatever the grid held before.
    grid->SetRows(0);
    grid->SetCols(columns);
    grid->SetRows(2);
    grid->SetFixedRows(2);
    grid->SetFixedCols(fixedCols);
    QFont head(QStringLiteral("宋体"));
    head.setPointSize(9);
    head.setBold(false);
    grid->SetHeadFont(head);
    grid->SetFixedColsAligned(true);
    for (int col = 0; col < columns; ++col) {
        if (col < widths.size())
            grid->SetColWidth(col, widths.at(col));
        if (col < alignments.size())
            grid->SetColAlignment(col, alignments.at(col));
    }
    for (const Heading &h : headings) {
        for (int col = h.first; col <= h.last; ++col)
            grid->SetTextMatrix(h.row, col, h.text);
        // A span such as first 9, last 11 writes its text into columns 9, 10 and 11 and then
        // merges them; a single-column heading is only written.
        if (h.last > h.first)
            grid->MergeCells(h.row, h.first, h.row, h.last, true);
    }
    grid->SetRedraw(true);
}

void ClearRows(KdGrid *grid)
{
    grid->SetRows(grid->FixedRows());
}

} // namespace ReportGrid

GridSink::GridSink(KdGrid *grid, QLabel *progressLabel, const bool *stopFlag)
    : m_grid(grid), m_label(progressLabel), m_stop(stopFlag)
{
    m_grid->SetRedraw(false);
    ReportGrid::ClearRows(m_grid);
    if (m_label)
        m_label->setVisible(true);
    m_sinceEvents.start();
}

GridSink::~GridSink()
{
    if (m_grid)
        m_grid->SetRedraw(true);
    if (m_label)
        m_label->clear();
}

void GridSink::addRow(const QString &tabText)
{
    if (m_grid)
        m_grid->AddItem(tabText);
    breathe();
}

void GridSink::progress(const QString &text)
{
    if (m_label)
        m_label->setText(text);
    breathe();
}

bool GridSink::stopRequested()
{
    // A null flag means this sink never reports a stop.
    return m_stop && *m_stop;
}

void GridSink::discard()
{
    if (m_grid)
        ReportGrid::ClearRows(m_grid);
}

void GridSink::breathe()
{
    // Often enough for the window to repaint its progress and take a stop,
    // rarely enough not to cost the build its speed.
    if (m_sinceEvents.elapsed() < 50)
        return;
    QCoreApplication::processEvents();
    m_sinceEvents.restart();
}
