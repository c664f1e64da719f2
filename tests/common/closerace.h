#pragma once

// A month close falling between a save's closed-month check and its
// commit, for the two-session tests of every road that writes a dated row.

#include "common/enginecontext.h"
#include "common/vouchlocks.h"
#include "kit/kddatabase.h"

#include <QTest>
#include <QThread>

#include <thread>
#include <utility>

// `closer` takes the locks the month close takes, `save` starts on a thread
// of its own in the other session, and once it has had time to run what it
// runs before its lock (and is waiting for it) `meanwhile` changes the
// closed months in the closer's session and the locks are let go, as the
// close or its cancel commits.
template <typename Save, typename Meanwhile>
void underCloseLocks(EngineContext &closer, EngineContext &saver, Save save, Meanwhile meanwhile)
{
    const int waitMs = std::exchange(saver.postingLockWaitMs, 10000);
    {
        NamedTaskLock posting(closer, TaskLock::Posting);
        NamedTaskLock settling(closer, TaskLock::SettleSaving);
        QVERIFY(posting.granted() && settling.granted());
        std::thread other(save);
        QThread::msleep(600);
        meanwhile();
        posting.release();
        settling.release();
        other.join();
    }
    saver.postingLockWaitMs = waitMs;
}

// The closer closes every month of `side` ("AP", "AR") through `month`
// while `save` waits: a save that checks the month before it takes its
// lock finds it still open.
template <typename Save>
void closeWhileSaving(EngineContext &closer, EngineContext &saver, const QString &side, int month, Save save)
{
    underCloseLocks(closer, saver, save, [&] {
        closer.db.Execute(QStringLiteral("UPDATE GL_mend SET %1 = 1 WHERE iPeriod <= ?")
                              .arg(KdDatabase::checkedName(QStringLiteral("bFlag_") + side,
                                                           {QStringLiteral("bFlag_AP"), QStringLiteral("bFlag_AR")})),
                          {month});
    });
}
