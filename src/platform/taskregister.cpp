/*
 * Keeps this process's login session in the shared kdsystem tables and settles named locks and
 * running tasks between sessions. The constructor inserts a session row and keeps its database id.
 * touch renews the heartbeat by the server clock. takeLock and isLockFree first purge sessions
 * judged dead, together with their lock and task rows, and close removes this session's rows in
 * one transaction. Locks and tasks are keyed by m_sessionId, so a row restored by touch reuses
 * that id.
 */
#include "platform/taskregister.h"

#include "platform/kddatabase.h"
#include "platform/kderror.h"

#include <QCoreApplication>
#include <QList>
#include <QSysInfo>
#include <cerrno>
#include <signal.h>

TaskRegister::TaskRegister(KdDatabase &systemDb, const Owner &owner)
    : m_db(systemDb)
    , m_owner(owner)
    , m_host(QSysInfo::machineHostName())
    , m_pid(QCoreApplication::applicationPid())
{
    insertSessionRow(false);
}

// Seconds since the epoch by the database server's clock, so that the
// heartbeats of different machines compare on one clock.
QString TaskRegister::epochNow() const
{
    // The expression is spliced into the SQL text rather than bound, so it is evaluated by the
    // server; engines other than PostgreSQL get the strftime form.
    return m_db.Engine() == SqlEngine::PostgreSQL
        ? QStringLiteral("CAST(EXTRACT(EPOCH FROM CURRENT_TIMESTAMP) AS BIGINT)")
        : QStringLiteral("CAST(strftime('%s', 'now') AS INTEGER)");
}

void TaskRegister::insertSessionRow(bool withId)
{
    // Bound in column order; dLogin and iHeartbeat take server expressions from the placeholder
    // text instead.
    const QVariantList values{m_owner.accId, m_owner.year, m_owner.userId, m_host, m_pid};
    const QString columns = QStringLiteral("cAcc_Id, iYear, cUser_Id, cHost, iPid, dLogin, iHeartbeat");
    const QString placeholders = QStringLiteral("?, ?, ?, ?, ?, Now(), ") + epochNow();
    // withId reinserts under the id already held, so m_sessionId stays valid after touch restores
    // the row.
    if (withId) {
        m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Session (iSession_Id, %1) VALUES (?, %2)")
                         .arg(columns, placeholders),
                     QVariantList{m_sessionId} + values);
        return;
    }
    const QVariant id = m_db.Scalar(
        QStringLiteral("INSERT INTO kdsystem.Zy_Session (%1) VALUES (%2) RETURNING iSession_Id")
            .arg(columns, placeholders),
        values);
    if (!id.isValid())
        throw KdError(QStringLiteral("登录会话登记失败。"));
    m_sessionId = id.toLongLong();
}

void TaskRegister::touch()
{
    const int updated = m_db.Execute(
        QStringLiteral("UPDATE kdsystem.Zy_Session SET iHeartbeat = %1 WHERE iSession_Id = ?").arg(epochNow()),
        {m_sessionId});
    // Zero rows updated means another session deleted this row as dead; its locks and tasks were
    // removed with it and are not restored here.
    if (updated == 0)
        insertSessionRow(true);
}

void TaskRegister::close()
{
    // The three deletes commit together, with lock and task rows removed before the session row.
    KdTransaction transaction(m_db);
    const QVariantList session{m_sessionId};
    m_db.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_TaskLock WHERE iSession_Id = ?"), session);
    m_db.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_SessionTask WHERE iSession_Id = ?"), session);
    m_db.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_Session WHERE iSession_Id = ?"), session);
    transaction.commit();
}

bool TaskRegister::isLockName(const QString &taskId)
{
    return taskId.startsWith(QLatin1String("SYSLOCK"));
}

qint64 TaskRegister::lockHolder(const QString &lock)
{
    const QVariant holder = m_db.Scalar(
        QStringLiteral("SELECT iSession_Id FROM kdsystem.Zy_TaskLock"
                       " WHERE cAcc_Id = ? AND iYear = ? AND cLock_Id = ?"),
        {m_owner.accId, m_owner.year, lock});
    return holder.isValid() ? holder.toLongLong() : 0;
}

bool TaskRegister::takeLock(const QString &lock)
{
    // touch first restores this session's row if it was cleared, so the lock is never inserted for
    // an unregistered session and then purged as an orphan.
    touch();
    clearDeadSessions();
    // the key of Zy_TaskLock decides between two sessions taking it at once
    const int inserted = m_db.Execute(
        QStringLiteral("INSERT INTO kdsystem.Zy_TaskLock (cAcc_Id, iYear, cLock_Id, iSession_Id)"
                       " VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"),
        {m_owner.accId, m_owner.year, lock, m_sessionId});
    // Zero rows inserted means a row for this name already exists; the lock is still granted when
    // that row is this session's, so taking a lock twice succeeds.
    return inserted > 0 || lockHolder(lock) == m_sessionId;
}

bool TaskRegister::isLockFree(const QString &lock)
{
    clearDeadSessions();
    const qint64 holder = lockHolder(lock);
    return holder == 0 || holder == m_sessionId;
}

bool TaskRegister::freeLock(const QString &lock)
{
    // The session id in the condition leaves another holder's row untouched, and the call then
    // returns false.
    return m_db.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_TaskLock"
                                       " WHERE cAcc_Id = ? AND iYear = ? AND cLock_Id = ? AND iSession_Id = ?"),
                        {m_owner.accId, m_owner.year, lock, m_sessionId})
        > 0;
}

bool TaskRegister::hasRight(const QString &authId)
{
    return m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM kdsystem.Zy_HoldAuth"
                                      " WHERE cUser_Id = ? AND cAcc_Id = ? AND iYear = ? AND cAuth_Id = ?"),
                       {m_owner.userId, m_owner.accId, m_owner.year, authId})
               .toInt()
        > 0;
}

void TaskRegister::beginTask(const QString &taskId)
{
    // ON CONFLICT turns a repeated beginTask of the same task into a no-op, so one row is kept and
    // one endTask ends it.
    m_db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_SessionTask (iSession_Id, cTask_Id)"
                                " VALUES (?, ?) ON CONFLICT DO NOTHING"),
                 {m_sessionId, taskId});
}

bool TaskRegister::endTask(const QString &taskId)
{
    return m_db.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_SessionTask WHERE iSession_Id = ? AND cTask_Id = ?"),
                        {m_sessionId, taskId})
        > 0;
}

void TaskRegister::clearDeadSessions()
{
    // In key order, so that two sessions clearing at once delete in the same
    // order and cannot deadlock each other.
    const KdRecordsetPtr sessions = m_db.OpenRecordset(
        QStringLiteral("SELECT iSession_Id, cHost, iPid,"
                       " CASE WHEN iHeartbeat < %1 - ? THEN 1 ELSE 0 END AS bStale"
                       " FROM kdsystem.Zy_Session WHERE iSession_Id <> ? ORDER BY iSession_Id")
            .arg(epochNow()),
        {m_deadAfterSeconds, m_sessionId});
    // bStale is computed on the server and this session itself is excluded: with 90 seconds and a
    // server time of 1000, a heartbeat of 900 is stale (900 < 910) and one of 950 is not.
    QList<qint64> dead;
    for (; !sessions->IsEOF(); sessions->MoveNext()) {
        // On this host the process itself tells: a live one busy in a long
        // call keeps its locks however old its heartbeat. Elsewhere only the
        // heartbeat can.
        const qint64 pid = sessions->Long(QStringLiteral("iPid"));
        const bool askProcess = pid > 0 && sessions->Text(QStringLiteral("cHost")) == m_host;
        // A pid of zero or less, or a different host name, falls back to the heartbeat flag.
        const bool gone = askProcess ? !processExists(pid) : sessions->Bool(QStringLiteral("bStale"));
        if (gone)
            dead << sessions->Long(QStringLiteral("iSession_Id"));
    }

    KdTransaction transaction(m_db);
    for (const qint64 id : dead)
        m_db.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_Session WHERE iSession_Id = ?"), {id});
    // rows whose session is no longer registered, whoever removed it
    m_db.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_TaskLock"
                                " WHERE iSession_Id NOT IN (SELECT iSession_Id FROM kdsystem.Zy_Session)"));
    m_db.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_SessionTask"
                                " WHERE iSession_Id NOT IN (SELECT iSession_Id FROM kdsystem.Zy_Session)"));
    transaction.commit();
}

bool TaskRegister::processExists(qint64 pid)
{
    // Signal 0 sends nothing and only checks the pid; any error other than ESRCH, such as EPERM
    // for another user's process, counts as alive.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}
