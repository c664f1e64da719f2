// The invoice query over generated invoices with the default column set:
// the result list opening (the count and totals from one aggregate, the
// first rows into a report grid) against its goal, and every row as print
// and export read them, beside the bare SQL of the same figures (heads and
// the sums of their lines, every row read), all invoices and one vendor's.
//     bench_queries [--invoices N] [--engine sqlite|pg] [--pg CONN] [--dir DIR]
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "db/accountgenerator.h"
#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "documents/querylist.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/controls/kdgrid.h"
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
    parser.addOptions({invoicesOption, engineOption, pgOption, dirOption});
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
        AccountGenerator::Options options;
        options.invoices = parser.value(invoicesOption).toInt();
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
        for (int run = 1; run <= 2; ++run) {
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
    } catch (const KdError &e) {
        std::fprintf(stderr, "bench_queries: %s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
