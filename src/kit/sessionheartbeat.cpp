#include "kit/sessionheartbeat.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <chrono>

void SessionHeartbeat::start(const QString &systemConnect, qint64 sessionId, const TaskRegister::Owner &owner)
{
    stop();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
    }
    m_beats = 0;
    m_thread = std::thread(&SessionHeartbeat::run, this, systemConnect, sessionId, owner);
}

void SessionHeartbeat::stop()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SessionHeartbeat::setIntervalMs(int ms)
{
    {
        // under the lock, so that a wait about to begin sees the new interval
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_intervalMs = ms > 0 ? ms : kDefaultIntervalMs;
    }
    m_wake.notify_all();
}

void SessionHeartbeat::run(QString systemConnect, qint64 sessionId, TaskRegister::Owner owner)
{
    // The connection lives and dies on this thread. The login has just
    // stamped the session's heartbeat, so the first beat, and the connection
    // it opens, wait one interval: out of the way of the start-up.
    KdDatabase db;
    std::unique_lock<std::mutex> lock(m_mutex);
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        // a new interval wakes the wait: the next beat is due from the last one
        while (!m_stopping) {
            const auto due = last + std::chrono::milliseconds(m_intervalMs.load());
            if (std::chrono::steady_clock::now() >= due)
                break;
            m_wake.wait_until(lock, due);
        }
        if (m_stopping)
            return;
        lock.unlock();
        const auto sent = std::chrono::steady_clock::now();
        try {
            if (!db.IsOpen())
                db.Open(TaskRegister::taggedConnectString(systemConnect, sessionId));
            TaskRegister::touch(db, sessionId, owner);
            ++m_beats;
            TaskRegister::clearDeadSessions(db, m_deadAfterSeconds.load(), sessionId);
        } catch (const KdError &e) {
            // a server gone for a while: open afresh at the next beat; the
            // others' beats may fail as long, so this one counts as failed
            // also when the connection could not be opened
            TaskRegister::beatFailed(sessionId, sent);
            qWarning("login: heartbeat: %s", qPrintable(e.description()));
            db.Close();
        } catch (const std::exception &e) {
            qWarning("login: heartbeat: %s", e.what());
            db.Close();
        }
        lock.lock();
        last = std::chrono::steady_clock::now();
    }
}
