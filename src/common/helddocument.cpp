/*
 * Guards saves made under a row lock. A HeldDocument keeps the lock's type and id, a query over
 * the rows the window showed and a SHA-256 stamp of them. refusal() first renews the LockVouch row
 * for this session, then compares a fresh stamp with the kept one. A process-wide map keeps, for
 * each session, the register's revival count at the last time its locks were dropped.
 * SessionRevivalPending reports a revival until DropLocksOfRevivedSession records the new count.
 */
#include "common/helddocument.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/shownrows.h"
#include "common/vouchlocks.h"
#include "kit/kddatabase.h"
#include "kit/money.h"
#include "kit/taskservice.h"

#include <QHash>
#include <mutex>

const QString kLockLostText = QStringLiteral(
    "您对此单据的锁定已失效（登录曾因长时间没有应答被其他用户清除），本次操作没有保存，请退出后重新打开单据。");

namespace {

// The revivals of each session whose locks were dropped, by session id.
std::mutex g_droppedMutex;
// A missing key reads as 0, so a session the register never revived is not pending.
QHash<qint64, quint64> g_dropped;

quint64 revivalsOf(EngineContext &ctx)
{
    // Without a task service the count is 0, which matches the map's default and never reads as
    // pending.
    return ctx.tasks ? ctx.tasks->Revivals() : 0;
}

quint64 droppedFor(qint64 session)
{
    const std::lock_guard guard(g_droppedMutex);
    return g_dropped.value(session);
}

// One text of every value of every row, so that any change of a watched
// column shows. Money by its units: the same figure reads the same.
QByteArray stampOf(EngineContext &ctx, const QString &sql, const QVariantList &params, bool *hasRows)
{
    HeldDocument::Stamp stamp;
    // Every row of the query goes into one hash, in the order the query returns them.
    for (KdReader r = ctx.db.Query(sql, params); r.Next();)
        stamp.addRow(r);
    *hasRows = stamp.hasRows();
    return stamp.result();
}

// Writes the lock row unchanged when it still names this live session: a
// session that clears this one as dead deletes it only after this commit.
bool touchOwnLock(EngineContext &ctx, const QString &type, const QString &id)
{
    const qint64 session = ctx.values().iSessionId;
    QString sql = QStringLiteral("UPDATE LockVouch SET iSession_Id = iSession_Id WHERE cVouchType = ? AND ID = ?");
    // The lock type is cut to 2 bytes, as the lock rows hold it.
    QVariantList params{CutByBytes(LockTypeOf(type), 2), id};
    if (session > 0) {
        sql += QStringLiteral(" AND iSession_Id = ?");
        params << session;
        // The check that the session still exists is added only when the session table can be
        // seen.
        if (ctx.db.TableSeen(QStringLiteral("kdsystem.Zy_Session")))
            sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM kdsystem.Zy_Session s"
                                  " WHERE s.iSession_Id = LockVouch.iSession_Id)");
    } else {
        // A session id of 0 or less matches a lock taken with no session.
        sql += QStringLiteral(" AND iSession_Id IS NULL");
    }
    // An updated row means this session still holds the lock; the write also keeps the row locked
    // until the transaction ends.
    return ctx.db.Execute(sql, params) > 0;
}

// Whether another session holds the lock now; a row still naming this
// session is no longer worth anything once the session was cleared.
bool heldByAnother(EngineContext &ctx, const QString &type, const QString &id)
{
    // COALESCE makes a lock without a session read as 0; no row at all gives an invalid value,
    // which counts as nobody holding it.
    const QVariant holder = ctx.db.Scalar(QStringLiteral("SELECT COALESCE(iSession_Id, 0) FROM LockVouch"
                                                         " WHERE cVouchType = ? AND ID = ?"),
                                          {CutByBytes(LockTypeOf(type), 2), id});
    // A row that still names this session returns false, so the caller reports the lock as lost.
    return holder.isValid() && holder.toLongLong() != ctx.values().iSessionId;
}

} // namespace

const HeldDocument::Texts &HeldDocument::documentTexts()
{
    static const Texts texts{QStringLiteral("此单据正在被其他人操作，请稍候再试。"),
                             QStringLiteral("此单据已被其他人修改，请执行刷新功能后再试。"),
                             QStringLiteral("可能其他人已经将当前单据删除，请执行刷新功能后再试。")};
    return texts;
}

HeldDocument::HeldDocument(const QString &type, const QVariant &id)
    : m_type(type)
    , m_id(id.isNull() ? QString() : id.toString())
{
}

void HeldDocument::watch(EngineContext &ctx, const QString &sql, const QVariantList &params)
{
    m_sql = sql;
    m_params = params;
    rewatch(ctx);
}

void HeldDocument::Stamp::addValue(const QVariant &value)
{
    m_hash.addData(ComparableText(value));
    // Separator bytes after each value and each row keep ("ab", "c") and ("a", "bc") apart.
    m_hash.addData(QByteArrayView("\x1f", 1));
}

void HeldDocument::Stamp::endRow()
{
    m_rows = true;
    m_hash.addData(QByteArrayView("\x1e", 1));
}

void HeldDocument::watchAsShown(const QString &sql, const QVariantList &params, const QByteArray &shown)
{
    m_sql = sql;
    m_params = params;
    m_stamp = shown;
    // Rows are assumed to have existed, so an empty re-read later reports Gone.
    m_hadRows = true;
}

void HeldDocument::rewatch(EngineContext &ctx)
{
    if (!m_sql.isEmpty())
        m_stamp = stampOf(ctx, m_sql, m_params, &m_hadRows);
}

HeldDocument::Since HeldDocument::sinceShown(EngineContext &ctx) const
{
    // An unwatched document never reports a change.
    if (m_sql.isEmpty())
        return Since::Unchanged;
    bool hasRows = false;
    if (stampOf(ctx, m_sql, m_params, &hasRows) == m_stamp)
        return Since::Unchanged;
    // Rows that existed and now read as none give Gone; rows that are present but hash differently
    // give Changed.
    return m_hadRows && !hasRows ? Since::Gone : Since::Changed;
}

QString HeldDocument::changedSinceShownText(const QString &action)
{
    return QStringLiteral("此单据已被其他人修改，现在显示的是修改后的内容，请核对后再") + action + QStringLiteral("。");
}

QString HeldDocument::refusal(EngineContext &ctx, const Texts &texts) const
{
    // A pending revival counts as a lost lock even while the row is still there; the refusal is
    // "busy" only when another session now holds the lock.
    if (SessionRevivalPending(ctx) || !touchOwnLock(ctx, m_type, m_id))
        return heldByAnother(ctx, m_type, m_id) ? VouchLockRefusal(ctx, texts.busy, m_type, m_id) : kLockLostText;
    return changeRefusal(ctx, texts);
}

QString HeldDocument::changeRefusal(EngineContext &ctx, const Texts &texts) const
{
    switch (sinceShown(ctx)) {
    case Since::Unchanged:
        return {};
    case Since::Gone:
        return texts.gone;
    case Since::Changed:
        break;
    }
    return texts.changed;
}

bool SessionRevivalPending(EngineContext &ctx)
{
    const qint64 session = ctx.session ? ctx.values().iSessionId : 0;
    return session > 0 && revivalsOf(ctx) != droppedFor(session);
}

bool DropLocksOfRevivedSession(EngineContext &ctx)
{
    // Inside a transaction a rollback would bring the deleted rows back, so the drop waits until
    // no transaction is open.
    if (!SessionRevivalPending(ctx) || ctx.db.TransLevel() > 0)
        return false;
    const qint64 session = ctx.values().iSessionId;
    const quint64 revivals = revivalsOf(ctx);
    ctx.db.Execute(QStringLiteral("DELETE FROM LockVouch WHERE iSession_Id = ?"), {session});
    const std::lock_guard guard(g_droppedMutex);
    // Recording the count after the delete ends the pending state for this revival only.
    g_dropped[session] = revivals;
    return true;
}
