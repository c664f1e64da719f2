#pragma once

// A settlement held as the settlement form holds it for a change: its row
// lock taken afresh (one this session held before is let go first) and
// its rows read, for the engine calls that write under it.

#include "common/enginecontext.h"
#include "common/helddocument.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "settlement/jsdstore.h"

#include <QTest>

inline HeldDocument holdSettlement(EngineContext &ctx, const QString &rpType, qint64 autoId)
{
    UnLockVouchID(ctx, rpType, autoId);
    JsdLocks locks(ctx.values().cFlag);
    if (!locks.LockJsd(ctx, rpType, autoId, QStringLiteral("修改")))
        qFatal("settlement lock refused");
    return locks.held(rpType, autoId);
}
