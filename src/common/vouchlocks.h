#pragma once

#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>

class KdDatabase;
struct EngineContext;

// Row locks of documents, counterparties, currencies and voucher-making
// batches (table LockVouch, shared by every session of the account), and
// the named task locks of the task register.
//
// A row lock is held while a row with its lock type and id exists,
// whoever wrote it (the same operator in a second window is refused too).
// Taking one is a single insert against the table's unique key, so two
// sessions can never both get it. Every row names the session that took
// it; rows of a session that is no longer registered (it died) are cleared
// when someone else asks for the same lock, and by ClearDeadVouchLocks.

// Names of the named task locks.
namespace TaskLock {
inline const QString Posting = QStringLiteral("SYSLOCK2");        // postings; saving documents
inline const QString VouchLocking = QStringLiteral("SYSLOCK8");   // taking an opening document's row lock
inline const QString SettleSaving = QStringLiteral("SYSLOCK10");  // saving a settlement and drawing its number
// Numbering a general-ledger voucher: the period and word follow ("SYSLOCKPZ3记").
inline const QString VoucherNumber = QStringLiteral("SYSLOCKPZ");
}

// The type a document's row lock is kept under: purchase invoices
// "01"-"06" lock as their group "25"; every other type as itself.
QString LockTypeOf(const QString &type);

// The computer's name as lock rows record it (at most 128 bytes).
QString GetStationName();

// The text cut by whole characters to at most `limit` bytes of the
// double-byte code page; unchanged when it fits.
QString CutByBytes(const QString &text, int limit);

// Takes the row lock of one id for `task` (the side flag is put in front of
// it). Types "01"-"06" all lock as "25". An id that is empty or "0" locks
// nothing and gives true. False when the lock is held (no message) or on a
// database failure ("单据加锁失败" and the engine's words in ctx.messages).
bool LockVouchID(EngineContext &ctx, const QString &type, const QString &task, const QString &user,
                 const QString &station, const QVariant &id);

// Takes the row locks of `ids` in turn, the texts stored as given (cut to
// their widths). Stops at the first id that is held and gives false; ids
// taken before it stay locked.
bool InsertVouchLocks(EngineContext &ctx, const QString &type, const QString &task, const QString &user,
                      const QString &station, const QVariantList &ids);

// Frees the row lock of one id (types "01"-"06" as "25"). True also when
// there was nothing to free.
bool UnLockVouchID(EngineContext &ctx, const QString &type, const QVariant &id);

// Frees the row locks of `ids`, blank ids passed over. A row is freed when
// it is this session's, names no session, or its session has died; the
// lock of another live session stays where it is. True when every
// statement ran; on a database failure "解除单据加锁失败" and the engine's
// words go to ctx.messages, false (ids freed before stay freed).
bool DeleteVouchLocks(EngineContext &ctx, const QString &type, const QVariantList &ids);

// The row locks of many ids of one type at once, for a batch that holds
// them together: one statement takes every free one (a second when locks of
// dead sessions were in the way), one frees them. Gives the ids (as text)
// now held by this session; KdError on a database failure.
QSet<QString> LockVouchIDs(EngineContext &ctx, const QString &type, const QString &task, const QString &user,
                           const QString &station, const QVariantList &ids);
// The ids of `ids` (as text) that no other session or task holds, taking
// nothing: for a writer inside a SQLite write transaction, which no one
// else can write through until it commits, so rows it took would be
// written and deleted unseen. Locks of dead sessions are cleared as above.
QSet<QString> UnheldVouchIDs(EngineContext &ctx, const QString &type, const QString &task, const QVariantList &ids);
// The ids of `ids` (as text) whose lock this session holds for `task`.
QSet<QString> HeldVouchIDs(EngineContext &ctx, const QString &type, const QString &task, const QVariantList &ids);
// Frees this session's locks of `ids` in one statement.
void UnLockVouchIDs(EngineContext &ctx, const QString &type, const QVariantList &ids);

// Removes the rows of sessions that the task register no longer knows
// (sessions that died or ended without freeing them); the number removed.
// 0 when the register's tables cannot be reached from this connection.
int ClearDeadVouchLocks(EngineContext &ctx);

// A named task lock held for the life of the object: taken with the
// register's mode -1, freed with mode 0 on release or destruction, and only
// when it was granted: a refused lock is never freed, as that would free
// another session's. The posting lock, when busy, is asked for again until
// ctx.postingLockWaitMs has passed (outside a transaction only); so are the
// settlement-saving and voucher-numbering locks. A lock the same context
// holds already is granted at once and freed when its last holder lets go.
class NamedTaskLock
{
public:
    NamedTaskLock(EngineContext &ctx, const QString &name);
    ~NamedTaskLock();
    NamedTaskLock(const NamedTaskLock &) = delete;
    NamedTaskLock &operator=(const NamedTaskLock &) = delete;

    bool granted() const { return m_granted; }
    // The register's words when it failed or there is no register.
    const QString &error() const { return m_error; }
    // What a refused caller shows: the register's words when it failed,
    // else `busyText` followed by who holds the lock and what they are
    // doing ("…请稍候再试！（张三：远程接收）").
    QString refusal(const QString &busyText) const;
    void release();

private:
    EngineContext &m_ctx;
    QString m_name;
    bool m_granted = false;
    QString m_error;
    QString m_holder;   // of a busy lock, as the register tells
};

// `busyText` followed by the holder of the lock in brackets, when known.
QString BusyRefusal(const QString &busyText, const QString &holder);

// Who holds the row lock of `id` (types "01"-"06" as "25"), for a refusal:
// the user and what the lock was taken for, without the side flag
// ("李四：结算"); "" when nobody holds it or it cannot be read.
QString VouchLockHolder(EngineContext &ctx, const QString &type, const QVariant &id);
// The refusal of a row lock found held: `busyText` naming its holder.
QString VouchLockRefusal(EngineContext &ctx, const QString &busyText, const QString &type, const QVariant &id);

// What a row lock of `lockType` (as LockVouch keeps it) and `id` holds,
// named as a clerk knows it: the document's kind and number ("专用发票
// 0000000001", "付款单 0000000017", a note, an estimated payable), the
// counterparty ("供应商 V01 甲公司"), the currency ("币种 美元"), the
// general-ledger voucher ("凭证 记-12（3月）") or the operation whose
// vouchers are made or undone ("业务 HX0000000001（核销）"); "" when the
// row it names is gone or cannot be read, or the type is none of these.
QString VouchLockSubject(KdDatabase &accountDb, const QString &lockType, const QString &id);

enum class VouchLockResult { Locked, Held, TaskLockBusy };

// The row lock of an opening document: taken while the task lock
// "SYSLOCK8" is held, which is freed again at once. A busy task lock puts
// "网络上有其他人正在锁定单据，请稍侯再试！" into ctx.messages; a held row
// lock is left to the caller's own refusal.
VouchLockResult LockVouchIDUnderTaskLock(EngineContext &ctx, const QString &type, const QString &task,
                                         const QString &user, const QString &station, const QVariant &id);
