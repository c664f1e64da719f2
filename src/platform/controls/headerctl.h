#pragma once

#include "platform/controls/gridbase.h"

#include <QVector>

// The two-level header of a flex grid: bands over runs of columns, column
// captions below them. Column widths follow the grid it heads. Printing
// lays its two rows above the body; a band's caption spans its columns and
// a one-column band whose caption is the column's own takes both rows.
class HeaderCtl : public GridBase
{
    Q_OBJECT
public:
    explicit HeaderCtl(QWidget *parent = nullptr);

    struct Band
    {
        int first = 0;
        int last = 0;
        QString caption;
    };

    void SetColumns(int count);
    int Bands() const { return int(m_bands.size()); }
    void SetBands(int count);
    Band BandAt(int index) const { return m_bands.value(index); }
    void SetBand(int index, int first, int last, const QString &caption);
    QString ColCaption(int col) const { return TextMatrix(1, col); }
    void SetColCaption(int col, const QString &caption) { SetTextMatrix(1, col, caption); }
    // Height of both rows together, in twips.
    int HeaderHeight() const { return RowHeight(0) + RowHeight(1); }
    void SetHeaderHeight(int twips);
    // Sum of the column widths, in twips.
    int TotalWidth() const;

private:
    void writeBandRow();

    QVector<Band> m_bands;
};
