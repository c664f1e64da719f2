// A second (third, ...) session for the engine tests: runs one engine call
// against the same account at the same moment as its siblings.
//   enginehelper <system connect> <account connect> lock <type> <id>
//       takes the row lock; prints "won <session>" and keeps it until killed,
//       or prints "lost" and ends
//   enginehelper <system connect> <account connect> hold <task lock> <ms>
//       takes the named task lock, prints "holding" (or "busy") and lets
//       it go after <ms> milliseconds
//   enginehelper <system connect> <account connect> cancelno <kind> <count>
//   enginehelper <system connect> <account connect> billno <card> <count>
//   enginehelper <system connect> <account connect> confirm <card> <count>
//       draw numbers and print one a line: process numbers, numbers taken
//       by GetNextNumber, or previewed numbers confirmed with CheckNumber
// Each prints "ready" first and starts when a line arrives on its input,
// so that the parent can let all of them go at once.
#include "common/processnumbers.h"
#include "common/vouchlocks.h"
#include "helpermain.h"
#include "kit/kdbillno.h"

#include <QThread>

using HelperMain::say;

namespace {

int work(EngineSession &session, const QStringList &args, QTextStream &input)
{
    EngineContext &ctx = session.ctx;
    const QString mode = args[3];

    if (mode == QLatin1String("lock")) {
        if (!LockVouchID(ctx, args[4], QStringLiteral("修改"), ctx.values().cUserName, GetStationName(), args[5])) {
            say(QStringLiteral("lost"));
            return 0;
        }
        say(QStringLiteral("won %1").arg(ctx.values().iSessionId));
        input.readLine();   // held until killed or told to end
        return 0;
    }
    if (mode == QLatin1String("hold")) {
        NamedTaskLock lock(ctx, args[4]);
        say(lock.granted() ? QStringLiteral("holding") : QStringLiteral("busy"));
        QThread::msleep(args[5].toULong());
        return 0;
    }
    const int count = args[5].toInt();
    KdBillNoDb numbering(ctx.db);
    for (int i = 0; i < count; ++i) {
        if (mode == QLatin1String("cancelno")) {
            say(GetCancelNo(ctx, args[4]));
        } else if (mode == QLatin1String("billno")) {
            say(numbering.GetNextNumber(args[4], true));
        } else if (mode == QLatin1String("confirm")) {
            // preview and confirm until one confirmation succeeds
            for (int tries = 0; tries < 1000; ++tries) {
                const QString number = numbering.PreviewNumber(args[4]);
                if (numbering.CheckNumber(args[4], number, true)) {
                    say(number);
                    break;
                }
            }
        } else {
            return 2;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    return HelperMain::run(argc, argv, 6, "enginehelper system account lock|hold|cancelno|billno|confirm arg1 arg2", work);
}
