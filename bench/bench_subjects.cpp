// The subject balance table and the subject detail ledger of a generated
// ledger whose rows all reached vouchers (a voucher per vendor and month on
// one control subject), each beside the best hand-written SQL aggregate of
// the same figures, with the peak memory of each run.
//     bench_subjects [--ledger-rows R] [--vendors V] [--engine sqlite|pg]
//                    [--pg "Host=...;Port=...;User=..."] [--dir DIR]
#include "benchledger.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "reports/subjectbalance.h"
#include "reports/subjectdetail.h"

#include <cstdio>

using namespace BenchTiming;

namespace {

// Every generated row on subject 220201, posted to its month under a
// voucher per vendor and month, whose first line the detail ledger reads.
void voucherEveryRow(KdDatabase &db)
{
    // The new subject, the row updates and the voucher lines are committed in one step at the end;
    // a statement that throws leaves before the commit is reached.
    KdTransaction transaction(db);
    // Adds subject 220201 only when the code table has no row for it yet, so an account that
    // already holds it gets no second row; its cOther 'AP' is what the balance floor's filter on
    // code.cOther asks for.
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM code WHERE ccode = '220201'")).isValid())
        db.Execute(QStringLiteral("INSERT INTO code (ccode, ccode_name, igrade, bend, bproperty, cother) VALUES"
                                  " ('220201', '应付货款', 1, 1, 0, 'AP')"));
    // Moves every ledger row onto 220201, makes its period its iSignSeq and builds a voucher id
    // from period and vendor: period 4 and vendor V01 give 'B4-V01', so all rows of one vendor in
    // one month share one cPZID.
    db.Execute(QStringLiteral("UPDATE Ap_Detail SET cCode = '220201', iSignSeq = iPeriod,"
                              " cPZID = 'B' || CAST(iPeriod AS VARCHAR(2)) || '-' || cDwCode"));
    // One voucher line per distinct cPZID: the inner query collapses a voucher's rows to its
    // period and latest registration date, ROW_NUMBER numbers the vouchers of each period in cPZID
    // order as ino_id, and inid is 1, the line the detail floor joins on.
    db.Execute(QStringLiteral("INSERT INTO GL_accvouch (coutno_id, coutsysname, coutsign, iperiod, csign, ino_id, inid,"
                              " dbill_date, ccode, ibook)"
                              " SELECT cPZID, 'AP', 'AP', iPeriod, '记', ROW_NUMBER() OVER (PARTITION BY iPeriod ORDER BY cPZID),"
                              " 1, dRegDate, '220201', 1"
                              " FROM (SELECT cPZID, MIN(iPeriod) AS iPeriod, MAX(dRegDate) AS dRegDate FROM Ap_Detail"
                              " GROUP BY cPZID) v"));
    transaction.commit();
}

SubjQuery bySubjectAndVendor(int m1, int m2)
{
    SubjQuery q;
    q.icx = 0;
    q.FLTable = QStringLiteral("Code");
    q.FLCode = q.StrFLXM = q.StrCXXM = QStringLiteral("cCode");
    q.FLName = QStringLiteral("ccode_name");
    q.MXTable = QStringLiteral("Vendor");
    q.MXCode = QStringLiteral("cVenCode");
    q.MXName = QStringLiteral("cVenAbbName");
    q.StrMXXM = QStringLiteral("cDwCode");
    q.IntMonth1 = m1;
    q.IntMonth2 = m2;
    return q;
}

// Counts the rows a report hands over without keeping them, so the time and peak memory measured
// belong to the report itself; discard sets the count back to 0.
class CountingSink : public ReportSink
{
public:
    qint64 rows = 0;
    void addRow(const QString &) override { ++rows; }
    void discard() override { rows = 0; }
};

// The rows of a hand-written statement, all read; its time.
qint64 floorOf(KdDatabase &db, const QString &sql, const QVariantList &values, qint64 *rows, qint64 *cpu)
{
    // Every row is stepped through so the database has to produce the whole result, not only its
    // first rows; the count goes to *rows, the processor time to *cpu, and the wall time is
    // returned.
    return timed([&] {
        qint64 n = 0;
        for (KdReader r = db.Query(sql, values); r.Next();)
            ++n;
        *rows = n;
    }, cpu);
}

// Opening, period and year sums per subject and vendor.
qint64 balanceFloor(KdDatabase &db, int m1, int m2, qint64 *groups, qint64 *cpu)
{
    // Parameters m1, m1, m1, m2: rows before m1 go to the opening as debit minus credit, rows from
    // m1 on to the period sums, every row up to m2 to the year sums; with 4 and 9 a month-3 row
    // counts in opening and year, a month-10 row not at all.
    return floorOf(db, QStringLiteral(
        "SELECT t.cCode, t.cDwCode, MAX(v.cVenAbbName),"
        " SUM(CASE WHEN t.iSignSeq < ? THEN t.iDAmount - t.iCAmount ELSE 0 END),"
        " SUM(CASE WHEN t.iSignSeq >= ? THEN t.iDAmount ELSE 0 END),"
        " SUM(CASE WHEN t.iSignSeq >= ? THEN t.iCAmount ELSE 0 END), SUM(t.iDAmount), SUM(t.iCAmount)"
        " FROM Ap_Detail t INNER JOIN code ON code.ccode = t.cCode LEFT JOIN Vendor v ON v.cVenCode = t.cDwCode"
        " WHERE t.iFlag < 5 AND t.iSignSeq <= ? AND code.cOther = 'AP'"
        " GROUP BY t.cCode, t.cDwCode ORDER BY t.cCode, t.cDwCode"), {m1, m1, m1, m2}, groups, cpu);
}

// The opening per vendor and a line per voucher of the months.
qint64 detailFloor(KdDatabase &db, int m1, int m2, qint64 *lines, qint64 *cpu)
{
    return floorOf(db, QStringLiteral(
        "SELECT 0 AS kind, t.cDwCode AS dw, 0 AS p, '' AS pz, SUM(t.iDAmount - t.iCAmount) AS d, 0 AS c"
        " FROM Ap_Detail t WHERE t.cCode = '220201' AND t.iFlag < 5 AND t.iSignSeq < ? GROUP BY t.cDwCode"
        " UNION ALL SELECT 1, t.cDwCode, t.iSignSeq, t.cPZID, SUM(t.iDAmount), SUM(t.iCAmount)"
        " FROM Ap_Detail t INNER JOIN GL_accvouch g ON g.coutno_id = t.cPZID AND g.inid = 1"
        " WHERE t.cCode = '220201' AND t.iFlag < 5 AND t.iSignSeq >= ? AND t.iSignSeq <= ?"
        " GROUP BY t.cDwCode, t.cPZID, t.iSignSeq ORDER BY 2, 3, 1"), {m1, m1, m2}, lines, cpu);
}

// The ratios divide the report's times by the floor's and print 0 when the floor measured 0 ms;
// the peak is what the process reached since the last resetPeak.
void report(const char *what, int run, qint64 ms, qint64 cpu, qint64 rows, qint64 floorMs, qint64 floorCpu,
            qint64 floorRows)
{
    std::printf("  %s, run %d: %lld ms (cpu %lld, %lld grid rows), hand-written aggregate %lld ms (cpu %lld, %lld rows),"
                " ratio %.2f (cpu %.2f), peak %.0f MB\n",
                what, run, ms, cpu, rows, floorMs, floorCpu, floorRows, floorMs ? double(ms) / double(floorMs) : 0.0,
                floorCpu ? double(cpu) / double(floorCpu) : 0.0, peakMb());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return BenchLedger::run(app, "bench_subjects", QStringLiteral("subjects"), [](KdDatabase &db, bool pg) {
        voucherEveryRow(db);
        if (pg)
            db.Execute(QStringLiteral("ANALYZE"));

        SessionContext values;
        values.cFlag = QStringLiteral("AP");
        values.cLocalExchName = QStringLiteral("人民币");
        values.iYear = 2026;
        values.dLoginDate = QDate(2026, 12, 31);
        values.iQuanDecDgt = 2;
        values.iPriceDecDgt = 2;
        AccPara para;
        EngineContext ctx;
        ctx.db = db;
        ctx.session = &values;
        ctx.para = &para;

        const int m1 = 4, m2 = 9;
        const SubjQuery q = bySubjectAndVendor(m1, m2);
        for (int run = 1; run <= 2; ++run) {
            qint64 floorRows = 0, floorCpu = 0, cpu = 0;
            // Each run measures its own floor right before the report it is compared with, and the
            // peak is reset only after the floor, so it covers the report alone.
            qint64 floorMs = balanceFloor(db, m1, m2, &floorRows, &floorCpu);
            resetPeak();
            CountingSink balance;
            qint64 ms = timed([&] { SubjBalance::FillSubjBalance(ctx, q, QString(), QString(), true, balance); }, &cpu);
            report("subject balance", run, ms, cpu, balance.rows, floorMs, floorCpu, floorRows);

            floorMs = detailFloor(db, m1, m2, &floorRows, &floorCpu);
            resetPeak();
            CountingSink detail;
            // The detail ledger groups by vendor: icx becomes 2, and the FL fields, StrFLXM and
            // StrCXXM take the vendor values of the MX fields, while subject 220201 goes to
            // FillKmMxGridByDw on its own.
            SubjQuery byVendor = q;
            byVendor.icx = 2;
            byVendor.FLTable = byVendor.MXTable;
            byVendor.FLCode = byVendor.MXCode;
            byVendor.FLName = byVendor.MXName;
            byVendor.StrFLXM = byVendor.StrCXXM = byVendor.StrMXXM;
            ms = timed([&] { SubjectDetail::FillKmMxGridByDw(ctx, byVendor, QString(), QStringLiteral("220201"), detail); },
                       &cpu);
            report("subject detail", run, ms, cpu, detail.rows, floorMs, floorCpu, floorRows);
        }
        // Only the last message is shown, once after both runs.
        if (!ctx.messages.lastText().isEmpty())
            std::printf("  messages: %s\n", qPrintable(ctx.messages.lastText()));
    });
}
