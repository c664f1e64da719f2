// A further posting session for the ledger tests, in a process of its own.
//   postinghelper <system connect> <account connect> post <vendor>
//       posts every invoice of the vendor, each its own posting, waiting
//       for the posting lock and asking again when refused, leaving an
//       invoice another session posted first; prints
//       "posted <count> <refusals> <posted by another>"
//   postinghelper <system connect> <account connect> pay <vendor>
//       payment selection of the vendor, one document a run, until none is
//       open; a run whose vendor another session holds is tried again;
//       prints "paid <runs> <times the vendor was held by another>" or, at
//       a refused payment, "refused <message>"
//   postinghelper <system connect> <account connect> hang <invoice code>
//       writes the invoice's ledger rows inside the posting frame, prints
//       "written" and waits (for SIGKILL) before the commit
// Each prints "ready" first and starts when a line arrives on its input.
#include "../common/helpermain.h"
#include "kit/kdbillno.h"
#include "ledger/posting.h"
#include "settlement/jsdstore.h"
#include "settlement/payselect.h"

#include <QThread>

using HelperMain::say;

namespace {

// Pays the oldest open document of the vendor at each run, as a clerk
// using payment selection does, beside whatever the other sessions do.
int payVendor(EngineContext &ctx, const QString &vendor)
{
    ctx.postingLockWaitMs = EngineContext::kDefaultPostingLockWaitMs;
    clsSelectPay cond;
    cond.dPayDate = cond.dVouchDate = QDate(2026, 12, 31);
    cond.cExchname = QStringLiteral("人民币");
    cond.AddVendor(vendor);
    KdBillNo billNo(ctx.db);
    int runs = 0, taken = 0;
    for (;;) {
        JsdLocks locks(QStringLiteral("AP"));
        if (!locks.LockCust(ctx, vendor, false)) {
            ++taken;
            QThread::msleep(5);
            continue;
        }
        SelectPayList list;
        list.FillVouch(ctx, cond);
        if (list.rows.isEmpty()) {
            locks.ReleaseAll(ctx);
            break;
        }
        for (int row = 0; row < list.rows.size(); ++row)
            if (list.rows[row].sameDocument(list.rows.first()))
                list.SelectRow(row, true);
        QVector<PayBillRow> bills;
        for (const VendorPayment &v : list.VendorPayments())
            bills.append({v, QStringLiteral("1"), {}, {}});
        const QVector<PayBillOutcome> out = GeneratePayments(ctx, billNo, cond, bills, list);
        locks.ReleaseAll(ctx);
        if (out.value(0).number.isEmpty()) {
            say(QStringLiteral("refused %1").arg(out.value(0).message));
            return 1;
        }
        ++runs;
    }
    say(QStringLiteral("paid %1 %2").arg(runs).arg(taken));
    return 0;
}

int work(EngineSession &session, const QStringList &args, QTextStream &input)
{
    session.values.iYear = 2026;
    EngineContext &ctx = session.ctx;
    const QString mode = args[3];

    if (mode == QLatin1String("post")) {
        ctx.postingLockWaitMs = EngineContext::kDefaultPostingLockWaitMs;
        QStringList codes;
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cPBVCode FROM PurBillVouch WHERE cVenCode = ?"
                                                      " ORDER BY PBVID"),
                                       {args[4]});
             r.Next();)
            codes << r.Text(QStringLiteral("cPBVCode"));
        int refusals = 0, others = 0;
        for (const QString &code : codes) {
            for (;;) {
                QString why;
                if (!PostInvoice(ctx, QStringLiteral("01"), code, true, &why).isEmpty())
                    break;
                if (why == PostText::Audited) {
                    ++others;
                    break;
                }
                // Refused as busy: the other session held the lock past the wait.
                if (!why.startsWith(PostText::LockBusy) || !ctx.messages.all().isEmpty()) {
                    say(QStringLiteral("error %1 %2 %3").arg(code, why, ctx.messages.lastText()));
                    return 1;
                }
                ++refusals;
                QThread::msleep(2);
            }
        }
        say(QStringLiteral("posted %1 %2 %3").arg(codes.size()).arg(refusals).arg(others));
        return 0;
    }
    if (mode == QLatin1String("pay")) {
        session.values.dLoginDate = QDate(2026, 12, 31);   // every generated document is due
        return payVendor(ctx, args[4]);
    }
    if (mode == QLatin1String("hang")) {
        const QString cancelNo = RunPosting(ctx, QStringLiteral("JZ01") + args[4], [&](QString &no) {
            clsBill bill;
            if (!LoadBill(ctx, no, clsDJ(QStringLiteral("AP"), QStringLiteral("01"), args[4]), bill, 0,
                          QStringLiteral("01")))
                return false;
            clsBillList list;
            list.Add(bill);
            if (!WriteBillList(ctx, list) || !SetVerifier(ctx, clsDJ(QStringLiteral("AP"), QStringLiteral("01"), args[4]), true))
                return false;
            say(QStringLiteral("written"));
            input.readLine();
            return false;
        });
        say(QStringLiteral("ended %1").arg(cancelNo));
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    return HelperMain::run(argc, argv, 5, "postinghelper system account post|pay|hang arg", work);
}
