#pragma once

#include "kit/kderror.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>

class KdDatabase;

// The task register shared by every session of the suite, kept in the
// system tables so that it works across processes and machines:
//   kdsystem.Zy_Session      one row per live login session, with a heartbeat
//                            and the identity of the process that runs it
//   kdsystem.Zy_SessionTask  the rights tasks a session is running
//   kdsystem.Zy_TaskLock     the named exclusive locks ("SYSLOCK..."), one per
//                            account, year and name
// A session that died leaves its rows behind; they are cleared as soon as
// someone takes a lock or beats a heartbeat. A session is dead when its
// heartbeat is older than deadAfterSeconds(): the heartbeat has a thread and
// a connection of its own, so a session busy in a long call keeps beating,
// and one whose beats no longer reach the server has lost it, on this
// machine as on any other. A session that ran on this machine (same host,
// boot and PID namespace) is dead at once when its process is gone or is
// another process under the same id. A dead session's connections that
// carry its sessionTag() are ended on a PostgreSQL server, so that a
// transaction its silent client left open holds no rows of the others.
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

    // What tells a process apart from a later one under the same id, and a
    // machine (or container) from another under the same host name.
    struct Process
    {
        QString host;
        QString bootId;             // the kernel's boot id; "" when unknown
        qint64 pidNamespace = 0;    // inode of the PID namespace; 0 when unknown
        qint64 pid = 0;
        qint64 startTime = 0;       // clock ticks after boot; 0 when unknown

        static const Process &current();
        // True when `other` runs on this machine in this PID namespace, so
        // that its process can be asked directly.
        bool sharesProcessesWith(const Process &other) const;
    };

    // What a process id stands for now, from inside its PID namespace.
    enum class ProcessState { Gone, Running, Unknown };
    // Gone also when the id now belongs to a process that started at
    // another time than `startTime` (when that is known), or to a zombie.
    static ProcessState processState(qint64 pid, qint64 startTime);

    // A session row as the admin tool lists it.
    struct SessionInfo
    {
        qint64 id = 0;
        QString accId;
        int year = 0;
        QString userId;
        Process process;
        QDateTime login;
        qint64 heartbeat = 0;       // the last heartbeat, seconds since the epoch
        qint64 heartbeatAge = 0;    // seconds since the last heartbeat
        bool dead = false;
        QStringList locks;          // "SYSLOCK2" etc., of the session's account year
        QStringList tasks;
    };

    // Four beats missed (the heartbeat beats every 5 s).
    static constexpr int kDefaultDeadAfterSeconds = 20;

    // Registers a new session of `owner`. `systemDb` must reach kdsystem
    // and outlive the register. Throws OutdatedSystem when the session
    // table lacks the columns of this version.
    TaskRegister(KdDatabase &systemDb, const Owner &owner);
    ~TaskRegister();
    TaskRegister(const TaskRegister &) = delete;
    TaskRegister &operator=(const TaskRegister &) = delete;

    qint64 sessionId() const { return m_sessionId; }
    const Owner &owner() const { return m_owner; }
    void setDeadAfterSeconds(int seconds) { m_deadAfterSeconds = seconds; }
    int deadAfterSeconds() const { return m_deadAfterSeconds; }

    // Heartbeat, stamped when it lands; restores the session row when
    // another session cleared it as dead meanwhile (a long pause of this
    // process), without its locks. For the dead-after time after a beat
    // that waited a quarter of it for the database, or failed, this
    // session's clears judge a session dead by its silence only past the
    // dead-after time and twice that hold-up: the others' beats may have
    // waited or failed alike, yet not without end.
    void touch();
    // The same on a connection of its own (the heartbeat thread's).
    static void touch(KdDatabase &systemDb, qint64 sessionId, const Owner &owner);
    // A beat sent at `sent` that did not get through before it reached the
    // session row (its connection could not be opened): as a failed touch().
    static void beatFailed(qint64 sessionId, std::chrono::steady_clock::time_point sent);
    // How many times this process found the session cleared as dead and
    // restored its row: each time, every lock it held was someone else's
    // to take.
    static quint64 revivals(qint64 sessionId);
    // Ends the session: frees its locks and tasks and removes its row.
    void close();

    static bool isLockName(const QString &taskId);
    // True when granted: the lock was free, or this session holds it already.
    bool takeLock(const QString &lock);
    // True when no other live session holds the lock.
    bool isLockFree(const QString &lock);
    // True when this session held the lock; another holder's lock stays.
    // A lock that could not be freed (KdError) is freed by the session's
    // next heartbeat or call that reaches the server.
    bool freeLock(const QString &lock);
    // True when the lock's row still names this session: false once another
    // session cleared this one as dead, even if its row came back since.
    bool holdsLock(const QString &lock);
    // Who holds the lock and what they are doing, for a refusal: the other
    // session's user name and the names of the tasks it runs
    // ("张三：远程接收"); "" when no other session holds it.
    QString lockHolderText(const QString &lock);

    bool hasRight(const QString &authId);
    void beginTask(const QString &taskId);
    // True when the task was running in this session.
    bool endTask(const QString &taskId);

    // One call of the task service: mode -1 takes (a lock, or a task the
    // user has the right to), 1 asks, 0 frees. True when granted.
    bool exec(const QString &taskId, int mode);

    void clearDeadSessions();
    // The same from any connection to the system tables (the heartbeat's),
    // for session `except` (spared, its own beats as touch() says); how
    // many sessions went.
    static int clearDeadSessions(KdDatabase &systemDb, int deadAfterSeconds, qint64 except);
    // The server's name of the session's connections (application_name),
    // and a PostgreSQL connect string that gives it; others unchanged.
    static QString sessionTag(qint64 sessionId);
    static QString taggedConnectString(const QString &connectString, qint64 sessionId);

    // Every registered session, oldest first, judged from this process.
    static QList<SessionInfo> sessions(KdDatabase &systemDb, int deadAfterSeconds = kDefaultDeadAfterSeconds);
    // Removes the sessions' rows with their locks and tasks (and any lock or
    // task left without a session) and ends their tagged connections on a
    // PostgreSQL server; returns how many sessions went.
    static int removeSessions(KdDatabase &systemDb, const QList<qint64> &ids);
    // The same for the sessions `judged` dead (as sessions() gave them),
    // each only while its heartbeat is still the one judged: a session heard
    // from since stays. On PostgreSQL a session whose row another connection
    // holds stays too, until a later clear: its beat may wait behind it.
    static int removeDeadSessions(KdDatabase &systemDb, const QList<SessionInfo> &judged);

private:
    static void endServerWork(KdDatabase &systemDb, const QList<qint64> &ids);
    static int deleteSessionRows(KdDatabase &systemDb, const QList<qint64> &ids);
    static qint64 insertSessionRow(KdDatabase &db, const Owner &owner, qint64 sessionId);
    qint64 lockHolder(const QString &lock);

    KdDatabase &m_db;
    Owner m_owner;
    qint64 m_sessionId = 0;
    int m_deadAfterSeconds = kDefaultDeadAfterSeconds;
};

// The system database predates the session columns of this version.
class OutdatedSystem : public KdError
{
public:
    using KdError::KdError;
};
