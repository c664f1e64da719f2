#pragma once

// Operations that change open balances without a settlement: red-blue
// offsets ("9N"), exchange gain or loss ("9M"), bad-debt occurrence ("9G")
// and recovery ("9H"), with their undo. Each posting is one transaction
// under the posting lock: its rows, every balance it cuts, the invoice
// lines it revalues and the bad-debt provision change together or not at
// all. A balance cut that finds nothing fails the whole posting.

#include "ledger/ledgertypes.h"
#include "ledger/posting.h"
#include "kit/money.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

struct EngineContext;

namespace BalanceOpText {
inline const QString RedBlue = QStringLiteral("红票对冲");
inline const QString RedBlueBlue = QStringLiteral("红票对冲1");
inline const QString Exchange = QStringLiteral("汇兑损益");
inline const QString BadDebt = QStringLiteral("坏账发生");
inline const QString BadDebtBack = QStringLiteral("坏账收回");
inline const QString ReceiptMissing = QStringLiteral("Jsd not found!");
inline const QString &PeriodClosed = PostText::PeriodClosed;
inline const QString Unequal = QStringLiteral("红票与蓝票金额不等，不能对冲！");
inline const QString OtherCounterparty = QStringLiteral("红票与蓝票不是同一单位，不能对冲！");
inline const QString NoRate = QStringLiteral("汇率不能为0!");
inline const QString NothingOpen = QStringLiteral("单据余额为0，不能处理！");
inline const QString ProvisionMissing = QStringLiteral("坏账计提未执行！");
inline const QString WrongKind = QStringLiteral("此类单据不能做该处理！");
inline const QString NothingToRevalue = QStringLiteral("所选单据已按该汇率调整，没有需要处理的汇兑损益！");
}

// What an invoice (or the line the item names), an other document or a
// receipt or payment (an advance) still holds open, local and document
// currency, as positive amounts; false for a document that is missing or a
// kind without such a balance. A payment made for several counterparties
// holds open for the item's counterparty (when it names one) no more than
// that one's share still open in the ledger.
bool OpenAmountOf(EngineContext &ctx, const clsDJ &dj, Money &open, Money &open_f);
// Refuses an item asking more than its document or line holds open, in its
// own currency: another user may have taken the balance since the window
// read it. Kinds without such a balance pass.
bool CheckOpenAmount(EngineContext &ctx, const clsDJ &dj);

// Offsets red documents against blue ones of the same counterparty; the
// process number ("HP"/"HR"), "" on failure.
QString PostRedBlue(EngineContext &ctx, const clsHpdc &request);

// Whether an exchange item's difference is carried as old minus new rather
// than new minus old: documents of the side's other direction.
bool ExchDiffTurned(const QString &side, const QString &type);

// Books the exchange difference of documents revalued at a rate, in local
// currency only; invoice lines move by their difference. Every item's
// balance is read again under the lock, so a revaluation already booked is
// not booked twice; nothing left to book fails. An item that carries the
// balance it was worked out on, and still has a difference, is refused
// when the balance is another now ("单据…余额已发生变化，请重新计算"); one
// carrying none takes the balance as stored. "" on failure.
QString PostExchGainLoss(EngineContext &ctx, const clsHdsyList &request, bool showMsg = true);

// Writes receivables off as bad debt, and books a bad debt that comes back
// through a receipt. Unless bad debts are written off directly, the
// provision balance (Ar_BadPara) moves with them in the same transaction:
// callers must not move it again. Bad debts are a receivables feature:
// from a payables session too they book customers' documents on side "AR",
// bound by the receivables' closed months.
QString PostBadDebtOccur(EngineContext &ctx, const clsHzfs &request);
QString PostBadDebtBack(EngineContext &ctx, const clsHzsh &request);

// Records the year's bad-debt provision in Ar_BadPara (login date, amount,
// code "9F"): "1", with "记账完毕！" when showMsg; "" with "坏账计提未执行！"
// when the account has no provision record. No ledger row, no lock of its
// own: a caller that needs one runs it inside its own.
QString PostBadDebtProvision(EngineContext &ctx, Money amount, bool showMsg = true);

// The year's provision while it stands recorded (its date set).
struct ProvisionRecord
{
    QString cancelNo;
    QDate date;
    Money amount;
    bool vouchered = false;
};
std::optional<ProvisionRecord> RecordedBadDebtProvision(EngineContext &ctx);
// Takes the recorded provision `cancelNo` back out of the provision
// balance and clears its date and amount, so that the year's provision can
// be made again; runs inside the caller's transaction. False when it is no
// longer recorded or has a voucher.
bool UndoBadDebtProvision(EngineContext &ctx, const QString &cancelNo);

// Runs `run` on the receivables side: a payables session's side flag is
// "AR" and its closed month the receivables' until `run` returns.
bool OnReceivablesSide(EngineContext &ctx, const std::function<bool(EngineContext &)> &run);
// "9G" and "9H", which book and undo on the receivables side.
bool IsBadDebtCode(const QString &procStyle);

// The four codes above. Their undo needs only the checks every undo makes.
bool IsBalanceOperation(const QString &procStyle);
// Gives back every balance the operation moved and deletes its rows,
// inside the caller's transaction; false when a balance cannot be given
// back (the caller rolls back).
bool UndoBalanceOperation(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);
