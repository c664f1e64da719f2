// The control-subject grid of 科目设置 by vendor, saved as the window saves
// it (each row left writes that row in a transaction of its own, compared
// with the row as the grid read it and with the basis it was filled by):
// one row changed and every row changed, each beside its floor, the bare
// SQL of the same writes (per row: take the row, write it, commit).
//     bench_subjectgrid [--vendors N] [--engine sqlite|pg] [--pg CONN] [--dir DIR]
#include "benchsession.h"
#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "scratchstore.h"
#include "settings/subjectsettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Vendors V00001... with a control-subject row each, as a grid saved once left them.
void generate(KdDatabase &db, int vendors)
{
    KdTransaction transaction(db);
    KdStatement vendor = db.Prepare(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES (?, ?, ?)"));
    KdStatement subjects = db.Prepare(QStringLiteral(
        "INSERT INTO Ap_CtrlCode (iTag, cKeyCode, cFlag, cCtrlCode, cCtrlCode_f, cPreCode, cPreCode_f)"
        " VALUES (2, ?, 'AP', '2202', '人民币', '1123', '人民币')"));
    for (int i = 1; i <= vendors; ++i) {
        const QString code = QStringLiteral("V%1").arg(i, 5, 10, QLatin1Char('0'));
        vendor.Execute({code, QStringLiteral("供应商") + code, code});
        subjects.Execute({code});
    }
    transaction.commit();
    if (db.Engine() == SqlEngine::PostgreSQL)
        db.Execute(QStringLiteral("ANALYZE"));
}

// The bare SQL of the grid's writes of `rows`: per row its lock, its
// update and the commit.
double floorOf(KdDatabase &db, const QVector<SubjectRow> &rows)
{
    KdStatement take = db.Prepare(QStringLiteral(
        "UPDATE Ap_CtrlCode SET cKeyCode = cKeyCode WHERE iTag = 2 AND cKeyCode = ? AND cFlag = 'AP'"));
    KdStatement write = db.Prepare(QStringLiteral(
        "UPDATE Ap_CtrlCode SET cCtrlCode = ?, cCtrlCode_f = ?, cPreCode = ?, cPreCode_f = ?"
        " WHERE iTag = 2 AND cKeyCode = ? AND cFlag = 'AP'"));
    return timed([&] {
        for (const SubjectRow &row : rows) {
            KdTransaction transaction(db);
            take.Execute({row.key});
            write.Execute({row.codes.value(0), QStringLiteral("人民币"), row.codes.value(1), QStringLiteral("人民币"), row.key});
            transaction.commit();
        }
    });
}

// The grid's rows with the payable subject set to `code`.
QVector<SubjectRow> changed(const QVector<SubjectRow> &rows, const QString &code)
{
    QVector<SubjectRow> out = rows;
    for (SubjectRow &row : out)
        row.codes[0] = code;
    return out;
}

void report(const char *what, int rows, double ms, double floorMs, double goalMs)
{
    std::printf("  %s (%d rows): %.1f ms, floor %.1f ms, %.2fx; goal %.0f ms: %s\n", what, rows, ms, floorMs,
                floorMs > 0 ? ms / floorMs : 0.0, goalMs, ms <= goalMs ? "met" : "not met");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Control-subject grid saves on a generated scratch account."));
    parser.addHelpOption();
    const QCommandLineOption vendorsOption(QStringLiteral("vendors"), QStringLiteral("Vendors."), QStringLiteral("N"),
                                           QStringLiteral("10000"));
    const QCommandLineOption engineOption(QStringLiteral("engine"), QStringLiteral("sqlite or pg."), QStringLiteral("ENGINE"),
                                          QStringLiteral("sqlite"));
    const QCommandLineOption pgOption(QStringLiteral("pg"), QStringLiteral("PostgreSQL server."), QStringLiteral("CONNECT"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder of the SQLite files."),
                                       QStringLiteral("DIR"));
    parser.addOptions({vendorsOption, engineOption, pgOption, dirOption});
    parser.process(app);
    const bool pg = parser.value(engineOption) == QLatin1String("pg");
    try {
        ScratchStore store(pg ? parser.value(pgOption) : QString(), parser.value(dirOption));
        KdDatabase db;
        db.Open(store.accountConnectString(QStringLiteral("subjectgrid")));
        AccountSchema::create(db);
        AccountSetup::enable(db, QStringLiteral("AP"), 2026, QDate(2026, 1, 1));
        generate(db, parser.value(vendorsOption).toInt());
        BenchSession session(db);

        SubjectPage page;
        const double loadMs = timed([&] { page = LoadControlSubjects(session.ctx); });
        if (!page.refusal.isEmpty())
            throw KdError(page.refusal);
        std::printf("%s: the grid of %lld vendors filled in %.0f ms\n", pg ? "PostgreSQL" : "SQLite",
                    qlonglong(page.rows.size()), loadMs);

        // The floors write the values the grid read, which its compare then
        // still finds. One row, a different one each run: the median of five.
        const double everyFloor = floorOf(db, changed(page.rows, QStringLiteral("2202")));
        QList<double> oneRow, oneFloor;
        for (int run = 0; run < 5; ++run) {
            const QVector<SubjectRow> row = changed({page.rows.at((run + 1) * page.rows.size() / 7)}, QStringLiteral("2201"));
            oneFloor << floorOf(db, changed(row, QStringLiteral("2202")));
            oneRow << timed([&] {
                if (const QString refusal = WriteControlRow(session.ctx, page, row.first()); !refusal.isEmpty())
                    throw KdError(refusal);
            });
        }
        std::sort(oneRow.begin(), oneRow.end());
        std::sort(oneFloor.begin(), oneFloor.end());
        report("one row changed, median of 5", 1, oneRow.at(2), oneFloor.at(2), 500);

        const QVector<SubjectRow> every = changed(page.rows, QStringLiteral("2203"));
        const double everyMs = timed([&] {
            for (const SubjectRow &row : every)
                if (const QString refusal = WriteControlRow(session.ctx, page, row); !refusal.isEmpty())
                    throw KdError(refusal);
        });
        report("every row changed", int(every.size()), everyMs, everyFloor, 2000);
        const int written = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CtrlCode WHERE cCtrlCode = '2203'")).toInt();
        std::printf("  rows written: %d of %lld\n", written, qlonglong(every.size()));
        return written == every.size() ? 0 : 1;
    } catch (const KdError &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.description()));
        return 1;
    }
}
