// A ruled table's rules, drawn once a page: they frame every cell's text
// and cross none of it, on every page, where the heading is merged and
// repeated and where a page break splits a row.
#include "platform/chineseface.h"
#include "platform/controls/rtprn.h"
#include "platform/controls/tablerules.h"

#include <QAbstractTextDocumentLayout>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>

using namespace Qt::StringLiterals;

namespace {

// Builds a ledger of 150 body rows under a two-row heading, four cells to a row. The day of the
// date cycles from 01 to 28, so row 27 reads 2026-01-28 and row 28 reads 2026-01-01. The amount is
// row × 37, so row 3 reads 111.00.
QString ledgerHtml()
{
    QString html = RTPrn::TableStartHtml(2) + u"<thead><tr>"_s + RTPrn::HeadingCellHtml(u"日期"_s, 20, 1, 2)
                   + RTPrn::HeadingCellHtml(u"摘要"_s, 40, 1, 2) + RTPrn::HeadingCellHtml(u"金额"_s, 40, 2, 1)
                   + u"</tr><tr>"_s + RTPrn::HeadingCellHtml(u"借方"_s, 20) + RTPrn::HeadingCellHtml(u"贷方"_s, 20)
                   + u"</tr></thead><tbody>"_s;
    // The digest repeats its phrase row % 5 + 1 times, joined by spaces. Row 4 gets five copies
    // and row 5 gets one, so row heights vary all down the table.
    for (int row = 1; row <= 150; ++row) {
        // Rows of one to five lines, so that page breaks fall inside some.
        const QString digest = QStringList(row % 5 + 1, u"采购专用发票华东机电设备有限公司上海分公司"_s).join(u' ');
        // The fourth cell is left empty. textLines later drops its line, because the shrunk
        // rectangle of an empty line has no width.
        html += u"<tr>"_s + RTPrn::TableCellHtml(u"2026-01-%1"_s.arg(row % 28 + 1, 2, 10, QChar(u'0')), false)
                + RTPrn::TableCellHtml(digest, false) + RTPrn::TableCellHtml(u"%1.00"_s.arg(row * 37), true)
                + RTPrn::TableCellHtml(QString(), true) + u"</tr>"_s;
    }
    return html + u"</tbody></table>"_s;
}

// One laid-out line of a cell's text, as the rules are checked against it.
struct TextLine
{
    // The page is the line's vertical centre divided by the page height. With pages 1000 high, a
    // centre at 2450 is page 2.
    int page = 0;
    int row = 0;
    // The line's rectangle in document coordinates, shrunk by 2 units on each side.
    QRectF ink;
};

// Every line of text in the table's cells, where the layout put it.
QList<TextLine> textLines(const QTextDocument &doc, const QTextTable &table)
{
    QList<TextLine> lines;
    const qreal pageHeight = doc.pageSize().height();
    for (int r = 0; r < table.rows(); ++r) {
        for (int c = 0; c < table.columns(); ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            // cellAt returns a spanning cell at every position it covers. Only the position equal
            // to the cell's own row and column is taken, so a merged heading is measured once.
            if (cell.row() != r || cell.column() != c)
                continue;
            const QTextBlock block = doc.findBlock(cell.firstPosition());
            // A line's rectangle is relative to its block, so the block's top-left in the document
            // layout is added to it.
            const QPointF origin = doc.documentLayout()->blockBoundingRect(block).topLeft();
            for (int i = 0; i < block.layout()->lineCount(); ++i) {
                // The 2-unit shrink lets a rule that lies on the edge of the line's box neither
                // cross the text nor fail to count as above or below it.
                const QRectF ink = block.layout()->lineAt(i).naturalTextRect().translated(origin).adjusted(2, 2, -2, -2);
                if (ink.width() > 0)
                    lines << TextLine{int(ink.center().y() / pageHeight), r, ink};
            }
        }
    }
    return lines;
}

// A horizontal rule crosses the text if its y lies strictly inside the ink and its x span overlaps
// the ink. Any other rule is taken as vertical and tested by x1 alone. Touching an edge exactly is
// not crossing.
bool crosses(const QLineF &rule, const QRectF &ink)
{
    if (rule.y1() == rule.y2())
        return rule.y1() > ink.top() && rule.y1() < ink.bottom() && std::min(rule.x1(), rule.x2()) < ink.right()
               && std::max(rule.x1(), rule.x2()) > ink.left();
    return rule.x1() > ink.left() && rule.x1() < ink.right() && std::min(rule.y1(), rule.y2()) < ink.bottom()
           && std::max(rule.y1(), rule.y2()) > ink.top();
}

// A horizontal rule above (or below) the text, across its middle.
bool ruledOn(const QList<QLineF> &rules, const QRectF &ink, bool above)
{
    // Any horizontal rule at or beyond the ink's edge counts, however far away it is, provided its
    // span covers the ink's horizontal centre.
    return std::any_of(rules.cbegin(), rules.cend(), [&](const QLineF &rule) {
        return rule.y1() == rule.y2() && (above ? rule.y1() <= ink.top() : rule.y1() >= ink.bottom())
               && std::min(rule.x1(), rule.x2()) < ink.center().x() && std::max(rule.x1(), rule.x2()) > ink.center().x();
    });
}

} // namespace

class TestTableRules : public QObject
{
    Q_OBJECT

private slots:
    void rulesFrameEveryCellAndCrossNoText()
    {
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(u"rules.pdf"_s));
        QTextDocument doc;
        RTPrn::SetUpPrintDocument(doc, printer, WithChineseFace(QFont()));
        doc.setHtml(u"<h2>应付账款明细账</h2>"_s + ledgerHtml());
        // The ledger table is the root frame's first child frame; the h2 heading is a plain block,
        // not a frame.
        const auto *table = qobject_cast<QTextTable *>(doc.rootFrame()->childFrames().value(0));
        QVERIFY(table);
        // The rules are computed once for the laid-out document and then read page by page.
        const TableRules rules(doc, 1);
        const QList<TextLine> lines = textLines(doc, *table);
        // A row is split when two of its lines fall on different pages. The check compares every
        // pair of lines.
        const bool splitsARow = std::any_of(lines.cbegin(), lines.cend(), [&](const TextLine &a) {
            return std::any_of(lines.cbegin(), lines.cend(),
                               [&](const TextLine &b) { return a.row == b.row && a.page != b.page; });
        });
        // Without three pages and a split row, the checks below would not cover the cases this
        // test is for.
        QVERIFY2(doc.pageCount() >= 3 && splitsARow, "the fixture no longer splits a row at a page break");
        for (int page = 0; page < doc.pageCount(); ++page) {
            const QList<QLineF> &pageRules = rules.lines(page);
            QVERIFY2(!pageRules.isEmpty(), qPrintable(u"page %1 has no rules"_s.arg(page + 1)));
            // Inside the page, give or take the layout's rounding.
            const qreal top = page * doc.pageSize().height() - 1, bottom = top + doc.pageSize().height() + 2;
            for (const QLineF &rule : pageRules)
                QVERIFY(std::min(rule.y1(), rule.y2()) >= top && std::max(rule.y1(), rule.y2()) <= bottom);
            for (const TextLine &line : lines) {
                if (line.page != page)
                    continue;
                const QString where = u"page %1 row %2 at %3"_s.arg(page + 1).arg(line.row).arg(line.ink.top());
                for (const QLineF &rule : pageRules)
                    QVERIFY2(!crosses(rule, line.ink), qPrintable(where));
                // Every line needs a rule both above and below it on its own page, including the
                // two halves of a split row.
                QVERIFY2(ruledOn(pageRules, line.ink, true) && ruledOn(pageRules, line.ink, false), qPrintable(where));
            }
        }
    }
};

QTEST_MAIN(TestTableRules)
#include "tst_tablerules.moc"
