/*
 * A scrolled grid widget that stores its cells, row heights and cell attributes in m_rows and
 * paints them itself. Sizes are kept in twips, -1 meaning a default, and turned into pixels for
 * drawing and scrolling. The first m_fixedRows rows and m_fixedCols columns stay put while
 * m_topRow and m_leftCol scroll the rest; m_row and m_col mark the current cell, and m_rowSel and
 * m_colSel the selection's other corner. Changes end in refresh, which only updates scroll bars
 * and repaints while m_redraw is set; text changes queue one deferred pass widening columns to
 * their text.
 */
#include "platform/controls/gridbase.h"

#include "platform/controls/controlunits.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace {

// Thousands commas are removed and the C locale is used, so "1,234.50" reads as 1234.5 whatever
// the system locale; ok turns false for text that is not a number.
double numberOf(const QString &text, bool *ok)
{
    QString plain = text.trimmed();
    plain.remove(QLatin1Char(','));
    return QLocale::c().toDouble(plain, ok);
}

} // namespace

GridBase::GridBase(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // Every column starts at the default width and free to be widened; the grid begins with two
    // rows of m_cols empty cells.
    m_colTwips = QVector<int>(m_cols, -1);
    m_keptWidth = QVector<bool>(m_cols, false);
    m_rows.resize(2);
    for (RowData &row : m_rows)
        row.cells.resize(m_cols);
    m_foreColor = palette().color(QPalette::Text);
    m_backColor = palette().color(QPalette::Base);
    m_backColorFixed = palette().color(QPalette::Button);
    m_headFont = font();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    // Sets the bar ranges for the starting shape before the first show.
    updateScrollBars();
}

GridBase::~GridBase() = default;

// ---- shape --------------------------------------------------------------

GridBase::RowData GridBase::makeRow() const
{
    // Every row holds exactly m_cols cells, so cells[col] exists for any col below m_cols.
    RowData row;
    row.cells.resize(m_cols);
    return row;
}

void GridBase::SetRows(int rows)
{
    abortEdit();
    // Shrinking drops rows from the end; growing appends empty rows.
    rows = std::max(rows, 0);
    if (rows < Rows()) {
        m_rows.resize(rows);
    } else {
        m_rows.reserve(rows);
        while (Rows() < rows)
            m_rows.append(makeRow());
    }
    // The fixed rows never outnumber the rows, and clampCurrent pulls the current cell and
    // selection corner back inside.
    m_fixedRows = std::min(m_fixedRows, rows);
    clampCurrent();
    refresh();
}

void GridBase::SetCols(int cols)
{
    abortEdit();
    cols = std::max(cols, 0);
    m_cols = cols;
    // New columns take the default width and are not kept; existing cells keep their text.
    for (RowData &row : m_rows)
        row.cells.resize(cols);
    m_colTwips.resize(cols, -1);
    m_keptWidth.resize(cols, false);
    m_fixedCols = std::min(m_fixedCols, cols);
    clampCurrent();
    refresh();
}

void GridBase::SetFixedRows(int rows)
{
    abortEdit();
    m_fixedRows = std::clamp(rows, 0, Rows());
    // A current row inside the headings moves to the first data row, but only when such a row
    // exists.
    if (m_row < m_fixedRows && m_fixedRows < Rows())
        m_row = m_rowSel = m_fixedRows;
    refresh();
}

void GridBase::SetFixedCols(int cols)
{
    abortEdit();
    m_fixedCols = std::clamp(cols, 0, m_cols);
    if (m_col < m_fixedCols && m_fixedCols < m_cols)
        m_col = m_colSel = m_fixedCols;
    refresh();
}

void GridBase::clampCurrent()
{
    // With no rows or no columns the indices become 0 although no such cell exists, so readers
    // check validCell first.
    const auto clampRow = [this](int row) { return Rows() == 0 ? 0 : std::clamp(row, 0, Rows() - 1); };
    const auto clampCol = [this](int col) { return m_cols == 0 ? 0 : std::clamp(col, 0, m_cols - 1); };
    m_row = clampRow(m_row);
    m_rowSel = clampRow(m_rowSel);
    m_col = clampCol(m_col);
    m_colSel = clampCol(m_colSel);
}

bool GridBase::validCell(int row, int col) const
{
    return row >= 0 && row < Rows() && col >= 0 && col < m_cols;
}

// Only cells outside the fixed rows and columns can become current.
bool GridBase::isDataCell(int row, int col) const
{
    return validCell(row, col) && row >= m_fixedRows && col >= m_fixedCols;
}

// ---- cells ----------------------------------------------------------------

QString GridBase::TextMatrix(int row, int col) const
{
    return validCell(row, col) ? m_rows[row].cells[col] : QString();
}

void GridBase::SetTextMatrix(int row, int col, const QString &text)
{
    // Writes outside the grid are dropped with a warning that names the grid's object name.
    if (!validCell(row, col)) {
        qWarning("GridBase %s: cell %d,%d outside the grid", qPrintable(objectName()), row, col);
        return;
    }
    m_rows[row].cells[col] = text;
    // The width pass is deferred, so filling many cells costs one widening.
    scheduleWiden();
    if (m_redraw)
        viewport()->update();
}

void GridBase::AddItem(const QString &tabText, int index)
{
    // An index of -1 or past the end appends.
    const bool insert = index >= 0 && index < Rows();
    if (insert)
        abortEdit();
    RowData row = makeRow();
    const QList<QStringView> parts = QStringView(tabText).split(QLatin1Char('\t'));
    // Fields past the last column are dropped and missing ones stay empty: "a\tb\tc" in two
    // columns gives "a" and "b".
    for (int i = 0; i < std::min(int(parts.size()), m_cols); ++i)
        row.cells[i] = parts[i].toString();
    if (insert) {
        m_rows.insert(index, std::move(row));
        // Rows at or below the insertion point move down one, so the current row and the selection
        // corner stay on the same data.
        if (index <= m_row)
            ++m_row;
        if (index <= m_rowSel)
            ++m_rowSel;
    } else {
        m_rows.append(std::move(row));
    }
    scheduleWiden();
    refresh();
}

void GridBase::RemoveItem(int row)
{
    if (row < 0 || row >= Rows())
        return;
    abortEdit();
    m_rows.removeAt(row);
    // Removing a row above the current one moves the index up so it stays on the same data;
    // removing the current row leaves the index on the next row, kept inside the grid by
    // clampCurrent.
    m_fixedRows = std::min(m_fixedRows, Rows());
    if (row < m_row)
        --m_row;
    if (row < m_rowSel)
        --m_rowSel;
    clampCurrent();
    refresh();
}

QString GridBase::Clip() const
{
    // The selection is the rectangle between the current cell and its other corner; cells are
    // joined by tabs and rows by carriage returns, so two rows of two give "a\tb\rc\td".
    const int r1 = std::min(m_row, m_rowSel), r2 = std::max(m_row, m_rowSel);
    const int c1 = std::min(m_col, m_colSel), c2 = std::max(m_col, m_colSel);
    QStringList lines;
    for (int r = r1; r <= r2 && r < Rows(); ++r) {
        QStringList cells;
        for (int c = c1; c <= c2 && c < m_cols; ++c)
            cells << m_rows[r].cells[c];
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\r'));
}

void GridBase::SetClip(const QString &text)
{
    QString plain = text;
    // Line ends of either kind become carriage returns before splitting.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    plain.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    if (plain.endsWith(QLatin1Char('\r')))   // a closing separator starts no row
        plain.chop(1);
    const int r1 = std::min(m_row, m_rowSel), r2 = std::max(m_row, m_rowSel);
    const int c1 = std::min(m_col, m_colSel), c2 = std::max(m_col, m_colSel);
    const QList<QStringView> lines = QStringView(plain).split(QLatin1Char('\r'));
    // Text fills the selection from its top-left cell; lines and fields beyond the selection or
    // the grid are ignored, and cells the text does not reach keep their content.
    for (int i = 0; i < lines.size() && r1 + i <= r2 && r1 + i < Rows(); ++i) {
        const QList<QStringView> cells = lines[i].split(QLatin1Char('\t'));
        for (int j = 0; j < cells.size() && c1 + j <= c2 && c1 + j < m_cols; ++j)
            m_rows[r1 + i].cells[c1 + j] = cells[j].toString();
    }
    scheduleWiden();
    refresh();
}

void GridBase::Sort(int how)
{
    // Odd codes sort ascending and even codes descending: 1 and 2 compare as numbers when both
    // cells are numbers and as text ignoring case otherwise, 3 and 4 always as numbers, 5 and 6 as
    // text ignoring case, 7 and 8 as text with case.
    if (how < 1 || how > 8)
        return;
    abortEdit();
    // Only the selected rows below the headings are sorted, and at least two of them are needed.
    const int r1 = std::max(std::min(m_row, m_rowSel), m_fixedRows);
    const int r2 = std::min(std::max(m_row, m_rowSel), Rows() - 1);
    const int c1 = std::min(m_col, m_colSel), c2 = std::min(std::max(m_col, m_colSel), m_cols - 1);
    if (r1 >= r2 || c1 > c2)
        return;
    const bool descending = how % 2 == 0;
    const auto compare = [how](const QString &a, const QString &b) {
        switch (how) {
        case 1: case 2: {
            bool okA = false, okB = false;
            const double x = numberOf(a, &okA), y = numberOf(b, &okB);
            if (okA && okB)
                return x < y ? -1 : (x > y ? 1 : 0);
            return QString::compare(a, b, Qt::CaseInsensitive);
        }
        case 3: case 4: {
            bool ok = false;
            const double x = numberOf(a, &ok), y = numberOf(b, &ok);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case 5: case 6: return QString::compare(a, b, Qt::CaseInsensitive);
        default: return QString::compare(a, b, Qt::CaseSensitive);
        }
    };
    // Whole rows move with their heights and attributes; columns c1 to c2 are compared in turn so
    // later columns break ties, and stable_sort keeps tied rows in order. The current cell keeps
    // its index, not its data.
    std::stable_sort(m_rows.begin() + r1, m_rows.begin() + r2 + 1,
                     [&](const RowData &a, const RowData &b) {
                         for (int c = c1; c <= c2; ++c) {
                             const int order = compare(a.cells[c], b.cells[c]);
                             if (order != 0)
                                 return descending ? order > 0 : order < 0;
                         }
                         return false;
                     });
    refresh();
}

// ---- sizes ------------------------------------------------------------------

int GridBase::colWidthPixels(int col) const
{
    if (col < 0 || col >= m_cols)
        return 0;
    const int twips = m_colTwips[col];
    if (twips >= 0)
        return Twips::toPixels(twips, this);
    // A default-width column is ten average characters wide and at least 64 pixels; a stored width
    // of 0 hides the column.
    return std::max(64, fontMetrics().averageCharWidth() * 10);
}

int GridBase::defaultRowHeightPixels() const
{
    // The taller of the body and heading fonts plus 6 pixels, so headings in a larger font still
    // fit.
    return std::max(fontMetrics().height(), QFontMetrics(m_headFont).height()) + 6;
}

int GridBase::rowHeightPixels(int row) const
{
    if (row < 0 || row >= Rows())
        return 0;
    const int twips = m_rows[row].heightTwips;
    return twips >= 0 ? Twips::toPixels(twips, this) : defaultRowHeightPixels();
}

int GridBase::ColWidth(int col) const
{
    if (col < 0 || col >= m_cols)
        return 0;
    // A default width is reported as the twips of its pixel width.
    return m_colTwips[col] >= 0 ? m_colTwips[col] : Twips::fromPixels(colWidthPixels(col), this);
}

void GridBase::SetColWidth(int col, int twips)
{
    if (col < 0 || col >= m_cols)
        return;
    m_colTwips[col] = std::max(twips, 0);
    // The widening pass that follows can still grow the column past this width when its text needs
    // more; KeepColWidth prevents that.
    scheduleWiden();
    refresh();
    viewChanged();
}

// The widest text of a column in pixels: its heading's lines (a caption
// merged over its neighbours aside), the first thousand rows, which stand
// for a long report, and the last rows, where its totals are.
int GridBase::textWidthPixels(int col) const
{
    const QFontMetrics body(font());
    const QFontMetrics head(m_headFont);
    int width = 0;
    const auto measure = [&](int row) {
        // Hidden rows and empty cells do not count.
        if (m_rows[row].heightTwips == 0)
            return;
        const QString &text = m_rows[row].cells[col];
        if (text.isEmpty())
            return;
        const bool heading = row < m_fixedRows;
        // A heading equal to the one beside it reads as one caption spread over several columns,
        // as does a heading inside a merge; neither widens this column.
        if (heading && ((col > 0 && TextMatrix(row, col - 1) == text) || TextMatrix(row, col + 1) == text
                        || mergeIndexAt(row, col) >= 0))
            return;
        const QFontMetrics &metrics = heading || col < m_fixedCols ? head : body;
        for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
            width = std::max(width, metrics.horizontalAdvance(line.toString()));
    };
    // With 5000 rows and one heading row, rows 0 to 1000 and 4900 to 4999 are measured; the second
    // range never starts before the first ends, so no row counts twice.
    const int first = std::min(Rows(), m_fixedRows + 1000);
    for (int row = 0; row < first; ++row)
        measure(row);
    for (int row = std::max(first, Rows() - 100); row < Rows(); ++row)
        measure(row);
    return width;
}

void GridBase::FitColsToText(int maxPixels)
{
    for (int col = 0; col < m_cols; ++col) {
        // Hidden columns stay hidden; the others get their text width plus 12 pixels, capped at
        // maxPixels, and may shrink, kept or not.
        if (colWidthPixels(col) == 0)
            continue;
        m_colTwips[col] = Twips::fromPixels(std::min(textWidthPixels(col) + 12, maxPixels), this);
    }
    refresh();
    viewChanged();
}

void GridBase::KeepColWidth(int col, int twips)
{
    if (col < 0 || col >= m_cols)
        return;
    // Kept columns are skipped by the automatic widening.
    m_keptWidth[col] = true;
    SetColWidth(col, twips);
}

void GridBase::WidenWindowToShowColumns()
{
    // Deferred to the event loop so pending width changes land first, and a widening still waiting
    // is run at once.
    QTimer::singleShot(0, this, [this] {
        if (m_widenPending)
            widenColsToText();
        // Room for all columns, both frame sides, the vertical bar and 2 spare pixels.
        int needed = 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + 2;
        for (int col = 0; col < m_cols; ++col)
            needed += colWidthPixels(col);
        QWidget *frame = window();
        const int missing = needed - width();
        // Nothing happens when the grid is wide enough already or is itself the top-level window.
        if (missing <= 0 || frame == this)
            return;
        // Falls back to 1280 by 800 pixels when the window has no screen.
        QRect room(0, 0, 1280, 800);
        if (const QScreen *screen = frame->screen())
            room = screen->availableGeometry();
        const int outer = frame->frameGeometry().width() - frame->width();
        // Grows by the missing width but no wider than the screen's free width less the window
        // frame.
        const int wanted = std::min(frame->width() + missing, room.width() - outer);
        if (wanted <= frame->width())
            return;
        frame->resize(wanted, frame->height());
        // Kept on the screen: moved left as far as it grew past the edge.
        const QRect placed = frame->frameGeometry();
        if (placed.right() > room.right())
            frame->move(std::max(room.left(), frame->x() - (placed.right() - room.right())), frame->y());
    });
}

void GridBase::scheduleWiden()
{
    // At most one pass is queued; the queued pass does nothing when SetRedraw has already run it.
    if (m_widenPending)
        return;
    m_widenPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_widenPending)
            widenColsToText();
    });
}

void GridBase::widenColsToText()
{
    m_widenPending = false;
    bool widened = false;
    for (int col = 0; col < m_cols; ++col) {
        const int shown = colWidthPixels(col);
        if (shown == 0 || m_keptWidth[col])
            continue;
        // Columns only grow here, and never beyond kWidenLimitPixels; hidden and kept columns are
        // left alone.
        const int needed = std::min(textWidthPixels(col) + 12, kWidenLimitPixels);
        if (needed > shown) {
            m_colTwips[col] = Twips::fromPixels(needed, this);
            widened = true;
        }
    }
    // No repaint when nothing changed.
    if (!widened)
        return;
    refresh();
    viewChanged();
}

int GridBase::RowHeight(int row) const
{
    if (row < 0 || row >= Rows())
        return 0;
    return m_rows[row].heightTwips >= 0 ? m_rows[row].heightTwips
                                        : Twips::fromPixels(defaultRowHeightPixels(), this);
}

void GridBase::SetRowHeight(int row, int twips)
{
    if (row < 0 || row >= Rows())
        return;
    // A height of 0 hides the row; negative heights count as 0.
    m_rows[row].heightTwips = std::max(twips, 0);
    refresh();
    viewChanged();
}

int GridBase::fixedHeight() const
{
    int height = 0;
    for (int r = 0; r < m_fixedRows; ++r)
        height += rowHeightPixels(r);
    return height;
}

int GridBase::fixedWidth() const
{
    int width = 0;
    for (int c = 0; c < m_fixedCols; ++c)
        width += colWidthPixels(c);
    return width;
}

QSize GridBase::sizeHint() const
{
    int width = 0;
    for (int c = 0; c < m_cols; ++c)
        width += colWidthPixels(c);
    const int frame = 2 * frameWidth();
    // Width is clamped to 160 to 640 pixels and height fits eight default rows.
    return {std::clamp(width + frame + 2, 160, 640), defaultRowHeightPixels() * 8 + frame};
}

// ---- current cell and scrolling -----------------------------------------------

void GridBase::setCurrent(int row, int col)
{
    // Both corners of the selection meet at the new cell, and EnterCell fires only when the
    // current cell really moved.
    const bool changed = row != m_row || col != m_col;
    m_row = m_rowSel = row;
    m_col = m_colSel = col;
    if (m_redraw)
        viewport()->update();
    if (changed)
        emit EnterCell();
}

void GridBase::SetRow(int row)
{
    // Out-of-range rows are ignored; the row selection collapses while the column selection stays,
    // and neither LeaveCell nor scrolling happens.
    if (row < 0 || row >= Rows())
        return;
    abortEdit();
    const bool changed = row != m_row;
    m_row = m_rowSel = row;
    if (m_redraw)
        viewport()->update();
    if (changed)
        emit EnterCell();
}

void GridBase::SetCol(int col)
{
    if (col < 0 || col >= m_cols)
        return;
    abortEdit();
    const bool changed = col != m_col;
    m_col = m_colSel = col;
    if (m_redraw)
        viewport()->update();
    if (changed)
        emit EnterCell();
}

void GridBase::SetRowSel(int row)
{
    // Moves only the selection's far corner, with no signal.
    if (row < 0 || row >= Rows())
        return;
    m_rowSel = row;
    if (m_redraw)
        viewport()->update();
}

void GridBase::SetColSel(int col)
{
    if (col < 0 || col >= m_cols)
        return;
    m_colSel = col;
    if (m_redraw)
        viewport()->update();
}

void GridBase::SetTopRow(int row)
{
    const int before = m_topRow;
    // Clamped between the first data row and the last top row that still fills the view; Scroll
    // fires only on a real change.
    m_topRow = std::clamp(row, m_fixedRows, maxTopRow());
    updateScrollBars();
    viewport()->update();
    if (m_topRow != before) {
        viewChanged();
        emit Scroll();
    }
}

void GridBase::SetLeftCol(int col)
{
    const int before = m_leftCol;
    m_leftCol = std::clamp(col, m_fixedCols, maxLeftCol());
    updateScrollBars();
    viewport()->update();
    if (m_leftCol != before) {
        viewChanged();
        emit Scroll();
    }
}

bool GridBase::canLeaveCell(int, int)
{
    // This version always allows the move; a refusal makes moveTo keep the current cell and return
    // false.
    return true;
}

bool GridBase::moveTo(int row, int col, bool extend)
{
    // Fixed and outside cells cannot be reached and return false without change.
    if (!isDataCell(row, col))
        return false;
    // Extending moves only the selection corner; choosing the current cell again collapses the
    // selection; any other cell asks canLeaveCell, then emits LeaveCell before setCurrent emits
    // EnterCell.
    if (extend) {
        m_rowSel = row;
        m_colSel = col;
    } else if (row == m_row && col == m_col) {
        m_rowSel = row;
        m_colSel = col;
    } else {
        if (!canLeaveCell(row, col))
            return false;
        emit LeaveCell();
        setCurrent(row, col);
    }
    ensureVisible(row, col);
    viewport()->update();
    return true;
}

void GridBase::ensureVisible(int row, int col)
{
    const int topBefore = m_topRow, leftBefore = m_leftCol;
    // Hidden rows and heading rows never scroll the view.
    if (row >= m_fixedRows && row < Rows() && rowHeightPixels(row) > 0) {
        const int avail = viewport()->height() - fixedHeight();
        if (row < m_topRow) {
            m_topRow = row;
        } else {
            // Heights are summed from the top row to the target until they exceed the room left
            // under the headings.
            int height = 0;
            for (int r = m_topRow; r <= row && height <= avail; ++r)
                height += rowHeightPixels(r);
            if (height > avail) {
                // The target becomes the bottom row, walking up while rows fit: with 100 pixels of
                // room and rows of 30, target row 10 from top 5 gives top 8.
                int top = row, used = rowHeightPixels(row);
                for (int r = row - 1; r >= m_fixedRows; --r) {
                    const int h = rowHeightPixels(r);
                    if (used + h > avail)
                        break;
                    used += h;
                    top = r;
                }
                m_topRow = top;
            }
        }
    }
    // Columns follow the same rule with widths.
    if (col >= m_fixedCols && col < m_cols && colWidthPixels(col) > 0) {
        const int avail = viewport()->width() - fixedWidth();
        if (col < m_leftCol) {
            m_leftCol = col;
        } else {
            int width = 0;
            for (int c = m_leftCol; c <= col && width <= avail; ++c)
                width += colWidthPixels(c);
            if (width > avail) {
                int left = col, used = colWidthPixels(col);
                for (int c = col - 1; c >= m_fixedCols; --c) {
                    const int w = colWidthPixels(c);
                    if (used + w > avail)
                        break;
                    used += w;
                    left = c;
                }
                m_leftCol = left;
            }
        }
    }
    if (m_topRow != topBefore || m_leftCol != leftBefore) {
        updateScrollBars();
        viewport()->update();
        viewChanged();
        emit Scroll();
    }
}

int GridBase::maxTopRow() const
{
    const int avail = viewport()->height() - fixedHeight();
    // Walks up from the last row while rows fit, always taking the last one even when it alone is
    // taller than the view.
    int top = Rows(), used = 0;
    for (int r = Rows() - 1; r >= m_fixedRows; --r) {
        const int h = rowHeightPixels(r);
        if (used + h > avail && top < Rows())
            break;
        used += h;
        top = r;
    }
    // With no data rows the first data row index is returned, so clamps against it never get a
    // lower bound above the upper.
    return top >= Rows() ? m_fixedRows : top;
}

int GridBase::maxLeftCol() const
{
    const int avail = viewport()->width() - fixedWidth();
    int left = m_cols, used = 0;
    for (int c = m_cols - 1; c >= m_fixedCols; --c) {
        const int w = colWidthPixels(c);
        if (used + w > avail && left < m_cols)
            break;
        used += w;
        left = c;
    }
    return left >= m_cols ? m_fixedCols : left;
}

void GridBase::updateScrollBars()
{
    const int maxTop = maxTopRow();
    const int maxLeft = maxLeftCol();
    // The positions are first pulled into the new range.
    m_topRow = std::clamp(m_topRow, m_fixedRows, std::max(m_fixedRows, maxTop));
    m_leftCol = std::clamp(m_leftCol, m_fixedCols, std::max(m_fixedCols, maxLeft));
    // Changing a range may move the bar; the grid's own position stands.
    const int top = m_topRow, left = m_leftCol;
    QScrollBar *vbar = verticalScrollBar();
    // Bar value 0 stands for the first data row, so the range counts only scrollable rows.
    vbar->setRange(0, maxTop - m_fixedRows);
    // A page is the shown data rows less one, as the last may be cut.
    vbar->setPageStep(std::max(1, int(visibleRows().size()) - m_fixedRows - 1));
    QScrollBar *hbar = horizontalScrollBar();
    hbar->setRange(0, maxLeft - m_fixedCols);
    hbar->setPageStep(std::max(1, int(visibleCols().size()) - m_fixedCols - 1));
    // Restored because a range change can move the bar and, through scrollContentsBy, the grid's
    // own position.
    m_topRow = top;
    m_leftCol = left;
    // Signals are blocked so setting the value does not call back into scrollContentsBy.
    const QSignalBlocker vb(vbar), hb(hbar);
    vbar->setValue(m_topRow - m_fixedRows);
    hbar->setValue(m_leftCol - m_fixedCols);
}

void GridBase::scrollContentsBy(int, int)
{
    // The pixel deltas are ignored; the bar values are read as row and column offsets past the
    // fixed ones.
    const int top = m_fixedRows + verticalScrollBar()->value();
    const int left = m_fixedCols + horizontalScrollBar()->value();
    if (top == m_topRow && left == m_leftCol)
        return;
    m_topRow = top;
    m_leftCol = left;
    viewport()->update();
    viewChanged();
    emit Scroll();
}

void GridBase::refresh()
{
    // While drawing is off, bars and screen stay stale until SetRedraw(true).
    if (!m_redraw)
        return;
    updateScrollBars();
    viewport()->update();
}

void GridBase::SetRedraw(bool redraw)
{
    m_redraw = redraw;
    // A waiting widen runs now, so the first repaint already has the final widths.
    if (redraw && m_widenPending)
        widenColsToText();
    refresh();
    if (redraw)
        viewChanged();
}

void GridBase::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport size changes how far the grid can scroll.
    updateScrollBars();
    viewChanged();
}

// ---- colours, fonts, alignment, merges -------------------------------------------

QColor GridBase::CellForeColor(int row, int col) const
{
    // attrs holds entries only for columns given colours or locks; an invalid QColor means none
    // set.
    return validCell(row, col) ? m_rows[row].attrs.value(col).fore : QColor();
}

void GridBase::SetCellForeColor(int row, int col, const QColor &color)
{
    if (!validCell(row, col))
        return;
    m_rows[row].attrs[col].fore = color;
    if (m_redraw)
        viewport()->update();
}

QColor GridBase::CellBackColor(int row, int col) const
{
    return validCell(row, col) ? m_rows[row].attrs.value(col).back : QColor();
}

void GridBase::SetCellBackColor(int row, int col, const QColor &color)
{
    if (!validCell(row, col))
        return;
    m_rows[row].attrs[col].back = color;
    if (m_redraw)
        viewport()->update();
}

bool GridBase::cellLockedAt(int row, int col) const
{
    return validCell(row, col) && m_rows[row].attrs.value(col).locked;
}

void GridBase::setCellLockedAt(int row, int col, bool locked)
{
    // Unlocking a cell that has no attributes adds no entry.
    if (validCell(row, col) && (locked || m_rows[row].attrs.contains(col)))
        m_rows[row].attrs[col].locked = locked;
}

void GridBase::SetForeColor(const QColor &color)
{
    m_foreColor = color;
    viewport()->update();
}

void GridBase::SetBackColor(const QColor &color)
{
    m_backColor = color;
    viewport()->update();
}

void GridBase::SetBackColorFixed(const QColor &color)
{
    m_backColorFixed = color;
    viewport()->update();
}

void GridBase::SetHeadFont(const QFont &font)
{
    m_headFont = font;
    // From now on, font changes of the widget no longer replace the heading font.
    m_headFontSet = true;
    refresh();
}

void GridBase::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // Until SetHeadFont is called, headings follow the widget font.
        if (!m_headFontSet)
            m_headFont = font();
        scheduleWiden();
        refresh();
        viewChanged();
    }
    QAbstractScrollArea::changeEvent(event);
}

Qt::Alignment GridBase::columnAlignment(int col) const
{
    // Columns without their own entry take m_defaultAlign; an empty alignment means general.
    return m_colAlign.value(col, m_defaultAlign);
}

void GridBase::setColumnAlignment(int col, Qt::Alignment alignment)
{
    m_colAlign[col] = alignment;
    viewport()->update();
}

Qt::Alignment GridBase::fixedAlignment(int col) const
{
    return m_fixedAlign.value(col, m_defaultFixedAlign);
}

void GridBase::setDefaultAlignment(Qt::Alignment column, Qt::Alignment fixed)
{
    m_defaultAlign = column;
    m_defaultFixedAlign = fixed;
    viewport()->update();
}

void GridBase::setFixedColumnsAligned(bool aligned)
{
    m_fixedColumnsAligned = aligned;
    viewport()->update();
}

void GridBase::setFixedAlignment(int col, Qt::Alignment alignment)
{
    m_fixedAlign[col] = alignment;
    viewport()->update();
}

void GridBase::setSelectionMode(SelectionMode mode)
{
    m_selectionMode = mode;
    viewport()->update();
}

void GridBase::setHighLight(HighLight mode)
{
    m_highLight = mode;
    viewport()->update();
}

void GridBase::setFocusRectShown(bool shown)
{
    m_focusRect = shown;
    viewport()->update();
}

void GridBase::mergeCells(int row1, int col1, int row2, int col2, bool merge)
{
    // A merge is a QRect with columns as x and rows as y, corners in any order: cells (0,1) to
    // (0,3) give x 1 to 3 on row 0.
    const QRect area(QPoint(std::min(col1, col2), std::min(row1, row2)),
                     QPoint(std::max(col1, col2), std::max(row1, row2)));
    // Every merge touching the area is dropped first, so merge false unmerges and merges never
    // overlap.
    m_merges.erase(std::remove_if(m_merges.begin(), m_merges.end(),
                                  [&](const QRect &m) { return m.intersects(area); }),
                   m_merges.end());
    // A single cell is never stored as a merge.
    if (merge && area.width() * area.height() > 1)
        m_merges.append(area);
    viewport()->update();
}

int GridBase::mergeIndexAt(int row, int col) const
{
    for (int i = 0; i < m_merges.size(); ++i) {
        if (m_merges[i].contains(col, row))
            return i;
    }
    return -1;
}

// ---- drawing --------------------------------------------------------------------

QVector<GridBase::Span> GridBase::visibleRows() const
{
    QVector<Span> spans;
    const int limit = viewport()->height();
    int y = 0;
    // Fixed rows are laid out first from the top; data rows follow from m_topRow until the
    // viewport is full, the last possibly cut. Hidden rows take no span but keep the running
    // offset.
    for (int r = 0; r < m_fixedRows && r < Rows(); ++r) {
        const int h = rowHeightPixels(r);
        if (h > 0)
            spans.append({r, y, h});
        y += h;
    }
    for (int r = std::max(m_topRow, m_fixedRows); r < Rows() && y < limit; ++r) {
        const int h = rowHeightPixels(r);
        if (h > 0)
            spans.append({r, y, h});
        y += h;
    }
    return spans;
}

// For columns a Span's row field holds the column and y its x offset.
QVector<GridBase::Span> GridBase::visibleCols() const
{
    QVector<Span> spans;
    const int limit = viewport()->width();
    int x = 0;
    for (int c = 0; c < m_fixedCols && c < m_cols; ++c) {
        const int w = colWidthPixels(c);
        if (w > 0)
            spans.append({c, x, w});
        x += w;
    }
    for (int c = std::max(m_leftCol, m_fixedCols); c < m_cols && x < limit; ++c) {
        const int w = colWidthPixels(c);
        if (w > 0)
            spans.append({c, x, w});
        x += w;
    }
    return spans;
}

QRect GridBase::cellRect(int row, int col) const
{
    // In viewport coordinates; empty when the row or the column is not on screen.
    QRect rect;
    for (const Span &r : visibleRows()) {
        if (r.row == row) {
            rect.setTop(r.y);
            rect.setHeight(r.size);
        }
    }
    if (rect.height() <= 0)
        return {};
    for (const Span &c : visibleCols()) {
        if (c.row == col)
            return QRect(c.y, rect.top(), c.size, rect.height());
    }
    return {};
}

QPoint GridBase::cellAt(const QPoint &pos) const
{
    int row = -1, col = -1;
    for (const Span &r : visibleRows()) {
        if (pos.y() >= r.y && pos.y() < r.y + r.size)
            row = r.row;
    }
    for (const Span &c : visibleCols()) {
        if (pos.x() >= c.y && pos.x() < c.y + c.size)
            col = c.row;
    }
    if (row < 0 || col < 0)
        return {-1, -1};
    // The column comes back as x and the row as y, or (-1, -1) when the point is on no cell.
    return {col, row};
}

bool GridBase::inSelection(int row, int col) const
{
    const bool inRows = row >= std::min(m_row, m_rowSel) && row <= std::max(m_row, m_rowSel);
    // In row mode every column of the selected rows counts.
    if (m_selectionMode == SelectByRow)
        return inRows;
    return inRows && col >= std::min(m_col, m_colSel) && col <= std::max(m_col, m_colSel);
}

QColor GridBase::cellBackground(int row, int col, const QString &) const
{
    const QColor own = m_rows[row].attrs.value(col).back;
    if (own.isValid())
        return own;
    // A cell's own background wins; otherwise fixed and data cells take their grid colours.
    return row < m_fixedRows || col < m_fixedCols ? m_backColorFixed : m_backColor;
}

void GridBase::drawCell(QPainter &painter, int row, int col, const QRect &rect, const QString &text) const
{
    const bool fixed = row < m_fixedRows || col < m_fixedCols;
    const bool highLightOn = m_highLight == HighLightAlways || (m_highLight == HighLightWithFocus && hasFocus());
    // Fixed cells are never highlighted, and in free mode the current cell is shown by the focus
    // rectangle instead of the highlight.
    const bool selected = !fixed && highLightOn && inSelection(row, col)
                          && (m_selectionMode == SelectByRow || row != m_row || col != m_col);
    QColor back = cellBackground(row, col, text);
    QColor fore = m_rows[row].attrs.value(col).fore;
    if (!fore.isValid())
        fore = m_foreColor;
    if (selected) {
        back = palette().color(QPalette::Highlight);
        fore = palette().color(QPalette::HighlightedText);
    }
    painter.fillRect(rect, back);
    painter.setPen(fixed ? palette().color(QPalette::Mid) : palette().color(QPalette::Midlight).darker(115));
    // Only right and bottom edges are drawn, so neighbouring cells share one line.
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    if (text.isEmpty())
        return;
    // Heading rows, and fixed columns unless m_fixedColumnsAligned is set, use the fixed alignment
    // when one is set and the column's alignment otherwise.
    const bool fixedAligned = row < m_fixedRows || (col < m_fixedCols && !m_fixedColumnsAligned);
    Qt::Alignment align = fixedAligned ? fixedAlignment(col) : Qt::Alignment();
    if (!align)
        align = columnAlignment(col);
    // General alignment: a cell that parses as a number goes right and other text left; the
    // vertical part defaults to centred.
    if (!(align & Qt::AlignHorizontal_Mask)) {
        bool number = false;
        numberOf(text, &number);
        align |= number ? Qt::AlignRight : Qt::AlignLeft;
    }
    if (!(align & Qt::AlignVertical_Mask))
        align |= Qt::AlignVCenter;
    painter.setPen(fore);
    const QFont &cellFont = fixed ? m_headFont : font();
    painter.setFont(cellFont);
    // 3 pixels of padding on the left, 4 on the right and one each top and bottom.
    const QRect textRect = rect.adjusted(3, 1, -4, -1);
    if (row < m_fixedRows) {       // headings may take two lines
        painter.drawText(textRect, int(align) | Qt::TextWordWrap, text);
        return;
    }
    // A text too wide for its cell shows that it is cut, whatever its alignment.
    const QFontMetrics metrics(cellFont);
    const bool fits = metrics.horizontalAdvance(text) <= textRect.width();
    painter.drawText(textRect, int(align) | Qt::TextSingleLine,
                     fits ? text : metrics.elidedText(text, Qt::ElideRight, textRect.width()));
}

void GridBase::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    const QVector<Span> rows = visibleRows();
    const QVector<Span> cols = visibleCols();
    for (const Span &r : rows) {
        for (const Span &c : cols) {
            // Cells inside a merge are skipped here and painted below as one block.
            if (!m_merges.isEmpty() && mergeIndexAt(r.row, c.row) >= 0)
                continue;
            drawCell(painter, r.row, c.row, QRect(c.y, r.y, c.size, r.size), m_rows[r.row].cells[c.row]);
        }
    }
    for (const QRect &merge : m_merges) {
        // A merge is painted once as the union of its visible cells, with the text and attributes
        // of its top-left cell, even when that cell is scrolled away.
        QRect area;
        for (const Span &r : rows) {
            for (const Span &c : cols) {
                if (merge.contains(c.row, r.row))
                    area |= QRect(c.y, r.y, c.size, r.size);
            }
        }
        if (!area.isEmpty() && merge.top() < Rows() && merge.left() < m_cols)
            drawCell(painter, merge.top(), merge.left(), area, m_rows[merge.top()].cells[merge.left()]);
    }
    if (hasFocus() && m_focusRect) {
        QRect current = cellRect(m_row, m_col);
        // In row mode the dotted rectangle spans the whole viewport width.
        if (m_selectionMode == SelectByRow && !current.isEmpty())
            current = QRect(0, current.top(), viewport()->width(), current.height());
        if (!current.isEmpty()) {
            QPen pen(palette().color(QPalette::Highlight).darker(150));
            pen.setStyle(Qt::DotLine);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(current.adjusted(0, 0, -1, -1));
        }
    }
}

// ---- keys -------------------------------------------------------------------------

QPoint GridBase::neighbourCell(int row, int col, int step) const
{
    // Moves step columns at a time, wrapping to the next or previous row within the data columns
    // and skipping hidden cells; the guard ends the walk when every cell is hidden. Gives column
    // as x and row as y, or (-1, -1) past the data rows.
    int r = row, c = col;
    for (int guard = 0; guard < Rows() * std::max(m_cols, 1) + 1; ++guard) {
        c += step;
        if (c >= m_cols) {
            c = m_fixedCols;
            ++r;
        } else if (c < m_fixedCols) {
            c = m_cols - 1;
            --r;
        }
        if (r < m_fixedRows || r >= Rows())
            return {-1, -1};
        if (colWidthPixels(c) > 0 && rowHeightPixels(r) > 0)
            return {c, r};
    }
    return {-1, -1};
}

void GridBase::keyPressEvent(QKeyEvent *event)
{
    const int code = KeyCode::fromEvent(event);
    if (code) {
        // The code goes out in changed and is read back after the signal: 0 swallows the key, and
        // another code is handled as that key instead.
        int changed = code;
        emit KeyDown(changed, KeyCode::shiftOf(event->modifiers()));
        if (changed == 0) {
            event->accept();
            return;
        }
        if (changed != code) {
            const int key = KeyCode::toQtKey(changed);
            // Printable ASCII codes also carry their character as the event text; a code with no
            // Qt key is swallowed.
            QKeyEvent other(QEvent::KeyPress, key, event->modifiers(),
                            changed >= ' ' && changed < 127 ? QString(QChar(changed)) : QString());
            if (key)
                handleKey(&other);
            event->accept();
            return;
        }
    }
    // Keys with no code, and keys left unchanged, are handled as they came.
    handleKey(event);
}

void GridBase::keyReleaseEvent(QKeyEvent *event)
{
    if (const int code = KeyCode::fromEvent(event))
        emit KeyUp(code, KeyCode::shiftOf(event->modifiers()));
    QAbstractScrollArea::keyReleaseEvent(event);
}

void GridBase::handleKey(QKeyEvent *event)
{
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // With Shift the move starts from the selection corner, so repeated Shift+arrows keep growing
    // the selection.
    const int fromRow = extend ? m_rowSel : m_row;
    const int fromCol = extend ? m_colSel : m_col;
    const auto rowStep = [this](int row, int step, int count) {
        int found = row;
        // From a heading row, down goes to the first row below the headings.
        const int first = step > 0 ? std::max(row + step, m_fixedRows) : row + step;
        // Only visible rows are counted: from row 5 down by 3 with row 7 hidden ends on row 9;
        // when fewer rows remain, the last one found is kept.
        for (int r = first; r >= m_fixedRows && r < Rows() && count > 0; r += step) {
            if (rowHeightPixels(r) > 0) {
                found = r;
                --count;
            }
        }
        return found;
    };
    const auto colStep = [this](int col, int step) {
        // The next visible data column in the step's direction, or col itself at the edge.
        for (int c = col + step; c >= m_fixedCols && c < m_cols; c += step) {
            if (colWidthPixels(c) > 0)
                return c;
        }
        return col;
    };
    const int page = std::max(1, int(visibleRows().size()) - m_fixedRows - 1);
    int row = fromRow, col = fromCol;
    switch (event->key()) {
    case Qt::Key_Up: row = rowStep(fromRow, -1, 1); break;
    case Qt::Key_Down: row = rowStep(fromRow, 1, 1); break;
    case Qt::Key_PageUp: row = rowStep(fromRow, -1, page); break;
    case Qt::Key_PageDown: row = rowStep(fromRow, 1, page); break;
    case Qt::Key_Left: col = colStep(fromCol, -1); break;
    case Qt::Key_Right: col = colStep(fromCol, 1); break;
    case Qt::Key_Home:
        // Ctrl+Home and Ctrl+End go to the first and last visible data row; Home and End alone go
        // to the first and last visible data column.
        if (ctrl)
            row = rowStep(m_fixedRows - 1, 1, 1);
        else
            col = colStep(m_fixedCols - 1, 1);
        break;
    case Qt::Key_End:
        if (ctrl)
            row = rowStep(Rows(), -1, 1);
        else
            col = colStep(m_cols, -1);
        break;
    default:
        // Other keys, Tab among them, are left for the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    moveTo(row, col, extend);
}

// ---- mouse ------------------------------------------------------------------------

int GridBase::resizeHandleAt(const QPoint &pos) const
{
    // Handles exist only in the heading rows, within 3 pixels of a column's right edge, and only
    // while user resizing is on.
    if (!m_userResizing || pos.y() >= fixedHeight())
        return -1;
    for (const Span &c : visibleCols()) {
        if (std::abs(pos.x() - (c.y + c.size)) <= 3)
            return c.row;
    }
    return -1;
}

void GridBase::updateMouseCell(const QPoint &pos)
{
    const QPoint cell = cellAt(pos);
    m_mouseRow = cell.y();
    m_mouseCol = cell.x();
}

void GridBase::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    updateMouseCell(pos);
    // MouseDown fires first for every button, with the position in twips.
    emit MouseDown(KeyCode::buttonOf(event->button()), KeyCode::shiftOf(event->modifiers()),
                   Twips::fromPixels(pos.x(), this), Twips::fromPixels(pos.y(), this));
    if (event->button() != Qt::LeftButton)
        return;
    const int handle = resizeHandleAt(pos);
    if (handle >= 0) {
        bool allow = true;
        // allow is read back after the signal; false refuses the resize, and the press falls
        // through to cell selection.
        emit AllowColResize(handle, allow);
        if (allow) {
            m_resizingCol = handle;
            m_resizeStartX = pos.x();
            m_resizeStartWidth = colWidthPixels(handle);
            return;
        }
    }
    m_pressCell = cellAt(pos);
    setFocus(Qt::MouseFocusReason);
    // Presses on fixed cells take the focus but move nothing.
    if (isDataCell(m_pressCell.y(), m_pressCell.x())) {
        moveTo(m_pressCell.y(), m_pressCell.x(), event->modifiers() & Qt::ShiftModifier);
        m_selecting = true;
    }
}

void GridBase::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_resizingCol >= 0) {
        // The width follows the drag from its starting width and never goes below 0; KeepColWidth
        // keeps the automatic widening from undoing it.
        const int width = std::max(0, m_resizeStartWidth + pos.x() - m_resizeStartX);
        KeepColWidth(m_resizingCol, Twips::fromPixels(width, this));
        return;
    }
    updateMouseCell(pos);
    viewport()->setCursor(resizeHandleAt(pos) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        const QPoint cell = cellAt(pos);
        // Dragging extends the selection only when the pointer enters another data cell.
        if (isDataCell(cell.y(), cell.x()) && (cell.y() != m_rowSel || cell.x() != m_colSel))
            moveTo(cell.y(), cell.x(), true);
    }
}

void GridBase::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    updateMouseCell(pos);
    const bool wasResizing = m_resizingCol >= 0;
    m_resizingCol = -1;
    m_selecting = false;
    emit MouseUp(KeyCode::buttonOf(event->button()), KeyCode::shiftOf(event->modifiers()),
                 Twips::fromPixels(pos.x(), this), Twips::fromPixels(pos.y(), this));
    // Click needs a left release on the cell of the press, no column resize in between, and a
    // press that hit a cell.
    if (!wasResizing && event->button() == Qt::LeftButton && cellAt(pos) == m_pressCell && m_pressCell.x() >= 0)
        emit Click();
}

void GridBase::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint cell = cellAt(event->position().toPoint());
    // Double clicks anywhere below the headings count, fixed columns included.
    if (event->button() == Qt::LeftButton && cell.y() >= m_fixedRows && validCell(cell.y(), cell.x()))
        emit DblClick(cell.y(), cell.x());
}

void GridBase::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Highlight and the focus rectangle depend on focus, so the cells are repainted.
    viewport()->update();
}

void GridBase::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
