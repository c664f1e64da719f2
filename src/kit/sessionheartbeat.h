#pragma once

#include "kit/taskregister.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Beats a session's heartbeat on a thread of its own, over a system
// connection opened and used only on that thread: a session busy in one
// long call (a posting of thousands of documents) stays alive for the
// sessions of other machines and keeps its locks. It never touches the
// connections of the thread that started it.
class SessionHeartbeat
{
public:
    static constexpr int kDefaultIntervalMs = 5 * 1000;

    SessionHeartbeat() = default;
    ~SessionHeartbeat() { stop(); }
    SessionHeartbeat(const SessionHeartbeat &) = delete;
    SessionHeartbeat &operator=(const SessionHeartbeat &) = delete;

    // Starts beating for the session (a running beat is stopped first). The
    // first beat comes one interval later: the session was stamped at login.
    void start(const QString &systemConnect, qint64 sessionId, const TaskRegister::Owner &owner);
    // Returns once the thread has ended; no beat runs after it.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // Takes effect at once, also on a running beat.
    void setIntervalMs(int ms);
    int intervalMs() const { return m_intervalMs.load(); }
    // The age of another session's heartbeat at which a beat clears it.
    void setDeadAfterSeconds(int seconds) { m_deadAfterSeconds = seconds; }
    // Beats done since start (for tests).
    int beats() const { return m_beats.load(); }

private:
    void run(QString systemConnect, qint64 sessionId, TaskRegister::Owner owner);

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;                // under m_mutex
    std::atomic<int> m_intervalMs{kDefaultIntervalMs};
    std::atomic<int> m_beats{0};
    std::atomic<int> m_deadAfterSeconds{TaskRegister::kDefaultDeadAfterSeconds};
};
