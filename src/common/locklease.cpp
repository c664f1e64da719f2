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
    if (!m_ctx.tasks)
        throw LockLost(lostMessage());
    if (!m_ctx.tasks->StillHolds(m_lock)) {
        // a register that could not be asked says why (a server that does
        // not answer), not that another session took the lock
        const QString why = m_ctx.tasks->ErrMsg();
        throw LockLost(why.isEmpty() ? lostMessage() : why);
    }
    m_sinceAsked.restart();
}
