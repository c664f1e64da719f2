/*
 * Guarded accessors of the engine context: a missing session or options pointer throws KdError
 * instead of being dereferenced.
 */
#include "common/enginecontext.h"

#include "common/sessioncontext.h"
#include "kit/kderror.h"

const SessionContext &EngineContext::values() const
{
    if (!session)
        throw KdError(QStringLiteral("业务处理缺少登录信息"));
    return *session;
}

const AccPara &EngineContext::options() const
{
    if (!para)
        throw KdError(QStringLiteral("业务处理缺少账套选项"));
    return *para;
}

bool EngineContext::isReceivables() const
{
    return values().isReceivables();
}
