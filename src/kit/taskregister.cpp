#include "kit/taskregister.h"

#include "kit/kddatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSysInfo>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <mutex>
#include <optional>
#include <signal.h>
#include <sys/stat.h>

namespace {

// Seconds since the epoch by the database server's clock, so that the
// heartbeats of different machines compare on one clock. A stamp is the
// time the write lands, after any wait for a lock: a beat held up is as
// young as its landing (PostgreSQL's CURRENT_TIMESTAMP is the time it was
// sent). A judgement of ages takes the time it was asked, before any wait:
// a reader held up ages no one. SQLite reads its clock per statement run,
// after the wait for the file.
enum class Clock { Landed, Asked };

QString epochNow(const KdDatabase &db, Clock clock)
{
    if (db.Engine() != SqlEngine::PostgreSQL)
        return QStringLiteral("CAST(strftime('%s', 'now') AS INTEGER)");
    return clock == Clock::Landed ? QStringLiteral("CAST(EXTRACT(EPOCH FROM clock_timestamp()) AS BIGINT)")
                                  : QStringLiteral("CAST(EXTRACT(EPOCH FROM statement_timestamp()) AS BIGINT)");
}

// The heartbeat of one session (the id its one parameter) stamped when it
// lands. PostgreSQL may compute an UPDATE's new row before it waits for a
// lock on it and write that row after the wait: here the row is locked
// first, and the stamp computed once it is held. One statement, so that a
// network falling silent mid-beat leaves no transaction holding the row.
QString beatStatement(const KdDatabase &db)
{
    if (db.Engine() != SqlEngine::PostgreSQL)
        return QStringLiteral("UPDATE kdsystem.Zy_Session SET iHeartbeat = %1 WHERE iSession_Id = ?")
            .arg(epochNow(db, Clock::Landed));
    return QStringLiteral("WITH held AS MATERIALIZED"
                          " (SELECT iSession_Id FROM kdsystem.Zy_Session WHERE iSession_Id = ? FOR UPDATE)"
                          " UPDATE kdsystem.Zy_Session s SET iHeartbeat = %1"
                          " FROM held WHERE s.iSession_Id = held.iSession_Id")
        .arg(epochNow(db, Clock::Landed));
}

QString readBootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

qint64 readPidNamespace()
{
    struct stat info {};
    if (::stat("/proc/self/ns/pid", &info) != 0)
        return 0;
    return qint64(info.st_ino);
}

// State and start time (fields 3 and 22) of /proc/<pid>/stat. The command
// name in field 2 may hold blanks and parentheses: the fields that follow
// it start after its last ')'.
bool readStat(qint64 pid, char *state, qint64 *startTime)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    if (fields.size() < 20 || fields.at(0).isEmpty())
        return false;
    bool ok = false;
    *state = fields.at(0).at(0);
    *startTime = fields.at(19).toLongLong(&ok);
    return ok;
}

const QString kSessionColumns = QStringLiteral(
    "s.iSession_Id, s.cAcc_Id, s.iYear, s.cUser_Id, s.cHost, s.iPid, s.cBootId, s.iPidNs, s.iProcStart,"
    " s.dLogin, s.iHeartbeat, %1 - s.iHeartbeat AS iAge");

// The session rows with the age of their heartbeat and whether each is
// dead; by its silence once that is longer than `silenceLimit` seconds.
QList<TaskRegister::SessionInfo> readSessions(KdDatabase &db, qint64 silenceLimit, qint64 except)
{
    const KdRecordsetPtr rs = db.OpenRecordset(
        QStringLiteral("SELECT %1 FROM kdsystem.Zy_Session s WHERE s.iSession_Id <> ? ORDER BY s.iSession_Id")
            .arg(kSessionColumns.arg(epochNow(db, Clock::Asked))),
        {except});
    QList<TaskRegister::SessionInfo> sessions;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        TaskRegister::SessionInfo s;
        s.id = rs->Long(QStringLiteral("iSession_Id"));
        s.accId = rs->Text(QStringLiteral("cAcc_Id"));
        s.year = rs->Int(QStringLiteral("iYear"));
        s.userId = rs->Text(QStringLiteral("cUser_Id"));
        s.process.host = rs->Text(QStringLiteral("cHost"));
        s.process.pid = rs->Long(QStringLiteral("iPid"));
        s.process.bootId = rs->Text(QStringLiteral("cBootId"));
        s.process.pidNamespace = rs->Long(QStringLiteral("iPidNs"));
        s.process.startTime = rs->Long(QStringLiteral("iProcStart"));
        s.login = rs->DateTime(QStringLiteral("dLogin"));
        s.heartbeat = rs->Long(QStringLiteral("iHeartbeat"));
        s.heartbeatAge = rs->Long(QStringLiteral("iAge"));
        sessions.append(s);
    }
    const TaskRegister::Process &self = TaskRegister::Process::current();
    for (TaskRegister::SessionInfo &s : sessions) {
        // The heartbeat beats on a thread and connection of its own, so a
        // session busy in a long call keeps beating: one whose beats stopped
        // reaching the server has lost it, on this machine as elsewhere (a
        // terminal server's clerks share one host). Here a process that is
        // gone tells it sooner.
        const bool stale = s.heartbeatAge > silenceLimit;
        const bool gone = s.process.pid > 0 && self.sharesProcessesWith(s.process)
            && TaskRegister::processState(s.process.pid, s.process.startTime) == TaskRegister::ProcessState::Gone;
        s.dead = stale || gone;
    }
    return sessions;
}

// Each session's last beat that failed, and its last one that waited for
// the database. Another session's beat may have waited for the same lock
// (a file or a table held elsewhere) or failed as well: for the dead-after
// time after a beat that failed, or that waited a quarter of that time
// (one of the four beats it allows), the session gives the others' silence
// twice that hold-up on top of the dead-after time. Theirs were held up
// about as long as its own, so a live one has landed by then; a session
// silent longer is dead however slow the beats are. A failure counts from
// the first beat of the run that failed, and at least as one missed beat;
// it is kept apart, so that the short wait of the next beat, as the lock
// is let go, does not hide it.
struct HeldUp
{
    std::optional<std::chrono::steady_clock::time_point> failingSince;
    std::optional<std::chrono::steady_clock::time_point> failedAt;
    std::chrono::steady_clock::duration failedFor{};
    std::chrono::steady_clock::time_point waitedAt;
    std::chrono::steady_clock::duration waited{};
};
std::mutex g_heldUpMutex;
QHash<qint64, HeldUp> g_heldUp;

void noteBeat(qint64 sessionId, std::chrono::steady_clock::time_point sent, bool failed)
{
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard guard(g_heldUpMutex);
    if (!failed) {
        const auto it = g_heldUp.find(sessionId);
        if (it != g_heldUp.end())
            it->failingSince.reset();
        if (now - sent < std::chrono::milliseconds(250))
            return;
    }
    HeldUp &held = g_heldUp[sessionId];
    if (failed) {
        if (!held.failingSince)
            held.failingSince = sent;
        held.failedAt = now;
        held.failedFor = now - *held.failingSince;
    } else {
        held.waitedAt = now;
        held.waited = now - sent;
    }
}

// The seconds of silence after which session `sessionId` judges another
// session dead.
qint64 silenceLimit(qint64 sessionId, int deadAfterSeconds)
{
    using namespace std::chrono;
    const seconds deadAfter(deadAfterSeconds);
    const auto now = steady_clock::now();
    const std::lock_guard guard(g_heldUpMutex);
    const auto it = g_heldUp.constFind(sessionId);
    if (it == g_heldUp.cend())
        return deadAfterSeconds;
    steady_clock::duration heldUp{};
    if (it->failedAt && now - *it->failedAt < deadAfter)
        heldUp = std::max<steady_clock::duration>(it->failedFor, deadAfter / 4);
    if (it->waited * 4 >= deadAfter && now - it->waitedAt < deadAfter)
        heldUp = std::max(heldUp, it->waited);
    return deadAfterSeconds + ceil<seconds>(2 * heldUp).count();
}

// Locks a session could not free (the server did not answer), by session.
// The next heartbeat or call of the register that reaches the server frees
// them: a clerk on this machine, where a live process keeps its locks,
// would otherwise wait for this session's end.
std::mutex g_unfreedMutex;
QHash<qint64, QSet<QString>> g_unfreed;

void rememberUnfreed(qint64 sessionId, const QString &lock)
{
    const std::lock_guard guard(g_unfreedMutex);
    g_unfreed[sessionId].insert(lock);
}

// Taken again: a later free of the old claim would take the new one away.
void forgetUnfreed(qint64 sessionId, const QString &lock)
{
    const std::lock_guard guard(g_unfreedMutex);
    const auto it = g_unfreed.find(sessionId);
    if (it != g_unfreed.end() && it->remove(lock) && it->isEmpty())
        g_unfreed.erase(it);
}

int deleteLock(KdDatabase &db, const TaskRegister::Owner &owner, qint64 sessionId, const QString &lock)
{
    return db.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_TaskLock"
                                     " WHERE cAcc_Id = ? AND iYear = ? AND cLock_Id = ? AND iSession_Id = ?"),
                      {owner.accId, owner.year, lock, sessionId});
}

void freeUnfreed(KdDatabase &db, const TaskRegister::Owner &owner, qint64 sessionId)
{
    // held while deleting, so that a lock taken again meanwhile is not freed
    const std::lock_guard guard(g_unfreedMutex);
    const auto it = g_unfreed.find(sessionId);
    if (it == g_unfreed.end())
        return;
    for (const QString &lock : std::as_const(*it))
        deleteLock(db, owner, sessionId, lock);
    g_unfreed.erase(it);
}

// How often each session was found cleared as dead and registered again,
// by session: its row locks went with it, and its windows must not trust
// them any longer.
std::mutex g_revivalMutex;
QHash<qint64, quint64> g_revivals;

void noteRevival(qint64 sessionId)
{
    const std::lock_guard guard(g_revivalMutex);
    ++g_revivals[sessionId];
}

} // namespace

const TaskRegister::Process &TaskRegister::Process::current()
{
    static const Process self = [] {
        Process p;
        p.host = QSysInfo::machineHostName();
        p.bootId = readBootId();
        p.pidNamespace = readPidNamespace();
        p.pid = QCoreApplication::applicationPid();
        char state = 0;
        if (!readStat(p.pid, &state, &p.startTime))
            p.startTime = 0;
        return p;
    }();
    return self;
}

bool TaskRegister::Process::sharesProcessesWith(const Process &other) const
{
    return !bootId.isEmpty() && pidNamespace != 0 && other.host == host && other.bootId == bootId
        && other.pidNamespace == pidNamespace;
}

TaskRegister::ProcessState TaskRegister::processState(qint64 pid, qint64 startTime)
{
    if (pid <= 0)
        return ProcessState::Unknown;
    // kill() sees every process of the namespace; /proc may hide those of
    // other users (hidepid), so it only adds what it can.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return ProcessState::Gone;
    char state = 0;
    qint64 started = 0;
    if (!readStat(pid, &state, &started))
        return ProcessState::Unknown;
    if (state == 'Z' || state == 'X')
        return ProcessState::Gone;
    if (startTime == 0)
        return ProcessState::Unknown;
    return started == startTime ? ProcessState::Running : ProcessState::Gone;
}

TaskRegister::TaskRegister(KdDatabase &systemDb, const Owner &owner)
    : m_db(systemDb)
    , m_owner(owner)
{
    try {
        m_sessionId = insertSessionRow(m_db, m_owner, 0);
    } catch (const KdError &) {
        if (!m_db.ColumnExists(QStringLiteral("kdsystem.Zy_Session"), QStringLiteral("iProcStart")))
            throw OutdatedSystem(QStringLiteral("系统数据库是旧版本的，须先升级：请运行 qelmar-admin create-system。"));
        throw;
    }
    // back on a new connection after a server restart: the session row
    // returns at once if another session cleared it as dead meanwhile
    m_db.OnReconnect([this] { touch(); });
}

TaskRegister::~TaskRegister()
{
    m_db.OnReconnect({});
}

// A new row when `sessionId` is 0, else the row of that id back again; the
// heartbeat thread and the session's own thread may both restore it at once.
qint64 TaskRegister::insertSessionRow(KdDatabase &db, const Owner &owner, qint64 sessionId)
{
    const Process &self = Process::current();
    const QVariantList values{owner.accId,  owner.year,        owner.userId,
                              self.host,    self.pid,          self.bootId,
                              self.pidNamespace, self.startTime};
    const QString columns =
        QStringLiteral("cAcc_Id, iYear, cUser_Id, cHost, iPid, cBootId, iPidNs, iProcStart, dLogin, iHeartbeat");
    const QString placeholders = QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, Now(), ") + epochNow(db, Clock::Landed);
    if (sessionId != 0) {
        db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Session (iSession_Id, %1) VALUES (?, %2)"
                                  " ON CONFLICT DO NOTHING")
                       .arg(columns, placeholders),
                   QVariantList{sessionId} + values);
        return sessionId;
    }
    const QVariant id = db.Scalar(
        QStringLiteral("INSERT INTO kdsystem.Zy_Session (%1) VALUES (%2) RETURNING iSession_Id")
            .arg(columns, placeholders),
        values);
    if (!id.isValid())
        throw KdError(QStringLiteral("登录会话登记失败。"));
    return id.toLongLong();
}

void TaskRegister::touch()
{
    touch(m_db, m_sessionId, m_owner);
}

void TaskRegister::touch(KdDatabase &systemDb, qint64 sessionId, const Owner &owner)
{
    const auto sent = std::chrono::steady_clock::now();
    try {
        const int updated = systemDb.Execute(beatStatement(systemDb), {sessionId});
        if (updated == 0) {
            insertSessionRow(systemDb, owner, sessionId);
            noteRevival(sessionId);
        }
    } catch (const KdError &) {
        noteBeat(sessionId, sent, true);
        throw;
    }
    noteBeat(sessionId, sent, false);
    freeUnfreed(systemDb, owner, sessionId);
}

void TaskRegister::beatFailed(qint64 sessionId, std::chrono::steady_clock::time_point sent)
{
    noteBeat(sessionId, sent, true);
}

quint64 TaskRegister::revivals(qint64 sessionId)
{
    const std::lock_guard guard(g_revivalMutex);
    return g_revivals.value(sessionId);
}

void TaskRegister::close()
{
    KdTransaction transaction(m_db);
    deleteSessionRows(m_db, {m_sessionId});
    transaction.commit();
    {
        const std::lock_guard guard(g_unfreedMutex);
        g_unfreed.remove(m_sessionId);   // went with the session's rows
    }
    const std::lock_guard guard(g_heldUpMutex);
    g_heldUp.remove(m_sessionId);
}

bool TaskRegister::isLockName(const QString &taskId)
{
    return taskId.startsWith(QLatin1String("SYSLOCK"));
}

bool TaskRegister::exec(const QString &taskId, int mode)
{
    if (isLockName(taskId))
        return mode == -1 ? takeLock(taskId) : mode == 0 ? freeLock(taskId) : isLockFree(taskId);
    if (mode == 0)
        return endTask(taskId);
    const bool granted = hasRight(taskId);
    if (granted && mode == -1)
        beginTask(taskId);
    return granted;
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
    forgetUnfreed(m_sessionId, lock);
    touch();
    clearDeadSessions();
    // the key of Zy_TaskLock decides between two sessions taking it at once
    const int inserted = m_db.Execute(
        QStringLiteral("INSERT INTO kdsystem.Zy_TaskLock (cAcc_Id, iYear, cLock_Id, iSession_Id)"
                       " VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"),
        {m_owner.accId, m_owner.year, lock, m_sessionId});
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
    try {
        return deleteLock(m_db, m_owner, m_sessionId, lock) > 0;
    } catch (const KdError &) {
        rememberUnfreed(m_sessionId, lock);
        throw;
    }
}

bool TaskRegister::holdsLock(const QString &lock)
{
    return lockHolder(lock) == m_sessionId;
}

QString TaskRegister::lockHolderText(const QString &lock)
{
    const qint64 holder = lockHolder(lock);
    if (holder == 0 || holder == m_sessionId)
        return {};
    KdReader user = m_db.Query(QStringLiteral("SELECT s.cUser_Id, u.cUser_Name FROM kdsystem.Zy_Session s"
                                              " LEFT JOIN kdsystem.Zy_User u ON u.cUser_Id = s.cUser_Id"
                                              " WHERE s.iSession_Id = ?"),
                               {holder});
    if (!user.Next())
        return {};
    const QString name = user.Text(QStringLiteral("cUser_Name")).trimmed();
    const QString who = name.isEmpty() ? user.Text(QStringLiteral("cUser_Id")) : name;
    user = KdReader();
    QStringList doing;
    KdReader tasks = m_db.Query(QStringLiteral("SELECT t.cTask_Id, a.cAuth_Name FROM kdsystem.Zy_SessionTask t"
                                               " LEFT JOIN kdsystem.Zy_Auth a ON a.cAuth_ID = t.cTask_Id"
                                               " WHERE t.iSession_Id = ? ORDER BY t.cTask_Id"),
                                {holder});
    while (tasks.Next()) {
        const QString task = tasks.Text(QStringLiteral("cAuth_Name")).trimmed();
        doing << (task.isEmpty() ? tasks.Text(QStringLiteral("cTask_Id")) : task);
    }
    return doing.isEmpty() ? who : who + QStringLiteral("：") + doing.join(QStringLiteral("、"));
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
    clearDeadSessions(m_db, m_deadAfterSeconds, m_sessionId);
}

int TaskRegister::clearDeadSessions(KdDatabase &systemDb, int deadAfterSeconds, qint64 except)
{
    QList<SessionInfo> dead;
    for (const SessionInfo &s : readSessions(systemDb, silenceLimit(except, deadAfterSeconds), except)) {
        if (s.dead)
            dead << s;
    }
    return dead.isEmpty() ? 0 : removeDeadSessions(systemDb, dead);
}

int TaskRegister::removeDeadSessions(KdDatabase &systemDb, const QList<SessionInfo> &judged)
{
    // On PostgreSQL a row another connection holds is left for a later
    // clear: the session's beat may be waiting behind that holder. SQLite's
    // transaction holds the file, so the rows read here stay as read.
    const QString stillAsJudged =
        QStringLiteral("SELECT iSession_Id FROM kdsystem.Zy_Session WHERE iSession_Id = ? AND iHeartbeat = ?")
        + (systemDb.Engine() == SqlEngine::PostgreSQL ? QStringLiteral(" FOR UPDATE SKIP LOCKED") : QString());
    KdTransaction transaction(systemDb);
    QList<qint64> silent;
    for (const SessionInfo &s : judged) {
        if (s.dead && systemDb.Scalar(stillAsJudged, {s.id, s.heartbeat}).isValid())
            silent << s.id;
    }
    if (silent.isEmpty())
        return 0;
    endServerWork(systemDb, silent);
    const int removed = deleteSessionRows(systemDb, silent);
    transaction.commit();
    return removed;
}

QString TaskRegister::sessionTag(qint64 sessionId)
{
    return QStringLiteral("qelmar-session-%1").arg(sessionId);
}

QString TaskRegister::taggedConnectString(const QString &connectString, qint64 sessionId)
{
    ConnectInfo info = ConnectInfo::parse(connectString);
    if (info.engine() != SqlEngine::PostgreSQL)
        return connectString;
    info.setValue(QStringLiteral("ApplicationName"), sessionTag(sessionId));
    return info.toString();
}

QList<TaskRegister::SessionInfo> TaskRegister::sessions(KdDatabase &systemDb, int deadAfterSeconds)
{
    QList<SessionInfo> list = readSessions(systemDb, deadAfterSeconds, 0);
    const KdRecordsetPtr locks = systemDb.OpenRecordset(
        QStringLiteral("SELECT l.iSession_Id, l.cLock_Id FROM kdsystem.Zy_TaskLock l"
                       " ORDER BY l.iSession_Id, l.cLock_Id"));
    const KdRecordsetPtr tasks = systemDb.OpenRecordset(
        QStringLiteral("SELECT t.iSession_Id, t.cTask_Id FROM kdsystem.Zy_SessionTask t"
                       " ORDER BY t.iSession_Id, t.cTask_Id"));
    auto attach = [&list](KdRecordset &rows, const QString &field, QStringList SessionInfo::*target) {
        for (; !rows.IsEOF(); rows.MoveNext()) {
            const qint64 id = rows.Long(QStringLiteral("iSession_Id"));
            const auto owner = std::find_if(list.begin(), list.end(), [id](const SessionInfo &s) { return s.id == id; });
            if (owner != list.end())
                ((*owner).*target).append(rows.Text(field));
        }
    };
    attach(*locks, QStringLiteral("cLock_Id"), &SessionInfo::locks);
    attach(*tasks, QStringLiteral("cTask_Id"), &SessionInfo::tasks);
    return list;
}

int TaskRegister::removeSessions(KdDatabase &systemDb, const QList<qint64> &ids)
{
    endServerWork(systemDb, ids);
    KdTransaction transaction(systemDb);
    const int removed = deleteSessionRows(systemDb, ids);
    transaction.commit();
    return removed;
}

// A session given up for dead may still have a transaction open on the
// server, its client gone silent: its row locks would stop the others until
// the server's own timeout. Ended here, where the session is given up. Only
// connections this role may end (the clerks share one), and only in this
// system's database: another system on the same server numbers its sessions
// from 1 too.
void TaskRegister::endServerWork(KdDatabase &systemDb, const QList<qint64> &ids)
{
    if (ids.isEmpty() || systemDb.Engine() != SqlEngine::PostgreSQL)
        return;
    QVariantList tags;
    for (const qint64 id : ids)
        tags << sessionTag(id);
    systemDb.Scalar(QStringLiteral("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                   " WHERE application_name IN (")
                        + KdPlaceholders(tags.size())
                        + QStringLiteral(") AND datname = current_database() AND pid <> pg_backend_pid()"
                                         " AND pg_has_role(usesysid, 'MEMBER')"),
                    tags);
}

// Inside the caller's transaction.
int TaskRegister::deleteSessionRows(KdDatabase &systemDb, const QList<qint64> &ids)
{
    // In key order, so that two sessions clearing at once delete in the same
    // order and cannot deadlock each other.
    QList<qint64> ordered = ids;
    std::sort(ordered.begin(), ordered.end());
    int removed = 0;
    for (const qint64 id : std::as_const(ordered))
        removed += systemDb.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_Session WHERE iSession_Id = ?"), {id});
    // rows whose session is no longer registered, whoever removed it
    systemDb.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_TaskLock"
                                    " WHERE iSession_Id NOT IN (SELECT iSession_Id FROM kdsystem.Zy_Session)"));
    systemDb.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_SessionTask"
                                    " WHERE iSession_Id NOT IN (SELECT iSession_Id FROM kdsystem.Zy_Session)"));
    return removed;
}
