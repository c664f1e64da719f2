// Posting figures on a generated scratch account, each beside its floor:
// posting M invoices against writing their ledger rows with bare SQL, and
// writing off one payment against M open invoices of one vendor.
//   bench_posting [--vendors N] [--invoices M] [--lines L] [--foreign SHARE]
//                 [--seed S] [--engine sqlite|pg] [--pg "Host=...;Port=...;User=..."]
//                 [--sessions K] [--payments P]
//                 [--only post|batch|list|writeoff|vouchers|hxvouchers|sessions|openitems|jsdgrid]
//                 [--list-documents N] [--ledger-rows R] [--writeoffs N] [--dir DIR]
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "db/accountgenerator.h"
#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "db/systemschema.h"
#include "ledgerinvariant.h"
#include "benchsession.h"
#include "scratchstore.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "documents/vouchlistquery.h"
#include "documentsui/frmvouch.h"
#include "host/windowregistry.h"
#include "ledger/batchposting.h"
#include "ledger/openitems.h"
#include "settlement/jsdbooking.h"
#include "platform/controls/flexgrid.h"
#include "ledger/posting.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "platform/modalseam.h"
#include "vouchers/voucherrun.h"
#include "vouchers/zdcandidates.h"
#include "writeoffgenerator.h"
#include "kit/taskregister.h"
#include "kit/taskservice.h"

#include <QApplication>
#include <QLineEdit>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QTextStream>
#include <QThread>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <functional>
#include <optional>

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

void reportMs(const QString &what, double ms, const QString &note = {})
{
    std::printf("%-72s %10.1f ms  %s\n", qPrintable(what), ms, qPrintable(note));
    std::fflush(stdout);
}

void report(const QString &what, std::optional<qint64> ms, const QString &note = {})
{
    const QString figure = ms ? QStringLiteral("%1 ms").arg(*ms, 8) : QStringLiteral("not built yet");
    std::printf("%-72s %13s  %s\n", qPrintable(what), qPrintable(figure), qPrintable(note));
    std::fflush(stdout);
}

// Bulk-loaded tables as a live account's would be: analysed by the server
// long since, so the planner does not take ten thousand heads for a few.
void analyseLoaded(KdDatabase &db)
{
    if (db.Engine() == SqlEngine::PostgreSQL)
        db.Execute(QStringLiteral("ANALYZE"));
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

// ---------------------------------------------------------------------------
// To fill in once the posting engine exists: one call each, timed, returning
// the elapsed milliseconds. Until then they return nothing and the line
// reads "not built yet".

// Posts every generated invoice of `db` through the engine as the batch
// audit does. The generator writes them audited without ledger rows, and the
// posting refuses an audited one: their stamps go first.
std::optional<qint64> postInvoicesThroughEngine(KdDatabase &db, const AccountGenerator::Totals &totals)
{
    db.Execute(QStringLiteral("UPDATE PurBillVouch SET cPBVVerifier = NULL"));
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

const QString kPayment = QStringLiteral("BENCHPAY");

// One payment of `vendor` worth all its open invoices, unused.
void addPayment(KdDatabase &db, const QString &vendor, Money amount)
{
    db.Execute(QStringLiteral("DELETE FROM Ap_CloseBill WHERE cVouchType = '49' AND cVouchID = ?"), {kPayment});
    db.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                              " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                              " bStartFlag, iPayForOther) VALUES ('49', ?, 'AP', ?, 12, ?, '付款', '人民币', 1, ?, ?,"
                              " ?, ?, 0, 0, 0)"),
               {kPayment, QDate(2026, 12, 31), vendor, QVariant::fromValue(amount), QVariant::fromValue(amount),
                QVariant::fromValue(amount), QVariant::fromValue(amount)});
}

struct OpenInvoice
{
    QString type, code;
    QDate date;
    Money open, open_f;
};

QVector<OpenInvoice> openInvoices(KdDatabase &db, const QString &vendor, bool onlyOpen = false)
{
    QVector<OpenInvoice> out;
    for (KdReader r = db.Query(QStringLiteral(
             "SELECT h.cPBVBillType, h.cPBVCode, h.dPBVDate, SUM(l.iSum - COALESCE(l.iTotal, 0)) AS iSum,"
             " SUM(l.iOriSum - COALESCE(l.iOriTotal, 0)) AS iOriSum FROM PurBillVouch h"
             " INNER JOIN PurBillVouchs l ON l.PBVID = h.PBVID WHERE h.cVenCode = ?"
             " GROUP BY h.PBVID, h.cPBVBillType, h.cPBVCode, h.dPBVDate ORDER BY h.PBVID"),
                               {vendor});
         r.Next();) {
        if (onlyOpen && r.Amount(QStringLiteral("iSum")).isZero())
            continue;
        out.append({r.Text(QStringLiteral("cPBVBillType")), r.Text(QStringLiteral("cPBVCode")),
                    r.Date(QStringLiteral("dPBVDate")), r.Amount(QStringLiteral("iSum")),
                    r.Amount(QStringLiteral("iOriSum"))});
    }
    return out;
}

// Undoes a floor's write-off so the engine meets the same open items.
void undoFloor(KdDatabase &db, const QString &vendor, Money total)
{
    KdTransaction undo(db);
    db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cCancelNo = 'HXFLOOR'"));
    db.Execute(QStringLiteral("UPDATE PurBillVouchs SET iTotal = 0, iOriTotal = 0"));
    addPayment(db, vendor, total);
    undo.commit();
}

// The floor of the write-off: the same document and settlement rows and
// the same balance cuts of every line and of the payment, bare SQL, one
// transaction. Undone afterwards so the engine meets the same open items.
qint64 writeOffFloor(KdDatabase &db, const QString &vendor, Money total)
{
    const qint64 ms = timed([&] {
        KdTransaction transaction(db);
        KdStatement insert = db.Prepare(QStringLiteral(
            "INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchSType, cVouchID, dVouchDate, dRegDate, cDigest, cDwCode,"
            " cInvCode, iBVid, cexch_name, iExchRate, iDAmount, iDAmount_f, iCAmount, iCAmount_f, cFlag,"
            " cProcStyle, cCancelNo, iFlag, cCoVouchType, cCoVouchID, cSign)"
            " VALUES (12, '49', 'FK', ?, ?, ?, '核销', ?, ?, ?, '人民币', 1, ?, ?, ?, ?, 'AP', '9P', 'HXFLOOR', ?,"
            " ?, ?, 'Z')"));
        KdStatement cutLine = db.Prepare(QStringLiteral("UPDATE PurBillVouchs SET iTotal = ?, iOriTotal = ? WHERE ID = ?"));
        const QDate date(2026, 12, 31);
        for (KdReader r = db.Query(QStringLiteral(
                 "SELECT h.cPBVBillType, h.cPBVCode, l.ID, l.cInvCode, l.iSum, l.iOriSum FROM PurBillVouch h"
                 " INNER JOIN PurBillVouchs l ON l.PBVID = h.PBVID WHERE h.cVenCode = ? ORDER BY h.PBVID, l.ID"),
                                   {vendor});
             r.Next();) {
            const QVariant sum = r.Value(QStringLiteral("iSum")), oriSum = r.Value(QStringLiteral("iOriSum"));
            insert.Execute({kPayment, date, date, vendor, r.Text(QStringLiteral("cInvCode")), r.Value(QStringLiteral("ID")),
                            sum, oriSum, QVariant::fromValue(Money()), QVariant::fromValue(Money()), 0,
                            r.Text(QStringLiteral("cPBVBillType")),
                            r.Text(QStringLiteral("cPBVCode"))});
            cutLine.Execute({sum, oriSum, r.Value(QStringLiteral("ID"))});
        }
        insert.Execute({kPayment, date, date, vendor, QVariant(), QVariant(), QVariant::fromValue(Money()),
                        QVariant::fromValue(Money()), QVariant::fromValue(total), QVariant::fromValue(total), 6, QStringLiteral("49"), kPayment});
        db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET iRAmount = 0, iRAmount_f = 0, bPrepay = 0"
                                  " WHERE cVouchType = '49' AND cVouchID = ?"),
                   {kPayment});
        transaction.commit();
    });
    undoFloor(db, vendor, total);
    return ms;
}

// The same rows and balance cuts as writeOffFloor, set-based: one INSERT
// ... SELECT of the document rows, one UPDATE of the lines, the payment's
// row and cut. What the server itself needs for them.
qint64 writeOffSetFloor(KdDatabase &db, const QString &vendor, Money total)
{
    const qint64 ms = timed([&] {
        KdTransaction transaction(db);
        db.Execute(QStringLiteral(
                       "INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchSType, cVouchID, dVouchDate, dRegDate, cDigest,"
                       " cDwCode, cInvCode, iBVid, cexch_name, iExchRate, iDAmount, iDAmount_f, iCAmount, iCAmount_f,"
                       " cFlag, cProcStyle, cCancelNo, iFlag, cCoVouchType, cCoVouchID, cSign)"
                       " SELECT 12, '49', 'FK', ?, ?, ?, '核销', h.cVenCode, l.cInvCode, l.ID, '人民币', 1, l.iSum,"
                       " l.iOriSum, 0, 0, 'AP', '9P', 'HXFLOOR', 0, h.cPBVBillType, h.cPBVCode, 'Z'"
                       " FROM PurBillVouch h INNER JOIN PurBillVouchs l ON l.PBVID = h.PBVID WHERE h.cVenCode = ?"
                       " ORDER BY h.PBVID, l.ID"),
                   {kPayment, QDate(2026, 12, 31), QDate(2026, 12, 31), vendor});
        db.Execute(QStringLiteral("UPDATE PurBillVouchs SET iTotal = iSum, iOriTotal = iOriSum"
                                  " WHERE PBVID IN (SELECT PBVID FROM PurBillVouch WHERE cVenCode = ?)"),
                   {vendor});
        db.Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchSType, cVouchID, dVouchDate,"
                                  " dRegDate, cDigest, cDwCode, cexch_name, iExchRate, iDAmount, iDAmount_f, iCAmount,"
                                  " iCAmount_f, cFlag, cProcStyle, cCancelNo, iFlag, cCoVouchType, cCoVouchID, cSign)"
                                  " VALUES (12, '49', 'FK', ?, ?, ?, '核销', ?, '人民币', 1, 0, 0, ?, ?, 'AP', '9P',"
                                  " 'HXFLOOR', 6, '49', ?, 'Z')"),
                   {kPayment, QDate(2026, 12, 31), QDate(2026, 12, 31), vendor, QVariant::fromValue(total),
                    QVariant::fromValue(total), kPayment});
        db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET iRAmount = 0, iRAmount_f = 0, bPrepay = 0"
                                  " WHERE cVouchType = '49' AND cVouchID = ?"),
                   {kPayment});
        transaction.commit();
    });
    undoFloor(db, vendor, total);
    return ms;
}

// Writes off one payment of vendor `vendor` against all its `invoices` open
// invoices (posted already) in one write-off session. `floorMs` gets the
// bare-SQL figure of the same work.
std::optional<qint64> writeOffOnePayment(KdDatabase &db, const QString &vendor, int invoices, qint64 &floorMs,
                                         qint64 &setFloorMs)
{
    const QVector<OpenInvoice> open = openInvoices(db, vendor);
    if (open.size() != invoices)
        throw KdError(QStringLiteral("vendor %1 has %2 open invoices, not %3").arg(vendor).arg(open.size()).arg(invoices));
    Money total;
    for (const OpenInvoice &i : open)
        total += i.open;
    addPayment(db, vendor, total);
    floorMs = writeOffFloor(db, vendor, total);
    setFloorMs = writeOffSetFloor(db, vendor, total);

    BenchSession session(db);
    cLsCancel o;
    o.cRPFlag = QStringLiteral("49");
    o.cJSDNum = kPayment;
    o.dJSDDate = QDate(2026, 12, 31);
    o.cDwCode = vendor;
    o.cExchname = QStringLiteral("人民币");
    o.iexchrate = 1;
    for (const OpenInvoice &i : open) {
        Vouch &v = o.Vouchs.Add(i.type + i.code);
        v.cVouchType = i.type;
        v.cVouchCode = i.code;
        v.dVouchDate = i.date;
        v.iCancelAmount = i.open;
        v.iCancelAmount_f = i.open_f;
        v.cExchname = o.cExchname;
        v.iexchrate = 1;
    }
    QString cancelNo;
    const qint64 ms = timed([&] { cancelNo = PostCancel(session.ctx, o, false); });
    if (cancelNo.isEmpty())
        throw KdError(QStringLiteral("write-off failed: %1").arg(session.ctx.messages.lastText()));
    const Money left = db.Scalar(QStringLiteral("SELECT COALESCE(SUM(iSum - iTotal), 0) AS iSum FROM PurBillVouchs"))
                           .value<Money>();
    if (!left.isZero())
        throw KdError(QStringLiteral("write-off left %1 open").arg(left.toString(2)));
    return ms;
}

// ---------------------------------------------------------------------------
// Many sessions, each its own process with its own connection and its own
// row in the task register, writing off payments against the same vendors
// at once. A session picks the open invoices before it takes the posting
// lock, as a user at the settlement form does; a pick gone stale in the
// meantime must be refused, never booked over another's cut.

const QString kSessionMode = QStringLiteral("--writeoff-session");

// The task register as a lone program sees it, without a login.
class RegisterTasks : public TaskService
{
public:
    explicit RegisterTasks(TaskRegister &tasks) : m_tasks(tasks) {}
    bool TaskExec(const QString &taskId, int mode, int, bool &granted) override
    {
        granted = mode == -1 ? m_tasks.takeLock(taskId) : mode == 0 ? m_tasks.freeLock(taskId) : m_tasks.isLockFree(taskId);
        return true;
    }
    bool StillHolds(const QString &lock) override { return m_tasks.holdsLock(lock); }
    QString ErrMsg() const override { return {}; }

private:
    TaskRegister &m_tasks;
};

QString sessionPayment(int session, int payment)
{
    return QStringLiteral("S%1-%2").arg(session, 2, 10, QLatin1Char('0')).arg(payment, 3, 10, QLatin1Char('0'));
}

// One child session: writes off its payments in turn, asking again when
// the lock is busy or its pick went stale. Prints "done <payments>
// <refusals> <stale picks>".
int runWriteOffSession(const QString &systemConnect, const QString &accountConnect, int session)
{
    KdDatabase system, db;
    system.Open(systemConnect);
    db.Open(accountConnect);
    TaskRegister tasks(system, {QStringLiteral("001"), 2026, QStringLiteral("bench%1").arg(session)});
    RegisterTasks service(tasks);
    BenchSession s(db);
    s.ctx.tasks = &service;
    s.values.cUserName = QStringLiteral("bench%1").arg(session);
    s.values.iSessionId = tasks.sessionId();

    QStringList payments;
    for (KdReader r = db.Query(QStringLiteral("SELECT cVouchID FROM Ap_CloseBill WHERE cVouchID LIKE ? ORDER BY cVouchID"),
                               {sessionPayment(session, 0).left(4) + QLatin1Char('%')});
         r.Next();)
        payments << r.Text(QStringLiteral("cVouchID"));

    QTextStream input(stdin);
    std::printf("ready\n");
    std::fflush(stdout);
    input.readLine();

    int refusals = 0, stale = 0;
    for (const QString &payment : payments) {
        for (int tries = 0;; ++tries) {
            if (tries > 5000)
                throw KdError(QStringLiteral("%1 never booked").arg(payment));
            QString vendor;
            Money amount;
            {
                KdReader r = db.Query(QStringLiteral("SELECT cDwCode, iRAmount FROM Ap_CloseBill WHERE cVouchType = '49'"
                                                     " AND cVouchID = ?"),
                                      {payment});
                if (!r.Next())
                    throw KdError(QStringLiteral("no payment %1").arg(payment));
                vendor = r.Text(QStringLiteral("cDwCode"));
                amount = r.Amount(QStringLiteral("iRAmount"));
            }
            cLsCancel o;
            o.cRPFlag = QStringLiteral("49");
            o.cJSDNum = payment;
            o.dJSDDate = QDate(2026, 12, 31);
            o.cDwCode = vendor;
            o.cExchname = QStringLiteral("人民币");
            o.iexchrate = 1;
            Money left = amount;
            for (const OpenInvoice &i : openInvoices(db, vendor, true)) {
                if (left.isZero())
                    break;
                const Money take = qMin(left, i.open);
                Vouch &v = o.Vouchs.Add(i.type + i.code);
                v.cVouchType = i.type;
                v.cVouchCode = i.code;
                v.dVouchDate = i.date;
                v.iCancelAmount = v.iCancelAmount_f = take;
                v.cExchname = o.cExchname;
                v.iexchrate = 1;
                left -= take;
            }
            s.ctx.messages.takeAll();
            if (!PostCancel(s.ctx, o, false).isEmpty())
                break;
            if (s.ctx.messages.all().isEmpty() || s.ctx.messages.lastText() == PostText::LockBusy) {
                ++refusals;    // the posting lock stayed busy past the wait
                QThread::usleep(500 + 100 * session);
            } else if (s.ctx.messages.lastText() == WriteOffText::TooMuch) {
                ++stale;       // another session cut these invoices first
            } else {
                throw KdError(QStringLiteral("%1: %2").arg(payment, s.ctx.messages.lastText()));
            }
        }
    }
    std::printf("done %lld %d %d\n", qlonglong(payments.size()), refusals, stale);
    std::fflush(stdout);
    tasks.close();
    return 0;
}

struct ConcurrentFigures
{
    qint64 ms = 0;
    int payments = 0, refusals = 0, stale = 0;
};

// Starts `sessions` child sessions on a freshly generated account and
// checks afterwards that every payment was used up exactly by what the
// invoices lost, and that each document's open balance equals its ledger
// balance.
ConcurrentFigures concurrentWriteOffs(const ScratchStore &store, const AccountGenerator::Options &base, int sessions,
                                      int paymentsEach)
{
    AccountGenerator::Options options = base;
    options.vendors = 4;
    options.foreignShare = 0;
    AccountGenerator::Totals totals;
    qint64 generateMs = 0;
    const QString account = QStringLiteral("sessions");
    KdDatabase db = newAccount(store, account, options, totals, generateMs);
    AccountGenerator::writeLedgerRows(db);
    {
        KdDatabase system;
        system.Open(store.systemConnectString());
        SystemSchema::create(system);
    }
    // Payments of 100,000.00 to 1,300,000.00, a few invoices' worth each and
    // mostly ending inside one; every session's n-th payment is for the same
    // vendor, so that the sessions meet on the same invoices.
    Money paid;
    {
        KdTransaction transaction(db);
        quint64 draw = options.seed;
        for (int s = 0; s < sessions; ++s)
            for (int p = 0; p < paymentsEach; ++p) {
                draw = draw * 6364136223846793005ULL + 1442695040888963407ULL;
                const Money amount = Money::fromUnits(qint64(10000000 + (draw >> 33) % 120000000) * 100);
                const QVariant m = QVariant::fromValue(amount);
                db.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod,"
                                          " cDwCode, cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount,"
                                          " iRAmount_f, bPrepay, bStartFlag, iPayForOther) VALUES ('49', ?, 'AP', ?, 12,"
                                          " ?, '付款', '人民币', 1, ?, ?, ?, ?, 0, 0, 0)"),
                           {sessionPayment(s, p), QDate(2026, 12, 31),
                            QStringLiteral("G%1").arg(p % options.vendors + 1, 5, 10, QLatin1Char('0')), m, m, m,
                            m});
                paid += amount;
            }
        transaction.commit();
    }

    std::vector<std::unique_ptr<QProcess>> children;
    for (int s = 0; s < sessions; ++s) {
        auto child = std::make_unique<QProcess>();
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QCoreApplication::applicationFilePath(),
                     {kSessionMode, store.systemConnectString(), store.accountConnectString(account), QString::number(s)});
        if (!child->waitForStarted(10000))
            throw KdError(QStringLiteral("session %1 did not start").arg(s));
        children.push_back(std::move(child));
    }
    for (auto &child : children)
        if (!child->waitForReadyRead(60000) || child->readLine().trimmed() != "ready")
            throw KdError(QStringLiteral("a session did not get ready"));
    ConcurrentFigures figures;
    figures.ms = timed([&] {
        for (auto &child : children)
            child->write("go\n");
        for (auto &child : children)
            child->waitForBytesWritten(5000);   // a write waits in the buffer until then
        for (auto &child : children)
            child->waitForFinished(600000);
    });
    for (auto &child : children) {
        const QStringList said = QString::fromUtf8(child->readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        if (said.size() != 4 || said.at(0) != QLatin1String("done") || child->exitCode() != 0)
            throw KdError(QStringLiteral("a session failed: %1").arg(said.join(QLatin1Char(' '))));
        figures.payments += said.at(1).toInt();
        figures.refusals += said.at(2).toInt();
        figures.stale += said.at(3).toInt();
    }

    // No lost update: the payments are used up, the invoices lost exactly
    // what was paid, and the ledger agrees with every document.
    const QVariant unused = db.Scalar(QStringLiteral("SELECT COALESCE(SUM(iRAmount), 0) AS iRAmount FROM Ap_CloseBill"));
    if (!unused.value<Money>().isZero())
        throw KdError(QStringLiteral("payments left unused: %1").arg(unused.value<Money>().toString(2)));
    const Money cut = db.Scalar(QStringLiteral("SELECT COALESCE(SUM(iTotal), 0) AS iTotal FROM PurBillVouchs")).value<Money>();
    if (cut != paid)
        throw KdError(QStringLiteral("invoices lost %1, payments were %2").arg(cut.toString(2), paid.toString(2)));
    int wrong = 0;
    for (const LedgerInvariant::Document &d : LedgerInvariant::bookedDocuments(db)) {
        KdReader r = db.Query(QStringLiteral("SELECT COALESCE(SUM(COALESCE(iCAmount, 0) - COALESCE(iDAmount, 0)), 0)"
                                             " AS iAmount FROM Ap_Detail WHERE cFlag = ? AND cCoVouchType = ?"
                                             " AND cCoVouchID = ? AND iFlag < 3"),
                              {d.flag, d.type, d.id});
        if (!r.Next() || r.Amount(QStringLiteral("iAmount")) != d.open.rounded(2))
            ++wrong;
    }
    if (wrong)
        throw KdError(QStringLiteral("%1 documents whose open balance is not their ledger balance").arg(wrong));
    db.Close();
    return figures;
}

// The floor of posting one by one: the rows the one-transaction floor
// wrote, read back and written again with bare SQL, one transaction per
// invoice, as each posting commits (and on SQLite waits for the disk) on
// its own. Leaves the ledger empty.
qint64 perInvoiceFloor(KdDatabase &db)
{
    const QStringList columns{
        QStringLiteral("iPeriod"),    QStringLiteral("cVouchType"), QStringLiteral("cVouchSType"),
        QStringLiteral("cVouchID"),   QStringLiteral("dVouchDate"), QStringLiteral("dRegDate"),
        QStringLiteral("cDigest"),    QStringLiteral("cDwCode"),    QStringLiteral("cDeptCode"),
        QStringLiteral("cPerson"),    QStringLiteral("cInvCode"),   QStringLiteral("iBVid"),
        QStringLiteral("iPrice"),     QStringLiteral("cexch_name"), QStringLiteral("iExchRate"),
        QStringLiteral("iCAmount"),   QStringLiteral("iCAmount_f"), QStringLiteral("iCAmount_s"),
        QStringLiteral("iDAmount"),   QStringLiteral("iDAmount_f"), QStringLiteral("iDAmount_s"),
        QStringLiteral("cFlag"),      QStringLiteral("cPayCode"),   QStringLiteral("cProcStyle"),
        QStringLiteral("cCancelNo"),  QStringLiteral("iFlag"),      QStringLiteral("cCoVouchType"),
        QStringLiteral("cCoVouchID"), QStringLiteral("cSign")};
    QVector<QVariantList> rows;
    QVector<qsizetype> firstOf;   // where each invoice's rows begin
    QVariant invoice;
    for (KdReader r = db.Query(QStringLiteral("SELECT %1 FROM Ap_Detail ORDER BY Auto_ID")
                                   .arg(columns.join(QLatin1String(", "))));
         r.Next();) {
        QVariantList row;
        for (int i = 0; i < columns.size(); ++i)
            row << r.Value(i);
        if (row.at(columns.indexOf(QStringLiteral("cCancelNo"))) != invoice) {
            invoice = row.at(columns.indexOf(QStringLiteral("cCancelNo")));
            firstOf << rows.size();
        }
        rows << row;
    }
    firstOf << rows.size();
    db.Execute(QStringLiteral("DELETE FROM Ap_Detail"));
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const qint64 ms = timed([&] {
        KdStatement insert = db.Prepare(QStringLiteral("INSERT INTO Ap_Detail (%1) VALUES (%2)")
                                            .arg(columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
        for (qsizetype i = 0; i + 1 < firstOf.size(); ++i) {
            KdTransaction transaction(db);
            for (qsizetype row = firstOf.at(i); row < firstOf.at(i + 1); ++row)
                insert.Execute(rows.at(row));
            transaction.commit();
        }
    });
    db.Execute(QStringLiteral("DELETE FROM Ap_Detail"));
    return ms;
}

QString ratioTo(qint64 ms, qint64 floorMs)
{
    return QStringLiteral("%1x").arg(double(ms) / qMax<qint64>(1, floorMs), 0, 'f', 1);
}

// Invoices spread over the vendors, posted by the engine beside the floor.
void benchPosting(const ScratchStore &store, const AccountGenerator::Options &options)
{
    AccountGenerator::Totals totals;
    qint64 generateMs = 0;
    KdDatabase spread = newAccount(store, QStringLiteral("spread"), options, totals, generateMs);
    analyseLoaded(spread);
    report(QStringLiteral("generate %1 invoices (%2 lines, %3 foreign), bulk insert")
               .arg(totals.invoices).arg(totals.lines).arg(totals.foreignInvoices),
           generateMs);

    qint64 rows = 0;
    const qint64 floorMs = timed([&] { rows = AccountGenerator::writeLedgerRows(spread); });
    const qint64 eachFloorMs = perInvoiceFloor(spread);   // leaves the invoices open again for the engine
    const std::optional<qint64> postMs = postInvoicesThroughEngine(spread, totals);
    report(QStringLiteral("post %1 invoices through the engine").arg(totals.invoices), postMs,
           postMs ? QStringLiteral("goal: within 3x of the floor (%1 one transaction, %2 one per invoice)")
                        .arg(ratioTo(*postMs, floorMs), ratioTo(*postMs, eachFloorMs))
                  : QString());
    report(QStringLiteral("  floor: the same %1 ledger rows, bare SQL, one transaction").arg(rows), floorMs);
    report(QStringLiteral("  floor: the same, one transaction per invoice (its commit and disk sync)"), eachFloorMs);
    spread.Close();
}

// The document list's batch: each is one transaction.
constexpr int kAuditBatch = 500;

// The floor of the batch audit: the same ledger rows as the document's own
// posting books them, set-based INSERT ... SELECT, in one transaction or,
// given `batchSize`, one transaction (its commit and disk sync) per batch of
// that many invoices as the audit commits them.
qint64 batchFloor(KdDatabase &db, int batchSize = 0)
{
    const QString typeClass = db.Scalar(QStringLiteral("SELECT cTypeClass FROM Ap_VouchType WHERE cTypeCode = '01'"))
                                  .toString();
    // Ranges of invoice ids, one a batch (one for all when batchSize is 0)
    QVector<std::pair<qint64, qint64>> ranges;
    int inBatch = 0;
    for (KdReader r = db.Query(QStringLiteral("SELECT PBVID FROM PurBillVouch ORDER BY PBVID")); r.Next();) {
        const qint64 id = r.Value(QStringLiteral("PBVID")).toLongLong();
        if (ranges.isEmpty() || (batchSize > 0 && inBatch == batchSize)) {
            ranges.append({id, id});
            inBatch = 0;
        }
        ranges.last().second = id;
        ++inBatch;
    }
    const qint64 ms = timed([&] {
        for (const auto &range : std::as_const(ranges)) {
            KdTransaction transaction(db);
            db.Execute(QStringLiteral(
                           "INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchSType, cVouchID, dVouchDate, dRegDate, cDigest,"
                           " cDwCode, cDeptCode, cPerson, cInvCode, iBVid, iPrice, cexch_name, iExchRate, iCAmount,"
                           " iCAmount_f, iCAmount_s, cFlag, cPayCode, cProcStyle, cCancelNo, iFlag, cCoVouchType,"
                           " cCoVouchID, cSign)"
                           " SELECT MonthOf(h.dPBVDate), h.cPBVBillType, ?, h.cPBVCode, h.dPBVDate, h.dPBVDate, h.cPBVMemo,"
                           " h.cUnitCode, h.cDepCode, h.cPersonCode, l.cInvCode, l.ID, l.iOriCost, h.cexch_name,"
                           " h.cExchRate, l.iSum, l.iOriSum, l.iPBVQuantity, 'AP', h.cPayCode, h.cPBVBillType,"
                           " 'JZ' || h.cPBVBillType || h.cPBVCode, 0, h.cPBVBillType, h.cPBVCode,"
                           " CASE WHEN h.bNegative <> 0 THEN 'F' ELSE 'Z' END"
                           " FROM PurBillVouch h INNER JOIN PurBillVouchs l ON l.PBVID = h.PBVID"
                           " WHERE h.PBVID BETWEEN ? AND ?"),
                       {typeClass, range.first, range.second});
            transaction.commit();
        }
    });
    db.Execute(QStringLiteral("DELETE FROM Ap_Detail"));
    return ms;
}

// Every ledger row and invoice stamp as sorted text, without the row ids
// the engine numbers on.
QStringList bookedRows(KdDatabase &db)
{
    QStringList rows;
    for (const QString &sql : {QStringLiteral("SELECT * FROM Ap_Detail"),
                               QStringLiteral("SELECT cPBVBillType, cPBVCode, cPBVVerifier FROM PurBillVouch")}) {
        for (KdReader r = db.Query(sql); r.Next();) {
            QStringList fields;
            for (int i = 0; i < r.FieldCount(); ++i)
                if (r.FieldName(i).compare(QLatin1String("Auto_ID"), Qt::CaseInsensitive) != 0)
                    fields << r.Text(r.FieldName(i));
            rows << fields.join(QLatin1Char('|'));
        }
    }
    rows.sort();
    return rows;
}

// Batch audit of every generated invoice, as the document list runs it on
// its marked rows, with the real task register; beside it the audit of
// each invoice on its own (its own transaction and posting lock) and the
// bare-SQL floor.
void benchBatchAudit(const ScratchStore &store, const AccountGenerator::Options &options)
{
    AccountGenerator::Totals totals;
    qint64 generateMs = 0;
    KdDatabase db = newAccount(store, QStringLiteral("batch"), options, totals, generateMs);
    analyseLoaded(db);
    {
        KdDatabase system;
        system.Open(store.systemConnectString());
        SystemSchema::create(system);
    }
    KdDatabase system;
    system.Open(store.systemConnectString());
    TaskRegister tasks(system, {QStringLiteral("001"), 2026, QStringLiteral("bench")});
    RegisterTasks service(tasks);
    BenchSession session(db);
    session.ctx.tasks = &service;
    session.values.iSessionId = tasks.sessionId();

    QVector<BatchDocument> docs;
    for (KdReader r = db.Query(QStringLiteral("SELECT cPBVBillType, cPBVCode FROM PurBillVouch ORDER BY PBVID")); r.Next();)
        docs.append({r.Text(QStringLiteral("cPBVBillType")), r.Text(QStringLiteral("cPBVCode"))});
    const auto unaudit = [&] {
        db.Execute(QStringLiteral("DELETE FROM Ap_Detail"));
        db.Execute(QStringLiteral("UPDATE PurBillVouch SET cPBVVerifier = NULL"));
    };
    const auto check = [&](const QVector<BatchOutcome> &outcomes) {
        for (qsizetype i = 0; i < outcomes.size(); ++i)
            if (!outcomes[i].done)
                throw KdError(QStringLiteral("%1 not audited: %2").arg(docs[i].number, outcomes[i].reason));
        const qint64 rows = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toLongLong();
        if (rows != totals.lines)
            throw KdError(QStringLiteral("%1 ledger rows, not %2").arg(rows).arg(totals.lines));
    };

    unaudit();
    const qint64 floorMs = batchFloor(db);
    const qint64 batchFloorMs = batchFloor(db, kAuditBatch);
    QVector<BatchOutcome> outcomes;
    const qint64 batchMs = timed([&] { outcomes = AuditVouchBatch(session.ctx, docs, kAuditBatch); });
    check(outcomes);
    const auto ratio = [batchMs](qint64 floor) { return double(batchMs) / qMax<qint64>(1, floor); };
    report(QStringLiteral("batch audit of %1 marked invoices, batches of %2, real task register").arg(docs.size()).arg(kAuditBatch),
           batchMs, QStringLiteral("goal: within 3x of the floor (%1x; %2x the floor of a transaction per batch)")
                        .arg(ratio(floorMs), 0, 'f', 1)
                        .arg(ratio(batchFloorMs), 0, 'f', 1));
    report(QStringLiteral("  floor: the same %1 ledger rows, INSERT ... SELECT, one transaction").arg(totals.lines), floorMs);
    report(QStringLiteral("  floor: the same, one transaction per batch of %1 (its commit and disk sync)").arg(kAuditBatch),
           batchFloorMs);
    const QStringList batchRows = bookedRows(db);

    // The same invoices posted one by one, as each card's audit posts it:
    // the batch must have booked exactly their rows.
    unaudit();
    const qint64 eachMs = timed([&] {
        for (const BatchDocument &d : docs) {
            QString why;
            if (PostInvoice(session.ctx, d.type, d.number, true, &why).isEmpty())
                throw KdError(QStringLiteral("posting %1 failed: %2").arg(d.number, why));
        }
    });
    const QStringList eachRows = bookedRows(db);
    if (eachRows != batchRows) {
        const auto first = std::mismatch(batchRows.begin(), batchRows.end(), eachRows.begin(), eachRows.end());
        throw KdError(QStringLiteral("the batch booked other rows than posting one by one (%1 against %2 rows;"
                                     " first difference:\n  batch: %3\n  alone: %4)")
                          .arg(batchRows.size())
                          .arg(eachRows.size())
                          .arg(first.first != batchRows.end() ? *first.first : QString(),
                               first.second != eachRows.end() ? *first.second : QString()));
    }
    report(QStringLiteral("  the same invoices posted one by one, real task register"), eachMs,
           QStringLiteral("checked: %1 ledger rows and stamps identical to the batch's").arg(eachRows.size()));
    tasks.close();
    db.Close();
}

// ---------------------------------------------------------------------------
// The document list over many documents, opened in a process of its own so
// that its peak memory is the list's alone.

const QString kListMode = QStringLiteral("--list-session");

qint64 peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Child: the list window over every generated invoice, opened as the filter
// opens it ("new"), or every row read and turned into tab text first, as
// the list did before ("old"). Prints "listed <ms> <peak KB> <grid rows>
// <count>".
int runListSession(const QString &accountConnect, const QString &way)
{
    gSession.oDB = std::make_unique<KdDatabase>();
    gSession.oDB->Open(accountConnect);
    gSession.cFlag = QStringLiteral("AP");
    gSession.cUserName = QStringLiteral("bench");
    gSession.cLocalExchName = QStringLiteral("人民币");
    gSession.iYear = 2026;
    VouchListFilter filter;
    filter.cVouchType = QStringLiteral("01");
    filter.iCheck = filter.iSettle = 3;
    qint64 ms = 0;
    int rows = 0;
    QString count;
    // The bench opens no card: nothing to register.
    WindowRegistry::set(QStringLiteral("frmVouchLr"), {});
    if (way == QLatin1String("new")) {
        frmVouch list;
        list.filter = filter;
        ms = timed([&] { list.LoadVData(); });
        rows = list.grid()->Rows();
        count = list.findChild<QLineEdit *>(QStringLiteral("txtNum"))->text();
    } else {
        FlexGrid grid;
        grid.SetCols(13);
        ms = timed([&] {
            EngineContext ctx;
            ctx.db = *gSession.oDB;
            ctx.session = &gSession;
            for (const VouchListRow &r : Ap_Proc_Vouch(ctx, filter))
                grid.AddItem(QStringList{QString(), r.cCheckMan.toString(), r.cTypeName, r.cVouchID,
                                         r.dVouchDate.toString(Qt::ISODate), r.cDwName, r.cexch_name,
                                         ListAmountText(r.iAmount_f), ListAmountText(r.iAmount),
                                         ListAmountText(r.iRAmount_f), ListAmountText(r.iRAmount), r.cDepName,
                                         r.cPersonName}
                                 .join(QLatin1Char('\t')));
            Money sums[4];
            for (int row = 1; row < grid.Rows(); ++row)
                for (int i = 0; i < 4; ++i)
                    sums[i] += ListAmountValue(grid.TextMatrix(row, 7 + i));
        });
        rows = grid.Rows();
        count = QString::number(rows - 1);
    }
    std::printf("listed %lld %lld %d %s\n", ms, peakKb(), rows, qPrintable(count));
    std::fflush(stdout);
    return 0;
}

void benchList(const ScratchStore &store, const AccountGenerator::Options &base, int documents)
{
    AccountGenerator::Options options = base;
    options.invoices = documents;
    AccountGenerator::Totals totals;
    qint64 generateMs = 0;
    KdDatabase db = newAccount(store, QStringLiteral("list"), options, totals, generateMs);
    // A live account's tables have been vacuumed and analysed by the server
    // long since; freshly bulk-loaded ones have not: the planner would take
    // a quarter of a million heads for a handful, and the server's own
    // vacuum of a million new rows would run during the measurement.
    if (db.Engine() == SqlEngine::PostgreSQL)
        db.Execute(QStringLiteral("VACUUM ANALYZE"));
    db.Close();
    report(QStringLiteral("generate %1 invoices (%2 lines) for the list").arg(totals.invoices).arg(totals.lines),
           generateMs);
    for (const QString &way : {QStringLiteral("new"), QStringLiteral("old")}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {kListMode, store.accountConnectString(QStringLiteral("list")), way});
        if (!child.waitForFinished(600000))
            throw KdError(QStringLiteral("the list session did not finish"));
        const QStringList said = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        if (said.size() != 5 || said.at(0) != QLatin1String("listed"))
            throw KdError(QStringLiteral("the list session failed: %1").arg(said.join(QLatin1Char(' '))));
        const qint64 peakMb = said.at(2).toLongLong() / 1024;
        if (way == QLatin1String("new")) {
            report(QStringLiteral("open the document list over %1 documents (%2 rows fetched, count %3)")
                       .arg(totals.invoices).arg(said.at(3).toInt() - 2).arg(said.at(4)),
                   said.at(1).toLongLong(), QStringLiteral("goal: under 500 ms; peak memory %1 MB, goal under 300 MB").arg(peakMb));
        } else {
            report(QStringLiteral("  before: every row read, turned into tab text, totals re-read"),
                   said.at(1).toLongLong(), QStringLiteral("peak memory %1 MB").arg(peakMb));
        }
    }
}

// Saves every voucher it is shown, as a user pressing save on each.
class SaveAllWindow : public VoucherWindow
{
public:
    int saved = 0;
    void ShowVoucher(VoucherHost &host, int, const QString &) override
    {
        for (GlVoucher &v : LoadStagedVouchers(host.context())) {
            if (!host.SaveVoucher(v))
                throw KdError(QStringLiteral("saving voucher %1 failed: %2").arg(v.coutno_id, host.context().messages.lastText()));
            ++saved;
        }
    }
};

// The subjects, basic settings and voucher word the vouchers of generated
// invoices and their write-offs need.
void addVoucherSubjects(KdDatabase &db)
{
    db.Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bend, bsup, cother) VALUES ('2202', '应付账款', 1, 1, 'AP'),"
                              " ('1401', '材料采购', 1, 0, ''), ('22210101', '进项税额', 1, 0, ''), ('1002', '银行存款', 1, 0, '')"));
    for (const auto &[num, code] : {std::pair{"21", "1401"}, {"22", "22210101"}, {"31", "2202"}})
        db.Execute(QStringLiteral("UPDATE Ap_InputCode SET cApCode = ? WHERE cNum = ?"), {QLatin1String(code), QLatin1String(num)});
    db.Execute(QStringLiteral("UPDATE PurBillVouch SET cHeadCode = '2202'"));
    db.Execute(QStringLiteral("INSERT INTO dsign (cSign, ctext, i_id) VALUES ('记', '记账凭证', 1)"));
}

// The session of a voucher run, with the account id and session number
// the work tables are kept under.
void prepareVoucherSession(BenchSession &session)
{
    session.values.cAccId = QStringLiteral("001");
    session.values.iSessionId = 1;
}

// One request per operation (its own group, so one voucher each), in the
// order of their process numbers.
clsZDList voucherRequests(BenchSession &session, const QString &where)
{
    clsZDList list;
    int group = 0;
    for (KdReader r = session.ctx.db.Query(QStringLiteral("SELECT DISTINCT cProcStyle, cCancelNo FROM Ap_Detail WHERE %1"
                                                          " ORDER BY cCancelNo").arg(where));
         r.Next();) {
        clsZD request = MakeNowRequest(session.ctx, r.Text(QStringLiteral("cProcStyle")), r.Text(QStringLiteral("cCancelNo")));
        request.cPH = QString::number(++group);
        list.Add(request);
    }
    return list;
}

// The floors' write-back of an invoice: its head's subject, then its
// lines' voucher id and sign date, from (voucher id, subject, sign date, invoice id).
class InvoiceWriteBack
{
public:
    explicit InvoiceWriteBack(KdDatabase &db)
        : m_head(db.Prepare(QStringLiteral("UPDATE PurBillVouch SET cHeadCode = ? WHERE PBVID = ?"))),
          m_lines(db.Prepare(QStringLiteral("UPDATE PurBillVouchs SET cClue = ?, dSignDate = ? WHERE PBVID = ?")))
    {
    }
    void execute(const QVariantList &v)
    {
        m_head.Execute({v.at(1), v.at(3)});
        m_lines.Execute({v.at(0), v.at(2), v.at(3)});
    }

private:
    KdStatement m_head;
    KdStatement m_lines;
};

// Makes and saves the vouchers of `list` in one run and reports it; then
// the floor: the same general-ledger lines written again and the voucher
// id set on the ledger rows of every operation and on its source documents
// (a write-off's payments, an invoice's head and lines), prepared
// statements, one transaction, rolled back.
void reportVoucherRun(BenchSession &session, clsZDList &list, const QString &what, bool payments)
{
    KdDatabase &db = session.ctx.db;
    SaveAllWindow window;
    const qint64 runMs = timed([&] {
        if (!MakeVouchers(session.ctx, list, window))
            throw KdError(QStringLiteral("voucher run failed: %1").arg(session.ctx.messages.lastText()));
    });
    const int glLines = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch")).toInt();

    QVector<QVariantList> lines;
    // Under numbers of their own: a voucher number is unique in its word and period.
    for (KdReader r = db.Query(QStringLiteral("SELECT coutno_id, csign, ino_id + 100000 AS ino_id, inid, ccode, md, mc,"
                                              " csup_id, coutid, cDigest, iperiod, dbill_date FROM GL_accvouch ORDER BY coutno_id, inid"));
         r.Next();) {
        QVariantList v;
        for (int i = 0; i < r.FieldCount(); ++i)
            v << r.Value(i);
        lines << v;
    }
    QVector<QVariantList> links;
    for (KdReader r = db.Query(QStringLiteral("SELECT DISTINCT cPZID, cCancelNo FROM Ap_Detail WHERE cPZID IS NOT NULL")); r.Next();)
        links << QVariantList{r.Value(0), r.Value(1)};
    QVector<QVariantList> paid;
    if (payments)
        for (KdReader r = db.Query(QStringLiteral("SELECT cPZID, cVouchID FROM Ap_CloseBill WHERE cPZID IS NOT NULL")); r.Next();)
            paid << QVariantList{r.Value(0), r.Value(1)};
    // An invoice's voucher is written back to the invoice, as every save of
    // one must: the head's subject, and the voucher id and sign date of its lines.
    QVector<QVariantList> invoices;
    if (!payments)
        for (KdReader r = db.Query(QStringLiteral("SELECT DISTINCT s.cClue, h.cHeadCode, s.dSignDate, h.PBVID FROM PurBillVouch h"
                                                  " INNER JOIN PurBillVouchs s ON s.PBVID = h.PBVID WHERE s.cClue IS NOT NULL"));
             r.Next();)
            invoices << QVariantList{r.Value(0), r.Value(1), r.Value(2), r.Value(3)};
    // The floors set the voucher ids on rows that hold none, as the run did:
    // setting a value a row already holds costs PostgreSQL no index upkeep.
    {
        KdTransaction clear(db);
        db.Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = NULL WHERE cPZID IS NOT NULL"));
        db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cPZID = NULL WHERE cPZID IS NOT NULL"));
        db.Execute(QStringLiteral("UPDATE PurBillVouchs SET cClue = NULL, dSignDate = NULL WHERE cClue IS NOT NULL"));
        clear.commit();
    }
    const qint64 floorMs = timed([&] {
        db.BeginTrans();
        KdStatement insert = db.Prepare(QStringLiteral(
            "INSERT INTO GL_accvouch (coutno_id, csign, ino_id, inid, ccode, md, mc, csup_id, coutid, cDigest, iperiod,"
            " dbill_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariantList &v : lines)
            insert.Execute(v);
        KdStatement update = db.Prepare(QStringLiteral("UPDATE Ap_Detail SET cPZID = ?, iSignSeq = 1 WHERE cCancelNo = ?"));
        for (const QVariantList &v : links)
            update.Execute(v);
        KdStatement pay = db.Prepare(QStringLiteral("UPDATE Ap_CloseBill SET cPZID = ? WHERE cVouchType = '49' AND cVouchID = ?"));
        for (const QVariantList &v : paid)
            pay.Execute(v);
        InvoiceWriteBack invoiceWriteBack(db);
        for (const QVariantList &v : invoices)
            invoiceWriteBack.execute(v);
        db.RollbackTrans();
    });

    // The run commits each voucher on its own, as a save must: the same
    // floor with one transaction per voucher shows what those commits cost.
    QHash<QString, QVector<QVariantList>> linksOf, paidOf, invoicesOf;
    for (const QVariantList &v : links)
        linksOf[v.at(0).toString()] << v;
    for (const QVariantList &v : paid)
        paidOf[v.at(0).toString()] << v;
    for (const QVariantList &v : invoices)
        invoicesOf[v.at(0).toString()] << v;
    const qint64 perVoucherMs = timed([&] {
        KdStatement insert = db.Prepare(QStringLiteral(
            "INSERT INTO GL_accvouch (coutno_id, csign, ino_id, inid, ccode, md, mc, csup_id, coutid, cDigest, iperiod,"
            " dbill_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        KdStatement update = db.Prepare(QStringLiteral("UPDATE Ap_Detail SET cPZID = ?, iSignSeq = 1 WHERE cCancelNo = ?"));
        KdStatement pay = db.Prepare(QStringLiteral("UPDATE Ap_CloseBill SET cPZID = ? WHERE cVouchType = '49' AND cVouchID = ?"));
        InvoiceWriteBack invoiceWriteBack(db);
        qsizetype i = 0;
        while (i < lines.size()) {
            const QString voucher = lines.at(i).at(0).toString();
            db.BeginTrans();
            for (; i < lines.size() && lines.at(i).at(0).toString() == voucher; ++i)
                insert.Execute(lines.at(i));
            for (const QVariantList &v : linksOf.value(voucher))
                update.Execute(v);
            for (const QVariantList &v : paidOf.value(voucher))
                pay.Execute(v);
            for (const QVariantList &v : invoicesOf.value(voucher))
                invoiceWriteBack.execute(v);
            db.CommitTrans();
        }
    });
    // Each voucher is its own transaction, so that is the floor the goal is set against.
    report(QStringLiteral("make and save the vouchers of %1 %2 in one run (%3 vouchers, %4 lines)")
               .arg(list.Count()).arg(what).arg(window.saved).arg(glLines),
           runMs, QStringLiteral("%1x the floor of a transaction per voucher; goal: within 2x: %2")
                      // Two places: a run at 2.04x must not read as 2.0x.
                      .arg(double(runMs) / qMax<qint64>(1, perVoucherMs), 0, 'f', 2)
                      .arg(runMs <= 2 * perVoucherMs ? QStringLiteral("met") : QStringLiteral("not met")));
    report(QStringLiteral("  floor: the same %1 voucher lines and %2 write-backs, bare SQL, one transaction")
               .arg(lines.size()).arg(links.size() + paid.size() + invoices.size()),
           floorMs);
    report(QStringLiteral("  floor: the same, one transaction per voucher (its commit and disk sync)"), perVoucherMs);
    KdTransaction undo(db);
    db.Execute(QStringLiteral("DELETE FROM GL_accvouch WHERE ino_id > 100000"));
    undo.commit();
}

// The workbench's list of kind `kind` beside the bare grouped read of the
// same rows (`floorSql`). Each is the median of three runs after one that
// is not timed, in tenths of a millisecond: a single first run pays for
// the statement's preparation and the cold caches that the floor after it
// then finds warm, and whole milliseconds are too coarse for a floor of one
// or two.
void reportWorkbenchList(BenchSession &session, const QString &kind, const QString &what, const QString &floorSql)
{
    const auto median = [](const std::function<void()> &work) {
        work();
        std::vector<double> times;
        for (int run = 0; run < 3; ++run)
            times.push_back(timedMs(work));
        std::sort(times.begin(), times.end());
        return times[1];
    };
    int listed = 0;
    const double listMs = median([&] { listed = int(LoadZdCandidates(session.ctx, kind, {}).size()); });
    int floorRows = 0;
    const double floorMs = median([&] {
        floorRows = 0;
        for (KdReader r = session.ctx.db.Query(floorSql); r.Next();)
            ++floorRows;
    });
    reportMs(QStringLiteral("workbench list of %1 %2 without a voucher (median of 3)").arg(listed).arg(what), listMs,
             QStringLiteral("%1x the floor; goal: within 3x of the floor").arg(listMs / std::max(floorMs, 0.001), 0, 'f', 1));
    reportMs(QStringLiteral("  floor: the same %1 %2 grouped from the ledger, bare SQL, no names").arg(floorRows).arg(what),
             floorMs);
}

// The vouchers of every posted invoice in one run, one voucher each, saved
// and written back, beside the floor of writing the same voucher lines and
// ledger write-back with bare SQL in one transaction.
void benchVouchers(const ScratchStore &store, const AccountGenerator::Options &options)
{
    AccountGenerator::Totals totals;
    qint64 generateMs = 0;
    KdDatabase db = newAccount(store, QStringLiteral("vouchers"), options, totals, generateMs);
    postInvoicesThroughEngine(db, totals);
    addVoucherSubjects(db);
    analyseLoaded(db);

    BenchSession session(db);
    prepareVoucherSession(session);
    reportWorkbenchList(session, QStringLiteral("PU"), QStringLiteral("invoices"),
                        QStringLiteral("SELECT cProcStyle, cCancelNo, MAX(cVouchID), MAX(dRegDate), MAX(cDwCode),"
                                       " SUM(iDAmount + iCAmount) AS iDAmount FROM Ap_Detail WHERE cFlag = 'AP'"
                                       " AND cProcStyle LIKE '0%' AND cPZID IS NULL AND iPeriod > 0"
                                       " GROUP BY cProcStyle, cCancelNo ORDER BY MAX(Auto_ID)"));
    clsZDList list = voucherRequests(session, QStringLiteral("1 = 1"));
    reportVoucherRun(session, list, QStringLiteral("invoices"), false);
    db.Close();
}

// Write-offs of --writeoffs invoices, each paid and written off through the
// engine; the workbench's write-off list and one run making the voucher of
// every write-off, each beside its floor.
void benchWriteOffVouchers(const ScratchStore &store, const AccountGenerator::Options &base, int writeOffs)
{
    AccountGenerator::Options options = base;
    options.invoices = writeOffs;
    options.linesPerInvoice = 1;
    options.foreignShare = 0;   // a payment in the local currency settles its invoice
    AccountGenerator::Totals totals;
    qint64 generateMs = 0;
    KdDatabase db = newAccount(store, QStringLiteral("hxvouchers"), options, totals, generateMs);
    AccountGenerator::writeLedgerRows(db);
    addVoucherSubjects(db);

    BenchSession session(db);
    prepareVoucherSession(session);
    QStringList cancelNos;
    const qint64 writeOffMs = timed([&] {
        cancelNos = WriteOffGenerator::writeOff(session, WriteOffGenerator::addPayments(db));
    });
    report(QStringLiteral("generate %1 write-offs, one payment each, through the write-off engine").arg(cancelNos.size()),
           writeOffMs);

    reportWorkbenchList(session, QStringLiteral("HX"), QStringLiteral("write-offs"),
                        QStringLiteral("SELECT cCancelNo, MAX(cVouchType), MAX(cVouchID), MAX(dRegDate), MAX(cDwCode),"
                                       " SUM(iDAmount + iCAmount) AS iDAmount FROM Ap_Detail WHERE cFlag = 'AP'"
                                       " AND cProcStyle = '9P' AND iFlag = 6 AND cPZID IS NULL AND iPeriod > 0"
                                       " GROUP BY cCancelNo ORDER BY MAX(Auto_ID)"));

    clsZDList list = voucherRequests(session, QStringLiteral("cProcStyle = '9P'"));
    reportVoucherRun(session, list, QStringLiteral("write-offs"), true);
    db.Close();
}

// Every invoice on one vendor, posted, written off by one payment.
void benchWriteOff(const ScratchStore &store, const AccountGenerator::Options &options)
{
    AccountGenerator::Options one = options;
    one.oneVendor = true;
    one.foreignShare = 0;   // one payment in the local currency settles them all
    AccountGenerator::Totals totals;
    qint64 generateMs = 0;
    KdDatabase concentrated = newAccount(store, QStringLiteral("onevendor"), one, totals, generateMs);
    AccountGenerator::writeLedgerRows(concentrated);
    qint64 floorMs = 0, setFloorMs = 0;
    const std::optional<qint64> ms =
        writeOffOnePayment(concentrated, QStringLiteral("G00001"), totals.invoices, floorMs, setFloorMs);
    report(QStringLiteral("write off one payment against %1 open invoices of one vendor").arg(totals.invoices), ms,
           QStringLiteral("%1x the set-based floor; goal: under 1000 ms")
               .arg(double(ms.value_or(0)) / double(std::max<qint64>(setFloorMs, 1)), 0, 'f', 1));
    report(QStringLiteral("  floor: the same rows and balance cuts, bare SQL, one transaction"), floorMs);
    report(QStringLiteral("  floor: the same rows and balance cuts set-based (INSERT ... SELECT, one UPDATE)"),
           setFloorMs);
    concentrated.Close();
}

double medianRead(KdDatabase &db, const QString &sql, const QVariantList &params, int runs, int *rows = nullptr);

// The settlement form's write-off of one payment against every open
// invoice of a vendor: the grid loaded from the open items, Auto spreading
// the payment in grid order, the session built and booked.
void benchWriteOffGrid(const ScratchStore &store, const AccountGenerator::Options &options)
{
    AccountGenerator::Options one = options;
    one.oneVendor = true;
    one.foreignShare = 0;
    AccountGenerator::Totals totals;
    qint64 generateMs = 0;
    KdDatabase db = newAccount(store, QStringLiteral("jsdgrid"), one, totals, generateMs);
    AccountGenerator::writeLedgerRows(db);
    if (db.Engine() == SqlEngine::PostgreSQL)
        db.Execute(QStringLiteral("ANALYZE"));
    const QString vendor = QStringLiteral("G00001");
    Money total;
    for (const OpenInvoice &i : openInvoices(db, vendor))
        total += i.open;
    addPayment(db, vendor, total);
    BenchSession session(db);
    WriteOffGrid grid;
    grid.head.cDwCode = vendor;
    grid.head.cJSDNum = kPayment;
    grid.head.dDate = QDate(2026, 12, 31);
    grid.head.cExchName = QStringLiteral("人民币");
    grid.head.amount = total;
    const auto ratio = [](double ms, double floorMs) {
        return QStringLiteral("%1x the floor").arg(ms / std::max(floorMs, 0.001), 0, 'f', 1);
    };
    // The first load, and the median of three as the form loads again.
    std::vector<double> loads;
    for (int run = 0; run < 3; ++run) {
        grid.InitHxGrid();
        loads.push_back(timedMs([&] { grid.LoadVouch(session.ctx, vendor); }));
    }
    const double firstMs = loads.front();
    std::sort(loads.begin(), loads.end());
    const double loadFloorMs = medianRead(
        db,
        QStringLiteral("SELECT cCoVouchType, cCoVouchID, iFlag, cSign, MIN(dVouchDate) AS dVouchDate,"
                       " SUM(COALESCE(iCAmount_f, 0) - COALESCE(iDAmount_f, 0)) AS iRAmount_f FROM Ap_Detail"
                       " WHERE cFlag = 'AP' AND cDwCode = ? AND iFlag < 3"
                       " GROUP BY cDwCode, cCoVouchType, cCoVouchID, iFlag, cSign"),
        {vendor}, 3);
    reportMs(QStringLiteral("write-off grid: load the open items of a vendor (median of 3)"), loads[1],
             QStringLiteral("%1 rows, first load %2 ms; %3; goal: under 300 ms")
                 .arg(grid.count())
                 .arg(firstMs, 0, 'f', 0)
                 .arg(ratio(loads[1], loadFloorMs)));
    reportMs(QStringLiteral("  floor: the same open items grouped bare from the ledger, no names"), loadFloorMs);

    // Auto beside a bare spread of the payment over the same balances.
    QVector<Money> balances;
    for (const HxRow &row : std::as_const(grid.rows))
        balances << row.balance;
    const double autoMs = timedMs([&] { grid.AutoWriteOff(); });
    QVector<Money> spread(balances.size());
    const double autoFloorMs = timedMs([&] {
        Money pool = total;
        for (qsizetype i = 0; i < balances.size() && pool > Money(); ++i) {
            spread[i] = std::min(pool, balances[i]);
            pool -= spread[i];
        }
    });
    reportMs(QStringLiteral("write-off grid: Auto spreads the payment in grid order"), autoMs,
             QStringLiteral("%1 settled; %2").arg(grid.SumGrid()[4].toGroupedString(2), ratio(autoMs, autoFloorMs)));
    reportMs(QStringLiteral("  floor: the same balances spread in a bare loop"), autoFloorMs);

    // The session built from the grid, beside a bare copy of the settled rows.
    struct Settled
    {
        QString type, number;
        Money amount;
    };
    QVector<Settled> copied;
    const double copyFloorMs = timedMs([&] {
        for (const HxRow &row : std::as_const(grid.rows))
            if (row.settle)
                copied.append({row.typeCode(), row.vouchId, *row.settle});
    });
    {
        cLsCancel o;
        FillCancelHead(o, grid.head);
        PreBills preList;
        const double buildMs = timedMs([&] {
            FillLsCancel(session.ctx, grid, o, preList);
            o.RemoveRest(session.ctx);
        });
        reportMs(QStringLiteral("write-off grid: build the session (%1 lines)").arg(o.Vouchs.Count()), buildMs,
                 ratio(buildMs, copyFloorMs));
        reportMs(QStringLiteral("  floor: the settled rows copied bare"), copyFloorMs);
    }

    // The booking, beside the same rows and balance cuts in bare SQL.
    const double bookFloorMs = double(writeOffFloor(db, vendor, total));
    const double bookSetFloorMs = double(writeOffSetFloor(db, vendor, total));
    cLsCancel o;
    FillCancelHead(o, grid.head);
    PreBills preList;
    JsdOutcome out;
    const double bookMs = timedMs([&] { out = BookWriteOff(session.ctx, grid, o, preList); });
    if (!out.ok())
        throw KdError(QStringLiteral("write-off refused: ") + out.message + session.ctx.messages.lastText());
    reportMs(QStringLiteral("write-off grid: build the session and book it"), bookMs,
             QStringLiteral("%1, %2 set-based; goal: under 1000 ms")
                 .arg(ratio(bookMs, bookFloorMs + copyFloorMs), ratio(bookMs, bookSetFloorMs + copyFloorMs)));
    reportMs(QStringLiteral("  floor: the same rows and balance cuts, bare SQL, one transaction"), bookFloorMs);
    reportMs(QStringLiteral("  floor: the same rows and balance cuts set-based (INSERT ... SELECT, one UPDATE)"),
             bookSetFloorMs);
    db.Close();
}

void benchSessions(const ScratchStore &store, const AccountGenerator::Options &options, int sessions, int paymentsEach)
{
    const ConcurrentFigures c = concurrentWriteOffs(store, options, sessions, paymentsEach);
    report(QStringLiteral("%1 sessions (processes) write off %2 payments against 4 vendors' %3 invoices")
               .arg(sessions).arg(c.payments).arg(options.invoices),
           c.ms,
           QStringLiteral("checked: no lost update, open = ledger; %1 lock refusals, %2 stale picks")
               .arg(c.refusals).arg(c.stale));
}

// ---------------------------------------------------------------------------
// One counterparty's open items, as the settlement form and the reports read
// them, beside the floor: the same ledger rows grouped bare, without names.

// Reads every row and column; the median of `runs` reads in milliseconds.
double medianRead(KdDatabase &db, const QString &sql, const QVariantList &params, int runs, int *rows)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        int n = 0;
        QElapsedTimer timer;
        timer.start();
        for (KdReader r = db.Query(sql, params); r.Next(); ++n) {
            for (int i = 0; i < r.FieldCount(); ++i)
                r.Value(i);
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (rows)
            *rows = n;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The reader, the bare grouping and (with `viaView`) the view filtered from
// outside, for `vendor` on `db`.
void benchOpenItemsOf(KdDatabase &db, const QString &vendor, const QString &what, bool viaView)
{
    OpenItems::Filter filter;
    filter.dwCode = vendor;
    const OpenItems::Query reader = OpenItems::select(filter);
    int items = 0;
    const double readerMs = medianRead(db, reader.sql, reader.params, 5, &items);
    const double floorMs = medianRead(
        db,
        QStringLiteral("SELECT cCoVouchType, cCoVouchID, iFlag, cSign,"
                       " SUM(COALESCE(iCAmount_f, 0) - COALESCE(iDAmount_f, 0)) AS iRAmount_f FROM Ap_Detail"
                       " WHERE cFlag = 'AP' AND cDwCode = ? AND iFlag < 3"
                       " GROUP BY cDwCode, cCoVouchType, cCoVouchID, iFlag, cSign"),
        {vendor}, 5);
    reportMs(QStringLiteral("open items of %1 (%2 items)").arg(what).arg(items), readerMs,
           QStringLiteral("goal: %1").arg(viaView ? QStringLiteral("under 10 ms") : QStringLiteral("under 300 ms")));
    reportMs(QStringLiteral("  floor: its ledger rows grouped bare, no names"), floorMs);
    if (viaView)
        reportMs(QStringLiteral("  before: SELECT * FROM AP_Cancel1 WHERE cDwCode = ? (one run)"),
               medianRead(db, QStringLiteral("SELECT * FROM AP_Cancel1 WHERE cDwCode = ?"), {vendor}, 1));
}

// A large ledger spread over many vendors, and one vendor with every
// document of its account open.
void benchOpenItems(const ScratchStore &store, const AccountGenerator::Options &options, qint64 ledgerRows)
{
    AccountGenerator::Options wide = options;
    wide.invoices = int((ledgerRows + options.linesPerInvoice - 1) / options.linesPerInvoice);
    wide.vendors = std::max(1, wide.invoices / 24);   // some two dozen documents a vendor
    AccountGenerator::Totals totals;
    qint64 generateMs = 0;
    KdDatabase ledger = newAccount(store, QStringLiteral("ledger"), wide, totals, generateMs);
    qint64 rows = 0;
    const qint64 writeMs = timed([&] { rows = AccountGenerator::writeLedgerRows(ledger); });
    report(QStringLiteral("generate %1 invoices of %2 vendors, %3 ledger rows")
               .arg(totals.invoices).arg(totals.vendors).arg(rows),
           generateMs + writeMs);
    if (ledger.Engine() == SqlEngine::PostgreSQL)
        ledger.Execute(QStringLiteral("ANALYZE"));
    const QString vendor = QStringLiteral("G00001");
    benchOpenItemsOf(ledger, vendor, QStringLiteral("one vendor among %1 ledger rows").arg(rows), true);
    ledger.Close();

    AccountGenerator::Options one = options;
    one.oneVendor = true;
    AccountGenerator::Totals oneTotals;
    KdDatabase concentrated = newAccount(store, QStringLiteral("openitems"), one, oneTotals, generateMs);
    AccountGenerator::writeLedgerRows(concentrated);
    if (concentrated.Engine() == SqlEngine::PostgreSQL)
        concentrated.Execute(QStringLiteral("ANALYZE"));
    benchOpenItemsOf(concentrated, vendor, QStringLiteral("a vendor with %1 open documents").arg(oneTotals.invoices),
                     false);
    concentrated.Close();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && QLatin1String(argv[1]) == kListMode) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        ModalSeam::setTestMode(true);
        try {
            return runListSession(app.arguments().at(2), app.arguments().at(3));
        } catch (const KdError &e) {
            std::printf("error %s\n", qPrintable(e.description()));
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    ModalSeam::setTestMode(true);   // a failure must not wait for a click
    if (argc == 5 && app.arguments().at(1) == kSessionMode) {
        try {
            return runWriteOffSession(app.arguments().at(2), app.arguments().at(3), app.arguments().at(4).toInt());
        } catch (const KdError &e) {
            std::printf("error %s\n", qPrintable(e.description()));
            return 1;
        }
    }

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
    const QCommandLineOption sessionsOption(QStringLiteral("sessions"), QStringLiteral("Concurrent write-off sessions (20 on PostgreSQL, 4 on SQLite)."), QStringLiteral("K"));
    const QCommandLineOption paymentsOption(QStringLiteral("payments"), QStringLiteral("Payments each session writes off."), QStringLiteral("P"), QStringLiteral("10"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder of the SQLite files (e.g. a memory file system, to tell the commits' disk syncs from the rest)."), QStringLiteral("DIR"));
    const QCommandLineOption listOption(QStringLiteral("list-documents"), QStringLiteral("Documents of the list benchmark."), QStringLiteral("N"), QStringLiteral("250000"));
    const QCommandLineOption onlyOption(QStringLiteral("only"), QStringLiteral("Run one part: post, batch, list, writeoff, vouchers, hxvouchers, sessions, openitems or jsdgrid."), QStringLiteral("PART"));
    const QCommandLineOption writeOffsOption(QStringLiteral("writeoffs"), QStringLiteral("Write-offs of the write-off voucher run."), QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption ledgerRowsOption(QStringLiteral("ledger-rows"), QStringLiteral("Ledger rows of the account whose open items are read."), QStringLiteral("R"), QStringLiteral("1000000"));
    parser.addOptions({vendorsOption, invoicesOption, linesOption, foreignOption, seedOption, engineOption, pgOption,
                       sessionsOption, paymentsOption, onlyOption, dirOption, listOption, ledgerRowsOption,
                       writeOffsOption});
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
        ScratchStore store(server, parser.value(dirOption));
        std::printf("posting benchmark on %s: %d vendors, %d invoices x %d lines, %.0f%% foreign, %s to %s, seed %u\n",
                    pg ? "PostgreSQL" : "SQLite", options.vendors, options.invoices, options.linesPerInvoice,
                    options.foreignShare * 100, qPrintable(options.from.toString(Qt::ISODate)),
                    qPrintable(options.to.toString(Qt::ISODate)), options.seed);

        const QString only = parser.value(onlyOption);
        const auto runs = [&](const char *part) { return only.isEmpty() || only == QLatin1String(part); };

        if (runs("post"))
            benchPosting(store, options);
        if (runs("batch"))
            benchBatchAudit(store, options);
        if (runs("list"))
            benchList(store, options, parser.value(listOption).toInt());
        if (runs("writeoff"))
            benchWriteOff(store, options);
        if (runs("vouchers"))
            benchVouchers(store, options);
        if (runs("hxvouchers"))
            benchWriteOffVouchers(store, options, parser.value(writeOffsOption).toInt());
        if (runs("sessions"))
            benchSessions(store, options,
                          parser.isSet(sessionsOption) ? parser.value(sessionsOption).toInt() : pg ? 20 : 4,
                          parser.value(paymentsOption).toInt());
        if (runs("jsdgrid"))
            benchWriteOffGrid(store, options);
        if (runs("openitems"))
            benchOpenItems(store, options, parser.value(ledgerRowsOption).toLongLong());
    } catch (const KdError &e) {
        std::fprintf(stderr, "bench_posting: %s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
