#pragma once

#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/controls/gridbase.h"
class QFont;
class QFontMetricsF;
class QPrinter;
class QTextDocument;
class QWidget;

// The print control of a printing window (always named "RTPrn1"): prints,
// previews, exports and sets up the page of a grid report or of a document
// that paints itself. A heading and a tail come from a one-row table of the
// session's temporary database, laid out by a template file when there is
// one.
//
// A machine without a printer prints to PDF: the printer name is then
// PdfPrinterName, and printing writes the PDF file strrtpOutputFile, or asks
// for one.
//
// Page sizes are the usual paper numbers (9 A4, 8 A3, 11 A5, 1 Letter, ...;
// 256 a size of its own in tenths of a millimetre); orientation 0 portrait,
// 1 landscape; margins in millimetres.
class RTPrn : public QObject
{
    Q_OBJECT
public:
    // Results beside 0.
    enum Result { NoData = 67, FileError = 75, BadColumn = 380, NoDefaultPrinter = -1, Cancelled = 1002 };

    static const QString PdfPrinterName;
    static constexpr int UserPaper = 256;

    explicit RTPrn(QObject *parent = nullptr);

    // The control of a window: its child "RTPrn1", made on first use.
    static RTPrn *of(QWidget *window);

    // Starts a print: every setting back to its default; the page (paper,
    // orientation, margins), the output file and the body painter stay.
    void InitPrnEnv(const QString &flag, const QString &tableNumber);

    // The default printer; PdfPrinterName without one.
    QString strrtpPrinterName() const;

    // ---- settings
    QPointer<GridBase> objrtpBodyGrid;
    QPointer<GridBase> objrtpHeader;     // printed above the body's own heading rows
    QString strrtpTempBase;              // the temporary database's file
    QString strrtpTitleTempletFile, strrtpTailTempletFile;
    QString strrtpTitleTempTable, strrtpTailTempTable;
    long lngrtpType = 1;                 // 1 grid, 3 no body, 5 grid with a row header
    long lngrtpBorderType = 1;
    long lngrtpPaperSize = 9;
    long lngrtpPaperWidth = 0, lngrtpPaperHeight = 0;   // for paper 256
    long lngrtpPaperOrient = 0;
    bool brtpDelRowHeightIs0 = false;
    long lngrtpBodyRepeatBegin = -1, lngrtpBodyRepeatEnd = -1;  // columns repeated on every page
    bool brtpUseSetupDialog = false;
    bool bFitPrintFlag = true;           // a wide body shrinks to the page width
    // Books: pages of exactly PageRows shown body rows (0: as they fall),
    // numbered from StartPage. FirstPrint and LastPageCut are the book
    // run's own marks (the first ledger of a run; an incomplete last page
    // held back); TableLine is the stationery's line setting.
    long PageRows = 0;
    long StartPage = 1;
    bool FirstPrint = true;
    bool LastPageCut = false;
    long TableLine = 0;
    QString strrtpOutputFile;            // where printing without a printer, or an export, goes
    // A body that paints itself (a document card) in place of a grid.
    std::function<void(QPrinter &)> rtpBodyPainter;
    // The rows an export of such a body writes.
    std::function<QList<QStringList>()> rtpBodyRows;

    // ---- commands
    // Export of the body grid: `how` -2 asks for the file unless one is
    // given in `file` or strrtpOutputFile; XLSX by a ".xlsx" name, else
    // tab-separated text. Returns 0, NoData, FileError or Cancelled.
    int rtpPrintToFile(int how, const QString &file, int n, int visibleColumns);
    // Page set-up. Width and height 0 only read the current settings back;
    // otherwise the set-up dialog. Returns NoDefaultPrinter, Cancelled or
    // paper + orientation * 65536 (width and height set for paper 256).
    int rtpPageSetup(long &width, long &height, const QString &title);
    int rtpPrinting();                   // 0 printed, Cancelled
    int rtpPrintPreview();
    void rtpSetParent(QWidget *parent) { m_parent = parent; }
    void rtpGetMargin(long &left, long &top, long &right, long &bottom) const;
    void rtpSetMargin(long left, long top, long right, long bottom);
    // Column set-up of an export: (-1, "", n, count) starts it for `count`
    // visible columns, (-2, ...) ends it; a position 1..count sets that
    // column: its caption when `text` is not empty, and by `n` 10 its width
    // in characters `m`, 5 a number column, 8 a text column.
    int InitPrint(int position, const QString &text, int n, int m);

    // What preview and printing draw.
    void render(QPrinter &printer);
    // What render prints of a grid report: heading, body and tail as HTML
    // for a page `width` wide in the type of `metrics`; and that type.
    QString documentHtml(const QFontMetricsF &metrics, qreal width);
    QFont printFont() const;
    // The paper, orientation and margins the print puts on `printer`.
    void setUpPrinter(QPrinter &printer) const;
    // Prints the HTML `html` gives for a default font (its metrics on the
    // printer) and the page's width: asked again in a smaller type while
    // its tables are wider than the page. Each row of a table prints its
    // texts on one baseline, centred in their cells.
    static void PrintHtml(QPrinter &printer, const QFont &font,
                          const std::function<QString(const QFontMetricsF &, qreal)> &html);
    // A document laid out for printing on `printer` in `font`: pages of the
    // printer's size less margins of 2 cm, and the table lines levelled as
    // PrintHtml has them.
    static void SetUpPrintDocument(QTextDocument &doc, QPrinter &printer, const QFont &font);
    // The start of a printed table as wide as the page, its cells `padding`
    // apart from their text, ruled in thin lines when `borders` is set.
    static QString TableStartHtml(int padding, bool borders = true);
    // A column heading of such a table: never broken, `percent` of the
    // table's width, so a text column keeps its share beside the amounts.
    static QString HeadingCellHtml(const QString &text, int percent, int colSpan = 1, int rowSpan = 1);
    // A body cell of such a table: an amount to the right and never broken.
    // `whole` keeps a longer text on one line too.
    static QString TableCellHtml(const QString &text, bool amount, bool whole = false);
    // The rows an export writes: visible columns, heading rows first.
    QList<QStringList> exportRows() const;
    // The heading and tail as HTML (from the templates or the default layout).
    QString headingHtml() const;
    // A report's title and its conditions line as plain text (none for a
    // document's heading).
    QStringList headingLines() const;
    // The extension of a file dialog's name filter ("文本文件 (*.txt)": "txt"),
    // and a path given it when it has none.
    static QString SuffixOfFilter(const QString &nameFilter);
    static QString WithFilterSuffix(const QString &path, const QString &nameFilter);
    QString tailHtml() const;

    // Writers of an export, by the file's name.
    // An XLSX sheet: named after the report; title rows, then heading rows
    // (a caption repeated over its cells is merged), then the body, whose
    // amounts are numbers and dates ("2026-12-14") date cells; text
    // columns stay text. Widths in characters by column.
    struct XlsxSheet
    {
        QString name;
        QList<QStringList> rows;
        int titleRows = 0;
        int headingRows = 0;
        QHash<int, int> widths;
        QSet<int> numberColumns, textColumns;
    };
    static bool writeXlsx(const QString &path, const XlsxSheet &sheet);
    // A title as a sheet's name: without the characters a name may not
    // hold, at most 31 long; "Sheet1" when nothing is left.
    static QString SheetName(const QString &title);
    static bool writeText(const QString &path, const QList<QStringList> &rows);
    // A PDF's text maps name a glyph shared by a character and its radical
    // form (力 and U+2F12) by the radical: rewritten to the character, so
    // that the text copied or searched is the text shown. False when the
    // file cannot be read or written.
    static bool MapPdfTextToCharacters(const QString &path);
    // Paints a print through `paint`; a PDF file the printer wrote then has
    // its text maps set right. Every print that may go to a PDF file (print,
    // and the preview's own print button) paints through here.
    static void PaintMappingPdfText(QPrinter &printer, const std::function<void(QPrinter &)> &paint);

    // A heading's cells with a caption the cells right of it or below it
    // repeat merged into one: row by row, left to right.
    struct HeadingCell
    {
        int row = 0;
        int col = 0;
        int rowSpan = 1;
        int colSpan = 1;
        QString text;
    };
    static QList<HeadingCell> mergedHeading(int rows, int cols, const std::function<QString(int, int)> &text);

private:
    struct ColumnSet
    {
        QString caption;
        int width = 0;
        int kind = 0;    // 5 number, 8 text
    };

    bool printerForOutput(QPrinter &printer, bool askFile);
    QString bodyHtml() const;
    QString tableHtml(const QList<int> &rows) const;
    QVariantMap tableRow(const QString &table) const;
    QString fromTemplate(const QString &file, const QString &table, bool title) const;
    // A document's heading fields in rows of three, each whole.
    QString documentFieldsHtml(const QStringList &parts) const;
    // A heading's conditions, broken into lines between conditions only.
    QString conditionsHtml(const QStringList &parts) const;
    QList<int> shownColumns(const GridBase &grid) const;
    bool rowShown(const GridBase &grid, int row) const;
    QString askFile(const QString &filter, const QString &suffix);

    QString m_flag;
    QString m_table;
    QString m_bookFile;     // the first PDF file of a book run
    int m_bookPart = 1;
    QPointer<QWidget> m_parent;
    long m_margins[4] = {20, 15, 20, 15};
    QHash<int, ColumnSet> m_columns;
    int m_columnCount = 0;
    // The share of the page's width a line of the heading takes on the page
    // being rendered; unset outside a rendering, where a heading is one line.
    std::function<qreal(const QString &)> m_lineShare;
};
