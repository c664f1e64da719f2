// Aging of a generated ledger into four buckets per vendor, beside the best
// single hand-written SQL aggregate for the same buckets on the same
// database, with the peak memory of the aging run.
//     bench_aging [--ledger-rows R] [--vendors V] [--engine sqlite|pg]
//                 [--pg "Host=...;Port=...;User=..."] [--dir DIR]
#include "analysis/aging.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "benchledger.h"
#include "kit/kddatabase.h"
#include "ledger/openitems.h"

#include <cstdio>

using namespace BenchTiming;

namespace {

// The floor: one statement, each document's balance and latest date, then
// the buckets per vendor, all rows read.
qint64 handWritten(KdDatabase &db, const QDate &cutOff, bool docDate, int *vendors, qint64 *cpu)
{
    // The due date: each row's date by its own terms, the latest of them.
    const QString basis = docDate ? QStringLiteral("MAX(a.dVouchDate)")
                                  : QStringLiteral("MAX(AddDays(a.dVouchDate, COALESCE(p.iPayCreDays, 0)))");
    // The inner select nets each document's credit minus debit, grouped by vendor, document type
    // and document id. It drops documents that net to zero, and zl is DayDiff of the basis date
    // and the cut-off. The outer select sums those balances per vendor into buckets: zl at most 0,
    // 1 to 30, 31 to 60, and 61 or more. A document with zl 45 adds to Q2 only; Ye is always the
    // sum of all four buckets.
    const QString sql = QStringLiteral(
        "SELECT cDwCode, SUM(bal) AS Ye, SUM(CASE WHEN zl <= 0 THEN bal ELSE 0 END) AS Q0,"
        " SUM(CASE WHEN zl BETWEEN 1 AND 30 THEN bal ELSE 0 END) AS Q1,"
        " SUM(CASE WHEN zl BETWEEN 31 AND 60 THEN bal ELSE 0 END) AS Q2,"
        " SUM(CASE WHEN zl >= 61 THEN bal ELSE 0 END) AS Q3"
        " FROM (SELECT a.cDwCode AS cDwCode, SUM(COALESCE(a.iCAmount, 0) - COALESCE(a.iDAmount, 0)) AS bal,"
        " DayDiff(%1, ?) AS zl FROM Ap_Detail a%2"
        " WHERE a.cFlag = 'AP' AND a.iFlag < 3 AND a.cCoVouchType NOT LIKE '4%' AND a.dRegDate <= ?"
        " GROUP BY a.cDwCode, a.cCoVouchType, a.cCoVouchID"
        " HAVING SUM(COALESCE(a.iCAmount, 0) - COALESCE(a.iDAmount, 0)) <> 0) d"
        " GROUP BY cDwCode HAVING SUM(bal) <> 0 ORDER BY cDwCode")
                            .arg(basis, docDate ? QString() : QStringLiteral(" LEFT JOIN PayCondition p ON p.cPayCode = a.cPayCode"));
    // Only running the statement and reading every row is timed; building the SQL text is not.
    return timed([&] {
        int n = 0;
        // Both placeholders take the cut-off. The first is the DayDiff argument in the select
        // list, the second bounds dRegDate in WHERE, in that textual order.
        for (KdReader r = db.Query(sql, {cutOff, cutOff}); r.Next();)
            ++n;
        *vendors = n;
    }, cpu);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The lambda receives the generated ledger's database and ignores its bool argument.
    return BenchLedger::run(app, "bench_aging", QStringLiteral("aging"), [](KdDatabase &db, bool) {
        // Ap_BillAge is filled before buildColumns runs. Its iCount edges of 30 and 60 are the
        // same edges the hand-written statement's CASE branches use.
        db.Execute(QStringLiteral("INSERT INTO Ap_BillAge (cNum, iCount, cDays, cFlag) VALUES ('01', 30, '1-30', 'AP'),"
                                  " ('02', 60, '31-60', 'AP'), ('03', 0, '61以上', 'AP')"));

        // ctx holds pointers to values and para, which live until the lambda returns, so every run
        // below may use them.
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
        // The document-date basis runs first, then the due-date basis; bFXRQ carries the choice
        // into Aging.
        for (bool docDate : {true, false}) {
            Aging::Conditions c;
            c.cutOff = cutOff;
            c.bFXRQ = docDate;
            c.workTable = QStringLiteral("TmpYsZlFx_AP_bench100");
            const QVector<Aging::Column> columns = Aging::buildColumns(ctx, c);
            // Each basis is measured twice, floor first and then aging, so the two runs' figures
            // can be compared.
            for (int run = 1; run <= 2; ++run) {
                int floorVendors = 0;
                qint64 floorCpu = 0, agingCpu = 0;
                const qint64 floorMs = handWritten(db, cutOff, docDate, &floorVendors, &floorCpu);
                // The peak is reset after the floor query and before the aging, so the printed
                // peak belongs to the aging run.
                resetPeak();
                qsizetype shown = 0;
                const qint64 agingMs = timed([&] { shown = Aging::compute(ctx, c, columns).rows.size(); }, &agingCpu);
                // The ratios are aging over floor; a floor of 0 prints 0.00 instead of dividing by
                // zero. For example, aging at 300 ms against a floor at 120 ms prints 2.50.
                std::printf("  %s basis, run %d: aging %lld ms (cpu %lld, %lld grid rows), hand-written aggregate"
                            " %lld ms (cpu %lld, %d vendors), ratio %.2f (cpu %.2f), peak %.0f MB\n",
                            docDate ? "document-date" : "due-date", run, agingMs, agingCpu, qlonglong(shown), floorMs,
                            floorCpu, floorVendors, floorMs ? double(agingMs) / double(floorMs) : 0.0,
                            floorCpu ? double(agingCpu) / double(floorCpu) : 0.0, peakMb());
                // The flush puts each line out at once, even when stdout is a pipe.
                std::fflush(stdout);
            }
            // Where the time goes: the open-item query alone, the work table, the read.
            OpenItems::Filter f;
            f.kind = OpenItems::Kind::NotSettlements;
            f.local = true;
            f.bookedBy = cutOff;
            f.withoutRecoveries = true;
            f.withNames = false;
            const OpenItems::Query q = OpenItems::select(f);
            qint64 items = 0;
            const qint64 openMs = timed([&] { for (KdReader r = db.Query(q.sql, q.params); r.Next();) ++items; });
            // The work table is dropped first, so the build starts with no table of that name.
            const qint64 buildMs = timed([&] { Aging::dropWorkTable(ctx, c.workTable); Aging::buildWorkTable(ctx, c); });
            const qint64 readMs = timed([&] { Aging::fillAgingRows(ctx, c, columns); });
            // The table is dropped again, so the next basis's compute starts without it.
            Aging::dropWorkTable(ctx, c.workTable);
            std::printf("    open items %lld ms (%lld items), work table %lld ms, grouped read %lld ms\n", openMs, items,
                        buildMs, readMs);
        }
    });
}
