/*
 * Keeps document row locks in the LockVouch table, keyed by lock type and document id, with the
 * task (side flag plus task name), user, station and session that took each row. Rows are taken
 * with INSERT … ON CONFLICT DO NOTHING, so a held row simply fails to insert; then locks of
 * sessions no longer in the session register are cleared and the insert is tried once more.
 * Freeing only touches rows of this session, of no session, or of an unregistered session.
 * NamedTaskLock takes named locks through the task register, counted per thread so that nested
 * takers share one grant. VouchLockSubject and VouchLockHolder turn a lock into readable text for
 * refusals.
 */
#include "common/vouchlocks.h"

#include "common/bytestring.h"
#include "common/enginecontext.h"
#include "common/helddocument.h"
#include "common/sessioncontext.h"
#include "common/workstation.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/taskservice.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPair>
#include <QRandomGenerator>
#include <QThread>

namespace {

// The register of live sessions; whether it exists decides if dead-session rows can be recognised
// at all.
const QString kSessionTable = QStringLiteral("kdsystem.Zy_Session");

// A Null id becomes empty text, so callers treat it like a blank id.
QString idText(const QVariant &id)
{
    return id.isNull() ? QString() : id.toString();
}

// The session that rows written now belong to; Null without one.
QVariant sessionOf(const EngineContext &ctx)
{
    // A session id of 0 or less gives a typed Null, so the column stores NULL rather than 0; such
    // rows are never cleared by ClearDeadVouchLocks, which only looks at rows with a session.
    const qint64 id = ctx.values().iSessionId;
    return id > 0 ? QVariant(id) : QVariant(QMetaType::fromType<qint64>());
}

// Without the register table no session can be told dead: ClearDeadVouchLocks then clears nothing
// and freeableCondition leaves out its NOT EXISTS part.
bool registerReachable(const EngineContext &ctx)
{
    return ctx.db.TableExists(kSessionTable);
}

// Rows of `type` and `id` that this session may free.
QString freeableCondition(bool checkRegister)
{
    // Parameters in order: type, id, this session's id. The parenthesis opened here is closed on
    // return, so every OR stays bound inside the type and id test.
    QString condition = QStringLiteral("cVouchType = ? AND ID = ? AND (iSession_Id IS NULL OR iSession_Id = ?");
    if (checkRegister)
        condition += QStringLiteral(" OR NOT EXISTS (SELECT 1 FROM kdsystem.Zy_Session s"
                                    " WHERE s.iSession_Id = LockVouch.iSession_Id)");
    return condition + QStringLiteral(")");
}

// The rows many ids of one type lock under for one task: the ids as text,
// blanks passed over, and the type and task cut to their columns.
struct BatchLockKey
{
    // The cuts match the widths InsertVouchLocks stores, so lockOwners compares like with like;
    // for example type "03" becomes "25", and auth is cFlag followed by the task, cut to 20 bytes.
    BatchLockKey(const EngineContext &ctx, const QString &type, const QString &task, const QVariantList &ids)
        : lockType(CutByBytes(LockTypeOf(type), 2)), auth(CutByBytes(ctx.values().cFlag + task, 20))
    {
        for (const QVariant &id : ids) {
            const QString text = idText(id);
            if (!text.isEmpty())
                wanted << text;
        }
    }
    QString lockType;
    QString auth;
    QVariantList wanted;
};

// Who holds the rows of the wanted ids: this session under the key's task,
// or anyone else.
struct LockOwners
{
    QSet<QString> ours;
    QSet<QString> others;
};

// One query for all wanted ids. A row is ours only when cauth matches case-insensitively and the
// session matches; COALESCE turns a NULL session into 0, so with an iSessionId of 0 sessionless
// rows count as ours. Rows of this session under another task count as others.
LockOwners lockOwners(EngineContext &ctx, const BatchLockKey &key)
{
    LockOwners owners;
    const qint64 session = ctx.values().iSessionId;
    // The type comes first, then the ids, in the order of the placeholders.
    QVariantList params{key.lockType};
    params += key.wanted;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT ID, cauth, COALESCE(iSession_Id, 0) AS iSession"
                                                  " FROM LockVouch WHERE cVouchType = ? AND ID IN (")
                                       + KdPlaceholders(key.wanted.size()) + QStringLiteral(")"),
                                   params);
         r.Next();) {
        const bool ours = r.Text(QStringLiteral("cauth")).compare(key.auth, Qt::CaseInsensitive) == 0
            && r.Long(QStringLiteral("iSession")) == session;
        (ours ? owners.ours : owners.others).insert(r.Text(QStringLiteral("ID")));
    }
    return owners;
}

// How deeply each session holds each named lock it took through
// NamedTaskLock: an inner taker of a lock held already (a posting inside a
// caller's transaction) must not free it before the outer one commits. By
// the session's register, so that copies of a context agree; a session
// posts on one thread.
int &lockDepth(TaskService *tasks, const QString &name)
{
    // Keyed by register pointer and lock name; being thread_local, a depth is only seen by the
    // thread that took the lock, so release must run on that thread.
    thread_local QHash<QPair<TaskService *, QString>, int> depths;
    return depths[qMakePair(tasks, name)];
}

bool insertLock(EngineContext &ctx, const QVariantList &values)
{
    // A held row makes the insert affect no rows, which reads as "not taken" rather than as an
    // error.
    return ctx.db.Execute(QStringLiteral("INSERT INTO LockVouch (cVouchType, ID, cauth, cUser, cWorkStation, iSession_Id)"
                                         " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                          values)
        > 0;
}

// A document by its table's own id: its type's name and its number.
QString documentSubject(KdDatabase &db, const QString &table, const QString &key, const QString &typeColumn,
                        const QString &numberColumn, const QString &id)
{
    // A non-numeric id gives "", since the tables are searched by their numeric key.
    bool numeric = false;
    const qint64 autoId = id.toLongLong(&numeric);
    if (!numeric)
        return {};
    // Arguments in order: number column, table, type column, key column. The LEFT JOIN keeps
    // documents whose type has no name row; then the type code stands in, e.g. type "R0", number
    // "0012" gives "R0 0012".
    KdReader row = db.Query(QStringLiteral("SELECT d.%3 AS cType, t.cTypeName, d.%1 AS cNumber FROM %2 d"
                                           " LEFT JOIN Ap_VouchType t ON t.cTypeCode = d.%3 WHERE d.%4 = ?")
                                .arg(numberColumn, table, typeColumn, key),
                            {autoId});
    if (!row.Next())
        return {};
    const QString name = row.Text(QStringLiteral("cTypeName")).trimmed();
    return (name.isEmpty() ? row.Text(QStringLiteral("cType")).trimmed() : name) + QLatin1Char(' ')
        + row.Text(QStringLiteral("cNumber")).trimmed();
}

QString counterpartySubject(KdDatabase &db, bool customer, const QString &code)
{
    // An invalid result, read here as no such customer or vendor, gives "".
    const QVariant name = db.Scalar(customer ? QStringLiteral("SELECT cCusName FROM Customer WHERE cCusCode = ?")
                                             : QStringLiteral("SELECT cVenName FROM Vendor WHERE cVenCode = ?"),
                                    {code});
    if (!name.isValid())
        return {};
    return (customer ? QStringLiteral("客户 ") : QStringLiteral("供应商 ")) + code + QLatin1Char(' ')
        + name.toString().trimmed();
}

// "期间|凭证字|凭证号", as the voucher query locks a voucher.
QString voucherSubject(const QString &id)
{
    // Parts are period, word and number: "3|记|15" gives "凭证 记-15（3月）". A part count other than
    // three or an empty word gives "".
    const QStringList parts = id.split(QLatin1Char('|'));
    if (parts.size() != 3 || parts.at(1).isEmpty())
        return {};
    return QStringLiteral("凭证 %1-%2（%3月）").arg(parts.at(1), parts.at(2), parts.at(0));
}

QString operationSubject(KdDatabase &db, const QString &cancelNo)
{
    // Any one ledger row of the booking is enough: its cProcStyle names the operation type shown.
    KdReader row = db.Query(QStringLiteral("SELECT t.cTypeName FROM Ap_Detail d LEFT JOIN Ap_VouchType t"
                                           " ON t.cTypeCode = d.cProcStyle WHERE d.cCancelNo = ? LIMIT 1"),
                            {cancelNo});
    if (!row.Next())
        return {};
    return QStringLiteral("业务 %1（%2）").arg(cancelNo, row.Text(QStringLiteral("cTypeName")).trimmed());
}

bool inTypeRange(const QString &type, QLatin1String first, QLatin1String last)
{
    // Exactly two characters and within the range by string order; "2A" sorts after "29", so it
    // falls outside, and "R10" fails the length test.
    return type.size() == 2 && type >= first && type <= last;
}

} // namespace

// The type is trimmed and upper-cased before it selects a table. Types not listed give "", and any
// database error is swallowed to "" as well.
QString VouchLockSubject(KdDatabase &accountDb, const QString &lockType, const QString &id)
{
    const QString type = lockType.trimmed().toUpper();
    const QString key = id.trimmed();
    try {
        if (type == QLatin1String("25"))
            return documentSubject(accountDb, QStringLiteral("PurBillVouch"), QStringLiteral("PBVID"),
                                   QStringLiteral("cPBVBillType"), QStringLiteral("cPBVCode"), key);
        if (inTypeRange(type, QLatin1String("26"), QLatin1String("29")))
            return documentSubject(accountDb, QStringLiteral("SaleBillVouch"), QStringLiteral("SBVID"),
                                   QStringLiteral("cVouchType"), QStringLiteral("cSBVCode"), key);
        if (inTypeRange(type, QLatin1String("P0"), QLatin1String("P9"))
            || inTypeRange(type, QLatin1String("R0"), QLatin1String("R9")))
            return documentSubject(accountDb, QStringLiteral("Ap_Vouch"), QStringLiteral("Auto_ID"),
                                   QStringLiteral("cVouchType"), QStringLiteral("cVouchID"), key);
        if (type == QLatin1String("48") || type == QLatin1String("49"))
            return documentSubject(accountDb, QStringLiteral("Ap_CloseBill"), QStringLiteral("Auto_ID"),
                                   QStringLiteral("cVouchType"), QStringLiteral("cVouchID"), key);
        if (type == QLatin1String("50") || type == QLatin1String("51"))
            return documentSubject(accountDb, QStringLiteral("Ap_Note"), QStringLiteral("Auto_ID"),
                                   QStringLiteral("cVouchType"), QStringLiteral("cVouchID"), key);
        if (type == QLatin1String("80")) {
            // an estimated payable locks by its number
            const bool kept = accountDb.Scalar(QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cVouchType = '80'"
                                                              " AND cVouchID = ? LIMIT 1"),
                                               {key})
                                  .isValid();
            return kept ? QStringLiteral("暂估应付 ") + key : QString();
        }
        // "90" names a customer, "91" a vendor.
        if (type == QLatin1String("90") || type == QLatin1String("91"))
            return counterpartySubject(accountDb, type == QLatin1String("90"), key);
        if (type == QLatin1String("WB"))
            return key.isEmpty() ? QString() : QStringLiteral("币种 ") + key;
        if (type == QLatin1String("PZ"))
            return voucherSubject(key);
        if (type == QLatin1String("ZD"))
            return operationSubject(accountDb, key);
    } catch (const KdError &) {
        // named by its type and id instead
    }
    return {};
}

// All purchase invoices lock under their group code.
QString LockTypeOf(const QString &type)
{
    // String order selects "01" to "06"; every other type locks under itself.
    return type >= QLatin1String("01") && type <= QLatin1String("06") ? QStringLiteral("25") : type;
}

QString GetStationName()
{
    // The machine name is cut to 128 bytes.
    return ByteLeft(GetMachineName(), 128);
}

QString CutByBytes(const QString &text, int limit)
{
    // Text is cut only when its byte length exceeds the limit.
    return ByteLen(text) > limit ? ByteLeft(text, limit) : text;
}

bool LockVouchID(EngineContext &ctx, const QString &type, const QString &task, const QString &user,
                 const QString &station, const QVariant &id)
{
    // A Null, empty or "0" id counts as locked, with nothing written.
    const QString text = idText(id);
    if (text.isEmpty() || text == QLatin1String("0"))
        return true;
    // The side flag is put in front of the task here; InsertVouchLocks stores the task as given.
    return InsertVouchLocks(ctx, LockTypeOf(type), ctx.values().cFlag + task, user, station, {text});
}

bool InsertVouchLocks(EngineContext &ctx, const QString &type, const QString &task, const QString &user,
                      const QString &station, const QVariantList &ids)
{
    try {
        DropLocksOfRevivedSession(ctx);
        const QVariant session = sessionOf(ctx);
        for (const QVariant &id : ids) {
            // Column widths in bytes: type 2, task 20, user 20, station 30; the id is stored
            // uncut.
            const QVariantList values{CutByBytes(type, 2), idText(id), CutByBytes(task, 20), CutByBytes(user, 20),
                                      CutByBytes(station, 30), session};
            // Each id is tried once, then once more only if clearing dead locks removed something.
            // Rows already inserted for earlier ids are not removed here when a later id fails.
            if (insertLock(ctx, values))
                continue;
            // held: perhaps by a session that died
            if (ClearDeadVouchLocks(ctx) == 0 || !insertLock(ctx, values))
                return false;
        }
        return true;
    } catch (const KdError &e) {
        ctx.messages.add(QStringLiteral("单据加锁失败：") + e.description());
        return false;
    }
}

bool UnLockVouchID(EngineContext &ctx, const QString &type, const QVariant &id)
{
    return DeleteVouchLocks(ctx, LockTypeOf(type), {id});
}

bool DeleteVouchLocks(EngineContext &ctx, const QString &type, const QVariantList &ids)
{
    try {
        // The statement is built once; the register test is added only when the register table
        // exists.
        const QString sql = QStringLiteral("DELETE FROM LockVouch WHERE ") + freeableCondition(registerReachable(ctx));
        const qint64 session = ctx.values().iSessionId;
        for (const QVariant &id : ids) {
            const QString text = idText(id);
            // Unlike the single-lock path, the id is trimmed before the blank test, and "0" is not
            // passed over.
            if (text.trimmed().isEmpty())
                continue;
            // Rows held by another live session stay untouched, and the result is still true.
            ctx.db.Execute(sql, {type, text, session});
        }
        return true;
    } catch (const KdError &e) {
        ctx.messages.add(QStringLiteral("解除单据加锁失败：") + e.description());
        return false;
    }
}

// Returns the wanted ids this session holds under this task after the call; empty when no id is
// given. Database errors are not caught here.
QSet<QString> LockVouchIDs(EngineContext &ctx, const QString &type, const QString &task, const QString &user,
                           const QString &station, const QVariantList &ids)
{
    QSet<QString> held;
    const BatchLockKey key(ctx, type, task, ids);
    if (key.wanted.isEmpty())
        return held;
    DropLocksOfRevivedSession(ctx);
    const QVariant session = sessionOf(ctx);
    // One multi-row INSERT for the given ids, six parameters per row in column order.
    const auto insert = [&](const QVariantList &todo) {
        QVariantList params;
        for (const QVariant &id : todo)
            params << key.lockType << id << key.auth << CutByBytes(user, 20) << CutByBytes(station, 30) << session;
        ctx.db.Execute(QStringLiteral("INSERT INTO LockVouch (cVouchType, ID, cauth, cUser, cWorkStation, iSession_Id)"
                                      " VALUES ")
                           + KdPlaceholders(todo.size(), QStringLiteral("(?, ?, ?, ?, ?, ?)"))
                           + QStringLiteral(" ON CONFLICT DO NOTHING"),
                       params);
    };
    // Ours: just taken, or taken before under the same task by this session.
    insert(key.wanted);
    // Ours also covers rows taken earlier by this session under the same task, so locking the same
    // ids again keeps them.
    held = lockOwners(ctx, key).ours;
    // The rest are retried once only when some dead lock was actually cleared.
    if (held.size() < key.wanted.size() && ClearDeadVouchLocks(ctx) > 0) {
        QVariantList rest;
        for (const QVariant &id : key.wanted)
            if (!held.contains(id.toString()))
                rest << id;
        insert(rest);
        held = lockOwners(ctx, key).ours;
    }
    return held;
}

// Returns the wanted ids no one else holds: free ones and this session's own under this task. Dead
// locks are cleared and the count read again once if some id is taken by another.
QSet<QString> UnheldVouchIDs(EngineContext &ctx, const QString &type, const QString &task, const QVariantList &ids)
{
    QSet<QString> free;
    const BatchLockKey key(ctx, type, task, ids);
    if (key.wanted.isEmpty())
        return free;
    const auto collect = [&] {
        const QSet<QString> others = lockOwners(ctx, key).others;
        free.clear();
        for (const QVariant &id : key.wanted)
            if (!others.contains(id.toString()))
                free.insert(id.toString());
    };
    collect();
    if (free.size() < key.wanted.size() && ClearDeadVouchLocks(ctx) > 0)
        collect();
    return free;
}

// The wanted ids this session holds under this task; no dead-lock clearing.
QSet<QString> HeldVouchIDs(EngineContext &ctx, const QString &type, const QString &task, const QVariantList &ids)
{
    const BatchLockKey key(ctx, type, task, ids);
    return key.wanted.isEmpty() ? QSet<QString>() : lockOwners(ctx, key).ours;
}

// Frees only this session's rows; with an iSessionId of 0, COALESCE also frees rows with no
// session. No register test, no blank skipping and no error catching here.
void UnLockVouchIDs(EngineContext &ctx, const QString &type, const QVariantList &ids)
{
    if (ids.isEmpty())
        return;
    // Type and session come before the ids, matching the placeholder order.
    QVariantList params{LockTypeOf(type), QVariant::fromValue(ctx.values().iSessionId)};
    for (const QVariant &id : ids)
        params << idText(id);
    ctx.db.Execute(QStringLiteral("DELETE FROM LockVouch WHERE cVouchType = ? AND COALESCE(iSession_Id, 0) = ? AND ID IN (")
                       + KdPlaceholders(ids.size()) + QStringLiteral(")"),
                   params);
}

// The one place that decides which row locks are stale: the task register
// owns the liveness of sessions, so a row is stale exactly when its session
// is no longer registered.
int ClearDeadVouchLocks(EngineContext &ctx)
{
    // Returns the number of rows deleted; 0 when the register table is missing. Rows with a NULL
    // session are never cleared.
    if (!registerReachable(ctx))
        return 0;
    return ctx.db.Execute(QStringLiteral("DELETE FROM LockVouch WHERE iSession_Id IS NOT NULL AND NOT EXISTS"
                                         " (SELECT 1 FROM kdsystem.Zy_Session s WHERE s.iSession_Id = LockVouch.iSession_Id)"));
}

NamedTaskLock::NamedTaskLock(EngineContext &ctx, const QString &name)
    : m_ctx(ctx)
    , m_name(name)
{
    // Without a register nothing is tried; the error text becomes the refusal.
    if (!ctx.tasks) {
        m_error = QStringLiteral("没有任务登记，无法取得“%1”").arg(name);
        return;
    }
    // A depth above 0 means this thread already holds the lock through an outer taker: the count
    // goes up without asking the register, and release counts it down.
    if (int &depth = lockDepth(ctx.tasks, name); depth > 0) {
        ++depth;
        m_granted = true;
        return;
    }
    // These locks are held for a moment only, so a busy one is waited
    // for. Not inside an open transaction: the rows it holds could be the
    // very ones the holder needs before it can let go.
    const bool brief = name == TaskLock::Posting || name == TaskLock::SettleSaving
        || name.startsWith(TaskLock::VoucherNumber);
    // For example, a postingLockWaitMs of 2000 outside a transaction gives about two seconds of
    // tries, 20 to 49 ms apart; a wait of 0 gives exactly one try, since the elapsed time is then
    // always enough to stop.
    const int waitMs = brief && ctx.db.TransLevel() == 0 ? ctx.postingLockWaitMs : 0;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        bool granted = false;
        // A false return is a register failure, not a busy lock: its ErrMsg is kept and no grant
        // is made. The release call passes 0 in place of -1.
        if (!ctx.tasks->TaskExec(name, -1, 0, granted)) {
            m_error = ctx.tasks->ErrMsg();
            break;
        }
        m_granted = granted;
        if (granted || waited.elapsed() >= waitMs)
            break;
        // spread the retries so that waiting sessions do not knock in step
        QThread::msleep(20 + QRandomGenerator::global()->bounded(30));
    }
    // The depth starts at 1 only on a grant; a refusal without error records who holds the lock
    // for the message.
    if (m_granted)
        lockDepth(ctx.tasks, name) = 1;
    else if (m_error.isEmpty())
        m_holder = ctx.tasks->LockHolder(name);
}

// A register error wins over the busy text.
QString NamedTaskLock::refusal(const QString &busyText) const
{
    return m_error.isEmpty() ? BusyRefusal(busyText, m_holder) : m_error;
}

QString BusyRefusal(const QString &busyText, const QString &holder)
{
    // For example, busy text "忙" with holder "u1" gives "忙（u1）"; with no holder the busy text
    // stands alone.
    return holder.isEmpty() ? busyText : busyText + QStringLiteral("（") + holder + QStringLiteral("）");
}

// Reads the row under the mapped, cut type. For example, cauth "AR核销" with user "u1" gives
// "u1：核销"; an empty user gives the task alone, an empty task the user alone.
QString VouchLockHolder(EngineContext &ctx, const QString &type, const QVariant &id)
{
    try {
        KdReader holder = ctx.db.Query(QStringLiteral("SELECT cUser, cauth FROM LockVouch WHERE cVouchType = ? AND ID = ?"),
                                       {CutByBytes(LockTypeOf(type), 2), idText(id)});
        if (!holder.Next())
            return {};
        const QString user = holder.Text(QStringLiteral("cUser")).trimmed();
        QString task = holder.Text(QStringLiteral("cauth")).trimmed();
        // the side flag ("AP", "AR") the task was stored behind
        if (task.size() > 2 && (task.startsWith(QLatin1String("AP")) || task.startsWith(QLatin1String("AR"))))
            task = task.mid(2);
        if (user.isEmpty())
            return task;
        return task.isEmpty() ? user : user + QStringLiteral("：") + task;
    } catch (const KdError &) {
        return {};   // the refusal stands without the name
    }
}

QString VouchLockRefusal(EngineContext &ctx, const QString &busyText, const QString &type, const QVariant &id)
{
    return BusyRefusal(busyText, VouchLockHolder(ctx, type, id));
}

NamedTaskLock::~NamedTaskLock()
{
    release();
}

// Clearing m_granted first makes a second release do nothing; only the outermost holder's release
// reaches the register.
void NamedTaskLock::release()
{
    if (!m_granted)
        return;
    m_granted = false;
    if (--lockDepth(m_ctx.tasks, m_name) > 0)
        return;
    lockDepth(m_ctx.tasks, m_name) = 0;
    bool freed = false;
    // The result of the freeing call is not read.
    m_ctx.tasks->TaskExec(m_name, 0, 0, freed);
}

// The VouchLocking task lock is held around taking the row, so only one session takes document
// locks at a time; it is freed when taskLock leaves scope. Held also covers a database failure
// inside LockVouchID.
VouchLockResult LockVouchIDUnderTaskLock(EngineContext &ctx, const QString &type, const QString &task,
                                         const QString &user, const QString &station, const QVariant &id)
{
    NamedTaskLock taskLock(ctx, TaskLock::VouchLocking);
    if (!taskLock.granted()) {
        ctx.messages.add(taskLock.refusal(QStringLiteral("网络上有其他人正在锁定单据，请稍侯再试！")));
        return VouchLockResult::TaskLockBusy;
    }
    return LockVouchID(ctx, type, task, user, station, id) ? VouchLockResult::Locked : VouchLockResult::Held;
}
