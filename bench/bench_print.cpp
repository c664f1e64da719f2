// Printing a ledger report to PDF: a subject detail ledger of --rows rows
// (1,000 and 5,000 by default) printed through the print control, heading
// and tail included, beside the floor: the same table laid out once in
// the print's pages (its paper and margins). The PDF is read back with pdftotext to check that every row
// printed.
//     bench_print [--rows N[,N...]] [--runs K] [--dir DIR]
#include "benchtiming.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/chineseface.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QFontMetricsF>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdio>

namespace {

const QStringList kHeading{QStringLiteral("日期"), QStringLiteral("凭证号"), QStringLiteral("摘要"),
                           QStringLiteral("借方"), QStringLiteral("贷方"), QStringLiteral("方向"),
                           QStringLiteral("余额")};

QStringList ledgerRow(int row, qint64 *balance)
{
    // Every third row (row % 3 == 0) is a credit only and the others are debits only, in cents.
    // For example, row 0 gives a credit of 50000. Row 1 gives a debit of 100000 + 3727 % 9000000 =
    // 103727, so the balance goes from 50000 to -53727.
    const qint64 debit = row % 3 == 0 ? 0 : 100000 + row * 3727 % 9000000;
    const qint64 credit = row % 3 == 0 ? 50000 + row * 7919 % 5000000 : 0;
    *balance += credit - debit;
    // Zero amounts print as an empty cell. Other amounts print in cents / 100 with two decimals
    // and English group separators, so 103727 becomes "1,037.27".
    const auto money = [](qint64 cents) {
        return cents == 0 ? QString() : QLocale(QLocale::English).toString(cents / 100.0, 'f', 2);
    };
    // Rows are spread over the year at row * 365 / 5000 days after the first day, so row 2500
    // falls on day 182. Voucher numbers are padded to four digits (row 0 gives 记-0001); this is
    // the prefix rowsInPdf counts. The direction is 贷 when the balance is at or above zero and 借
    // otherwise, and the balance is shown unsigned.
    return {QDate(2026, 1, 1).addDays(row * 365 / 5000).toString(QStringLiteral("yyyy-MM-dd")),
            QStringLiteral("记-%1").arg(row + 1, 4, 10, QLatin1Char('0')),
            row % 3 == 0 ? QStringLiteral("付款 华东机电设备有限公司 第%1号").arg(row)
                         : QStringLiteral("采购专用发票 %1").arg(100000 + row),
            money(debit), money(credit), *balance >= 0 ? QStringLiteral("贷") : QStringLiteral("借"),
            money(std::abs(*balance))};
}

// Fills the grid with one heading row and `rows` ledger rows, in row order, so that each row's
// balance carries on from the row before.
void fillLedger(KdGrid &grid, int rows)
{
    grid.SetRedraw(false);
    grid.SetCols(int(kHeading.size()));
    // One extra row for the heading. Making that row fixed keeps the ledger rows at grid rows 1 to
    // `rows`.
    grid.SetRows(rows + 1);
    grid.SetFixedRows(1);
    // Column widths, in the same order as kHeading; the loop below reads one for each heading.
    const int widths[] = {1300, 1100, 3600, 1600, 1600, 600, 1700};
    for (int col = 0; col < kHeading.size(); ++col) {
        grid.SetTextMatrix(0, col, kHeading[col]);
        grid.SetColWidth(col, widths[col]);
    }
    qint64 balance = 0;
    for (int row = 0; row < rows; ++row) {
        const QStringList cells = ledgerRow(row, &balance);
        for (int col = 0; col < cells.size(); ++col)
            grid.SetTextMatrix(row + 1, col, cells[col]);
    }
}

// The heading and tail rows the report windows stage for a print.
void writePrintTable(const QString &file)
{
    // Writes a single row into the table `print`. main names this one table as both the title
    // table and the tail table of the print.
    KdDatabase db;
    db.Open(QStringLiteral("Driver=SQLite;Database=") + file);
    db.Execute(QStringLiteral("CREATE TABLE print (Caption TEXT, sdate TEXT, exch TEXT, itemname1 TEXT,"
                              " itemstr1 TEXT, dw TEXT, p_n TEXT, p_date TEXT)"));
    // Eight bound values, one for each of the eight columns created above.
    db.Execute(QStringLiteral("INSERT INTO print VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {QStringLiteral("应付账款明细账"), QStringLiteral("2026年1月-12月"), QStringLiteral("人民币"),
                QStringLiteral("科目"), QStringLiteral("2202 应付账款"), QStringLiteral("演示公司"),
                QStringLiteral("demo"), QStringLiteral("2026-12-16")});
}

// The floor: the same document laid out once in pages on the printer.
int layOutOnce(RTPrn &prn, QPrinter &printer)
{
    // Uses the print's own font and page setup, and the HTML the print control makes for the
    // printer's width. pageCount makes the document lay itself out into pages. Nothing is drawn on
    // the printer.
    const QFont font = WithChineseFace(prn.printFont());
    QTextDocument doc;
    RTPrn::SetUpPrintDocument(doc, printer, font);
    doc.setHtml(prn.documentHtml(QFontMetricsF(font, &printer), printer.width()));
    return doc.pageCount();
}

int rowsInPdf(const QString &pdf)
{
    QProcess p;
    // `-layout` keeps each row on one text line, and "-" sends the text to standard output. Each
    // ledger row carries its voucher prefix once, so the count equals the rows printed. If
    // pdftotext fails to start or gives no output, the count is 0.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(120000);
    return int(QString::fromUtf8(p.readAllStandardOutput()).count(QStringLiteral("记-")));
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform lets the grid and window exist without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Ledger rows, comma-separated."),
                                        QStringLiteral("N"), QStringLiteral("1000,5000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each size."),
                                        QStringLiteral("K"), QStringLiteral("2"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder of the PDF files."),
                                       QStringLiteral("DIR"));
    parser.addOptions({rowsOption, runsOption, dirOption});
    parser.process(app);
    // The scratch folder is removed with `scratch` at exit. It is only used when --dir is not
    // given.
    QTemporaryDir scratch;
    const QString dir = parser.isSet(dirOption) ? parser.value(dirOption) : scratch.path();
    try {
        const QString printTable = dir + QStringLiteral("/bench_print.db");
        // The print table is removed first so CREATE TABLE starts on a fresh file.
        QFile::remove(printTable);
        writePrintTable(printTable);
        for (const QString &size : parser.value(rowsOption).split(QLatin1Char(','))) {
            const int rows = size.toInt();
            // One grid is filled per size and shared by every run of that size. The window is what
            // RTPrn::of looks the print control up by.
            QWidget window;
            KdGrid grid(&window);
            fillLedger(grid, rows);
            for (int run = 1; run <= parser.value(runsOption).toInt(); ++run) {
                // The same PDF is rewritten on each run, so the rows read back are those of this
                // run.
                const QString pdf = dir + QStringLiteral("/bench_print_%1.pdf").arg(rows);
                RTPrn &prn = *RTPrn::of(&window);
                // The print environment is set up again on every run before the grid, the table
                // file, both table names and the output file are set.
                prn.InitPrnEnv(QString(), QString());
                prn.objrtpBodyGrid = &grid;
                prn.strrtpTempBase = printTable;
                prn.strrtpTitleTempTable = QStringLiteral("print");
                prn.strrtpTailTempTable = QStringLiteral("print");
                prn.strrtpOutputFile = pdf;
                qint64 printCpu = 0, floorCpu = 0, printMs = 0, floorMs = 0;
                QPrinter printer(QPrinter::HighResolution);
                // The floor's printer takes the print's paper and margins. It is then switched to
                // PDF so no device is needed.
                prn.setUpPrinter(printer);      // the print's pages: its paper and margins
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(dir + QStringLiteral("/bench_print_floor.pdf"));
                int pages = 0;
                const auto print = [&] { printMs = BenchTiming::timed([&] { prn.rtpPrinting(); }, &printCpu); };
                const auto floor = [&] {
                    floorMs = BenchTiming::timed([&] { pages = layOutOnce(prn, printer); }, &floorCpu);
                };
                // Whichever goes first after the last run's memory was given
                // back pays for taking it again (about a tenth of the time):
                // the runs take turns going first.
                if (run % 2 == 1) {
                    print();
                    floor();
                } else {
                    floor();
                    print();
                }
                // rowsInPdf is called after both timings, so pdftotext's time is counted in
                // neither. The ratio uses processor times (900 ms over 450 ms prints 2.00) and is
                // 0 when the floor took no processor time.
                std::printf("%d rows, run %d (%s first): printed to PDF %lld ms (processor %lld ms; %d rows read back),"
                            " laid out once %lld ms (processor %lld ms; %d pages), ratio %.2f (goal within 2)\n",
                            rows, run, run % 2 == 1 ? "print" : "floor", printMs, printCpu, rowsInPdf(pdf), floorMs, floorCpu, pages,
                            floorCpu ? double(printCpu) / double(floorCpu) : 0.0);
                // Flushing shows each run's line at once even when the output is piped.
                std::fflush(stdout);
            }
        }
    } catch (const KdError &e) {
        // A KdError from the database or the print ends the bench with exit code 1.
        std::fprintf(stderr, "bench_print: %s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
