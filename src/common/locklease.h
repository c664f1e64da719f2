#pragma once

#include "kit/kderror.h"

#include <QElapsedTimer>
#include <QString>

struct EngineContext;

// The posting's named lock is gone: another session cleared this one as
// dead and may be booking the same documents. The posting must roll back.
class LockLost : public KdError
{
public:
    using KdError::KdError;
};

// Checks, during a long posting, that the session still holds the lock it
// took at the start ("SYSLOCK2"). check() between documents asks the
// register at most once per interval, so that a run of many documents does
// not double its statements; confirm() before the commit always asks.
// Either throws LockLost ("记账锁已失效，本次记账已全部撤销。") when the
// lock is no longer this session's, or when the context has no register to
// ask; with the register's own words when it could not be asked.
class LockLease
{
public:
    explicit LockLease(const EngineContext &ctx, const QString &lock = QStringLiteral("SYSLOCK2"),
                       int intervalMs = 1000);

    void check();
    void confirm();

    static QString lostMessage();

private:
    const EngineContext &m_ctx;
    QString m_lock;
    int m_intervalMs;
    QElapsedTimer m_sinceAsked;
};
