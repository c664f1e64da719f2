#include "platform/controls/tablerules.h"

#include <QAbstractTextDocumentLayout>
#include <QMap>
#include <QPainter>
#include <QPaintDevice>
#include <QPen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <cmath>
#include <limits>

Q_GUI_EXPORT int qt_defaultDpiY();

namespace {

// Two edges closer than this (a device pixel) are one edge.
constexpr qreal kSameEdge = 1.0;

// A row's part on one page: a row the page break splits has two.
struct RowPiece
{
    int row = 0;
    int page = 0;
    qreal top = 0;
    qreal bottom = 0;
};

// Where the layout put one table: its columns' edges, and each row's
// extent on every page it reaches, from its cells' lines. The layout is
// asked where a row starts once a row: its cells' lines are placed from
// there (a body cell's text starts at its top). The heading rows, whose
// captions are centred, and the rows that give the columns' edges are
// asked cell by cell.
class TableGeometry
{
public:
    TableGeometry(const QTextDocument &doc, const QTextTable &table, int headingRows)
        : m_doc(doc), m_pageHeight(doc.pageSize().height()), m_rows(table.rows()), m_columns(table.columns())
    {
        const QPaintDevice *device = doc.documentLayout()->paintDevice();
        m_scale = device ? device->logicalDpiY() / qreal(qt_defaultDpiY()) : 1.0;
        m_padding = table.format().cellPadding() * m_scale;
        m_columnX.fill(std::numeric_limits<qreal>::quiet_NaN(), m_columns + 1);
        m_extents.resize(m_rows);
        for (int r = 0; r < m_rows; ++r) {
            for (int c = 0; c < m_columns; ++c)
                m_cells << table.cellAt(r, c);
        }
        QList<QTextBlock> firsts;
        QList<std::pair<int, int>> anchors;
        for (int r = 0; r < m_rows; ++r) {
            for (int c = 0; c < m_columns; ++c) {
                if (!spansFromLeft(r, c) && !spansFromAbove(r, c)) {
                    firsts << doc.findBlock(cell(r, c).firstPosition());
                    anchors << std::pair{r, c};
                }
            }
        }
        const QTextBlock end = doc.findBlock(table.lastPosition()).next();
        qreal rowOrigin = 0;
        bool exact = true;
        for (qsizetype i = 0; i < anchors.size(); ++i) {
            const auto [r, c] = anchors[i];
            const bool firstOfRow = i == 0 || anchors[i - 1].first != r;
            if (firstOfRow)
                exact = r < headingRows || !complete();
            if (firstOfRow && !exact)
                rowOrigin = blockRect(firsts[i]).top() - firsts[i].layout()->position().y();
            const QTextBlock stop = i + 1 < anchors.size() ? firsts[i + 1] : end;
            for (QTextBlock block = firsts[i]; block.isValid() && block != stop; block = block.next()) {
                const QRectF rect = exact ? blockRect(block) : QRectF();
                if (exact && block == firsts[i])
                    addEdges(r, c, rect);
                // A cell over several rows is centred in them: its lines do
                // not show where any one row is.
                if (!spansIntoNext(r, c))
                    addLines(r, block, exact ? rect.top() : rowOrigin + block.layout()->position().y());
            }
        }
    }

    // Every column edge is known. An edge no cell starts or ends at (its
    // columns merged in every row) stays unknown and is never drawn.
    bool complete() const
    {
        return std::none_of(m_columnX.cbegin(), m_columnX.cend(), [](qreal x) { return std::isnan(x); });
    }

    bool outlined() const { return !std::isnan(m_columnX.first()) && !std::isnan(m_columnX.last()); }

    const QList<qreal> &columnX() const { return m_columnX; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

    // The cell at (r, c) is the one to its left, or above it, spanning.
    bool spansFromLeft(int r, int c) const { return c > 0 && cell(r, c) == cell(r, c - 1); }
    bool spansFromAbove(int r, int c) const { return r > 0 && cell(r, c) == cell(r - 1, c); }

    // Row r's pieces, top to bottom.
    QList<RowPiece> pieces(int row) const
    {
        QList<RowPiece> result;
        const QMap<int, std::pair<qreal, qreal>> &pages = m_extents[row];
        for (auto page = pages.cbegin(); page != pages.cend(); ++page)
            result << RowPiece{row, page.key(), page->first - m_padding, page->second + m_padding};
        return result;
    }

private:
    const QTextTableCell &cell(int r, int c) const { return m_cells[r * m_columns + c]; }
    bool spansIntoNext(int r, int c) const { return r + 1 < m_rows && cell(r + 1, c) == cell(r, c); }
    int page(qreal y) const { return int(std::floor(y / m_pageHeight)); }
    QRectF blockRect(const QTextBlock &block) const { return m_doc.documentLayout()->blockBoundingRect(block); }

    void addEdges(int r, int c, const QRectF &rect)
    {
        m_columnX[c] = std::isnan(m_columnX[c]) ? rect.left() - m_padding : std::min(m_columnX[c], rect.left() - m_padding);
        int end = c + 1;
        while (end < m_columns && spansFromLeft(r, end))
            ++end;
        if (std::isnan(m_columnX[end]))
            m_columnX[end] = rect.right() + m_padding;
    }

    // A block's lines, `origin` being where its content starts.
    void addLines(int row, const QTextBlock &block, qreal origin)
    {
        const QTextLayout *lines = block.layout();
        const QTextBlockFormat format = block.blockFormat();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const auto [top, bottom] = lineBox(format, lines->lineAt(i));
            extend(row, page(origin + top), origin + top, origin + bottom);
        }
    }

    // The space the layout gave a line: a line of fixed height is moved up
    // to put its baseline at four fifths of that height.
    std::pair<qreal, qreal> lineBox(const QTextBlockFormat &format, const QTextLine &line) const
    {
        if (format.lineHeightType() != QTextBlockFormat::FixedHeight)
            return {line.y(), line.y() + line.height()};
        const qreal height = format.lineHeight() * m_scale;
        const qreal top = line.y() + line.ascent() + std::max<qreal>(line.leading(), 0) - height * 4 / 5;
        return {top, top + height};
    }

    void extend(int row, int page, qreal top, qreal bottom)
    {
        QMap<int, std::pair<qreal, qreal>> &pages = m_extents[row];
        const auto found = pages.find(page);
        if (found == pages.end())
            pages.insert(page, {top, bottom});
        else
            *found = {std::min(found->first, top), std::max(found->second, bottom)};
    }

    const QTextDocument &m_doc;
    qreal m_pageHeight;
    int m_rows;
    int m_columns;
    qreal m_scale = 1;
    qreal m_padding = 0;
    QList<QTextTableCell> m_cells;
    QList<qreal> m_columnX;
    QList<QMap<int, std::pair<qreal, qreal>>> m_extents;   // row -> page -> its lines' top, bottom
};

// Each page's pieces of rows, top to bottom; a page the table goes on to
// starts with its heading rows again, where the layout repeats them.
QMap<int, QList<RowPiece>> piecesByPage(const TableGeometry &geometry, int headingRows)
{
    QMap<int, QList<RowPiece>> pages;
    QList<RowPiece> heading;
    for (int r = 0; r < geometry.rows(); ++r) {
        for (const RowPiece &piece : geometry.pieces(r)) {
            pages[piece.page] << piece;
            if (r < headingRows)
                heading << piece;
        }
    }
    if (heading.isEmpty())
        return pages;
    // The layout puts the rows of a page the table goes on to, and the rest
    // of a row the break split, right under the repeated heading.
    const qreal headingHeight = heading.last().bottom - heading.first().top;
    for (auto page = pages.begin(); page != pages.end(); ++page) {
        if (page.key() == heading.first().page || page->isEmpty())
            continue;
        const qreal shift = page->first().top - headingHeight - heading.first().top;
        QList<RowPiece> repeated;
        for (RowPiece piece : heading) {
            piece.top += shift;
            piece.bottom += shift;
            repeated << piece;
        }
        page.value() = repeated + page.value();
    }
    return pages;
}

// The rows' edges across the table, broken where a cell from the row above
// goes on through the edge; the page's last row closes the table.
void addRowEdges(const TableGeometry &geometry, const QList<RowPiece> &rows, QList<QLineF> &out)
{
    const QList<qreal> &x = geometry.columnX();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const RowPiece &piece = rows[i];
        int from = 0;
        for (int c = 0; c <= geometry.columns(); ++c) {
            if (c < geometry.columns() && !geometry.spansFromAbove(piece.row, c))
                continue;
            if (c > from && !std::isnan(x[from]) && !std::isnan(x[c]))
                out << QLineF(x[from], piece.top, x[c], piece.top);
            from = c + 1;
        }
        if (i + 1 == rows.size() || rows[i + 1].top - piece.bottom > kSameEdge)
            out << QLineF(x.first(), piece.bottom, x.last(), piece.bottom);
    }
}

// The columns' edges down the table, one line as far as it goes unbroken
// by a cell spanning over it.
void addColumnEdges(const TableGeometry &geometry, const QList<RowPiece> &rows, QList<QLineF> &out)
{
    const QList<qreal> &x = geometry.columnX();
    for (int c = 0; c <= geometry.columns(); ++c) {
        if (std::isnan(x[c]))
            continue;
        qreal top = 0, bottom = 0;
        bool drawing = false;
        for (const RowPiece &piece : rows) {
            const bool crossed = c < geometry.columns() && geometry.spansFromLeft(piece.row, c);
            const bool joins = drawing && piece.top - bottom <= kSameEdge;
            if (crossed || !joins) {
                if (drawing)
                    out << QLineF(x[c], top, x[c], bottom);
                drawing = !crossed;
                top = piece.top;
            }
            bottom = piece.bottom;
        }
        if (drawing)
            out << QLineF(x[c], top, x[c], bottom);
    }
}

} // namespace

TableRules::TableRules(const QTextDocument &doc, qreal width) : m_width(width)
{
    m_pages.resize(doc.pageCount());
    const QList<QTextFrame *> frames = doc.rootFrame()->childFrames();
    for (QTextFrame *frame : frames) {
        if (const auto *table = qobject_cast<const QTextTable *>(frame); table && Marked(table->format()))
            addTable(doc, *table);
    }
}

QString TableRules::MarkupStyle(bool ruled)
{
    return ruled ? QStringLiteral("border='0' style='border-style:solid'")
                 : QStringLiteral("border='0' style='border-style:none'");
}

bool TableRules::Marked(const QTextTableFormat &format)
{
    return format.border() == 0 && format.borderStyle() == QTextFrameFormat::BorderStyle_Solid;
}

const QList<QLineF> &TableRules::lines(int page) const
{
    static const QList<QLineF> none;
    return page >= 0 && page < m_pages.size() ? m_pages[page] : none;
}

void TableRules::paint(QPainter &painter, int page) const
{
    const QList<QLineF> &pageLines = lines(page);
    if (pageLines.isEmpty())
        return;
    painter.save();
    painter.setPen(QPen(Qt::black, m_width, Qt::SolidLine, Qt::SquareCap));
    painter.drawLines(pageLines);
    painter.restore();
}

void TableRules::addTable(const QTextDocument &doc, const QTextTable &table)
{
    const int headingRows = std::min(table.format().headerRowCount(), table.rows() - 1);
    const TableGeometry geometry(doc, table, headingRows);
    if (!geometry.outlined())
        return;
    const QMap<int, QList<RowPiece>> pages = piecesByPage(geometry, headingRows);
    for (auto page = pages.cbegin(); page != pages.cend(); ++page) {
        if (page.key() < 0 || page.key() >= m_pages.size())
            continue;
        addRowEdges(geometry, page.value(), m_pages[page.key()]);
        addColumnEdges(geometry, page.value(), m_pages[page.key()]);
    }
}
