/*
 * Parses a benchmark's options, makes the scratch account in SQLite or PostgreSQL, enables the AP
 * side for 2026 in it, generates invoices with their ledger rows, and then hands the open database
 * to the caller's body. The body runs while the scratch store still exists, so the store's folder
 * or database goes away only after the body returns or throws a KdError, which becomes exit code
 * 1.
 */
#pragma once

// A generated payables ledger for the analysis benchmarks: the options they
// take (--ledger-rows, --vendors, --engine, --pg, --dir) and the account
// made in a scratch store and filled by the generator.

#include "benchtiming.h"
#include "db/accountgenerator.h"
#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "scratchstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <functional>

namespace BenchLedger {

// Parses the options, generates the ledger into the account `account` and
// runs `body` on it; returns the program's exit code.
inline int run(QCoreApplication &app, const char *program, const QString &account,
               const std::function<void(KdDatabase &db, bool pg)> &body)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rowsOption(QStringLiteral("ledger-rows"), QStringLiteral("Ledger rows."), QStringLiteral("R"), QStringLiteral("1000000"));
    const QCommandLineOption vendorsOption(QStringLiteral("vendors"), QStringLiteral("Vendors."), QStringLiteral("V"), QStringLiteral("10000"));
    const QCommandLineOption engineOption(QStringLiteral("engine"), QStringLiteral("sqlite or pg."), QStringLiteral("E"), QStringLiteral("sqlite"));
    const QCommandLineOption pgOption(QStringLiteral("pg"), QStringLiteral("PostgreSQL server connect string."), QStringLiteral("CONN"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder of the SQLite files."), QStringLiteral("DIR"));
    parser.addOptions({rowsOption, vendorsOption, engineOption, pgOption, dirOption});
    parser.process(app);
    // Any engine value other than 'pg' runs SQLite; PostgreSQL without a connect string ends at
    // once with exit code 2.
    const bool pg = parser.value(engineOption) == QLatin1String("pg");
    if (pg && !parser.isSet(pgOption)) {
        std::fprintf(stderr, "--engine pg needs --pg with the server's connect string\n");
        return 2;
    }
    try {
        ScratchStore store(pg ? parser.value(pgOption) : QString(), parser.value(dirOption));
        KdDatabase db;
        db.Open(store.accountConnectString(account));
        AccountSchema::create(db);
        AccountSetup::enable(db, QStringLiteral("AP"), 2026, QDate(2026, 1, 1));
        AccountGenerator::Options options;
        options.linesPerInvoice = 3;
        // Rows are rounded up to whole invoices of three lines: 1000000 gives (1000000 + 2) / 3 =
        // 333334 invoices; the row count printed is the one writeLedgerRows reports.
        options.invoices = int((parser.value(rowsOption).toLongLong() + 2) / 3);
        options.vendors = parser.value(vendorsOption).toInt();
        options.from = QDate(2026, 1, 1);
        options.to = QDate(2026, 12, 31);
        qint64 rows = 0;
        // The generation time covers both the documents and their ledger rows; ANALYZE afterwards
        // gives PostgreSQL statistics on the freshly filled tables.
        const qint64 generateMs = BenchTiming::timed([&] {
            AccountGenerator::generate(db, options);
            rows = AccountGenerator::writeLedgerRows(db);
        });
        if (pg)
            db.Execute(QStringLiteral("ANALYZE"));
        std::printf("%s: %lld ledger rows of %d vendors generated in %lld ms\n", pg ? "PostgreSQL" : "SQLite", rows,
                    options.vendors, generateMs);
        body(db, pg);
    } catch (const KdError &e) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(e.description()));
        return 1;
    }
    return 0;
}

} // namespace BenchLedger
