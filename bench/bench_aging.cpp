// Aging of a generated ledger into four buckets per vendor, beside the best
// single hand-written SQL aggregate for the same buckets on the same
// database, with the peak memory of the aging run.
//     bench_aging [--ledger-rows R] [--vendors V] [--engine sqlite|pg]
//                 [--pg "Host=...;Port=...;User=..."] [--dir DIR]
#include "analysis/aging.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "db/accountgenerator.h"
#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "scratchstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <functional>

namespace {

qint64 timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.elapsed();
}

// The process's peak resident memory in MB since the last reset.
double peakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The floor: one statement, each document's balance and latest date, then
// the buckets per vendor, all rows read.
qint64 handWritten(KdDatabase &db, const QDate &cutOff, int *vendors)
{
    const QString sql = QStringLiteral(
        "SELECT cDwCode, SUM(bal) AS Ye, SUM(CASE WHEN zl <= 0 THEN bal ELSE 0 END) AS Q0,"
        " SUM(CASE WHEN zl BETWEEN 1 AND 30 THEN bal ELSE 0 END) AS Q1,"
        " SUM(CASE WHEN zl BETWEEN 31 AND 60 THEN bal ELSE 0 END) AS Q2,"
        " SUM(CASE WHEN zl >= 61 THEN bal ELSE 0 END) AS Q3"
        " FROM (SELECT cDwCode, SUM(COALESCE(iCAmount, 0) - COALESCE(iDAmount, 0)) AS bal,"
        " DayDiff(MAX(dVouchDate), ?) AS zl FROM Ap_Detail"
        " WHERE cFlag = 'AP' AND iFlag < 3 AND cCoVouchType NOT LIKE '4%' AND dRegDate <= ?"
        " GROUP BY cDwCode, cCoVouchType, cCoVouchID HAVING SUM(COALESCE(iCAmount, 0) - COALESCE(iDAmount, 0)) <> 0) d"
        " GROUP BY cDwCode HAVING SUM(bal) <> 0 ORDER BY cDwCode");
    return timed([&] {
        int n = 0;
        for (KdReader r = db.Query(sql, {cutOff, cutOff}); r.Next();)
            ++n;
        *vendors = n;
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rowsOption(QStringLiteral("ledger-rows"), QStringLiteral("Ledger rows."), QStringLiteral("R"), QStringLiteral("1000000"));
    const QCommandLineOption vendorsOption(QStringLiteral("vendors"), QStringLiteral("Vendors."), QStringLiteral("V"), QStringLiteral("10000"));
    const QCommandLineOption engineOption(QStringLiteral("engine"), QStringLiteral("sqlite or pg."), QStringLiteral("E"), QStringLiteral("sqlite"));
    const QCommandLineOption pgOption(QStringLiteral("pg"), QStringLiteral("PostgreSQL server connect string."), QStringLiteral("CONN"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder of the SQLite files."), QStringLiteral("DIR"));
    parser.addOptions({rowsOption, vendorsOption, engineOption, pgOption, dirOption});
    parser.process(app);
    const bool pg = parser.value(engineOption) == QLatin1String("pg");
    if (pg && !parser.isSet(pgOption)) {
        std::fprintf(stderr, "--engine pg needs --pg with the server's connect string\n");
        return 2;
    }
    try {
        ScratchStore store(pg ? parser.value(pgOption) : QString(), parser.value(dirOption));
        KdDatabase db;
        db.Open(store.accountConnectString(QStringLiteral("aging")));
        AccountSchema::create(db);
        AccountSetup::enable(db, QStringLiteral("AP"), 2026, QDate(2026, 1, 1));
        AccountGenerator::Options options;
        options.linesPerInvoice = 3;
        options.invoices = int((parser.value(rowsOption).toLongLong() + 2) / 3);
        options.vendors = parser.value(vendorsOption).toInt();
        options.from = QDate(2026, 1, 1);
        options.to = QDate(2026, 12, 31);
        qint64 rows = 0;
        const qint64 generateMs = timed([&] {
            AccountGenerator::generate(db, options);
            rows = AccountGenerator::writeLedgerRows(db);
        });
        if (pg)
            db.Execute(QStringLiteral("ANALYZE"));
        db.Execute(QStringLiteral("INSERT INTO Ap_BillAge (cNum, iCount, cDays, cFlag) VALUES ('01', 30, '1-30', 'AP'),"
                                  " ('02', 60, '31-60', 'AP'), ('03', 0, '61以上', 'AP')"));
        std::printf("%s: %lld ledger rows of %d vendors generated in %lld ms\n", pg ? "PostgreSQL" : "SQLite",
                    rows, options.vendors, generateMs);

        SessionContext values;
        values.cFlag = QStringLiteral("AP");
        values.cLocalExchName = QStringLiteral("人民币");
        values.iYear = 2026;
        AccPara para;
        EngineContext ctx;
        ctx.db = db;
        ctx.session = &values;
        ctx.para = &para;

        const QDate cutOff(2026, 12, 31);
        for (bool docDate : {true, false}) {
            Aging::Conditions c;
            c.cutOff = cutOff;
            c.bFXRQ = docDate;
            c.workTable = QStringLiteral("TmpYsZlFx_AP_bench100");
            const QVector<Aging::Column> columns = Aging::buildColumns(ctx, c);
            for (int run = 1; run <= 2; ++run) {
                int floorVendors = 0;
                const qint64 floorMs = handWritten(db, cutOff, &floorVendors);
                resetPeak();
                qsizetype shown = 0;
                const qint64 agingMs = timed([&] { shown = Aging::compute(ctx, c, columns).rows.size(); });
                std::printf("  %s basis, run %d: aging %lld ms (%lld grid rows), hand-written aggregate %lld ms"
                            " (%d vendors), ratio %.2f, peak %.0f MB\n",
                            docDate ? "document-date" : "due-date", run, agingMs, qlonglong(shown), floorMs,
                            floorVendors, floorMs ? double(agingMs) / double(floorMs) : 0.0, peakMb());
                std::fflush(stdout);
            }
        }
    } catch (const KdError &e) {
        std::fprintf(stderr, "bench_aging: %s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
