// A further posting session for the ledger tests, in a process of its own.
//   postinghelper <system connect> <account connect> post <vendor>
//       posts every invoice of the vendor, each its own posting, waiting
//       for the posting lock and asking again when refused, leaving an
//       invoice another session posted first; prints
//       "posted <count> <refusals> <posted by another>"
//   postinghelper <system connect> <account connect> hang <invoice code>
//       writes the invoice's ledger rows inside the posting frame, prints
//       "written" and waits (for SIGKILL) before the commit
// Each prints "ready" first and starts when a line arrives on its input.
#include "../common/helpermain.h"
#include "ledger/posting.h"

#include <QThread>

using HelperMain::say;

namespace {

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
                if (why != PostText::LockBusy || !ctx.messages.all().isEmpty()) {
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
    return HelperMain::run(argc, argv, 5, "postinghelper system account post|hang arg", work);
}
