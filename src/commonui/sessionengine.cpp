/*
 * Builds the engine context of the logged-in session from its globals, adding the posting lock
 * wait read from the settings.
 */
#include "commonui/sessionengine.h"

#include "common/sessioncontext.h"
#include "platform/kdlogin.h"

#include <QSettings>

namespace {

// "Posting/LockWaitSeconds" of the program's settings; a few seconds when
// unset or not a number.
int postingLockWaitMs()
{
    const QSettings settings(QStringLiteral("Qelmar"), QStringLiteral("Qelmar"));
    bool ok = false;
    const double seconds = settings.value(QStringLiteral("Posting/LockWaitSeconds")).toDouble(&ok);
    // A value that is not a number, is negative or is over 600 seconds falls back to the default;
    // for example, 2.5 gives 2500 ms.
    if (!ok || seconds < 0 || seconds > 600)
        return EngineContext::kDefaultPostingLockWaitMs;
    return int(seconds * 1000);
}

} // namespace

EngineContext SessionEngineContext()
{
    EngineContext ctx;
    if (gSession.oDB)
        ctx.db = *gSession.oDB;
    ctx.session = &gSession;
    ctx.para = &gAccPara;
    ctx.pubFun = goPubFun;
    ctx.tasks = goLogin;
    // Static, so the settings are read only on the first call.
    static const int waitMs = postingLockWaitMs();
    ctx.postingLockWaitMs = waitMs;
    return ctx;
}
