// The arrears and the payment forecast of a generated ledger, each beside
// the best single hand-written SQL aggregate of the same figures on the same
// database, with the peak memory of each run.
//     bench_analyses [--ledger-rows R] [--vendors V] [--engine sqlite|pg]
//                    [--pg "Host=...;Port=...;User=..."] [--dir DIR]
#include "analysis/arrears.h"
#include "analysis/forecast.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "benchledger.h"
#include "kit/kddatabase.h"

#include <cstdio>

using namespace BenchTiming;

namespace {

// The arrears floor: goods, documents and prepayments per vendor with its
// credit line, largest first, all rows read.
qint64 arrearsFloor(KdDatabase &db, const QDate &cutOff, int *vendors, qint64 *cpu)
{
    // qk takes credit minus debit for all three kinds, while the skd column takes debit minus
    // credit. ORDER BY 5 sorts by qk, the largest first. COALESCE keeps rows whose cProcStyle is
    // NULL, because a bare NULL <> '9H' would drop them.
    const QString sql = QStringLiteral(
        "SELECT a.cDwCode, SUM(CASE WHEN a.cCoVouchType LIKE '0%' THEN a.iCAmount - a.iDAmount ELSE 0 END) AS hk,"
        " SUM(CASE WHEN a.cCoVouchType LIKE 'P%' THEN a.iCAmount - a.iDAmount ELSE 0 END) AS ysk,"
        " SUM(CASE WHEN a.cCoVouchType LIKE '4%' THEN a.iDAmount - a.iCAmount ELSE 0 END) AS skd,"
        " SUM(CASE WHEN a.cCoVouchType LIKE '0%' OR a.cCoVouchType LIKE 'P%' THEN a.iCAmount - a.iDAmount"
        " WHEN a.cCoVouchType LIKE '4%' THEN a.iCAmount - a.iDAmount ELSE 0 END) AS qk, MAX(v.iVenCreLine) AS cre"
        " FROM Ap_Detail a LEFT JOIN Vendor v ON v.cVenCode = a.cDwCode"
        " WHERE a.cFlag = 'AP' AND a.iFlag < 3 AND a.dRegDate <= ? AND COALESCE(a.cProcStyle, '') <> '9H'"
        " GROUP BY a.cDwCode ORDER BY 5 DESC");
    // Every row is read, so fetching counts in the time along with the statement.
    return timed([&] {
        int n = 0;
        for (KdReader r = db.Query(sql, {cutOff}); r.Next();)
            ++n;
        *vendors = n;
    }, cpu);
}

// The forecast floor: per vendor what falls due up to the last date, by
// kind, groups that net to zero left out.
qint64 forecastFloor(KdDatabase &db, const QDate &last, int *vendors, qint64 *cpu)
{
    // A row's due date is its voucher date plus the payment condition's credit days, or plus 0
    // when it has no condition. HAVING drops vendors whose foreign debit minus credit nets to
    // zero, even when their local sums do not.
    const QString sql = QStringLiteral(
        "SELECT a.cDwCode, SUM(a.iCAmount - a.iDAmount) AS total,"
        " SUM(CASE WHEN a.cCoVouchType LIKE '0%' THEN a.iCAmount - a.iDAmount ELSE 0 END) AS hk,"
        " SUM(CASE WHEN a.cCoVouchType LIKE 'P%' THEN a.iCAmount - a.iDAmount ELSE 0 END) AS ys,"
        " SUM(CASE WHEN a.cCoVouchType LIKE '4%' THEN a.iDAmount - a.iCAmount ELSE 0 END) AS pre"
        " FROM Ap_Detail a LEFT JOIN PayCondition p ON p.cPayCode = a.cPayCode"
        " WHERE a.cFlag = 'AP' AND a.iFlag < 3 AND AddDays(a.dVouchDate, COALESCE(p.iPayCreDays, 0)) <= ?"
        " GROUP BY a.cDwCode HAVING SUM(a.iDAmount_f - a.iCAmount_f) <> 0 ORDER BY a.cDwCode");
    // The single placeholder takes the last date; the forecast window's start plays no part in
    // this statement.
    return timed([&] {
        int n = 0;
        for (KdReader r = db.Query(sql, {last}); r.Next();)
            ++n;
        *vendors = n;
    }, cpu);
}

// Prints one comparison line. Each ratio is the run over its floor, and a floor of 0 prints 0.00.
// The peak is whatever peakMb() reports since the last resetPeak.
void report(const char *what, int run, qint64 ms, qint64 cpu, qsizetype rows, qint64 floorMs, qint64 floorCpu, int floorRows)
{
    std::printf("  %s, run %d: %lld ms (cpu %lld, %lld grid rows), hand-written aggregate %lld ms (cpu %lld, %d vendors),"
                " ratio %.2f (cpu %.2f), peak %.0f MB\n",
                what, run, ms, cpu, qlonglong(rows), floorMs, floorCpu, floorRows,
                floorMs ? double(ms) / double(floorMs) : 0.0, floorCpu ? double(cpu) / double(floorCpu) : 0.0, peakMb());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The lambda ignores its bool argument.
    return BenchLedger::run(app, "bench_analyses", QStringLiteral("analyses"), [](KdDatabase &db, bool) {

        SessionContext values;
        values.cFlag = QStringLiteral("AP");
        values.cLocalExchName = QStringLiteral("人民币");
        values.iYear = 2026;
        // The login date is set to the cut-off date.
        values.dLoginDate = QDate(2026, 12, 31);
        AccPara para;
        EngineContext ctx;
        ctx.db = db;
        ctx.session = &values;
        ctx.para = &para;

        const QDate cutOff(2026, 12, 31);
        Arrears::Conditions arrears;
        arrears.cutOff = cutOff;
        Forecast::Conditions forecast;
        // Both forecast objects get the same value.
        forecast.cYcObject = forecast.cMxObject = QStringLiteral("供应商");
        // The forecast window runs from December 1 to the cut-off. Only its end, dYcDate2, reaches
        // forecastFloor.
        forecast.dYcDate1 = QDate(2026, 12, 1);
        forecast.dYcDate2 = cutOff;
        for (int run = 1; run <= 2; ++run) {
            int floorRows = 0;
            qint64 floorCpu = 0, cpu = 0;
            // floorRows, floorCpu and cpu serve both analyses; each floor or timed call overwrites
            // them before its report reads them.
            qint64 floorMs = arrearsFloor(db, cutOff, &floorRows, &floorCpu);
            // The peak is reset after the floor and before the measured run, so each report's peak
            // is that run's own.
            resetPeak();
            qsizetype shown = 0;
            // The time covers computing the rows and turning them into grid rows.
            qint64 ms = timed([&] { shown = Arrears::gridRows(ctx, arrears, Arrears::computeRows(ctx, arrears)).size(); }, &cpu);
            report("arrears", run, ms, cpu, shown, floorMs, floorCpu, floorRows);

            floorMs = forecastFloor(db, forecast.dYcDate2, &floorRows, &floorCpu);
            // The peak is reset again, so the forecast's peak does not include the arrears run.
            resetPeak();
            ms = timed([&] { shown = Forecast::gridRows(forecast, Forecast::compute(ctx, forecast), false, 2).size(); }, &cpu);
            report("forecast", run, ms, cpu, shown, floorMs, floorCpu, floorRows);
        }
    });
}
