// Ledger report figures on a generated scratch account, each beside the
// best hand-written SQL aggregate for the same figures on the same database:
// the business balance table per vendor for one period, built into a report
// grid in a process of its own (so that its peak memory is the report's);
// the detail ledger and the statement of account of every vendor for that
// period the same way.
//   bench_ledger [--ledger-rows R] [--vendors N] [--period P] [--runs K]
//                [--engine sqlite|pg] [--pg "Host=...;Port=...;User=..."] [--dir DIR]
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "db/accountgenerator.h"
#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/controls/kdgrid.h"
#include "platform/modalseam.h"
#include "reports/balancetable.h"
#include "reports/detailledger.h"
#include "reports/statement.h"
#include "reportsui/reportgrid.h"
#include "scratchstore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

// These modes come as argv[1] of child processes that main starts from this same binary. main
// checks for them before it parses any options.
const QString kBalanceMode = QStringLiteral("--balance-session");
const QString kDetailMode = QStringLiteral("--detail-session");
const QString kStatementMode = QStringLiteral("--statement-session");

// Wall-clock milliseconds only; no CPU time is measured here.
qint64 timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.elapsed();
}

// The values come by value, so sorting leaves the caller's vector as it was. For an even count the
// upper middle is taken: 10, 20, 30, 40 gives 30. An empty vector gives 0.
qint64 median(QVector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// what is left-aligned in 72 columns and ms right-aligned in 8, so the lines form columns.
void report(const QString &what, qint64 ms, const QString &note = {})
{
    std::printf("%-72s %8lld ms  %s\n", qPrintable(what), ms, qPrintable(note));
    std::fflush(stdout);
}

// On Linux ru_maxrss is the process's peak resident size in kilobytes, counted since the process
// began. That is why each report is measured in a fresh child.
qint64 peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Child: the balance table per vendor for one period into a report grid,
// as the window builds it. Prints "balance <ms> <peak KB> <grid rows>".
int runBalanceSession(const QString &accountConnect, int period)
{
    // The child opens its own connection from the connect string given on its command line.
    KdDatabase db;
    db.Open(accountConnect);
    SessionContext values;
    values.cFlag = QStringLiteral("AP");
    values.cLocalExchName = QStringLiteral("人民币");
    // The year is the current year, the same one main generates the account for.
    values.iYear = QDate::currentDate().year();
    values.iQuanDecDgt = 2;
    AccPara options;
    EngineContext ctx;
    ctx.db = db;
    ctx.session = &values;
    ctx.para = &options;

    LedgerQuery q;
    // Both the class and the detail are grouped by vendor code, with names taken from cDwName.
    q.StrCXXM = q.StrMXXM = QStringLiteral("cDwCode");
    q.FLName = q.MXName = QStringLiteral("cDwName");
    q.strExch = kAllCurrencies;
    // One period: the first and last months are equal.
    q.IntMonth1 = q.IntMonth2 = period;
    KdGrid grid;
    grid.SetCols(14);
    bool ok = false;
    // Only the build into the grid is timed; opening the database is not.
    const qint64 ms = timed([&] {
        // The sink lives only inside the timed work, so whatever its destructor does is timed too.
        GridSink sink(&grid, nullptr);
        ok = BuildBalanceTable(ctx, q, sink);
    });
    // The failure line's first word is "error", which the parent rejects as not "balance".
    if (!ok) {
        std::printf("error %s\n", qPrintable(ctx.messages.lastText()));
        return 1;
    }
    // Four space-separated words, which runSessions and main split and check for exactly four.
    std::printf("balance %lld %lld %d\n", ms, peakKb(), grid.Rows());
    std::fflush(stdout);
    return 0;
}

// The same figures by the best hand-written statement: the ledger grouped
// bare by vendor, the names joined to the groups. Returns the groups read.
int balanceFloor(KdDatabase &db, int period)
{
    // WHERE keeps iPeriod <= period, so the >= branches hold exactly the asked period, while the <
    // branches hold the opening. The _f sums count only rows whose currency differs from the local
    // name. Vendor names are joined after grouping, so each vendor is looked up once.
    const QString sql = QStringLiteral(
        "SELECT g.cDwCode, v.cVenAbbName, g.BA, g.DA, g.CA, g.BA_f, g.DA_f, g.CA_f, g.BA_s, g.DA_s, g.CA_s FROM ("
        "SELECT cDwCode,"
        " SUM(CASE WHEN iPeriod < ? THEN iCAmount - iDAmount ELSE 0 END) AS BA,"
        " SUM(CASE WHEN iPeriod >= ? THEN iDAmount ELSE 0 END) AS DA,"
        " SUM(CASE WHEN iPeriod >= ? THEN iCAmount ELSE 0 END) AS CA,"
        " SUM(CASE WHEN iPeriod < ? AND cexch_name <> ? THEN iCAmount_f - iDAmount_f ELSE 0 END) AS BA_f,"
        " SUM(CASE WHEN iPeriod >= ? AND cexch_name <> ? THEN iDAmount_f ELSE 0 END) AS DA_f,"
        " SUM(CASE WHEN iPeriod >= ? AND cexch_name <> ? THEN iCAmount_f ELSE 0 END) AS CA_f,"
        " SUM(CASE WHEN iPeriod < ? THEN iCAmount_s - iDAmount_s ELSE 0 END) AS BA_s,"
        " SUM(CASE WHEN iPeriod >= ? THEN iDAmount_s ELSE 0 END) AS DA_s,"
        " SUM(CASE WHEN iPeriod >= ? THEN iCAmount_s ELSE 0 END) AS CA_s"
        " FROM Ap_Detail WHERE cFlag = 'AP' AND iFlag < 3 AND iPeriod <= ? AND cDwCode <> ''"
        " GROUP BY cDwCode) g LEFT JOIN Vendor v ON v.cVenCode = g.cDwCode ORDER BY g.cDwCode");
    const QString local = QStringLiteral("人民币");
    int groups = 0;
    // The thirteen values follow the placeholders in order. BA_f, DA_f and CA_f each take the
    // period and then the local name; the last value bounds iPeriod in WHERE.
    for (KdReader r = db.Query(sql, {period, period, period, period, local, period, local, period, local, period,
                                     period, period, period});
         r.Next();)
        ++groups;
    // Every group is read, so fetching counts in the time.
    return groups;
}

// Child: the detail ledger or the statement of every vendor for one period
// into a report grid, as their windows build them. Prints "<kind> <ms>
// <peak KB> <grid rows>".
int runLedgerSession(const QString &mode, const QString &accountConnect, int period)
{
    KdDatabase db;
    db.Open(accountConnect);
    SessionContext values;
    values.cFlag = QStringLiteral("AP");
    values.cLocalExchName = QStringLiteral("人民币");
    values.iYear = QDate::currentDate().year();
    values.iQuanDecDgt = 2;
    values.iPriceDecDgt = 2;
    AccPara options;
    EngineContext ctx;
    ctx.db = db;
    ctx.session = &values;
    ctx.para = &options;

    LedgerQuery q;
    // The class and detail codes are the vendor code too.
    q.StrCXXM = q.StrMXXM = q.FLCode = q.MXCode = QStringLiteral("cDwCode");
    q.strExch = kAllCurrencies;
    q.IntMonth1 = q.IntMonth2 = period;
    // Any mode other than the detail mode builds the statement; main passes only these two.
    const bool detail = mode == kDetailMode;
    KdGrid grid;
    // The detail grid gets 21 columns, the statement grid 15.
    grid.SetCols(detail ? 21 : 15);
    bool ok = false;
    const qint64 ms = timed([&] {
        GridSink sink(&grid, nullptr);
        ok = detail ? DetailLedger::Build(ctx, q, sink) : Statement::Build(ctx, q, sink);
    });
    if (!ok) {
        std::printf("error %s\n", qPrintable(ctx.messages.lastText()));
        return 1;
    }
    // The first word names the kind, and the three figures follow it as in the balance child.
    std::printf("%s %lld %lld %d\n", detail ? "detail" : "statement", ms, peakKb(), grid.Rows());
    std::fflush(stdout);
    return 0;
}

// The detail ledger's figures by the best hand-written statement: the
// opening sums per vendor before the period and the sums per document of
// the period, grouped bare on the ledger, names joined to the groups, in
// the ledger's order. Returns the rows read.
int detailFloor(KdDatabase &db, int period)
{
    // The %1 text carries two local-name placeholders, and it appears twice in each statement
    // below.
    const QString sums = QStringLiteral(
        "SUM(iDAmount) AS iDAmount, SUM(iCAmount) AS iCAmount,"
        " SUM(CASE WHEN cexch_name <> ? THEN iDAmount_f ELSE 0 END) AS iDAmount_f,"
        " SUM(CASE WHEN cexch_name <> ? THEN iCAmount_f ELSE 0 END) AS iCAmount_f,"
        " SUM(iDAmount_s) AS iDAmount_s, SUM(iCAmount_s) AS iCAmount_s");
    // Opening rows are kind 0 and document rows kind 1, so within each vendor the opening sorts
    // first, then the documents by date. An opening is kept only when its local or foreign balance
    // is nonzero.
    const QString sql = QStringLiteral(
        "SELECT g.*, v.cVenAbbName FROM ("
        "SELECT cDwCode AS FL, 0 AS kind, MIN(dRegDate) AS RgDt, '' AS cVouchID, %1 FROM Ap_Detail"
        " WHERE cFlag = 'AP' AND iFlag < 3 AND iPeriod < ? AND cDwCode <> '' GROUP BY cDwCode"
        " HAVING SUM(iDAmount - iCAmount) <> 0 OR SUM(iDAmount_f - iCAmount_f) <> 0"
        " UNION ALL SELECT cDwCode, 1, dRegDate, cVouchID, %1 FROM Ap_Detail"
        " WHERE cFlag = 'AP' AND iFlag < 3 AND iPeriod = ? AND cDwCode <> ''"
        " GROUP BY cDwCode, dRegDate, cCancelNo, cVouchType, cVouchID, cPZID"
        ") g LEFT JOIN Vendor v ON v.cVenCode = g.FL ORDER BY g.FL, g.kind, g.RgDt").arg(sums);
    const QString local = QStringLiteral("人民币");
    int rows = 0;
    // The order is local, local, period for the opening half (its %1, then iPeriod < ?), then
    // local, local, period for the documents (iPeriod = ?).
    for (KdReader r = db.Query(sql, {local, local, period, local, local, period}); r.Next();)
        ++rows;
    return rows;
}

// The statement's figures the same way: the opening sums per vendor and
// the sums per booked operation of each open item in the period.
int statementFloor(KdDatabase &db, int period)
{
    const QString sums = QStringLiteral(
        "SUM(iDAmount) AS iDAmount, SUM(iCAmount) AS iCAmount,"
        " SUM(CASE WHEN cexch_name <> ? THEN iDAmount_f ELSE 0 END) AS iDAmount_f,"
        " SUM(CASE WHEN cexch_name <> ? THEN iCAmount_f ELSE 0 END) AS iCAmount_f,"
        " SUM(iDAmount_s) AS iDAmount_s, SUM(iCAmount_s) AS iCAmount_s");
    // This opening half has no HAVING and no cDwCode <> '' filter, so a vendor's opening row
    // appears even at zero. RgDt is NULL for openings, and kind 0 places them before the
    // operations.
    const QString sql = QStringLiteral(
        "SELECT g.*, v.cVenAbbName FROM ("
        "SELECT cDwCode AS MX, 0 AS kind, NULL AS RgDt, %1 FROM Ap_Detail"
        " WHERE cFlag = 'AP' AND iFlag < 3 AND iPeriod < ? GROUP BY cDwCode"
        " UNION ALL SELECT cDwCode, 1, MAX(dRegDate), %1 FROM Ap_Detail"
        " WHERE cFlag = 'AP' AND iFlag < 3 AND iPeriod = ?"
        " GROUP BY cDwCode, cProcStyle, cCancelNo, dRegDate, cCoVouchType, cCoVouchID"
        ") g LEFT JOIN Vendor v ON v.cVenCode = g.MX ORDER BY g.MX, g.kind, g.RgDt").arg(sums);
    const QString local = QStringLiteral("人民币");
    int rows = 0;
    // The values follow the same placeholder order as in detailFloor.
    for (KdReader r = db.Query(sql, {local, local, period, local, local, period}); r.Next();)
        ++rows;
    return rows;
}

// Runs a report session `runs` times in processes of its own: the median
// time, the peak memory and the grid's rows.
struct SessionFigures
{
    qint64 ms = 0;
    qint64 peakKb = 0;
    int gridRows = 0;
};

// Each run is a fresh process. The result holds the median time, the highest peak and the last
// run's grid rows.
SessionFigures runSessions(const QString &mode, const QString &connect, int period, int runs)
{
    QVector<qint64> times;
    SessionFigures figures;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        // The child's stderr passes through to ours; stdout is captured for parsing.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {mode, connect, QString::number(period)});
        // The wait is 600000 ms, ten minutes. A child still running by then raises KdError.
        if (!child.waitForFinished(600000))
            throw KdError(QStringLiteral("the report session did not finish"));
        const QStringList said = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        // Any first word other than "error" is accepted as long as exactly four words arrive; an
        // error text of three words would still fail on the first-word test.
        if (said.size() != 4 || said.at(0) == QLatin1String("error"))
            throw KdError(QStringLiteral("the report session failed: %1").arg(said.join(QLatin1Char(' '))));
        times << said.at(1).toLongLong();
        figures.peakKb = std::max(figures.peakKb, said.at(2).toLongLong());
        figures.gridRows = said.at(3).toInt();
    }
    figures.ms = median(times);
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    // The child modes have four arguments: program, mode, connect string and period.
    // QT_QPA_PLATFORM must be set before QApplication is built, so no display is needed.
    if (argc == 4 && (QLatin1String(argv[1]) == kDetailMode || QLatin1String(argv[1]) == kStatementMode)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        ModalSeam::setTestMode(true);
        try {
            return runLedgerSession(app.arguments().at(1), app.arguments().at(2), app.arguments().at(3).toInt());
        } catch (const KdError &e) {
            // Errors go to stdout as an "error" line, where the parent's parsing catches them.
            std::printf("error %s\n", qPrintable(e.description()));
            return 1;
        }
    }
    if (argc == 4 && QLatin1String(argv[1]) == kBalanceMode) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        ModalSeam::setTestMode(true);
        try {
            return runBalanceSession(app.arguments().at(2), app.arguments().at(3).toInt());
        } catch (const KdError &e) {
            std::printf("error %s\n", qPrintable(e.description()));
            return 1;
        }
    }
    // From here on this is the parent, which generates the account and starts the children.
    QCoreApplication app(argc, argv);
    ModalSeam::setTestMode(true);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Ledger report benchmark on a generated scratch account."));
    parser.addHelpOption();
    const QCommandLineOption rowsOption(QStringLiteral("ledger-rows"), QStringLiteral("Ledger rows."), QStringLiteral("R"), QStringLiteral("1000000"));
    const QCommandLineOption vendorsOption(QStringLiteral("vendors"), QStringLiteral("Vendors."), QStringLiteral("N"), QStringLiteral("10000"));
    const QCommandLineOption periodOption(QStringLiteral("period"), QStringLiteral("The period asked."), QStringLiteral("P"), QStringLiteral("6"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each measure (median)."), QStringLiteral("K"), QStringLiteral("3"));
    const QCommandLineOption engineOption(QStringLiteral("engine"), QStringLiteral("sqlite or pg."), QStringLiteral("ENGINE"), QStringLiteral("sqlite"));
    const QCommandLineOption pgOption(QStringLiteral("pg"), QStringLiteral("PostgreSQL server, e.g. Host=/tmp/pg;Port=5432;User=postgres."), QStringLiteral("CONNECT"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder of the SQLite files."), QStringLiteral("DIR"));
    parser.addOptions({rowsOption, vendorsOption, periodOption, runsOption, engineOption, pgOption, dirOption});
    parser.process(app);

    const bool pg = parser.value(engineOption) == QLatin1String("pg");
    // isEmpty also refuses an empty --pg value, not only a missing one.
    if (pg && parser.value(pgOption).isEmpty()) {
        std::fprintf(stderr, "--engine pg needs --pg with the server's connect string\n");
        return 2;
    }
    const int period = parser.value(periodOption).toInt();
    // At least one run, so every median has a value.
    const int runs = std::max(1, parser.value(runsOption).toInt());
    try {
        ScratchStore store(pg ? parser.value(pgOption) : QString(), parser.value(dirOption));
        AccountGenerator::Options options;
        options.linesPerInvoice = 3;
        // Invoices are the rows asked for divided by three lines each, rounded up: 1000000 gives
        // (1000000 + 2) / 3 = 333334.
        options.invoices = int((parser.value(rowsOption).toLongLong() + 2) / 3);
        options.vendors = parser.value(vendorsOption).toInt();
        options.foreignShare = 0.2;
        const int year = QDate::currentDate().year();
        options.from = QDate(year, 1, 1);
        options.to = QDate(year, 12, 31);

        KdDatabase db;
        db.Open(store.accountConnectString(QStringLiteral("ledger")));
        AccountSchema::create(db);
        AccountSetup::enable(db, QStringLiteral("AP"), year, QDate(year, 1, 1));
        qint64 rows = 0;
        AccountGenerator::Totals totals;
        const qint64 generateMs = timed([&] {
            totals = AccountGenerator::generate(db, options);
            // writeLedgerRows returns the ledger row count that is reported beside the totals.
            rows = AccountGenerator::writeLedgerRows(db);
        });
        // A live account's statistics are long gathered; fresh bulk loads have none.
        db.Execute(QStringLiteral("ANALYZE"));
        std::printf("ledger benchmark on %s\n", pg ? "PostgreSQL" : "SQLite");
        report(QStringLiteral("generate %1 vendors, %2 invoices, %3 ledger rows").arg(totals.vendors).arg(totals.invoices).arg(rows),
               generateMs);

        // The floor runs in the parent on its own connection, runs times, and the median is kept.
        QVector<qint64> floors;
        int groups = 0;
        for (int i = 0; i < runs; ++i)
            floors << timed([&] { groups = balanceFloor(db, period); });
        // The connection is closed before any child opens the same account.
        db.Close();

        QVector<qint64> builds;
        qint64 peak = 0;
        int gridRows = 0;
        for (int i = 0; i < runs; ++i) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The same as runSessions, except that the reply must begin with "balance".
            child.start(QCoreApplication::applicationFilePath(),
                        {kBalanceMode, store.accountConnectString(QStringLiteral("ledger")), QString::number(period)});
            if (!child.waitForFinished(600000))
                throw KdError(QStringLiteral("the balance session did not finish"));
            const QStringList said = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
            if (said.size() != 4 || said.at(0) != QLatin1String("balance"))
                throw KdError(QStringLiteral("the balance session failed: %1").arg(said.join(QLatin1Char(' '))));
            builds << said.at(1).toLongLong();
            peak = std::max(peak, said.at(2).toLongLong());
            gridRows = said.at(3).toInt();
        }
        const qint64 build = median(builds);
        const qint64 floor = median(floors);
        report(QStringLiteral("balance table per vendor, period %1, into the grid (%2 rows)").arg(period).arg(gridRows - 2),
               build,
               QStringLiteral("%1x the floor; peak memory %2 MB, goal under 300 MB")
                   .arg(double(build) / std::max<qint64>(1, floor), 0, 'f', 2)
                   .arg(peak / 1024));
        report(QStringLiteral("  floor: Ap_Detail grouped bare by vendor, names joined (%1 groups)").arg(groups), floor);

        // The detail ledger and the statement of every vendor for the period.
        const QString connect = store.accountConnectString(QStringLiteral("ledger"));
        // The other two floors share one connection, which stays open across both reports.
        KdDatabase floorDb;
        floorDb.Open(connect);
        // Each entry ties a child mode to its title, its floor function and the floor's title.
        const struct
        {
            const QString mode;
            const char *title;
            int (*floor)(KdDatabase &, int);
            const char *floorTitle;
        } ledgers[] = {
            {kDetailMode, "detail ledger of every vendor, period %1, into the grid (%2 rows)", detailFloor,
             "  floor: openings and documents grouped bare, names joined (%1 rows)"},
            {kStatementMode, "statement of every vendor, period %1, into the grid (%2 rows)", statementFloor,
             "  floor: openings and operations grouped bare, names joined (%1 rows)"},
        };
        for (const auto &ledger : ledgers) {
            QVector<qint64> ledgerFloors;
            int floorRows = 0;
            // The floors are measured before the children of the same report start.
            for (int i = 0; i < runs; ++i)
                ledgerFloors << timed([&] { floorRows = ledger.floor(floorDb, period); });
            const SessionFigures built = runSessions(ledger.mode, connect, period, runs);
            const qint64 ledgerFloor = median(ledgerFloors);
            report(QString::fromUtf8(ledger.title).arg(period).arg(built.gridRows - 2), built.ms,
                   QStringLiteral("%1x the floor; peak memory %2 MB, goal under 300 MB")
                       .arg(double(built.ms) / std::max<qint64>(1, ledgerFloor), 0, 'f', 2)
                       .arg(built.peakKb / 1024));
            report(QString::fromUtf8(ledger.floorTitle).arg(floorRows), ledgerFloor);
        }
    } catch (const KdError &e) {
        std::fprintf(stderr, "bench_ledger: %s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
