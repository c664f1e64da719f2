#pragma once

// Postings that move open balances without money changing hands: transfers
// and offsets between documents ("9K", "9L" on the module's own side, "9I",
// "9J" across the receivables/payables pair) and the merge of accounts
// ("BZ"); and their undo. Every one runs as one posting under "SYSLOCK2".

#include "ledger/ledgertypes.h"

#include <QList>
#include <QString>

struct EngineContext;

namespace TransferText {
inline const QString MergedLater = QStringLiteral("并账后已做过其他处理,不能取消!");
inline const QString MergeDigest = QStringLiteral("并账");
// A merge item whose document has no open balance at the old counterparty.
inline const QString NothingToMerge = QStringLiteral("单据%1%2没有可并账的余额，不能并账。");
inline const QString MergeTooMuch = QStringLiteral("单据%1%2的并账金额超过余额，不能并账。");
inline const QString NoCut = QStringLiteral("转账没有冲减任何单据余额。");
// A merge whose target the archive does not hold, or is the counterparty
// the balances come from.
inline const QString UnknownTarget = QStringLiteral("转入户不存在，不能并账。");
inline const QString SameTarget = QStringLiteral("转出户与转入户不能相同");
// The two sides of a prepayment offset, each side's texts.
inline const QString UnequalAp = QStringLiteral("预付转账金额不等于应付转账金额");
inline const QString UnequalAr = QStringLiteral("预收转账金额不等于应收转账金额");
}

// Books a transfer or offset: the rows of every item, for "9I"/"9J" a
// document for an unequal remainder (numbered by the numbering service, an
// ordinary open item of iFlag 0), then the balance cuts. All of it or
// nothing: a document the loader refuses, a remainder without a number or a
// cut that finds nothing gives "" with everything rolled back. The process
// number on success. Its input is checked first, whoever calls: a rate
// IsUsableRate takes, no document or line named twice, no amount below a
// cent and, for "9K"/"9L", prepayments that add up to what they offset;
// the refusal in *errText when given, else in ctx.messages.
QString PostTransfer(EngineContext &ctx, const QString &procStyle, const clsZZ &zz, bool showMsg = true,
                     QString *errText = nullptr);

// The entries of the transfer's items, copied for writing; "" when the
// loader refuses an item.
QString BuildTransferBills(EngineContext &ctx, const QString &procStyle, const QString &cancelNo, const clsZZ &zz,
                           clsBillList &list, QString *errText = nullptr);
// Cuts the remaining balances of the items; false when any cut fails or no
// cut was made.
bool CutTransferBalances(EngineContext &ctx, const QString &procStyle, const clsZZ &zz);

// Moves the open balances of the documents from their counterparty to
// `target`, in one posting. An item without an open balance, or asking more
// than its lines hold, refuses the whole merge; so do a target the archive
// does not hold (or the item's own counterparty), a document or line named
// twice, a rate IsUsableRate refuses and an amount below a cent. The process number, "" on
// failure. `flag` is set on entry, as callers expect.
QString PostMerge(EngineContext &ctx, clsNewDJList &list, const QString &target, bool *flag = nullptr);

// A document an operation made for what it left over: an open item like
// any other, told apart by its first ledger row being the operation's.
struct RemainderDocument
{
    QString type, id, dwCode, flag;
};
QList<RemainderDocument> RemaindersOf(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);

// The type of a remainder document of the operation that another operation
// has used since; "" when none.
QString UsedRemainderType(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);

// Deletes the remainder documents of an operation: a receipt or payment of
// that counterparty and side, or an other document with its lines. False
// when one is gone.
bool DeleteRemainders(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);

// Spreads an amount and a tax amount over the open balance of one document
// line, one entry per row kind added to `lines`: kind 0 takes from the
// amount, a tax kind from the tax amount (from the amount when there is no
// tax amount), each no more than its open balance in the document's
// currency; local = that amount times the rate (the same amount at rate
// 0); kind 0 carries its share of the open quantity. What is left of the
// amount and the tax together.
Money SplitLineBalance(EngineContext &ctx, clsBillInvList &lines, const QString &coType, const QString &coId,
                       const QString &invCode, long lineId, Money amount, Money tax, double rate);

// Books each invoice line of an entry in the row kinds (iFlag) its open
// balance lies in: an opening invoice whose price and tax are kept apart
// holds its tax as an item of its own (kind 1) beside the amount (kind 0),
// and a cut booked all as kind 0 would leave the tax open and the amount
// below nothing. A line is spread over the open balances of its kinds of
// the entry's counterparty and side in the document's currency, kind 0
// first, a kind holding the other sign or nothing passed over, what no kind
// holds left with the last part; the local amount follows at the line's own
// ratio (the last part takes the rounding) and the quantity stays with the
// first part. Lines open in one kind only are left as they are.
void SplitLinesByKind(EngineContext &ctx, clsBill &bill);

// Is it one of the transfer codes?
bool IsTransferCode(const QString &procStyle);

// The undo checks of these kinds, after the checks every undo makes (rows
// there, no voucher, the month open, no exchange gain booked since;
// `minPeriod` is the operation's first period), and their undo; they run
// inside the undo's transaction. The undo gives back exactly what the
// posting cut.
bool CanUndoTransfer(EngineContext &ctx, const QString &procStyle, const QString &cancelNo, int minPeriod);
bool UndoTransferRows(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);
bool CanUndoMerge(EngineContext &ctx, const QString &cancelNo);
bool UndoMergeRows(EngineContext &ctx, const QString &cancelNo);
