// A bulk load of generated invoices, N and then 2N, each into an account of
// its own, and the ratio of the two times: a load whose cost is in
// proportion to its rows takes about twice as long for twice the rows. Each
// load is checked afterwards: every head's kept sums against its lines.
//     bench_invoiceload [--invoices N] [--lines L] [--engine sqlite|pg] [--pg CONN] [--dir DIR]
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

namespace {

// The machine's load over the last minute, as uptime shows it: the figures
// are worth little beside other work.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll().split(' ').value(0));
}

// The heads whose kept sums are not those of their lines.
qint64 headsOffTheirLines(KdDatabase &db)
{
    return db
        .Scalar(QStringLiteral(
            "SELECT COUNT(*) FROM PurBillVouch h LEFT JOIN (SELECT PBVID, SUM(iOriSum) AS f, SUM(iSum) AS a,"
            " SUM(COALESCE(iOriTotal, 0)) AS pf, SUM(COALESCE(iTotal, 0)) AS p FROM PurBillVouchs GROUP BY PBVID) l"
            " ON l.PBVID = h.PBVID WHERE h.iLinesAmount_f <> COALESCE(l.f, 0) OR h.iLinesAmount <> COALESCE(l.a, 0)"
            " OR h.iLinesPaid_f <> COALESCE(l.pf, 0) OR h.iLinesPaid <> COALESCE(l.p, 0)"))
        .toLongLong();
}

// Loads `invoices` into a new account; returns the milliseconds of the load.
qint64 load(const ScratchStore &store, const QString &account, AccountGenerator::Options options, int invoices)
{
    KdDatabase db;
    db.Open(store.accountConnectString(account));
    AccountSchema::create(db);
    AccountSetup::enable(db, QStringLiteral("AP"), options.from.year(), QDate(options.from.year(), 1, 1));
    options.invoices = invoices;
    const QString load = loadAverage();
    AccountGenerator::Totals totals;
    QElapsedTimer timer;
    timer.start();
    totals = AccountGenerator::generate(db, options);
    const qint64 ms = timer.elapsed();
    std::printf("%-64s %10lld ms  %.1f us an invoice; load average %s\n",
                qPrintable(QStringLiteral("load %1 invoices (%2 lines)").arg(totals.invoices).arg(totals.lines)), ms,
                1000.0 * double(ms) / qMax(1, totals.invoices), qPrintable(load));
    std::fflush(stdout);
    if (const qint64 off = headsOffTheirLines(db))
        throw KdError(QStringLiteral("%1 heads' sums are off their lines after the load").arg(off));
    db.Close();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Bulk load of generated invoices, N and 2N."));
    parser.addHelpOption();
    const QCommandLineOption invoicesOption(QStringLiteral("invoices"), QStringLiteral("Invoices of the first load."),
                                            QStringLiteral("N"), QStringLiteral("250000"));
    const QCommandLineOption linesOption(QStringLiteral("lines"), QStringLiteral("Lines per invoice."),
                                         QStringLiteral("L"), QStringLiteral("3"));
    const QCommandLineOption engineOption(QStringLiteral("engine"), QStringLiteral("sqlite or pg."),
                                          QStringLiteral("ENGINE"), QStringLiteral("sqlite"));
    const QCommandLineOption pgOption(QStringLiteral("pg"), QStringLiteral("PostgreSQL server, e.g. Host=/tmp/pg;Port=5432;User=postgres."),
                                      QStringLiteral("CONNECT"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder of the SQLite files."),
                                       QStringLiteral("DIR"));
    parser.addOptions({invoicesOption, linesOption, engineOption, pgOption, dirOption});
    parser.process(app);
    const bool pg = parser.value(engineOption) == QLatin1String("pg");
    if (pg && !parser.isSet(pgOption)) {
        std::fprintf(stderr, "--engine pg needs --pg with the server's connect string\n");
        return 2;
    }
    AccountGenerator::Options options;
    options.vendors = 100;
    options.linesPerInvoice = parser.value(linesOption).toInt();
    options.foreignShare = 0.2;
    options.from = QDate(2026, 1, 1);
    options.to = QDate(2026, 12, 31);
    const int invoices = parser.value(invoicesOption).toInt();
    try {
        ScratchStore store(pg ? parser.value(pgOption) : QString(), parser.value(dirOption));
        std::printf("invoice load benchmark on %s: %d and %d invoices x %d lines\n", pg ? "PostgreSQL" : "SQLite",
                    invoices, 2 * invoices, options.linesPerInvoice);
        const qint64 once = load(store, QStringLiteral("once"), options, invoices);
        const qint64 twice = load(store, QStringLiteral("twice"), options, 2 * invoices);
        const double ratio = double(twice) / double(qMax<qint64>(1, once));
        std::printf("%-64s %10.2fx  goal: at most 2.2x (%s)\n", "twice the invoices against once", ratio,
                    ratio <= 2.2 ? "met" : "not met");
    } catch (const KdError &e) {
        std::fprintf(stderr, "bench_invoiceload: %s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
