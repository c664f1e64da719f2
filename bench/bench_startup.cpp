// Time from SetCommandLine with a silent login to the loaded, hidden main
// window, on a demo account in a scratch store, optionally with a generated
// ledger of R rows. Prints the median.
//   bench_startup [--engine sqlite|pg] [--pg "Host=...;Port=...;User=..."] [--rows R] [--dir DIR]
#include "db/accountgenerator.h"
#include "db/demoaccount.h"
#include "host/clsproductfacade.h"
#include "kit/connectinfo.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/modalseam.h"
#include "scratchstore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The count comes from BENCH_RUNS when it is positive; otherwise (unset, zero or not a number) 7
// runs are made. The median is the sorted time at Runs / 2, so 7 runs report the fourth.
const int Runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 7;

// The module's lock, temporary database and settings go to `folder`.
void useFolderAsHome(const QString &folder)
{
    // Each folder is made owner-only (read, write, search). Qt's standard paths expect the runtime
    // folder to carry these permissions.
    for (const char *name : {"data", "config", "runtime"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // These must be set before anything reads standard paths, which is why main calls this before
    // the store and the facades are made.
    qputenv("XDG_DATA_HOME", (folder + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (folder + QStringLiteral("/runtime")).toUtf8());
}

void printMessages()
{
    // In test mode the modal seam collects the messages it would have shown; they are written to
    // stderr so a refused start-up shows its reasons.
    for (const auto &message : ModalSeam::shownMessages())
        std::fprintf(stderr, "  %s\n", qPrintable(message.text));
}

// Audited purchase invoices of three lines and their ledger rows, some two
// dozen documents a vendor, about `rows` ledger rows in all.
qint64 addLedger(const QString &accountConnect, qint64 rows, int year)
{
    KdDatabase db;
    db.Open(accountConnect);
    AccountGenerator::Options options;
    // Rounds up, so with three lines to an invoice 1000 rows give (1000 + 2) / 3 = 334 invoices.
    // That makes 334 / 24 = 13 vendors, and never fewer than one.
    options.invoices = int((rows + options.linesPerInvoice - 1) / options.linesPerInvoice);
    options.vendors = std::max(1, options.invoices / 24);
    options.from = QDate(year, 1, 1);
    options.to = QDate(year, 12, 31);
    AccountGenerator::generate(db, options);
    // The rows actually written are returned and printed, and these may differ from the rows asked
    // for.
    const qint64 written = AccountGenerator::writeLedgerRows(db);
    // On PostgreSQL, ANALYZE refreshes the planner's statistics after the bulk insert, so start-up
    // queries are planned against the loaded tables.
    if (db.Engine() == SqlEngine::PostgreSQL)
        db.Execute(QStringLiteral("ANALYZE"));
    return written;
}

} // namespace

int main(int argc, char *argv[])
{
    // A platform chosen by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");   // the main window is never shown
    QApplication app(argc, argv);
    ModalSeam::setTestMode(true);   // a failure must not wait for a click

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Start-up time to the main window."));
    parser.addHelpOption();
    const QCommandLineOption engineOption(QStringLiteral("engine"), QStringLiteral("sqlite or pg."), QStringLiteral("ENGINE"), QStringLiteral("sqlite"));
    const QCommandLineOption pgOption(QStringLiteral("pg"), QStringLiteral("PostgreSQL server, e.g. Host=/tmp/pg;Port=5432;User=postgres."), QStringLiteral("CONNECT"));
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Ledger rows to generate into the account."), QStringLiteral("R"), QStringLiteral("0"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder of the SQLite files."), QStringLiteral("DIR"));
    parser.addOptions({engineOption, pgOption, rowsOption, dirOption});
    parser.process(app);
    const bool pg = parser.value(engineOption) == QLatin1String("pg");
    // Bad options exit with code 2; failures while running exit with code 1.
    if (!pg && parser.value(engineOption) != QLatin1String("sqlite")) {
        std::fprintf(stderr, "--engine is sqlite or pg\n");
        return 2;
    }
    if (pg && parser.value(pgOption).isEmpty()) {
        std::fprintf(stderr, "--engine pg needs --pg with the server's connect string\n");
        return 2;
    }

    QTemporaryDir home;
    useFolderAsHome(home.path());
    // A fresh password for each bench run. It is given to the demo account here and sent in the
    // login line, so the login succeeds without asking.
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    const QDate today = QDate::currentDate();
    std::vector<qint64> times;
    try {
        ScratchStore store(pg ? parser.value(pgOption) : QString(), parser.value(dirOption));
        const QString system = store.systemConnectString();
        const QString database = pg ? QStringLiteral("demo") : store.folder() + QStringLiteral("/demo.db");
        {
            // The scope closes the system connection before any run is timed.
            KdDatabase systemDb;
            systemDb.Open(system);
            DemoAccount::create(systemDb, database, password, today.year());
        }
        qint64 rows = 0;
        // With the default of 0 rows, no ledger is generated and 0 is reported.
        if (parser.value(rowsOption).toLongLong() > 0)
            rows = addLedger(ConnectInfo::accountConnectString(system, database), parser.value(rowsOption).toLongLong(),
                             today.year());
        // The login line holds six tab-separated fields inside -L{...}: account, year, user,
        // password, ISO date and the system connect string.
        const QString line = QStringLiteral("-L{%1\t%2\t%3\t%4\t%5\t%6}")
                                 .arg(DemoAccount::AccountId, QString::number(today.year()), DemoAccount::UserId,
                                      password, today.toString(Qt::ISODate), system);

        for (int run = 0; run < Runs; ++run) {
            // A new facade each run, logged off at the end, so every run starts from no session.
            // Only SetCommandLine is timed.
            clsProductFacade facade;
            QElapsedTimer timer;
            timer.start();
            const bool started = facade.SetCommandLine(line);
            times.push_back(timer.elapsed());
            // A refused start prints the collected messages and ends all runs with code 1.
            if (!started) {
                std::fprintf(stderr, "start-up refused:\n");
                printMessages();
                return 1;
            }
            facade.LogOff();
        }
        // Sorting puts the median at Runs / 2 and the range at the front and the back.
        std::sort(times.begin(), times.end());
        std::printf("startup to main window on %s, %lld ledger rows: %lld ms (median of %d runs, %lld-%lld ms)"
                    "  goal: under 500 ms\n",
                    pg ? "PostgreSQL" : "SQLite", static_cast<long long>(rows),
                    static_cast<long long>(times[Runs / 2]), Runs, static_cast<long long>(times.front()),
                    static_cast<long long>(times.back()));
    } catch (const KdError &e) {
        std::fprintf(stderr, "bench_startup: %s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
