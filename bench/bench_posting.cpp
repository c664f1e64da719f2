// Posting figures on a generated scratch account, each beside its floor:
// posting M invoices against writing their ledger rows with bare SQL, and
// writing off one payment against M open invoices of one vendor.
//   bench_posting [--vendors N] [--invoices M] [--lines L] [--foreign SHARE]
//                 [--seed S] [--engine sqlite|pg] [--pg "Host=...;Port=...;User=..."]
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "db/accountgenerator.h"
#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "platform/kddatabase.h"
#include "platform/kderror.h"
#include "ledger/posting.h"
#include "platform/modalseam.h"
#include "platform/taskservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// A scratch store: a temporary folder, or a PostgreSQL database dropped at the end.
class ScratchStore
{
public:
    explicit ScratchStore(const QString &pgServer) : m_pgServer(pgServer)
    {
        if (!m_pgServer.isEmpty()) {
            m_pgDatabase = QStringLiteral("qb_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
            KdDatabase::ServerCommand(admin(), QStringLiteral("CREATE DATABASE %1").arg(m_pgDatabase));
        }
    }
    ~ScratchStore()
    {
        if (m_pgDatabase.isEmpty())
            return;
        try {
            KdDatabase::ServerCommand(admin(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
        } catch (const KdError &e) {
            std::fprintf(stderr, "scratch database %s left behind: %s\n", qPrintable(m_pgDatabase),
                         qPrintable(e.description()));
        }
    }
    ScratchStore(const ScratchStore &) = delete;
    ScratchStore &operator=(const ScratchStore &) = delete;

    QString accountConnectString(const QString &account) const
    {
        if (!m_pgDatabase.isEmpty())
            return QStringLiteral("Driver=PostgreSQL;%1;Database=%2;Schema=%3").arg(m_pgServer, m_pgDatabase, account);
        return QStringLiteral("Driver=SQLite;System=%1/system.db;Database=%1/%2.db").arg(m_dir.path(), account);
    }

private:
    QString admin() const { return QStringLiteral("Driver=PostgreSQL;%1;Database=postgres").arg(m_pgServer); }

    QTemporaryDir m_dir;
    QString m_pgServer;
    QString m_pgDatabase;
};

qint64 timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.elapsed();
}

void report(const QString &what, std::optional<qint64> ms, const QString &note = {})
{
    const QString figure = ms ? QStringLiteral("%1 ms").arg(*ms, 8) : QStringLiteral("not built yet");
    std::printf("%-72s %13s  %s\n", qPrintable(what), qPrintable(figure), qPrintable(note));
    std::fflush(stdout);
}

// A scratch account with the payables side started and generated invoices.
KdDatabase newAccount(const ScratchStore &store, const QString &name, const AccountGenerator::Options &options,
                      AccountGenerator::Totals &totals, qint64 &generateMs)
{
    KdDatabase db;
    db.Open(store.accountConnectString(name));
    AccountSchema::create(db);
    AccountSetup::enable(db, QStringLiteral("AP"), options.from.year(), QDate(options.from.year(), 1, 1));
    generateMs = timed([&] { totals = AccountGenerator::generate(db, options); });
    return db;
}

// A lone session: the benchmark is the only user of its account, so the
// named lock is always granted (its round trip is left out of the figures).
class AlwaysGranted : public TaskService
{
public:
    bool TaskExec(const QString &, int, int, bool &granted) override
    {
        granted = true;
        return true;
    }
    bool StillHolds(const QString &) override { return true; }
    QString ErrMsg() const override { return {}; }
};

struct BenchSession
{
    explicit BenchSession(KdDatabase &db)
    {
        values.cFlag = QStringLiteral("AP");
        values.cUserName = QStringLiteral("bench");
        values.cLocalExchName = QStringLiteral("人民币");
        values.dLoginDate = QDate(2026, 12, 31);
        values.iYear = 2026;
        ctx.db = db;
        ctx.session = &values;
        ctx.para = &options;
        ctx.tasks = &tasks;
    }
    SessionContext values;
    AccPara options;
    AlwaysGranted tasks;
    EngineContext ctx;
};

// ---------------------------------------------------------------------------
// To fill in once the posting engine exists: one call each, timed, returning
// the elapsed milliseconds. Until then they return nothing and the line
// reads "not built yet".

// Posts every generated invoice of `db` (audited, without ledger rows)
// through the engine as the batch audit does.
std::optional<qint64> postInvoicesThroughEngine(KdDatabase &db, const AccountGenerator::Totals &totals)
{
    QList<QPair<QString, QString>> invoices;
    for (KdReader r = db.Query(QStringLiteral("SELECT cPBVBillType, cPBVCode FROM PurBillVouch ORDER BY PBVID"));
         r.Next();)
        invoices.append({r.Text(QStringLiteral("cPBVBillType")), r.Text(QStringLiteral("cPBVCode"))});
    if (invoices.size() != totals.invoices)
        throw KdError(QStringLiteral("generated %1 invoices, found %2").arg(totals.invoices).arg(invoices.size()));

    BenchSession session(db);
    return timed([&] {
        // each invoice its own posting, as the batch audit books them
        for (const auto &[type, id] : invoices) {
            QString why;
            if (PostInvoice(session.ctx, type, id, false, &why).isEmpty())
                throw KdError(QStringLiteral("posting %1 failed: %2").arg(id, why));
        }
    });
}

// Writes off one payment of vendor `vendor` against all its `invoices` open
// invoices (posted already) in one write-off session.
std::optional<qint64> writeOffOnePayment(KdDatabase &db, const QString &vendor, int invoices)
{
    Q_UNUSED(db);
    Q_UNUSED(vendor);
    Q_UNUSED(invoices);
    return std::nullopt;
}
// ---------------------------------------------------------------------------

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ModalSeam::setTestMode(true);   // a failure must not wait for a click

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Posting benchmark on a generated scratch account."));
    parser.addHelpOption();
    const QCommandLineOption vendorsOption(QStringLiteral("vendors"), QStringLiteral("Vendors."), QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption invoicesOption(QStringLiteral("invoices"), QStringLiteral("Open invoices."), QStringLiteral("M"), QStringLiteral("10000"));
    const QCommandLineOption linesOption(QStringLiteral("lines"), QStringLiteral("Lines per invoice."), QStringLiteral("L"), QStringLiteral("3"));
    const QCommandLineOption foreignOption(QStringLiteral("foreign"), QStringLiteral("Share of invoices in a foreign currency."), QStringLiteral("SHARE"), QStringLiteral("0.2"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Random seed."), QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption engineOption(QStringLiteral("engine"), QStringLiteral("sqlite or pg."), QStringLiteral("ENGINE"), QStringLiteral("sqlite"));
    const QCommandLineOption pgOption(QStringLiteral("pg"), QStringLiteral("PostgreSQL server, e.g. Host=/tmp/pg;Port=5432;User=postgres."), QStringLiteral("CONNECT"));
    parser.addOptions({vendorsOption, invoicesOption, linesOption, foreignOption, seedOption, engineOption, pgOption});
    parser.process(app);

    AccountGenerator::Options options;
    options.vendors = parser.value(vendorsOption).toInt();
    options.invoices = parser.value(invoicesOption).toInt();
    options.linesPerInvoice = parser.value(linesOption).toInt();
    options.foreignShare = parser.value(foreignOption).toDouble();
    options.seed = parser.value(seedOption).toUInt();
    const int year = QDate::currentDate().year();
    options.from = QDate(year, 1, 1);
    options.to = QDate(year, 12, 31);

    const QString engine = parser.value(engineOption);
    const bool pg = engine == QLatin1String("pg");
    if (!pg && engine != QLatin1String("sqlite")) {
        std::fprintf(stderr, "--engine is sqlite or pg\n");
        return 2;
    }
    const QString server = pg ? parser.value(pgOption) : QString();
    if (pg && server.isEmpty()) {
        std::fprintf(stderr, "--engine pg needs --pg with the server's connect string\n");
        return 2;
    }

    try {
        ScratchStore store(server);
        std::printf("posting benchmark on %s: %d vendors, %d invoices x %d lines, %.0f%% foreign, %s to %s, seed %u\n",
                    pg ? "PostgreSQL" : "SQLite", options.vendors, options.invoices, options.linesPerInvoice,
                    options.foreignShare * 100, qPrintable(options.from.toString(Qt::ISODate)),
                    qPrintable(options.to.toString(Qt::ISODate)), options.seed);

        // Invoices spread over the vendors.
        AccountGenerator::Totals totals;
        qint64 generateMs = 0;
        KdDatabase spread = newAccount(store, QStringLiteral("spread"), options, totals, generateMs);
        report(QStringLiteral("generate %1 invoices (%2 lines, %3 foreign), bulk insert")
                   .arg(totals.invoices).arg(totals.lines).arg(totals.foreignInvoices),
               generateMs);

        qint64 rows = 0;
        const qint64 floorMs = timed([&] { rows = AccountGenerator::writeLedgerRows(spread); });
        spread.Execute(QStringLiteral("DELETE FROM Ap_Detail"));   // open again for the engine
        report(QStringLiteral("post %1 invoices through the engine").arg(totals.invoices),
               postInvoicesThroughEngine(spread, totals), QStringLiteral("goal: within 3x of the floor"));
        report(QStringLiteral("  floor: the same %1 ledger rows, bare SQL, one transaction").arg(rows), floorMs);

        // Every invoice on one vendor, posted, for the write-off.
        AccountGenerator::Options one = options;
        one.oneVendor = true;
        AccountGenerator::Totals oneTotals;
        KdDatabase concentrated = newAccount(store, QStringLiteral("onevendor"), one, oneTotals, generateMs);
        AccountGenerator::writeLedgerRows(concentrated);
        report(QStringLiteral("write off one payment against %1 open invoices of one vendor").arg(oneTotals.invoices),
               writeOffOnePayment(concentrated, QStringLiteral("G00001"), oneTotals.invoices),
               QStringLiteral("goal: under 1000 ms"));
        spread.Close();
        concentrated.Close();
    } catch (const KdError &e) {
        std::fprintf(stderr, "bench_posting: %s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
