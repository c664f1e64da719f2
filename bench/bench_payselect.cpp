// Payment selection on a generated account, each figure beside its floor:
// the list of the open invoices of every vendor against one grouped query of
// the same open items (each the median of three runs after an untimed one), and the payments (one per vendor, written off at once)
// against writing the same payment rows, ledger rows and invoice balances
// with bare prepared statements.
//   bench_payselect [--vendors N] [--invoices M] [--engine sqlite|pg] [--pg CONN] [--dir DIR]
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "db/accountgenerator.h"
#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "kit/kdbillno.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/taskservice.h"
#include "benchsession.h"
#include "scratchstore.h"
#include "settlement/jsdstore.h"
#include "settlement/payselect.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

qint64 timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.elapsed();
}

double timedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The median of three runs after one that is not timed, whose time goes to
// *first: a single run swings with the caches and the memory new to the
// process by as much as the floor itself.
double medianMs(const std::function<void()> &work, double *first = nullptr)
{
    const double once = timedMs(work);
    if (first)
        *first = once;
    std::vector<double> times;
    for (int run = 0; run < 3; ++run)
        times.push_back(timedMs(work));
    std::sort(times.begin(), times.end());
    return times[1];
}

double ratio(double ms, double floorMs)
{
    return floorMs > 0 ? ms / floorMs : 0.0;
}

void report(const QString &what, double ms, const QString &note = {})
{
    std::printf("%-64s %8.1f ms  %s\n", qPrintable(what), ms, qPrintable(note));
    std::fflush(stdout);
}

// Reads every row of a floor's statement; the median of its times.
double timedRows(KdDatabase &db, const QString &sql, int *items)
{
    return medianMs([&] {
        *items = 0;
        for (KdReader r = db.Query(sql); r.Next();)
            ++*items;
    });
}

// The floor of the list: the open items of the vendors in one grouped query.
double listFloor(KdDatabase &db, int *items)
{
    return timedRows(db, QStringLiteral(
        "SELECT cDwCode, cCoVouchType, cCoVouchID, SUM(COALESCE(iCAmount_f, 0) - COALESCE(iDAmount_f, 0))"
        " AS iRAmount_f FROM Ap_Detail WHERE cFlag = 'AP' AND iFlag < 3 AND cSign = 'Z'"
        " GROUP BY cDwCode, cCoVouchType, cCoVouchID"
        " HAVING SUM(COALESCE(iCAmount_f, 0) - COALESCE(iDAmount_f, 0)) <> 0"), items);
}

// A second floor that reads what the list shows: the same open items,
// grouped by kind and sign as well (a tax row is an item of its own), with
// their dates, department, person, digest, terms, amount and balance as
// plain MAX and SUM, no rule applied.
double shownColumnsFloor(KdDatabase &db, int *items)
{
    return timedRows(db, QStringLiteral(
        "SELECT cDwCode, cCoVouchType, cCoVouchID, iFlag, cSign, MAX(dVouchDate), MIN(dVouchDate),"
        " MAX(cDeptCode), MAX(cPerson), MAX(cDigest), MAX(cexch_name), MAX(cPayCode),"
        " SUM(COALESCE(iCAmount_f, 0)), SUM(COALESCE(iCAmount_f, 0) - COALESCE(iDAmount_f, 0)) AS iRAmount_f"
        " FROM Ap_Detail WHERE cFlag = 'AP' AND iFlag < 3 AND cSign = 'Z'"
        " GROUP BY cDwCode, cCoVouchType, cCoVouchID, iFlag, cSign"
        " HAVING SUM(COALESCE(iCAmount_f, 0) - COALESCE(iDAmount_f, 0)) <> 0"), items);
}

// The floor of the payments: per vendor its payment row, one ledger row per
// invoice and the invoice lines' balances, by prepared statements, each
// vendor in a transaction of its own that commits, as every payment must
// stand alone. Its rows and balances are undone afterwards, untimed, so the
// engine meets the same account.
qint64 paymentsFloor(KdDatabase &db, const SelectPayList &list)
{
    db.Execute(QStringLiteral("CREATE TEMP TABLE bench_balances AS SELECT ID, iOriTotal, iTotal FROM PurBillVouchs"));
    const qint64 ms = timed([&] {
        KdStatement payment = db.Prepare(QStringLiteral(
            "INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cexch_name, iExchRate,"
            " iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, iPayForOther, cSrcFlag)"
            " VALUES ('49', ?, 'AP', ?, 12, ?, '人民币', 1, ?, ?, 0, 0, 0, 0, 'A')"));
        KdStatement ledger = db.Prepare(QStringLiteral(
            "INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode, cexch_name, iExchRate,"
            " iDAmount, iDAmount_f, cFlag, cProcStyle, cCancelNo, iFlag, cCoVouchType, cCoVouchID, cSign)"
            " VALUES (12, '49', ?, ?, ?, ?, '人民币', 1, ?, ?, 'AP', '9P', ?, 0, ?, ?, 'Z')"));
        KdStatement balance = db.Prepare(QStringLiteral(
            "UPDATE PurBillVouchs SET iOriTotal = iOriSum, iTotal = iSum WHERE PBVID IN"
            " (SELECT PBVID FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?)"));
        // Each vendor's paid rows, found in one pass over the list.
        QHash<QString, QVector<const PayRow *>> paid;
        for (const PayRow &r : list.rows)
            if (r.pay)
                paid[r.dwCode].append(&r);
        int number = 0;
        for (const VendorPayment &v : list.VendorPayments()) {
            KdTransaction one(db);
            const QString id = QStringLiteral("FLOOR%1").arg(++number, 6, 10, QLatin1Char('0'));
            payment.Execute({id, QDate(2026, 12, 31), v.dwCode, QVariant::fromValue(v.amount), QVariant::fromValue(v.amount)});
            for (const PayRow *row : std::as_const(paid[v.dwCode])) {
                const PayRow &r = *row;
                ledger.Execute({id, r.date, QDate(2026, 12, 31), v.dwCode, QVariant::fromValue(*r.pay),
                                QVariant::fromValue(*r.pay), QStringLiteral("HX") + id, r.type, r.vouchId});
                balance.Execute({r.type, r.vouchId});
            }
            one.commit();
        }
    });
    KdTransaction undo(db);
    db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cVouchType = '49' AND cVouchID LIKE 'FLOOR%'"));
    db.Execute(QStringLiteral("DELETE FROM Ap_CloseBill WHERE cVouchType = '49' AND cVouchID LIKE 'FLOOR%'"));
    db.Execute(QStringLiteral("UPDATE PurBillVouchs SET iOriTotal = b.iOriTotal, iTotal = b.iTotal FROM bench_balances b"
                              " WHERE PurBillVouchs.ID = b.ID"));
    db.Execute(QStringLiteral("DROP TABLE bench_balances"));
    undo.commit();
    // The undone rows would otherwise still be met by the server's scans.
    if (db.Engine() == SqlEngine::PostgreSQL)
        db.Execute(QStringLiteral("VACUUM ANALYZE"));
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Payment selection benchmark on a generated scratch account."));
    parser.addHelpOption();
    const QCommandLineOption vendorsOption(QStringLiteral("vendors"), QStringLiteral("Vendors."), QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption invoicesOption(QStringLiteral("invoices"), QStringLiteral("Open invoices."), QStringLiteral("M"), QStringLiteral("10000"));
    const QCommandLineOption engineOption(QStringLiteral("engine"), QStringLiteral("sqlite or pg."), QStringLiteral("ENGINE"), QStringLiteral("sqlite"));
    const QCommandLineOption pgOption(QStringLiteral("pg"), QStringLiteral("PostgreSQL server."), QStringLiteral("CONNECT"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder of the SQLite files."), QStringLiteral("DIR"));
    parser.addOptions({vendorsOption, invoicesOption, engineOption, pgOption, dirOption});
    parser.process(app);

    AccountGenerator::Options options;
    options.vendors = parser.value(vendorsOption).toInt();
    options.invoices = parser.value(invoicesOption).toInt();
    options.linesPerInvoice = 1;
    options.from = QDate(2026, 1, 1);
    options.to = QDate(2026, 12, 31);
    const bool pg = parser.value(engineOption) == QLatin1String("pg");
    try {
        ScratchStore store(pg ? parser.value(pgOption) : QString(), parser.value(dirOption));
        KdDatabase db;
        db.Open(store.accountConnectString(QStringLiteral("payselect")));
        AccountSchema::create(db);
        AccountSetup::enable(db, QStringLiteral("AP"), 2026, QDate(2026, 1, 1));
        const AccountGenerator::Totals totals = AccountGenerator::generate(db, options);
        AccountGenerator::writeLedgerRows(db);
        if (pg)
            db.Execute(QStringLiteral("ANALYZE"));
        std::printf("%s: %d open invoices of %d vendors\n", pg ? "PostgreSQL" : "SQLite", totals.invoices, totals.vendors);

        // The settlement style the payments are made with.
        db.Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName, bSSFlag, iSSGrade, bSSEnd)"
                                  " VALUES ('1', '现金', 0, 1, 1)"));
        BenchSession session(db);
        clsSelectPay cond;
        cond.dPayDate = cond.dVouchDate = QDate(2026, 12, 31);
        cond.cExchname = QStringLiteral("人民币");
        for (KdReader r = db.Query(QStringLiteral("SELECT cVenCode FROM Vendor ORDER BY cVenCode")); r.Next();)
            cond.AddVendor(r.Text(QStringLiteral("cVenCode")));

        // The window pays only vendors whose locks it holds.
        JsdLocks locks(QStringLiteral("AP"));
        for (const QString &vendor : cond.Vends())
            if (!locks.LockCust(session.ctx, vendor, false))
                throw KdError(QStringLiteral("vendor %1 not locked").arg(vendor));

        int floorItems = 0, shownItems = 0;
        const double floorList = listFloor(db, &floorItems);
        const double shownFloor = shownColumnsFloor(db, &shownItems);
        SelectPayList list;
        double firstListMs = 0;
        const double listMs = medianMs([&] { list.FillVouch(session.ctx, cond); }, &firstListMs);
        report(QStringLiteral("list: open items of every vendor (%1 rows, median of 3)").arg(list.rows.size()), listMs,
               QStringLiteral("floor %1 ms (%2 rows), %3x; goal within 3x and under 100 ms: %4")
                   .arg(floorList, 0, 'f', 1).arg(floorItems).arg(ratio(listMs, floorList), 0, 'f', 1)
                   .arg(listMs <= 3 * floorList && listMs < 100 ? QStringLiteral("met") : QStringLiteral("not met")));
        report(QStringLiteral("  the first list of the process"), firstListMs);
        report(QStringLiteral("  floor of the columns the list shows (%1 rows)").arg(shownItems), shownFloor,
               QStringLiteral("the list is %1x this floor").arg(ratio(listMs, shownFloor), 0, 'f', 1));

        list.SelectAll(true);
        QVector<PayBillRow> bills;
        for (const VendorPayment &v : list.VendorPayments())
            bills.append({v, QStringLiteral("1"), {}, {}});
        const qint64 floorPay = paymentsFloor(db, list);
        KdBillNo billNo(db);
        QVector<PayBillOutcome> outcomes;
        const qint64 payMs = timed([&] { outcomes = GeneratePayments(session.ctx, billNo, cond, bills, list); });
        int paid = 0;
        for (const PayBillOutcome &o : outcomes)
            paid += o.number.isEmpty() ? 0 : 1;
        report(QStringLiteral("generation: %1 payments written off (%2 of %3 vendors)")
                   .arg(paid).arg(paid).arg(outcomes.size()),
               payMs, QStringLiteral("floor %1 ms, %2x; goal within 2x: %3")
                          .arg(floorPay).arg(ratio(payMs, floorPay), 0, 'f', 1)
                          .arg(payMs <= 2 * floorPay ? QStringLiteral("met") : QStringLiteral("not met")));
        for (const PayBillOutcome &o : outcomes)
            if (o.number.isEmpty()) {
                std::printf("first refusal (%s): %s\n", qPrintable(o.dwCode), qPrintable(o.message));
                break;
            }
        locks.ReleaseAll(session.ctx);
        const int left = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouchs WHERE iOriTotal <> iOriSum")).toInt();
        std::printf("invoice lines left open: %d\n", left);
        return paid == outcomes.size() && left == 0 ? 0 : 1;
    } catch (const KdError &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.description()));
        return 1;
    }
}
