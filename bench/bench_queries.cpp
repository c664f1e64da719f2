// The invoice query over generated invoices with the default column set:
// the result list opening (the count and totals from one aggregate, the
// first rows into a report grid) against its goal, and every row as print
// and export read them, beside the bare SQL of the same figures (heads and
// the sums of their lines, every row read), all invoices and one vendor's.
// Then the note register of --notes notes opening (every row into its grid,
// each note kept as read), against its goal, beside the bare SQL of the same
// rows and beside the watch of one query per note that it replaced.
//     bench_queries [--invoices N] [--notes N] [--only invoices|notes] [--engine sqlite|pg] [--pg CONN] [--dir DIR]
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "db/accountgenerator.h"
#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "documents/querylist.h"
#include "notes/noteregister.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/supergrid.h"
#include "queriesui/querycolumns.h"
#include "scratchstore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <cstdio>

namespace {

qint64 timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.elapsed();
}

// What the list does when it opens: the count and the totals from one
// aggregate, the first fetch of rows (500) into a new grid, the total row
// last. Returns the invoices counted.
int openList(const EngineContext &ctx, const QueryListStatement &s, int *shown, qint64 *aggregateMs)
{
    KdGrid grid;
    grid.SetRows(1);
    grid.SetCols(int(s.fields.size()));
    grid.SetRedraw(false);
    QueryListTotals t;
    *aggregateMs = timed([&] { t = QueryListAggregate(ctx, s); });
    QueryListReader reader(ctx, s, 500);
    for (QStringList cells; grid.Rows() <= 500 && reader.next(cells);)
        grid.AddRowText(cells.join(QLatin1Char('\t')));
    *shown = grid.Rows() - 1;
    grid.AddRowText(QStringLiteral("合计\t") + QueryTotalText(t.sums[1]));
    grid.SetRedraw(true);
    return t.count;
}

// What print and export do: every row into the grid, in one statement.
int fillAll(const EngineContext &ctx, const QueryListStatement &s)
{
    KdGrid grid;
    grid.SetRows(1);
    grid.SetCols(int(s.fields.size()));
    grid.SetRedraw(false);
    QueryListReader reader(ctx, s, 0);
    for (QStringList cells; reader.next(cells);)
        grid.AddRowText(cells.join(QLatin1Char('\t')));
    grid.SetRedraw(true);
    return grid.Rows() - 1;
}

int bareSql(KdDatabase &db, const QString &vendor)
{
    int n = 0;
    const QString where = vendor.isEmpty() ? QString() : QStringLiteral(" WHERE h.cUnitCode = ?");
    const QVariantList params = vendor.isEmpty() ? QVariantList{} : QVariantList{vendor};
    for (KdReader r = db.Query(QStringLiteral("SELECT h.cPBVCode, h.dPBVDate, h.cUnitCode, SUM(l.iOriSum) AS iAmount_f,"
                                              " SUM(l.iSum) AS iAmount FROM PurBillVouch h JOIN PurBillVouchs l"
                                              " ON l.PBVID = h.PBVID%1 GROUP BY h.PBVID, h.cPBVCode, h.dPBVDate,"
                                              " h.cUnitCode ORDER BY h.cPBVCode")
                                   .arg(where),
                               params);
         r.Next();)
        ++n;
    return n;
}

// `count` notes of the generated vendors, every fifth with two interest steps.
void generateNotes(KdDatabase &db, int count)
{
    QStringList vendors;
    for (KdReader r = db.Query(QStringLiteral("SELECT cVenCode FROM Vendor ORDER BY cVenCode")); r.Next();)
        vendors << r.Text(0);
    KdTransaction transaction(db);
    for (int i = 0; i < count; ++i) {
        const QString number = QStringLiteral("N%1").arg(i, 6, 10, QLatin1Char('0'));
        const QString link = QStringLiteral("AP50") + number;
        const QVariant amount = QVariant::fromValue(Money::fromString(QString::number(1000 + i % 997)));
        const QDate signDate = QDate(2026, 1, 1).addDays(i % 300);
        db.Execute(QStringLiteral("INSERT INTO Ap_Note (cLink, cVouchType, cVouchID, cDwCode, iAmount, iRAmount, iRate,"
                                  " dSignDate, dExpireDate, dReceiptDate, bStartFlag, cOperator, cCoVouchType,"
                                  " cCoVouchID, cFlag) VALUES (?, '50', ?, ?, ?, ?, 3.6, ?, ?, ?, 0, 'bench', '49', ?,"
                                  " 'AP')"),
                   {link, number, vendors.value(i % qMax<qsizetype>(1, vendors.size())), amount, amount, signDate,
                    signDate.addMonths(6), signDate, number});
        if (i % 5 == 0)
            for (int step = 0; step < 2; ++step)
                db.Execute(QStringLiteral("INSERT INTO Ap_Note_Sub (cLink, cProcStyle, cCancelNo, dDate, iAmount,"
                                          " iIntrest, cOperator, cFlag) VALUES (?, '9B', ?, ?, 0, ?, 'bench', 'AP')"),
                           {link, QStringLiteral("%1-%2").arg(number).arg(step), signDate.addDays(30 * (step + 1)),
                            QVariant::fromValue(Money::fromString(QStringLiteral("1.25")))});
    }
    transaction.commit();
}

// What the register does when it opens: every note's rows read, kept as
// read, and put into its grid. The notes listed.
int openNoteRegister(EngineContext &ctx)
{
    QVariantList params;
    const Notes::Fill fill = Notes::FillNoteList(ctx, Notes::NoteQuery(ctx, {}, params), params);
    SuperGrid grid;
    grid.SetRedraw(false);
    grid.SetRows(int(fill.rows.size()) + 1);
    grid.SetCols(Notes::ColCount);
    for (int i = 0; i < fill.rows.size(); ++i)
        for (int c = 0; c < Notes::ColCount; ++c)
            grid.SetTextMatrix(i + 1, c, fill.rows.at(i).at(c));
    grid.SetRedraw(true);
    return fill.count;
}

// The same rows by bare SQL, every value read.
int bareNoteRows(KdDatabase &db)
{
    int n = 0;
    for (KdReader r = db.Query(QStringLiteral("SELECT * FROM Ap_NoteVend WHERE cFlag = 'AP'"
                                              " ORDER BY dReceiptDate, Auto_ID, ID"));
         r.Next();) {
        for (int i = 0; i < r.FieldCount(); ++i)
            r.Value(i);
        ++n;
    }
    return n;
}

// The watch the register took before: one query per note after the fill.
int watchPerNote(EngineContext &ctx)
{
    int n = 0;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT Auto_ID, cVouchType FROM Ap_Note WHERE cFlag = 'AP'"));
         r.Next();) {
        Notes::HoldNoteRow(ctx, r.Text(1), r.Long(0));
        ++n;
    }
    return n;
}

void benchNoteRegister(KdDatabase &db, EngineContext &ctx, int notes, bool pg)
{
    const qint64 generateMs = timed([&] { generateNotes(db, notes); });
    if (pg)
        db.Execute(QStringLiteral("ANALYZE"));
    std::printf("%d notes generated in %lld ms\n", notes, generateMs);
    for (int run = 1; run <= 3; ++run) {
        int listed = 0, floorRows = 0, watched = 0;
        const qint64 openMs = timed([&] { listed = openNoteRegister(ctx); });
        const qint64 floorMs = timed([&] { floorRows = bareNoteRows(db); });
        const qint64 perNoteMs = timed([&] { watched = watchPerNote(ctx); });
        std::printf("  run %d: note register opened %lld ms (%d notes; goal under 500 ms, %s), bare SQL %lld ms"
                    " (%d rows), ratio %.2f; the watch of one query per note it replaced %lld ms (%d notes)\n",
                    run, openMs, listed, openMs < 500 ? "met" : "not met", floorMs, floorRows,
                    floorMs ? double(openMs) / double(floorMs) : 0.0, perNoteMs, watched);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption invoicesOption(QStringLiteral("invoices"), QStringLiteral("Invoices."), QStringLiteral("N"),
                                            QStringLiteral("100000"));
    const QCommandLineOption engineOption(QStringLiteral("engine"), QStringLiteral("sqlite or pg."), QStringLiteral("E"),
                                          QStringLiteral("sqlite"));
    const QCommandLineOption pgOption(QStringLiteral("pg"), QStringLiteral("PostgreSQL server connect string."),
                                      QStringLiteral("CONN"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder of the SQLite files."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption notesOption(QStringLiteral("notes"), QStringLiteral("Notes of the register."),
                                         QStringLiteral("N"), QStringLiteral("5000"));
    const QCommandLineOption onlyOption(QStringLiteral("only"), QStringLiteral("invoices or notes."), QStringLiteral("PART"));
    parser.addOptions({invoicesOption, engineOption, pgOption, dirOption, notesOption, onlyOption});
    parser.process(app);
    const bool pg = parser.value(engineOption) == QLatin1String("pg");
    if (pg && !parser.isSet(pgOption)) {
        std::fprintf(stderr, "--engine pg needs --pg with the server's connect string\n");
        return 2;
    }
    try {
        ScratchStore store(pg ? parser.value(pgOption) : QString(), parser.value(dirOption));
        KdDatabase db;
        db.Open(store.accountConnectString(QStringLiteral("queries")));
        AccountSchema::create(db);
        AccountSetup::enable(db, QStringLiteral("AP"), 2026, QDate(2026, 1, 1));
        const QString only = parser.value(onlyOption);
        AccountGenerator::Options options;
        options.invoices = only == QLatin1String("notes") ? 10 : parser.value(invoicesOption).toInt();
        options.vendors = 1000;
        const qint64 generateMs = timed([&] {
            AccountGenerator::generate(db, options);
            AccountGenerator::writeLedgerRows(db);
        });
        if (pg)
            db.Execute(QStringLiteral("ANALYZE"));
        std::printf("%s: %d invoices of %d vendors generated in %lld ms\n", pg ? "PostgreSQL" : "SQLite",
                    options.invoices, options.vendors, generateMs);
        SessionContext values;
        values.cFlag = QStringLiteral("AP");
        EngineContext ctx;
        ctx.db = db;
        ctx.session = &values;
        const QString vendor = db.Scalar(QStringLiteral("SELECT MIN(cUnitCode) FROM PurBillVouch")).toString();
        QueryListStatement s{QStringLiteral("Ap_PurBill"), {}, {}, {QStringLiteral(" WHERE 1=1"), {}}};
        for (const KdColumn &c : QueryDefaultColumns(s.view)) {
            s.fields << c.FieldName;
            if (!c.SortOrder.isEmpty())
                s.orderBy << c.FieldName + QLatin1Char(' ') + c.SortOrder;
        }
        for (int run = 1; run <= 2 && only != QLatin1String("notes"); ++run) {
            for (const QString &dw : {QString(), vendor}) {
                InvoiceConditions c;
                c.cDwCode = dw;
                s.filter = InvoiceQueryFilter(c, false);
                int listed = 0, shown = 0, all = 0, floorRows = 0;
                qint64 aggregateMs = 0;
                const qint64 openMs = timed([&] { listed = openList(ctx, s, &shown, &aggregateMs); });
                const qint64 allMs = timed([&] { all = fillAll(ctx, s); });
                const qint64 floorMs = timed([&] { floorRows = bareSql(db, dw); });
                std::printf("  run %d, %s: list opened %lld ms (aggregate %lld ms; %d invoices, %d rows shown;"
                            " goal under 500 ms, %s),"
                            " every row as print and export read them %lld ms (%d rows), bare SQL %lld ms (%d rows),"
                            " ratio of every row %.2f\n",
                            run, dw.isEmpty() ? "all invoices" : "one vendor", openMs, aggregateMs, listed, shown,
                            openMs < 500 ? "met" : "not met", allMs, all, floorMs, floorRows,
                            floorMs ? double(allMs) / double(floorMs) : 0.0);
                std::fflush(stdout);
            }
        }
        if (only != QLatin1String("invoices"))
            benchNoteRegister(db, ctx, parser.value(notesOption).toInt(), pg);
    } catch (const KdError &e) {
        std::fprintf(stderr, "bench_queries: %s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
