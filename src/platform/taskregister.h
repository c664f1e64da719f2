#pragma once

#include <QString>

class KdDatabase;

// The task register shared by every session of the suite, kept in the
// system tables so that it works across processes and machines:
//   kdsystem.Zy_Session      one row per live login session, with a heartbeat
//   kdsystem.Zy_SessionTask  the rights tasks a session is running
//   kdsystem.Zy_TaskLock     the named exclusive locks ("SYSLOCK..."), one per
//                            account, year and name
// A session that died leaves its rows behind; they are cleared as soon as
// someone takes a lock. A session is dead when its heartbeat is older than
// deadAfterSeconds(), or when it ran on this host and its process is gone.
//
// Every database failure throws KdError.
class TaskRegister
{
public:
    struct Owner
    {
        QString accId;
        int year = 0;
        QString userId;
    };

    static constexpr int kDefaultDeadAfterSeconds = 90;

    // Registers a new session of `owner`. `systemDb` must reach kdsystem
    // and outlive the register.
    TaskRegister(KdDatabase &systemDb, const Owner &owner);
    TaskRegister(const TaskRegister &) = delete;
    TaskRegister &operator=(const TaskRegister &) = delete;

    qint64 sessionId() const { return m_sessionId; }
    void setDeadAfterSeconds(int seconds) { m_deadAfterSeconds = seconds; }
    int deadAfterSeconds() const { return m_deadAfterSeconds; }

    // Heartbeat; restores the session row when another session cleared it
    // as dead meanwhile (a long pause of this process).
    void touch();
    // Ends the session: frees its locks and tasks and removes its row.
    void close();

    static bool isLockName(const QString &taskId);
    // True when granted: the lock was free, or this session holds it already.
    bool takeLock(const QString &lock);
    // True when no other live session holds the lock.
    bool isLockFree(const QString &lock);
    // True when this session held the lock; another holder's lock stays.
    bool freeLock(const QString &lock);

    bool hasRight(const QString &authId);
    void beginTask(const QString &taskId);
    // True when the task was running in this session.
    bool endTask(const QString &taskId);

    void clearDeadSessions();

    // True unless the process is known to be gone (ESRCH).
    static bool processExists(qint64 pid);

private:
    QString epochNow() const;
    void insertSessionRow(bool withId);
    qint64 lockHolder(const QString &lock);

    KdDatabase &m_db;
    Owner m_owner;
    QString m_host;
    qint64 m_pid = 0;
    qint64 m_sessionId = 0;
    int m_deadAfterSeconds = kDefaultDeadAfterSeconds;
};
