#pragma once

#include "settlement/jsdhead.h"

#include "common/helddocument.h"
#include "kit/kddatabase.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class KdBillNo;
struct EngineContext;

// The settlement documents of one counterparty and type as the settlement
// form lists them, their saving, deleting and numbering, and the row locks
// of the form. Every value is bound.

// ---- the counterparty's list ------------------------------------------------
// The settlements of `dwCode` and type `rpType` ("49" payment, "48"
// receipt) on the session's side that are not booked as prepayment, not
// made by an invoice's cash settlement of the side, not fully written off,
// not split rows of a payment for others, and dated in the open months;
// in order of creation. Every column of Ap_CloseBill.
KdRecordsetPtr OpenJsdList(const EngineContext &ctx, const QString &dwCode, const QString &rpType);

// ---- numbering --------------------------------------------------------------
// The numbering card of a settlement type: "PP"/"PR" on the payables side,
// "RP"/"RR" on the receivables side, "" for another side.
QString GetJsdCardKey(const QString &side, const QString &rpType);

// Hands the header to the numbering service as its elements.
void SetNumberElements(const EngineContext &ctx, KdBillNo &billNo, const JsdHead &head, const QString &cCurCust);

// The number the card proposes for a new settlement from the elements
// handed to `billNo`: the card's next one that no settlement holds (one
// entered another way, such as a received payment, is recorded as used and
// passed over). "" when there is none.
QString ProposeJsdNumber(EngineContext &ctx, KdBillNo &billNo, const QString &rpType, KdDatabase *db = nullptr);

// ---- saving -----------------------------------------------------------------
struct JsdSaveRequest
{
    JsdHead head;               // checked again before anything is written
    QString rpType;             // "49" or "48"
    QString cCurCust;
    bool adding = true;         // false: the row `autoId` is changed
    qint64 autoId = 0;
    QString proposed;           // the number the card proposed; another in the head was typed
    HeldDocument held;          // a change: the row as its lock was taken (JsdLocks::held)
};

struct JsdSaveResult
{
    bool ok = false;
    QString message;            // the refusal shown (icon 48)
    QString number;             // the number saved
    qint64 autoId = 0;          // the row written
};

// Checks the header's fields as the card does (the counterparty too), then writes
// the settlement row in one transaction. A new settlement draws its number
// while the task lock "SYSLOCK10" is held and records it as used before the
// commit, so two sessions never save the same number: the card's proposal
// is drawn anew when someone took it meanwhile (the result names the number
// saved), a typed number that is taken is refused. A change is refused
// unless its lock is still this session's and the settlement reads as when
// it was taken (HeldJsdRefusal). Any failure rolls everything back.
JsdSaveResult SaveJsd(EngineContext &ctx, KdBillNo &billNo, const JsdSaveRequest &request);

// The refusal of a save whose number cannot be drawn or whose lock is busy.
inline const QString kJsdNumberBusy =
    QStringLiteral("单据编码条件未满足或网上有其他人正在保存单据,请稍侯再试。");
inline const QString kJsdSaveFailed = QStringLiteral("保存未成功，请稍侯再试。");

// Deletes the settlement held for a change, in one transaction: "" when
// deleted, else the refusal (HeldJsdRefusal, or the engine's words).
QString DeleteJsd(EngineContext &ctx, const HeldDocument &held);

// ---- guards and locks -------------------------------------------------------
// Has the settlement been written off (it names the user who did it)?
// False for a row that does not exist.
bool IsCloseBillHx(const EngineContext &ctx, qint64 autoId);

inline const QString kJsdVanished = QStringLiteral("可能其他人已经将当前结算单删除，请执行刷新功能后再试。");
inline const QString kJsdBusy = QStringLiteral("此结算单正在被其他人操作，请稍候再试。");
inline const QString kJsdWrittenOff = QStringLiteral("此结算单已经被其他人核销，请执行刷新功能后再试。");
inline const QString kJsdChanged = QStringLiteral("此结算单已被其他人修改，请执行刷新功能后再试。");

// Asked inside a save's or delete's transaction before it writes: "" while
// the settlement's lock is still this session's and its row (with the rows
// it is split into for others) reads as when the lock was taken; else the
// refusal: the holder named, the lock lost, written off, changed or gone.
QString HeldJsdRefusal(EngineContext &ctx, const HeldDocument &held);

// A counterparty held by another session: "此供应商正在被其他人独占操作，请稍候再试。"
// on the payables side, "此客户…" on the receivables side.
QString JsdCustBusyText(bool receivables);

// Why a row lock was refused: the engine's words when the lock row could
// not be written (added to ctx.messages since `messagesBefore`), `held`
// when another session holds it.
QString LockRefusal(const EngineContext &ctx, qsizetype messagesBefore, const QString &held);

// The row locks the settlement form holds, freed only by the form that
// took them: a close or a failed action never frees the locks of another
// window of the same operator (a payment selection holds its vendors with
// the same task text). Each is kept as a HeldDocument, a settlement's with
// its rows as read when the lock was taken, so that the writes made under
// them can ask whether they still hold.
class JsdLocks
{
public:
    explicit JsdLocks(const QString &side) : m_side(side) {}

    // The lock type of a counterparty: "91" vendors, "90" customers.
    QString custType() const;

    // The counterparty of a write-off (task "结算"); false when another holds it.
    bool LockCust(EngineContext &ctx, const QString &cCurCust, bool bFree);
    // Every counterparty of a payment for others, all or none.
    bool LockCustForList(EngineContext &ctx, const QStringList &codes, bool bFree);
    // The intermediate currency (type "WB").
    bool LockMidExch(EngineContext &ctx, const QString &midExch, bool bFree);
    // A settlement row with a task text ("修改" or "结算").
    bool LockJsd(EngineContext &ctx, const QString &rpType, qint64 autoId, const QString &task);
    void UnlockJsd(EngineContext &ctx, const QString &rpType, qint64 autoId);

    // Frees every "结算" lock this form took (write-off documents and
    // counterparties), not its "修改" locks. Errors are ignored.
    void ReleaseJsdLocks(EngineContext &ctx);
    // Frees everything this form holds.
    void ReleaseAll(EngineContext &ctx);

    bool holds(const QString &type, const QString &id) const;
    // The lock as it was taken; a null document (refused by every check)
    // when this form does not hold it.
    HeldDocument held(const QString &type, const QString &id) const;
    HeldDocument held(const QString &rpType, qint64 autoId) const { return held(rpType, QString::number(autoId)); }
    // Inside a write's transaction: "" while every lock taken for `task`
    // is still this session's and each settlement reads as when it was
    // taken, else the first refusal.
    QString heldRefusal(EngineContext &ctx, const QString &task) const;

private:
    struct Held
    {
        QString type;
        QString id;
        QString task;
        HeldDocument doc;
    };
    void forget(const QString &type, const QString &id);

    QString m_side;
    QList<Held> m_held;
};

// The guard before a settlement is modified or deleted (`payFor` false) or
// split for others (`payFor` true): takes its row lock (task "修改") and
// keeps it when the answer is "", else frees it again and gives the
// refusal (icon 48). `reread` is set when the row is gone or was written
// off, so the caller re-reads its list.
QString GuardModify(EngineContext &ctx, JsdLocks &locks, const QString &rpType, qint64 autoId, bool payFor,
                    bool *reread = nullptr);
// The guard's checks without its lock: "" when the settlement may be
// modified or deleted (split, `payFor`) as it stands now. KdError on a
// database failure.
QString ModifyRefusal(EngineContext &ctx, qint64 autoId, bool payFor, bool *reread = nullptr);

// The settlement's rows as a delete's question is about them (its row and
// the rows it is split into), watched with no lock held; DeleteJsd compares
// them once the lock is taken. KdError on a database failure.
HeldDocument WatchJsd(EngineContext &ctx, const QString &rpType, qint64 autoId);
// The settlement at the current row of `list` (OpenJsdList) as the list
// read it, which sinceShown() compares with its row stored now.
HeldDocument WatchListedJsd(const KdRecordset &list, const QString &rpType);

