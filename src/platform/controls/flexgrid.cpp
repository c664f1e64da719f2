/*
 * Maps window-style grid properties onto GridBase. Numeric alignment codes, selection and
 * highlight modes, cell numbers and twip positions are translated into GridBase's Qt-typed calls.
 * SetFormatString builds the column count, widths, alignments and caption row from one string.
 */
#include "platform/controls/flexgrid.h"

#include "platform/controls/controlunits.h"

#include <QFontMetrics>

FlexGrid::FlexGrid(QWidget *parent)
    : GridBase(parent)
{
}

Qt::Alignment FlexGrid::alignmentOfCode(int code)
{
    // Codes outside 0 to 8, 9 included, give an empty alignment, which GridBase draws as general.
    if (code < 0 || code > 8)
        return {};
    static const Qt::Alignment horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static const Qt::Alignment vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    // code / 3 picks the horizontal part and code % 3 the vertical, so 7 gives right and
    // vertically centred.
    return horizontal[code / 3] | vertical[code % 3];
}

int FlexGrid::codeOfAlignment(Qt::Alignment alignment)
{
    // No horizontal bit means general, 9; with alignmentOfCode this round-trips for every code
    // from 0 to 9.
    if (!(alignment & Qt::AlignHorizontal_Mask))
        return 9;
    const int h = alignment & Qt::AlignRight ? 2 : (alignment & Qt::AlignHCenter ? 1 : 0);
    // A missing vertical bit counts as centred, so AlignRight alone gives 7.
    const int v = alignment & Qt::AlignTop ? 0 : (alignment & Qt::AlignBottom ? 2 : 1);
    return h * 3 + v;
}

void FlexGrid::SetFormatString(const QString &format)
{
    m_formatString = format;
    // Only the text before the first ';' is read: "<Name|>Amount" makes two columns, left- and
    // right-aligned.
    const QStringList captions = format.section(QLatin1Char(';'), 0, 0).split(QLatin1Char('|'));
    SetCols(int(captions.size()));
    const QFontMetrics metrics(HeadFont());
    for (int col = 0; col < captions.size(); ++col) {
        QString caption = captions[col];
        // A caption without a prefix stores an empty alignment, leaving that column general.
        Qt::Alignment align;
        if (caption.startsWith(QLatin1Char('<')))
            align = Qt::AlignLeft | Qt::AlignVCenter;
        else if (caption.startsWith(QLatin1Char('^')))
            align = Qt::AlignHCenter | Qt::AlignVCenter;
        else if (caption.startsWith(QLatin1Char('>')))
            align = Qt::AlignRight | Qt::AlignVCenter;
        if (align)
            caption.remove(0, 1);
        setColumnAlignment(col, align);
        // The blanks round a caption widen the column, as the windows mean them to.
        SetColWidth(col, Twips::fromPixels(metrics.horizontalAdvance(caption) + 12, this));
        // The trimmed caption goes into row 0 only when the grid has a row and a fixed row to hold
        // it.
        if (Rows() > 0 && FixedRows() > 0)
            SetTextMatrix(0, col, caption.trimmed());
    }
}

QString FlexGrid::TextArray(int index) const
{
    // With 3 columns, index 7 is row 2, column 1; with no columns nothing is read or written.
    return Cols() > 0 ? TextMatrix(index / Cols(), index % Cols()) : QString();
}

void FlexGrid::SetTextArray(int index, const QString &text)
{
    if (Cols() > 0)
        SetTextMatrix(index / Cols(), index % Cols(), text);
}

int FlexGrid::ColAlignment(int col) const
{
    return codeOfAlignment(columnAlignment(col));
}

void FlexGrid::SetColAlignment(int col, int code)
{
    setColumnAlignment(col, alignmentOfCode(code));
}

int FlexGrid::FixedAlignment(int col) const
{
    const Qt::Alignment align = fixedAlignment(col);
    // An empty fixed alignment is reported as -1, and drawing then uses the column's alignment.
    return align ? codeOfAlignment(align) : -1;
}

void FlexGrid::SetFixedAlignment(int col, int code)
{
    setFixedAlignment(col, alignmentOfCode(code));
}

void FlexGrid::SetSelectionMode(int mode)
{
    // Mode 1 selects whole rows; any other value selects freely.
    setSelectionMode(mode == 1 ? SelectByRow : SelectFree);
}

void FlexGrid::SetHighLight(int mode)
{
    // Only 0 and 2 are matched; any other value highlights always.
    setHighLight(mode == 0 ? HighLightNever : (mode == 2 ? HighLightWithFocus : HighLightAlways));
}

void FlexGrid::SetFocusRect(int shown)
{
    setFocusRectShown(shown != 0);
}

void FlexGrid::SetAllowUserResizing(int allow)
{
    // Only 1 and 3 allow resizing, and GridBase resizes only columns.
    setUserResizing(allow == 1 || allow == 3);
}

int FlexGrid::CellLeft() const
{
    // cellRect is in viewport coordinates, so the viewport's offset in the widget is added; a
    // current cell off the screen gives the viewport's corner and a size of 0.
    return Twips::fromPixels(viewport()->x() + cellRect(Row(), Col()).left(), this);
}

int FlexGrid::CellTop() const
{
    return Twips::fromPixels(viewport()->y() + cellRect(Row(), Col()).top(), this);
}

int FlexGrid::CellWidth() const
{
    return Twips::fromPixels(cellRect(Row(), Col()).width(), this);
}

int FlexGrid::CellHeight() const
{
    return Twips::fromPixels(cellRect(Row(), Col()).height(), this);
}
