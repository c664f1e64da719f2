#include "common/locklease.h"

#include "common/enginecontext.h"
#include "kit/taskservice.h"

LockLease::LockLease(const EngineContext &ctx, const QString &lock, int intervalMs)
    : m_ctx(ctx)
    , m_lock(lock)
    , m_intervalMs(intervalMs)
{
    m_sinceAsked.start();
}

QString LockLease::lostMessage()
{
    return QStringLiteral("记账锁已失效，本次记账已全部撤销。");
}

void LockLease::check()
{
    if (m_sinceAsked.elapsed() < m_intervalMs)
        return;
    confirm();
}

void LockLease::confirm()
{
    // with no register to ask there is no lock to rely on
    if (!m_ctx.tasks || !m_ctx.tasks->StillHolds(m_lock))
        throw LockLost(lostMessage());
    m_sinceAsked.restart();
}
