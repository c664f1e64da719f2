#pragma once

#include "reports/reportservices.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QVector>

class KdGrid;
class QLabel;

// The report grid as the report windows use it: two heading rows of merged
// group captions over sub-captions, code and name columns on the left,
// amounts right-aligned, headings in 宋体 9.
namespace ReportGrid {

// A caption merged over columns first..last of a heading row.
struct Heading
{
    int row;
    int first;
    int last;
    QString text;
};

// Sets the grid up empty: `columns` columns, 2 fixed rows, `fixedCols`
// fixed columns, the headings, the widths (twips) and the alignments
// (0 left, 1 right, 2 centred) given.
void SetUp(KdGrid *grid, int columns, int fixedCols, const QVector<Heading> &headings,
           const QVector<int> &widths, const QVector<int> &alignments);

// Empties the data rows, keeping the headings.
void ClearRows(KdGrid *grid);

} // namespace ReportGrid

// A builder's sink on a report grid: rows appended with the grid's redraw
// off, the progress in a label, window events let run now and then so the
// window stays alive; a failed build leaves only the headings.
class GridSink : public ReportSink
{
public:
    GridSink(KdGrid *grid, QLabel *progressLabel, const bool *stopFlag = nullptr);
    ~GridSink() override;

    void addRow(const QString &tabText) override;
    void progress(const QString &text) override;
    bool stopRequested() override;
    void discard() override;

private:
    void breathe();

    QPointer<KdGrid> m_grid;
    QPointer<QLabel> m_label;
    const bool *m_stop = nullptr;
    QElapsedTimer m_sinceEvents;
};
