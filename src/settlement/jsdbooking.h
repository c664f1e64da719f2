#pragma once

#include "common/msgstyle.h"
#include "ledger/writeoffsession.h"
#include "settlement/jsdstore.h"
#include "settlement/writeoffgrid.h"

#include <QString>
#include <QStringList>

#include <functional>

struct EngineContext;

// The write-off of a settlement: the session built from the grid, the
// checks before booking, the booking through the write-off posting (or the
// whole settlement booked as a prepayment), and the row locks a write-off
// holds on the settlement and its counterparties.

struct JsdOutcome
{
    QString cancelNo;           // the "HX" process number; "" when nothing was booked
    QString message;            // the refusal, when there is one
    int style = MsgStyle::Warning;
    bool ok() const { return !cancelNo.isEmpty(); }
};

// The session's head when a write-off (or a prepayment booking) begins;
// one bucket per pay-for counterparty with its share.
struct PayForShare
{
    QString code;
    Money amount;
};
void FillCancelHead(cLsCancel &o, const WriteOffHead &h, const QVector<PayForShare> &payFor = {});

// Prepayments: the ones used, rebuilt oldest first from the amount typed
// when the side uses them up by balance; the part the rows do not need
// handed back from the last one.
void PickPrePayByBalance(EngineContext &ctx, const WriteOffHead &h, const QString &dwCode, PreBills &preList);
void ResetPreList(EngineContext &ctx, const WriteOffGrid &grid, PreBills &preList);
void CopyPreBills(const PreBills &from, PreBills &to);

// The session's lines from the grid: into the session, or into the bucket
// of `custFor` when the settlement pays for several (nothing without one).
void FillLsCancel(EngineContext &ctx, const WriteOffGrid &grid, cLsCancel &o, PreBills &preList,
                  const QString &custFor = {}, bool writeOffState = true);
void FillLsCancelMid(EngineContext &ctx, const WriteOffGrid &grid, cLsCancel &o, PreBills &preList,
                     const QString &custFor = {}, bool writeOffState = true);

// The question put before a write-off of a settlement paid for others
// books what it leaves of a counterparty's share as a prepayment; "" when
// every share is used up.
QString PayForRestQuestion(EngineContext &ctx, const cLsCancel &o, bool same);

// Builds, checks and books the write-off in the grid's mode. On success
// the rows without an amount leave the grid. A share of a settlement paid
// for others left as a prepayment is booked only when `confirm` answers
// yes to its question; declined, nothing is booked and the outcome carries
// no message. With `locks`, the form's: nothing is booked unless every
// lock it took for the write-off is still this session's and the
// settlement reads as when it was taken, asked in the posting's transaction.
JsdOutcome BookWriteOff(EngineContext &ctx, WriteOffGrid &grid, cLsCancel &o, PreBills &preList,
                        const QString &custFor = {},
                        const std::function<bool(const QString &)> &confirm = {}, const JsdLocks *locks = nullptr);

// The split rows of a settlement paid for others, in their order.
QVector<PayForShare> PayForShares(EngineContext &ctx, const QString &rpType, const QString &jsdNum);

// Books the whole settlement as a prepayment; one paid for others, each
// counterparty's share as its own. `locks` as for BookWriteOff.
JsdOutcome BookAsPrepayment(EngineContext &ctx, const WriteOffHead &h, const JsdLocks *locks = nullptr);

namespace JsdText {
inline const QString NothingWrittenOff = QStringLiteral("尚未核销任何单据,不能保存！");
inline const QString PostConflict = QStringLiteral("记账过程发生冲突，请稍候再试。");
}

// The settlement's row lock for a write-off or a prepayment booking (task
// "结算"), held in the form's locks; refused when another holds it or the
// settlement was written off or deleted meanwhile. "" when taken, else the
// refusal (warning); nothing stays locked on a refusal.
QString TakeSettlementForWriteOff(EngineContext &ctx, JsdLocks &locks, const QString &rpType, qint64 autoId);

// The counterparty of the write-off, or every counterparty of a payment
// for others (all or none). "" when taken, else the refusal (warning).
QString TakeCounterparties(EngineContext &ctx, JsdLocks &locks, const QStringList &codes, bool payFor);
