/*
 * Turns a grid, or a caller's painter or row callback, into a printout, a print preview, a PDF, a
 * tab-separated text file or an xlsx sheet. For printing, render builds one HTML document from
 * three parts. The heading and tail come from a template file or from the first row of a print
 * table in an SQLite scratch database, and the body comes from the grid's shown rows and columns.
 * PrintHtml lays that document out on the printer's page, with a style sheet that levels table
 * lines, and shrinks the type until the table fits. paintPages then paints it page by page, with
 * page numbers and table rules. When a PDF file is written, its text maps are rewritten afterwards
 * so that radical and extension code points copy out as the ideographs their glyphs draw.
 * InitPrnEnv resets the per-print settings, and InitPrint, rtpSetMargin and rtpPageSetup fill in
 * the columns and the page before rtpPrinting, rtpPrintPreview or rtpPrintToFile run.
 */
#include "platform/controls/rtprn.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/controls/gridbase.h"
#include "platform/chineseface.h"
#include "platform/controls/pagesetupdialog.h"
#include "platform/controls/tablerules.h"
#include "platform/modalseam.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextDocument>
#include <QWidget>

#include <xlsxwriter.h>

#include <memory>

// The resolution the text layout scales fixed line heights from.
Q_GUI_EXPORT int qt_defaultDpiY();

// The name strrtpPrinterName reports when no printer is installed, in which case output goes to a
// PDF file.
const QString RTPrn::PdfPrinterName = QStringLiteral("PDF");

namespace {

// TableCellHtml keeps a cell text of at most this many characters on one line.
constexpr int kShortText = 8;
// The floor for PrintHtml's shrinking, in points.
constexpr qreal kSmallestPrintPoints = 5;
// The share of the page's width a heading's line may take.
constexpr qreal kLineFits = 0.95;

// A document number or code: letters, digits and marks without a space.
bool isCode(const QString &text)
{
    // From 1 to 24 characters, each a letter, digit, dot, underscore, slash or hyphen. "A-01/2"
    // matches, while "A 01" (a space) and the empty text do not.
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9._/-]{1,24}$"));
    return code.match(text).hasMatch();
}

// Every line in a table's cells gets one height with its baseline at one
// place: the layout would otherwise set a line by the tallest face on it,
// and a cell with Chinese would sit lower than its neighbour's digits. The
// height puts the ink of Chinese and digits in the middle of the line
// (a fixed-height line has its baseline at four fifths of it). Body cells
// start at the top, so a one-line cell stands level with the first line of
// a wrapped neighbour, and a row that a page break splits keeps its
// one-line cells on the page where it starts (centred, they fell into the
// break and printed nowhere); headings are centred.
// Given as the document's style sheet, so the HTML import sets it while it
// builds the tables: setting it cell by cell afterwards lays the whole
// document out again for every cell.
QString levelledTableLines(const QFont &font, const QPaintDevice &device)
{
    // The metrics are for the printer, so every size below is in the printer's pixels; the
    // const_cast is there only because QFontMetricsF takes a non-const device.
    const QFontMetricsF metrics(font, const_cast<QPaintDevice *>(&device));
    const QRectF ink = metrics.tightBoundingRect(QStringLiteral("国8"));
    const qreal below = metrics.tightBoundingRect(QStringLiteral("gjpqy")).bottom();
    // With the baseline at 0.8 of the line, the ink's middle (top+bottom)/2 falls at the line's
    // middle when the height is -(top+bottom)/0.6, and descenders fit the lower fifth when it is
    // at least below/0.2. For example, ink from -7 to 1 gives 10, a descent of 2 gives 10, and
    // with 5% spare the height is 10.5.
    const qreal height = std::max((-ink.top() - ink.bottom()) / 0.6, below / 0.2) * 1.05;
    // The layout scales a fixed line height from the screen's resolution.
    const qreal scaling = qreal(device.logicalDpiY()) / qt_defaultDpiY();
    return QStringLiteral("td, th, td p, th p { line-height: %1px; -qt-line-height-type: fixed }"
                          " td { vertical-align: top } th { vertical-align: middle }")
        .arg(height / scaling, 0, 'f', 3);
}

// Shows how far a long print has come; a short one ends before it shows.
class PrintProgress
{
public:
    // Without a QApplication instance m_dialog stays null, and step returns at once.
    PrintProgress()
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        m_dialog = std::make_unique<QProgressDialog>(QApplication::activeWindow());
        m_dialog->setObjectName(QStringLiteral("RTPrnProgress"));
        m_dialog->setWindowTitle(QStringLiteral("打印"));
        // The dialog is window-modal over the active window and has no cancel button, so a print,
        // once started, runs to its end.
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setCancelButton(nullptr);
        m_dialog->setMinimumDuration(kProgressAfterMs);
        // m_timer counts from construction; step shows the dialog only once 800 ms have passed.
        m_timer.start();
    }

    void step(const QString &text, int done, int total)
    {
        // Each update of a shown dialog repaints the windows: a few a
        // second keep it moving without slowing the print.
        if (!m_dialog || (m_lastStep.isValid() && m_lastStep.elapsed() < kStepEveryMs))
            return;
        m_lastStep.start();
        m_dialog->setLabelText(text);
        // The maximum is held at 1 or more, and the value is capped at the maximum, so a total of
        // 0 still gives a valid range.
        m_dialog->setMaximum(std::max(1, total));
        m_dialog->setValue(std::min(done, total));
        if (!m_dialog->isVisible() && m_timer.elapsed() >= kProgressAfterMs) {
            m_dialog->show();
            // The dialog is shown by hand here; user input is excluded so that events processed
            // mid-print repaint the dialog without letting clicks reach other windows.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }

private:
    static constexpr int kProgressAfterMs = 800;
    static constexpr int kStepEveryMs = 150;
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_timer;
    QElapsedTimer m_lastStep;
};

// Paints the laid-out pages of `doc` one at a time, each page's number at
// the bottom right, in the page setup's bottom margin.
void paintPages(QTextDocument &doc, QPrinter &printer, PrintProgress &progress)
{
    // If the painter cannot begin on the printer, nothing is painted.
    QPainter painter(&printer);
    if (!painter.isActive())
        return;
    // The printer's page in device pixels: SetUpPrintDocument gave the document this same page
    // size, so page i of the layout spans y from i*height to (i+1)*height.
    const QRectF page(0, 0, printer.width(), printer.height());
    // The number's baseline sits below the page rectangle, in the bottom margin, at the font's
    // ascent plus 5 points. At 1200 dpi those 5 points are about 83 pixels.
    const QPointF numberAt(page.width(), page.height() + QFontMetricsF(doc.defaultFont(), &printer).ascent()
                                             + 5 * printer.logicalDpiY() / 72.0);
    const int pages = doc.pageCount();
    // The hairline the tables' rules have always printed in.
    const TableRules rules(doc, 0.5 * printer.logicalDpiY() / qt_defaultDpiY());
    for (int index = 0; index < pages; ++index) {
        progress.step(QStringLiteral("正在打印第 %1 页，共 %2 页…").arg(index + 1).arg(pages), index, pages);
        // The first page is already open when the painter begins, so newPage comes only before the
        // pages after it.
        if (index > 0)
            printer.newPage();
        const QRectF view(0, index * page.height(), page.width(), page.height());
        painter.save();
        // The translation brings this page's slice of the document to the painter's origin, and
        // the clip keeps the lines of the neighbouring pages off it.
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        // Text prints black whatever the application's palette says.
        context.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter, context);
        rules.paint(painter, index);
        // Clipping must be off here, because the page number lies outside the clipped view.
        painter.setClipping(false);
        painter.setFont(doc.defaultFont());
        const QString number = QString::number(index + 1);
        // The number is right-aligned at the page's right edge; view.top() is added back because
        // the painter is still translated.
        painter.drawText(QPointF(numberAt.x() - painter.fontMetrics().horizontalAdvance(number),
                                 numberAt.y() + view.top()),
                         number);
        // Restoring undoes the translation and the clip before the next page.
        painter.restore();
    }
}

bool hasRealPrinter()
{
    // Any installed printer counts; with none, printing and preview fall back to PDF output.
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// A text that reads as an amount or a rate: it has a decimal point. Codes
// such as "0001" stay texts.
bool looksLikeNumber(const QString &text, double *value)
{
    // The text needs at least one digit before and after a decimal point, and commas are allowed
    // in the whole part. "1,234.50" gives 1234.5, "-3.2" matches, and "12" and "0001" do not.
    // value is written only when the pattern matches.
    static const QRegularExpression number(QStringLiteral("^-?[0-9][0-9,]*\\.[0-9]+$"));
    if (!number.match(text.trimmed()).hasMatch())
        return false;
    bool ok = false;
    *value = QString(text.trimmed()).remove(QLatin1Char(',')).toDouble(&ok);
    return ok;
}

// "名称：值" with one colon, however many the caller's name brings.
QString labelled(QString name, const QString &value)
{
    // Every trailing full-width or ASCII colon is stripped, and exactly one full-width colon is
    // added back. An empty name gives the value alone.
    while (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed().isEmpty() ? value : name.trimmed() + QStringLiteral("：") + value;
}

// The currency condition, which callers pass with or without its caption.
QString currencyCondition(QString text)
{
    // One or more leading captions are removed, with spaces allowed inside them, before the single
    // caption is put in front.
    static const QRegularExpression caption(QStringLiteral("^(\\s*币\\s*种\\s*[：:])+"));
    return QStringLiteral("币种：") + text.remove(caption).trimmed();
}

// The conditions line of a report's heading, each caption once.
QStringList conditionsOf(const QVariantMap &row)
{
    // Keys are looked up in lower case, which matches tableRow, since it lower-cases the field
    // names.
    auto v = [&row](const char *key) { return row.value(QLatin1String(key)).toString(); };
    QStringList parts;
    // A pair prints when either its name or its value is set. The parts keep the fixed order item
    // 1, item 2, sdate, exch, str1.
    if (!v("itemname1").isEmpty() || !v("itemstr1").isEmpty())
        parts << labelled(v("itemname1"), v("itemstr1"));
    if (!v("itemname2").isEmpty() || !v("itemstr2").isEmpty())
        parts << labelled(v("itemname2"), v("itemstr2"));
    if (!v("sdate").isEmpty())
        parts << v("sdate");
    if (!v("exch").isEmpty())
        parts << currencyCondition(v("exch"));
    if (!v("str1").isEmpty())
        parts << v("str1");
    return parts;
}

constexpr uint kFirstUnified = 0x4E00, kLastUnified = 0x9FFF, kFirstRadical = 0x2E80;

// Code points below the unified ideographs (radical forms, extension
// characters) whose glyph in the Chinese face is an ideograph's, with that
// ideograph: 力 for U+2F12, 胶 for U+3B35.
const QHash<uint, uint> &sharedGlyphIdeographs()
{
    // The map is built once, on first use. Each unified ideograph's glyph index maps back to the
    // first ideograph that uses it, glyph 0 (no glyph) being skipped, and each lower code whose
    // glyph is among them maps to that ideograph. If the Chinese face gives no valid raw font, the
    // map is empty and characterCode relies on normalisation alone.
    static const QHash<uint, uint> map = [] {
        QHash<uint, uint> result;
        const QRawFont raw = QRawFont::fromFont(SimplifiedChineseFont());
        if (!raw.isValid())
            return result;
        const auto glyphsOf = [&raw](uint first, uint last) {
            QString text;
            // Every code in these ranges fits in one UTF-16 unit, so one QChar stands for each.
            for (uint c = first; c <= last; ++c)
                text += QChar(char16_t(c));
            return raw.glyphIndexesForString(text);
        };
        const QList<quint32> unified = glyphsOf(kFirstUnified, kLastUnified);
        QHash<quint32, uint> byGlyph;
        for (int i = 0; i < unified.size(); ++i) {
            // When two ideographs share a glyph, the lower code keeps it.
            if (unified[i] != 0 && !byGlyph.contains(unified[i]))
                byGlyph.insert(unified[i], kFirstUnified + uint(i));
        }
        const QList<quint32> lower = glyphsOf(kFirstRadical, kFirstUnified - 1);
        for (int i = 0; i < lower.size(); ++i) {
            if (lower[i] != 0 && byGlyph.contains(lower[i]))
                result.insert(kFirstRadical + uint(i), byGlyph.value(lower[i]));
        }
        return result;
    }();
    return map;
}

// A text-map code of a PDF ("2F12") for the ideograph its glyph draws
// ("529B"); any other code unchanged.
QByteArray characterCode(const QByteArray &hex)
{
    bool ok = false;
    const uint code = hex.toUInt(&ok, 16);
    // A text that is not hex, or a code outside radicals-up-to-the-ideographs, comes back as it
    // was.
    if (!ok || code < kFirstRadical || code >= kFirstUnified)
        return hex;
    uint ideograph = sharedGlyphIdeographs().value(code);
    // This is the fallback for codes the glyph map misses: a compatibility form whose NFKC form is
    // one unified ideograph takes that ideograph.
    if (ideograph == 0) {
        const QString normal = QString(QChar(char16_t(code))).normalized(QString::NormalizationForm_KC);
        if (normal.size() == 1 && normal.at(0).unicode() >= kFirstUnified)
            ideograph = normal.at(0).unicode();
    }
    if (ideograph == 0)
        return hex;
    // The result is padded to four digits and follows the input's case, so a lower-case code gets
    // a lower-case answer and the PDF text keeps one style.
    const QByteArray fixed = QByteArray::number(ideograph, 16).rightJustified(4, '0');
    return hex == hex.toLower() ? fixed : fixed.toUpper();
}

} // namespace

// The cells are found greedily, row by row and left to right. Each free cell grows right over
// equal text under the same parent captions, then down while every column of its span repeats the
// text. Empty texts never merge. For example, rows ("A","A","B") and ("x","y","B") give A spanning
// two columns, B spanning two rows, then x and y: four cells.
QList<RTPrn::HeadingCell> RTPrn::mergedHeading(int rows, int cols, const std::function<QString(int, int)> &text)
{
    // Cells inside an earlier span are marked covered, so they are skipped and emit nothing.
    QVector<bool> covered(rows * cols, false);
    const auto free = [&](int r, int c) { return !covered[r * cols + c]; };
    // Columns under one caption in every row above belong together.
    const auto sameParents = [&](int r, int c, int other) {
        for (int above = 0; above < r; ++above) {
            if (text(above, c) != text(above, other))
                return false;
        }
        return true;
    };
    QList<HeadingCell> cells;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (!free(r, c))
                continue;
            // Each free cell yields exactly one HeadingCell, even an empty one, so the cells come
            // out in row order, and within a row in column order.
            HeadingCell cell{r, c, 1, 1, text(r, c)};
            if (!cell.text.isEmpty()) {
                while (c + cell.colSpan < cols && free(r, c + cell.colSpan) && text(r, c + cell.colSpan) == cell.text
                       && sameParents(r, c, c + cell.colSpan))
                    ++cell.colSpan;
                const auto sameBelow = [&](int below) {
                    for (int k = c; k < c + cell.colSpan; ++k) {
                        if (!free(below, k) || text(below, k) != cell.text)
                            return false;
                    }
                    return true;
                };
                // A cell grows downward only while the whole of its column span repeats its text
                // on the next row.
                while (r + cell.rowSpan < rows && sameBelow(r + cell.rowSpan))
                    ++cell.rowSpan;
            }
            for (int rr = r; rr < r + cell.rowSpan; ++rr) {
                for (int k = c; k < c + cell.colSpan; ++k)
                    covered[rr * cols + k] = true;
            }
            cells << cell;
        }
    }
    return cells;
}

// The whole PDF is read, and each CMap from "/CIDInit" up to "endcmap" is rewritten in place; the
// file is written back only when something changed. The result is false when the file cannot be
// opened or fully written, and true when nothing needed changing.
bool RTPrn::MapPdfTextToCharacters(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray pdf = file.readAll();
    file.close();
    // Destinations of the text maps: a single glyph's range ("<0005> <0005>
    // <2F12>"), a range's list ("[<...> <...>]") and a glyph of bfchar.
    static const QRegularExpression entry(
        QStringLiteral("<([0-9A-F]{4})> <([0-9A-F]{4})> (\\[[^\\]]*\\]|<[0-9A-F]{4}>)|<([0-9A-F]{4})> <([0-9A-F]{4})>(?= *\\n)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression code(QStringLiteral("<([0-9A-F]{4})>"), QRegularExpression::CaseInsensitiveOption);
    bool changed = false;
    qsizetype from = 0;
    while ((from = pdf.indexOf("/CIDInit", from)) >= 0) {
        const qsizetype end = pdf.indexOf("endcmap", from);
        if (end < 0)
            break;
        // Latin-1 maps each byte to one character and back, so the binary bytes of the file
        // survive the round trip.
        QString map = QString::fromLatin1(pdf.mid(from, end - from));
        const QString before = map;
        for (const QRegularExpressionMatch &m : entry.globalMatch(before)) {
            // A bfrange with different start and end and a single destination stands for an
            // incrementing run, so its destination is left alone.
            const bool range = m.capturedLength(3) > 0;
            if (range && !m.captured(3).startsWith(QLatin1Char('[')) && m.captured(1) != m.captured(2))
                continue;   // a run of codes: its first is not a radical's
            const int index = range ? 3 : 5;
            QString target = m.captured(index);
            // Each four-digit code is replaced at its own offset, and the replacement is again
            // four digits, so the later offsets stay valid.
            for (const QRegularExpressionMatch &c : code.globalMatch(m.captured(index)))
                target.replace(c.capturedStart(1), 4, QString::fromLatin1(characterCode(c.captured(1).toLatin1())));
            // The positions come from the unchanged text before, and they still fit map because
            // each replacement has the same length.
            map.replace(m.capturedStart(index), target.size(), target);
        }
        if (map != before) {
            // Same length: no offset of the file moves.
            pdf.replace(from, end - from, map.toLatin1());
            changed = true;
        }
        // The search goes on after this map's end, so each map is handled once.
        from = end;
    }
    if (!changed)
        return true;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(pdf) == pdf.size();
}

void RTPrn::PaintMappingPdfText(QPrinter &printer, const std::function<void(QPrinter &)> &paint)
{
    // Only PDF output has a file to map; the time it was last written is noted before painting.
    const QString path = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    const QFileInfo before(path);
    const QDateTime written = before.exists() ? before.lastModified() : QDateTime();
    paint(printer);
    if (path.isEmpty())
        return;
    // A preview paints on screen through the same printer: its file is
    // left as it was, and only a file written now is mapped.
    const QFileInfo after(path);
    if (after.exists() && after.lastModified() != written)
        MapPdfTextToCharacters(path);
}

RTPrn::RTPrn(QObject *parent) : QObject(parent)
{
    // of() finds the control under this name.
    setObjectName(QStringLiteral("RTPrn1"));
}

RTPrn *RTPrn::of(QWidget *window)
{
    // There is one control per window: it is found as a direct child by name, or else created with
    // the window as its Qt parent, so it is deleted with the window. m_parent, set only on
    // creation, is the parent for the control's dialogs.
    if (auto *control = window->findChild<RTPrn *>(QStringLiteral("RTPrn1"), Qt::FindDirectChildrenOnly))
        return control;
    auto *control = new RTPrn(window);
    control->m_parent = window;
    return control;
}

void RTPrn::InitPrnEnv(const QString &flag, const QString &tableNumber)
{
    m_flag = flag;
    m_table = tableNumber;
    objrtpBodyGrid = nullptr;
    objrtpHeader = nullptr;
    strrtpTempBase.clear();
    strrtpTitleTempletFile.clear();
    strrtpTailTempletFile.clear();
    strrtpTitleTempTable.clear();
    strrtpTailTempTable.clear();
    lngrtpType = 1;
    lngrtpBorderType = 1;
    brtpDelRowHeightIs0 = false;
    lngrtpBodyRepeatBegin = lngrtpBodyRepeatEnd = -1;
    brtpUseSetupDialog = false;
    bFitPrintFlag = true;
}

QString RTPrn::strrtpPrinterName() const
{
    // The choice is the default printer, else the first one installed, and the PDF name when there
    // is none.
    if (!hasRealPrinter())
        return PdfPrinterName;
    const QString name = QPrinterInfo::defaultPrinterName();
    return name.isEmpty() ? QPrinterInfo::availablePrinterNames().first() : name;
}

void RTPrn::rtpGetMargin(long &left, long &top, long &right, long &bottom) const
{
    // These are margins in millimetres, in the order left, top, right, bottom, as setUpPrinter
    // passes them.
    left = m_margins[0];
    top = m_margins[1];
    right = m_margins[2];
    bottom = m_margins[3];
}

void RTPrn::rtpSetMargin(long left, long top, long right, long bottom)
{
    // Negative margins are stored as 0.
    m_margins[0] = std::max(0L, left);
    m_margins[1] = std::max(0L, top);
    m_margins[2] = std::max(0L, right);
    m_margins[3] = std::max(0L, bottom);
}

int RTPrn::InitPrint(int position, const QString &text, int n, int m)
{
    // Position -1 clears the columns and allows m of them; -2 clears them and allows none, so
    // every later position returns BadColumn. For example, InitPrint(-1,"",0,4) then
    // InitPrint(2,"Amount",5,0) gives column 2 a caption and kind 5.
    if (position == -1 || position == -2) {
        m_columns.clear();
        m_columnCount = position == -1 ? m : 0;
        return 0;
    }
    if (position < 1 || position > m_columnCount)
        return BadColumn;
    // Columns are keyed from 1, and operator[] creates the entry on its first set.
    ColumnSet &column = m_columns[position];
    if (!text.isEmpty())
        column.caption = text;
    // n 10 sets the width, and 5 or 8 set the kind that the xlsx export reads as number or text
    // columns. Any other n changes only the caption.
    if (n == 10)
        column.width = m;
    else if (n == 5 || n == 8)
        column.kind = n;
    return 0;
}

void RTPrn::setUpPrinter(QPrinter &printer) const
{
    QPageSize size;
    // User paper is held in tenths of a millimetre, so 2100 by 2970 becomes 210 by 297 mm. Any
    // other value is taken as a QPageSize id, and an invalid or custom result falls back to A4.
    if (lngrtpPaperSize == UserPaper && lngrtpPaperWidth > 0 && lngrtpPaperHeight > 0)
        size = QPageSize(QSizeF(lngrtpPaperWidth / 10.0, lngrtpPaperHeight / 10.0), QPageSize::Millimeter);
    else
        size = QPageSize(QPageSize::id(int(lngrtpPaperSize)));
    if (!size.isValid() || size.id() == QPageSize::Custom)
        size = QPageSize(QPageSize::A4);
    printer.setPageSize(size);
    // An orientation of 1 is landscape; any other value is portrait.
    printer.setPageOrientation(lngrtpPaperOrient == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(m_margins[0], m_margins[1], m_margins[2], m_margins[3]), QPageLayout::Millimeter);
}

QString RTPrn::askFile(const QString &filter, const QString &suffix)
{
    QFileDialog dialog(m_parent, QStringLiteral("输出到文件"), QDir::homePath(), filter);
    dialog.setObjectName(QStringLiteral("RTPrnFile"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    // A name typed without an extension takes the one of the chosen file type.
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog](const QString &filter) { dialog.setDefaultSuffix(SuffixOfFilter(filter)); });
    // A cancelled dialog, or one with no file, gives an empty path, which callers treat as
    // cancelled.
    if (ModalSeam::execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return WithFilterSuffix(dialog.selectedFiles().first(), dialog.selectedNameFilter());
}

QString RTPrn::SuffixOfFilter(const QString &nameFilter)
{
    // Only the first "*.x" pattern counts, so "Excel (*.xlsx)" gives "xlsx"; a filter with no
    // pattern gives an empty suffix.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    return pattern.match(nameFilter).captured(1);
}

QString RTPrn::WithFilterSuffix(const QString &path, const QString &nameFilter)
{
    const QString suffix = SuffixOfFilter(nameFilter);
    // The suffix is added only when the path has none. "report" under the xlsx filter becomes
    // "report.xlsx", while "a.txt" stays as it is.
    if (path.isEmpty() || suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + suffix;
}

bool RTPrn::printerForOutput(QPrinter &printer, bool askForFile)
{
    // An installed printer is used directly, and no file is involved.
    if (hasRealPrinter()) {
        printer.setPrinterName(strrtpPrinterName());
        return true;
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    QString file = strrtpOutputFile;
    if (askForFile && !FirstPrint && !m_bookFile.isEmpty()) {
        // Later ledgers of a book run go beside the first one's file.
        const QFileInfo first(m_bookFile);
        // In a book run, the first call (FirstPrint) records its file, for example "/x/book.pdf".
        // Each later one gets "/x/book-2.pdf", then "-3", and so on, without asking.
        file = first.dir().filePath(first.completeBaseName() + QStringLiteral("-%1.").arg(++m_bookPart)
                                    + first.suffix());
    } else if (file.isEmpty() && askForFile) {
        file = askFile(QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("pdf"));
    }
    if (askForFile && FirstPrint) {
        m_bookFile = file;
        m_bookPart = 1;
    }
    printer.setOutputFileName(file);
    // The result is false only when a file was asked for and none was chosen; a preview may go on
    // without a file.
    return !file.isEmpty() || !askForFile;
}

int RTPrn::rtpPrinting()
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer);
    // The system print dialog is offered only when asked for and a printer exists; otherwise
    // output goes to the default printer or a PDF file.
    if (brtpUseSetupDialog && hasRealPrinter()) {
        printer.setPrinterName(strrtpPrinterName());
        QPrintDialog dialog(&printer, m_parent);
        dialog.setObjectName(QStringLiteral("RTPrnPrint"));
        if (ModalSeam::execDialog(&dialog) != QDialog::Accepted)
            return Cancelled;
    } else if (!printerForOutput(printer, true)) {
        return Cancelled;
    }
    // The result is 0 once painting has run, and Cancelled only for a rejected dialog or no file.
    PaintMappingPdfText(printer, [this](QPrinter &p) { render(p); });
    return 0;
}

int RTPrn::rtpPrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer);
    // Without a printer the preview's print button writes the PDF file.
    printerForOutput(printer, false);
    QPrintPreviewDialog dialog(&printer, m_parent);
    dialog.setObjectName(QStringLiteral("RTPrnPreview"));
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    dialog.resize(900, 700);
    // The preview asks for a repaint on each change of its view, and every repaint goes through
    // the same render.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *p) { PaintMappingPdfText(*p, [this](QPrinter &printer) { render(printer); }); });
    ModalSeam::execDialog(&dialog);
    return 0;
}

int RTPrn::rtpPageSetup(long &width, long &height, const QString &title)
{
    // With both width and height 0, no dialog opens, and the call only reports the current
    // settings.
    if (width != 0 || height != 0) {
        PageSetupDialog dialog(m_parent);
        if (!title.trimmed().isEmpty())
            dialog.setWindowTitle(title.trimmed());
        dialog.setPage(lngrtpPaperSize, lngrtpPaperWidth, lngrtpPaperHeight, lngrtpPaperOrient, m_margins);
        if (ModalSeam::execDialog(&dialog) != QDialog::Accepted)
            return Cancelled;
        lngrtpPaperSize = dialog.paper();
        lngrtpPaperWidth = dialog.paperWidth();
        lngrtpPaperHeight = dialog.paperHeight();
        lngrtpPaperOrient = dialog.orientation();
        dialog.margins(m_margins);
    }
    // Width and height are written back only for user paper, in tenths of a millimetre.
    if (lngrtpPaperSize == UserPaper) {
        width = lngrtpPaperWidth;
        height = lngrtpPaperHeight;
    }
    // The paper id is in the low 16 bits and the orientation above them. For example, paper 9 in
    // landscape (1) gives 9 + 65536 = 65545.
    return int(lngrtpPaperSize + lngrtpPaperOrient * 65536);
}

QList<int> RTPrn::shownColumns(const GridBase &grid) const
{
    QList<int> columns;
    for (int col = 0; col < grid.Cols(); ++col) {
        // A column of width 0 is hidden, and it is left out of both the printout and the export.
        if (grid.ColWidth(col) != 0)
            columns << col;
    }
    return columns;
}

bool RTPrn::rowShown(const GridBase &grid, int row) const
{
    // Zero-height rows are dropped only when brtpDelRowHeightIs0 is set; otherwise every row
    // counts as shown.
    return !brtpDelRowHeightIs0 || grid.RowHeight(row) != 0;
}

QList<QStringList> RTPrn::exportRows() const
{
    // Without a grid, the rows come from the caller's rtpBodyRows, or none at all.
    if (!objrtpBodyGrid)
        return rtpBodyRows ? rtpBodyRows() : QList<QStringList>{};
    const GridBase &grid = *objrtpBodyGrid;
    const QList<int> columns = shownColumns(grid);
    QList<QStringList> rows;
    bool captioned = false;
    for (const ColumnSet &c : m_columns)
        captioned = captioned || !c.caption.isEmpty();
    // Once any caption was set through InitPrint, a single heading row takes the place of the
    // grid's fixed rows. Caption i+1 goes to the i-th shown column, falling back to the text of
    // the last fixed row. Without captions, all shown rows are exported, the fixed ones included.
    if (captioned) {
        // One heading row of the export's own captions.
        QStringList heading;
        for (int i = 0; i < columns.size(); ++i) {
            const QString caption = m_columns.value(i + 1).caption;
            heading << (caption.isEmpty() && grid.FixedRows() > 0
                            ? grid.TextMatrix(grid.FixedRows() - 1, columns[i]) : caption);
        }
        rows << heading;
    }
    for (int row = captioned ? grid.FixedRows() : 0; row < grid.Rows(); ++row) {
        if (!rowShown(grid, row))
            continue;
        QStringList cells;
        for (int col : columns)
            cells << grid.TextMatrix(row, col);
        rows << cells;
    }
    return rows;
}

bool RTPrn::writeText(const QString &path, const QList<QStringList> &rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QStringList &row : rows)
        file.write(row.join(QLatin1Char('\t')).toUtf8() + "\r\n");
    // The result is false when the file cannot be opened or any write failed.
    return file.error() == QFileDevice::NoError;
}

QString RTPrn::SheetName(const QString &title)
{
    // A sheet's name holds none of []:*?/\ and at most 31 characters.
    static const QRegularExpression barred(QStringLiteral("[\\[\\]:*?/\\\\]"));
    const QString name = QString(title).remove(barred).trimmed().left(31);
    // A title left empty after stripping gives "Sheet1"; the 31-character limit counts UTF-16
    // units.
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

bool RTPrn::writeXlsx(const QString &path, const XlsxSheet &sheetRows)
{
    const QList<QStringList> &rows = sheetRows.rows;
    const QByteArray name = QFile::encodeName(path);
    // The sheet is laid out with the title rows in bold text, then the heading rows merged and
    // centred, then the body rows typed cell by cell. widths holds sizes in characters, keyed by
    // 0-based column; an entry of zero or less keeps the default.
    lxw_workbook *book = workbook_new(name.constData());
    if (!book)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(book, SheetName(sheetRows.name).toUtf8().constData());
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format *heading = workbook_add_format(book);
    format_set_bold(heading);
    format_set_align(heading, LXW_ALIGN_CENTER);
    format_set_align(heading, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format *amount = workbook_add_format(book);
    format_set_num_format(amount, "#,##0.00");
    lxw_format *day = workbook_add_format(book);
    format_set_num_format(day, "yyyy-mm-dd");
    for (auto it = sheetRows.widths.cbegin(); it != sheetRows.widths.cend(); ++it) {
        if (it.value() > 0)
            worksheet_set_column(sheet, lxw_col_t(it.key()), lxw_col_t(it.key()), it.value(), nullptr);
    }
    // The column headings, a caption over several cells merged into one.
    const int headingEnd = sheetRows.titleRows + sheetRows.headingRows;
    int columns = 0;
    // The headings are as wide as their widest row; in shorter rows, value() supplies empty texts.
    for (int r = sheetRows.titleRows; r < headingEnd && r < rows.size(); ++r)
        columns = std::max(columns, int(rows[r].size()));
    const auto headingText = [&](int r, int c) { return rows.value(sheetRows.titleRows + r).value(c); };
    for (const HeadingCell &cell : mergedHeading(sheetRows.headingRows, columns, headingText)) {
        const lxw_row_t r = lxw_row_t(sheetRows.titleRows + cell.row);
        const QByteArray text = cell.text.toUtf8();
        if (cell.rowSpan > 1 || cell.colSpan > 1)
            worksheet_merge_range(sheet, r, lxw_col_t(cell.col), lxw_row_t(r + cell.rowSpan - 1),
                                  lxw_col_t(cell.col + cell.colSpan - 1), text.constData(), heading);
        else if (!cell.text.isEmpty())
            worksheet_write_string(sheet, r, lxw_col_t(cell.col), text.constData(), heading);
    }
    for (int r = 0; r < rows.size(); ++r) {
        // Heading rows were written above, so this loop skips them.
        if (r >= sheetRows.titleRows && r < headingEnd)
            continue;
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString &text = rows[r][c];
            if (text.isEmpty())
                continue;
            double value = 0;
            const bool title = r < sheetRows.titleRows;
            // Title rows and kind-8 columns are always written as strings. Otherwise, an ISO date
            // becomes a date cell, kind-5 columns are numbers once commas are removed, and other
            // columns are numbers only when looksLikeNumber accepts them.
            const bool text_only = title || sheetRows.textColumns.contains(c);
            const QDate date = text_only ? QDate() : QDate::fromString(text.trimmed(), Qt::ISODate);
            const bool number = !text_only && !date.isValid()
                                && (sheetRows.numberColumns.contains(c)
                                        ? (value = QString(text).remove(QLatin1Char(',')).toDouble(), true)
                                        : looksLikeNumber(text, &value));
            if (date.isValid()) {
                lxw_datetime when{date.year(), date.month(), date.day(), 0, 0, 0};
                worksheet_write_datetime(sheet, lxw_row_t(r), lxw_col_t(c), &when, day);
            } else if (number) {
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), value, amount);
            } else {
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(),
                                       title ? bold : nullptr);
            }
        }
    }
    // Closing the workbook is what writes the file, so its result decides success.
    return workbook_close(book) == LXW_NO_ERROR;
}

int RTPrn::rtpPrintToFile(int how, const QString &file, int n, int visibleColumns)
{
    Q_UNUSED(n)
    Q_UNUSED(visibleColumns)
    const QList<QStringList> rows = exportRows();
    // The heading is one row when captions are set, the grid's fixed rows when not, and none
    // without a grid.
    const int headingRows = objrtpBodyGrid ? (std::any_of(m_columns.cbegin(), m_columns.cend(),
                                                          [](const ColumnSet &c) { return !c.caption.isEmpty(); })
                                                  ? 1 : objrtpBodyGrid->FixedRows())
                                           : 0;
    // With no body rows under the heading, NoData is returned and no file is made.
    if (rows.size() <= headingRows)
        return NoData;
    QString path = !file.isEmpty() ? file : strrtpOutputFile;
    // The file is asked for only when how is -2 and neither the argument nor strrtpOutputFile
    // names one.
    if (path.isEmpty() && how == -2)
        path = askFile(QStringLiteral("Excel 文件 (*.xlsx);;文本文件 (*.txt)"), QStringLiteral("xlsx"));
    if (path.isEmpty())
        return Cancelled;
    // Any suffix other than xlsx, whatever the case, gives a tab-separated text file.
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
        return writeText(path, rows) ? 0 : FileError;
    // The sheet opens as the printout does: the title and conditions above the headings.
    const QStringList title = headingLines();
    QList<QStringList> sheet;
    for (const QString &line : title)
        sheet << QStringList{line};
    if (!title.isEmpty())
        sheet << QStringList{};
    sheet += rows;
    QHash<int, int> widths;
    QSet<int> numbers, texts;
    for (auto it = m_columns.cbegin(); it != m_columns.cend(); ++it) {
        // InitPrint numbers columns from 1, and the sheet from 0.
        widths.insert(it.key() - 1, it.value().width);
        if (it.value().kind == 5)
            numbers.insert(it.key() - 1);
        else if (it.value().kind == 8)
            texts.insert(it.key() - 1);
    }
    // These are fallback widths. A grid column of 1440 twips gives 12 characters, and one of 300
    // twips is raised to 4, since the value is held between 4 and 60.
    if (widths.isEmpty() && objrtpBodyGrid) {
        // Twips to characters, about 120 a character.
        const QList<int> columns = shownColumns(*objrtpBodyGrid);
        for (int i = 0; i < columns.size(); ++i)
            widths.insert(i, std::clamp(objrtpBodyGrid->ColWidth(columns[i]) / 120, 4, 60));
    }
    XlsxSheet out;
    // The sheet's name is the first title line, else the window's title; empty falls to "Sheet1"
    // in SheetName.
    out.name = !title.isEmpty() ? title.first() : m_parent ? m_parent->windowTitle() : QString();
    out.rows = sheet;
    // This counts the heading lines plus the blank row under them, so two lines give 3.
    out.titleRows = int(sheet.size() - rows.size());
    out.headingRows = headingRows;
    out.widths = widths;
    out.numberColumns = numbers;
    out.textColumns = texts;
    return writeXlsx(path, out) ? 0 : FileError;
}

QVariantMap RTPrn::tableRow(const QString &table) const
{
    // Without a scratch database or a table name, the result is an empty row, and with it an empty
    // heading or tail.
    if (strrtpTempBase.isEmpty() || table.isEmpty())
        return {};
    QVariantMap row;
    try {
        KdDatabase db;
        db.Open(QStringLiteral("Driver=SQLite;Database=") + strrtpTempBase);
        // The table's name goes through KdDatabase::checkedName before it is put into the SQL.
        // Only the first row is read, and its field names are lower-cased.
        KdReader reader = db.Query(QStringLiteral("SELECT * FROM ")
                                   + KdDatabase::checkedName(table, {QStringLiteral("print"), QStringLiteral("Print")}));
        if (reader.Next()) {
            for (int i = 0; i < reader.FieldCount(); ++i)
                row.insert(reader.FieldName(i).toLower(), reader.Value(i));
        }
    } catch (const KdError &) {
        // No table: the print goes without its heading.
    }
    return row;
}

// A template file is HTML (or plain text lines) in which "[field]" stands
// for that field of the print table.
QString RTPrn::fromTemplate(const QString &fileName, const QString &table, bool title) const
{
    const QVariantMap row = tableRow(table);
    QFile file(fileName);
    // A readable template wins. Plain text is escaped and its newlines become line breaks, and
    // each "[field]" whose lower-cased name is in the row takes the escaped value; any other stays
    // as written, brackets included.
    if (!fileName.isEmpty() && file.open(QIODevice::ReadOnly)) {
        QString text = QString::fromUtf8(file.readAll());
        if (!Qt::mightBeRichText(text))
            text = esc(text).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        static const QRegularExpression field(QStringLiteral("\\[(\\w+)\\]"));
        QString out;
        qsizetype from = 0;
        for (const QRegularExpressionMatch &m : field.globalMatch(text)) {
            out += text.mid(from, m.capturedStart() - from);
            const QString key = m.captured(1).toLower();
            out += row.contains(key) ? esc(row.value(key).toString()) : m.captured(0);
            from = m.capturedEnd();
        }
        return out + text.mid(from);
    }
    if (row.isEmpty())
        return {};
    auto v = [&row](const char *key) { return row.value(QLatin1String(key)).toString(); };
    // A report's print table has a caption field: the title is the caption and the conditions, and
    // the tail is unit, maker and print date.
    if (row.contains(QStringLiteral("caption"))) {
        if (!title)
            return QStringLiteral("<p>单位：%1&nbsp;&nbsp;&nbsp;&nbsp;制表：%2&nbsp;&nbsp;&nbsp;&nbsp;打印日期：%3</p>")
                .arg(esc(v("dw")), esc(v("p_n")), esc(v("p_date")));
        return QStringLiteral("<h2 align='center'>%1</h2>").arg(esc(v("caption"))) + conditionsHtml(conditionsOf(row));
    }
    // A document's print table: its fields in order, the unit and maker in the tail.
    if (!title)
        return QStringLiteral("<p>单位：%1&nbsp;&nbsp;&nbsp;&nbsp;制单：%2&nbsp;&nbsp;&nbsp;&nbsp;打印日期：%3</p>")
            .arg(esc(v("zd20")), esc(v("zd21")), esc(v("zd22")));
    // The first field is the document's title; the others three a row.
    QStringList parts;
    // The fields zd2 to zd19 that are not blank are kept in order, so a blank field leaves no gap.
    for (int i = 2; i <= 19; ++i) {
        const QString text = v(QStringLiteral("zd%1").arg(i).toLatin1().constData()).trimmed();
        if (!text.isEmpty())
            parts << text;
    }
    return QStringLiteral("<h2 align='center'>%1</h2>").arg(esc(v("zd1"))) + documentFieldsHtml(parts);
}

QString RTPrn::documentFieldsHtml(const QStringList &parts) const
{
    // A field is never broken (a name cut mid-word misreads): one too long
    // for its third of the row takes the next third too, or the whole row.
    constexpr int perRow = 3;
    if (parts.isEmpty())
        return {};
    QString html = QStringLiteral("<table width='100%' cellpadding='3'><tr>");
    int used = 0;
    for (const QString &part : parts) {
        int span = 1;
        // A field's share of the line decides its span. A share of 0.4 exceeds 0.95/3, so the
        // field takes two thirds; a share of 0.7 exceeds 0.95*2/3, so it takes the whole row.
        // Without m_lineShare every field takes one third.
        while (span < perRow && m_lineShare && m_lineShare(part) > kLineFits * span / perRow)
            ++span;
        // A field that does not fit the thirds left in the row starts a new row.
        if (used + span > perRow) {
            html += QStringLiteral("</tr><tr>");
            used = 0;
        }
        html += QStringLiteral("<td colspan='%1' width='%2%' style='white-space:nowrap'>%3</td>")
                    .arg(span)
                    .arg(100 * span / perRow)
                    .arg(esc(part));
        used += span;
    }
    return html + QStringLiteral("</tr></table>");
}

QString RTPrn::conditionsHtml(const QStringList &parts) const
{
    const QString gap = QStringLiteral("    ");
    QStringList lines;
    for (const QString &part : parts) {
        // Parts are packed four spaces apart while the line's share stays within 0.95; without
        // m_lineShare every part joins the first line.
        const bool fits = !lines.isEmpty() && (!m_lineShare || m_lineShare(lines.last() + gap + part) <= kLineFits);
        if (fits)
            lines.last() += gap + part;
        else
            lines << part;
    }
    QStringList html;
    for (const QString &line : lines)
        html << esc(line).replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    return QStringLiteral("<p style='white-space:nowrap'>") + html.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

QStringList RTPrn::headingLines() const
{
    const QVariantMap row = tableRow(strrtpTitleTempTable);
    // Only a report's print table, one with a caption, gives heading lines; a document's table
    // gives none, so its export has no title rows.
    if (row.value(QStringLiteral("caption")).toString().isEmpty())
        return {};
    QStringList lines{row.value(QStringLiteral("caption")).toString()};
    // For the sheet, the conditions go on one line, whatever the page's width.
    const QString conditions = conditionsOf(row).join(QStringLiteral("    "));
    if (!conditions.isEmpty())
        lines << conditions;
    return lines;
}

QString RTPrn::headingHtml() const
{
    return fromTemplate(strrtpTitleTempletFile, strrtpTitleTempTable, true);
}

QString RTPrn::tailHtml() const
{
    return fromTemplate(strrtpTailTempletFile, strrtpTailTempTable, false);
}

// The grid as a table whose heading rows repeat on every page; the body
// takes the page's width, so its fixed columns are on every page too.
QString RTPrn::bodyHtml() const
{
    // Without a grid, or with type 3, the printout has no body.
    if (!objrtpBodyGrid || lngrtpType == 3)
        return {};
    const GridBase &grid = *objrtpBodyGrid;
    QList<int> rows;
    for (int row = grid.FixedRows(); row < grid.Rows(); ++row) {
        if (rowShown(grid, row))
            rows << row;
    }
    if (PageRows <= 0)
        return tableHtml(rows);
    // A book: every page holds its own rows under the heading, and carries
    // its number.
    QString html;
    // In a book, the rows are cut into tables of PageRows, and the heading is repeated after a
    // page break. For example, 45 rows with PageRows 20 and StartPage 5 give tables of 20, 20 and
    // 5 rows, numbered 5, 6 and 7.
    for (qsizetype first = 0, page = 0; first < rows.size(); first += PageRows, ++page) {
        if (page > 0)
            html += QStringLiteral("<div style='page-break-before:always'>") + headingHtml() + QStringLiteral("</div>");
        html += tableHtml(rows.mid(first, PageRows));
        html += QStringLiteral("<p align='right'>第 %1 页</p>").arg(StartPage + page);
    }
    return html;
}

QString RTPrn::tableHtml(const QList<int> &rows) const
{
    const GridBase &grid = *objrtpBodyGrid;
    const QList<int> columns = shownColumns(grid);
    if (columns.isEmpty())
        return {};
    long total = 0;
    for (int col : columns)
        total += std::max(1, grid.ColWidth(col));
    QString html = TableStartHtml(2, lngrtpBorderType > 0) + QStringLiteral("<thead>");
    // A caption the grid shows merged over several cells prints once, over
    // all of them.
    auto headingRows = [&](const GridBase &g, const QList<int> &cols) {
        QList<int> headRows;
        for (int row = 0; row < g.FixedRows(); ++row) {
            if (rowShown(g, row))
                headRows << row;
        }
        // r and c index only the shown heading rows and columns, so hidden ones never split a
        // merge.
        const QList<HeadingCell> cells = mergedHeading(headRows.size(), int(cols.size()), [&](int r, int c) {
            return g.TextMatrix(headRows[r], cols[c]);
        });
        int row = -1;
        for (const HeadingCell &cell : cells) {
            if (cell.row != row) {
                html += row < 0 ? QStringLiteral("<tr>") : QStringLiteral("</tr><tr>");
                row = cell.row;
            }
            long width = 0;
            for (int c = cell.col; c < cell.col + cell.colSpan; ++c)
                width += std::max(1, grid.ColWidth(cols[c]));
            html += HeadingCellHtml(cell.text, int(width * 100 / total), cell.colSpan, cell.rowSpan);
        }
        if (row >= 0)
            html += QStringLiteral("</tr>");
    };
    // A separate header grid's heading rows come first, above the body grid's own fixed rows.
    if (objrtpHeader && objrtpHeader != objrtpBodyGrid)
        headingRows(*objrtpHeader, shownColumns(*objrtpHeader));
    headingRows(grid, columns);
    html += QStringLiteral("</thead><tbody>");
    for (int row : rows) {
        html += QStringLiteral("<tr>");
        for (int col : columns) {
            const QString text = grid.TextMatrix(row, col);
            double value = 0;
            // An amount is right-aligned and kept on one line.
            html += TableCellHtml(text, looksLikeNumber(text, &value));
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table>");
}

QString RTPrn::HeadingCellHtml(const QString &text, int percent, int colSpan, int rowSpan)
{
    return QStringLiteral("<th style='white-space:nowrap' width='%1%' colspan='%2' rowspan='%3'>%4</th>")
        .arg(percent)
        .arg(colSpan)
        .arg(rowSpan)
        .arg(esc(text));
}

QString RTPrn::TableCellHtml(const QString &text, bool amount, bool whole)
{
    // Amounts and short words (期初, 合计) never break inside a cell.
    const bool oneLine = whole || amount || text.size() <= kShortText || isCode(text);
    return QStringLiteral("<td align='%1'%2>%3</td>")
        .arg(amount ? QStringLiteral("right") : QStringLiteral("left"),
             oneLine ? QStringLiteral(" style='white-space:nowrap'") : QString(), esc(text));
}

void RTPrn::SetUpPrintDocument(QTextDocument &doc, QPrinter &printer, const QFont &font)
{
    // The printer is the layout's device before any text goes in, so the
    // text is laid out once, in pages.
    doc.setUndoRedoEnabled(false);
    doc.documentLayout()->setPaintDevice(&printer);
    doc.setDefaultFont(font);
    // The printer's page is already inside the page setup's margins.
    doc.setDocumentMargin(0);
    // The page is the printable area, so pageCount and paintPages use the same page height.
    doc.setPageSize(QSizeF(printer.width(), printer.height()));
    doc.setDefaultStyleSheet(levelledTableLines(font, printer));
}

void RTPrn::PrintHtml(QPrinter &printer, const QFont &font,
                      const std::function<QString(const QFontMetricsF &, qreal)> &html)
{
    // Layout can take long, so the dialog's clock starts before it.
    PrintProgress progress;
    progress.step(QStringLiteral("正在排版…"), 0, 1);
    const qreal width = printer.width();
    QFont type = WithChineseFace(font);
    // A table wider than the page (cells never break an amount) is printed
    // in a smaller type until it fits, rather than cut at the page's edge.
    for (int attempt = 0;; ++attempt) {
        QTextDocument doc;
        SetUpPrintDocument(doc, printer, type);
        // The HTML is built anew for each size, because the heading's fitting measures with the
        // current type.
        doc.setHtml(html(QFontMetricsF(type, &printer), width));
        const qreal needed = doc.idealWidth();
        if (needed <= width || type.pointSizeF() <= kSmallestPrintPoints || attempt == 3) {
            paintPages(doc, printer, progress);
            return;
        }
        type.setPointSizeF(std::max(kSmallestPrintPoints, type.pointSizeF() * width / needed * 0.98));
    }
}

QString RTPrn::TableStartHtml(int padding, bool borders)
{
    return QStringLiteral("<table width='100%' cellspacing='0' cellpadding='%1' %2>")
        .arg(padding)
        .arg(TableRules::MarkupStyle(borders));
}

void RTPrn::render(QPrinter &printer)
{
    // A caller's painter takes over only when no grid was given.
    if (rtpBodyPainter && !objrtpBodyGrid) {
        rtpBodyPainter(printer);
        return;
    }
    PrintHtml(printer, printFont(),
              [this](const QFontMetricsF &metrics, qreal width) { return documentHtml(metrics, width); });
}

QFont RTPrn::printFont() const
{
    const auto *widget = qobject_cast<QWidget *>(parent());
    // This is the font of the parent widget, or a default QFont when the parent is not a widget.
    return widget ? widget->font() : QFont();
}

QString RTPrn::documentHtml(const QFontMetricsF &metrics, qreal width)
{
    // The lambda holds references to metrics and width, which live only during this call. It is
    // set for the fitting in documentFieldsHtml and conditionsHtml, and must be cleared before it
    // returns.
    m_lineShare = [&](const QString &line) { return metrics.horizontalAdvance(line) / width; };
    const QString html = headingHtml() + bodyHtml() + tailHtml();
    m_lineShare = nullptr;
    return html;
}
