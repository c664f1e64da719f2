#pragma once

// Another clerk's change held uncommitted while a save runs in this
// clerk's session, committed once the save waits for it: the order in
// which two sessions meet when a save reads before it takes its rows.

#include "kit/kddatabase.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>

// Returns once a save of the account waits for a lock (PostgreSQL: seen by
// a watcher on `accountConnect`; SQLite, whose writers wait at BEGIN: after
// a moment), or once `done`.
inline void waitUntilASaveWaits(const QString &accountConnect, const std::atomic<bool> &done)
{
    KdDatabase watcher;
    watcher.Open(accountConnect);
    const bool pg = watcher.Engine() == SqlEngine::PostgreSQL;
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 10000) {
        if (pg ? watcher.Scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
                                               " AND datname = current_database()"))
                         .toInt()
                     > 0
               : waited.elapsed() >= 300)
            return;
        QThread::msleep(20);
    }
}

// `save` runs on a thread of its own while `change` (a transaction of the
// other session) is open; the change commits once the save waits, or is
// done without waiting.
inline void commitOnceWaited(const QString &accountConnect, KdTransaction &change, const std::function<void()> &save)
{
    std::atomic<bool> done = false;
    std::thread saving([&] {
        save();
        done = true;
    });
    const auto joined = qScopeGuard([&] {
        change.commit();
        saving.join();
    });
    waitUntilASaveWaits(accountConnect, done);
}

// The same with `save` on this thread, a window's: the change commits on a
// thread of its own.
inline void commitOnceWaitedHere(const QString &accountConnect, KdTransaction &change, const std::function<void()> &save)
{
    std::atomic<bool> done = false;
    std::thread committing([&] {
        waitUntilASaveWaits(accountConnect, done);
        change.commit();
    });
    const auto joined = qScopeGuard([&] {
        done = true;
        committing.join();
    });
    save();
}
