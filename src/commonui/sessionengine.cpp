#include "commonui/sessionengine.h"

#include "common/sessioncontext.h"
#include "platform/kdlogin.h"

EngineContext SessionEngineContext()
{
    EngineContext ctx;
    if (gSession.oDB)
        ctx.db = *gSession.oDB;
    ctx.session = &gSession;
    ctx.para = &gAccPara;
    ctx.pubFun = goPubFun;
    ctx.tasks = goLogin;
    return ctx;
}
