#pragma once

// The offset of a vendor's payables against a customer's receivables (or of
// prepayments against advance receipts), in one currency, booked as one
// transfer "9J" ("9I" on the receivables side). The "own" list is the
// session side's counterparty, the "other" list the other side's.

#include "transfers/prepayoffset.h"

#include <QDate>
#include <QString>
#include <QVector>

struct EngineContext;
struct clsZZ;

namespace PayRecOffset {

using PrepayOffset::OpenDoc;
using PrepayOffset::Pick;

QString ProcStyle(const EngineContext &ctx);   // "9J" payables, "9I" receivables
QString OtherSide(const EngineContext &ctx);   // "AR" under "AP" and back

// What the two lists hold: invoices and documents, or prepayments and
// advance receipts; `red` the negative ones of either.
struct Kind
{
    bool prepayments = false;
    bool red = false;
};

// The settlement type a list shows with prepayments.
QString SettlementType(const EngineContext &ctx, bool own, bool red);
// Does the list's side write off by product line?
bool ByProduct(EngineContext &ctx, bool own);

struct Search
{
    bool own = true;
    QString dwCode, deptCode, person, currency;
    QDate date;                 // documents dated after it are left out
    Kind kind;
};

// The open items of one list in the open-item order, balances shown as
// positive amounts to offset (a red line of a by-product document stays
// negative).
QVector<OpenDoc> Items(EngineContext &ctx, const Search &search);

// What OK confirms.
struct Offset
{
    QString ownCode, otherCode;
    QString ownCurrency, otherCurrency;     // the currencies each list was filled in
    bool rateGiven = false;
    double rate = 0;
    QDate date;
    Kind kind;
    QString deptCode, person;
    QVector<Pick> own, other;
    bool amountTyped = false;   // some amount cell holds text, a 0 too
};

Money OwnSum(const Offset &offset);
Money OtherSum(const Offset &offset);

// The checks before the remainder question: rate, currencies, amounts
// against balances, nothing picked. The first refusal, "" when it passes.
QString CheckAmounts(EngineContext &ctx, const Offset &offset);
// The question that precedes a remainder document; "" when the sums agree.
QString RemainderQuestion(const EngineContext &ctx, const Offset &offset);
// The checks after the question, against the date as it stands at OK: the
// date's own checks, the other side's closed month, documents dated after
// the offset, unknown counterparties.
QString CheckBooking(EngineContext &ctx, const Offset &offset);

// The transfer request: one item per non-zero pick, signed by the kind;
// in a foreign currency the first item of a side carries what rounding
// left between the items' local values and the side's total.
clsZZ Request(EngineContext &ctx, const Offset &offset);

using PrepayOffset::Result;
// Both checks, then PostTransfer; a difference of the sums becomes the
// remainder document of the posting.
Result Post(EngineContext &ctx, const Offset &offset);

// Takes from the items in order up to `total`: each its balance while the
// balance does not pass what is left, then the rest; a negative balance is
// taken whole and so leaves more.
QVector<Pick> Take(const QVector<OpenDoc> &items, Money total);

// The automatic offset of a total: both lists read and taken from.
struct AutoPlan
{
    Offset offset;
    Money total;
};
// Reads both lists and takes the total from each; the offset carries the
// searches' codes, currency and kind, the caller adds rate and date.
AutoPlan Plan(EngineContext &ctx, const Search &own, const Search &other, Money total);
// "" when either side took the total; else the question that a smaller
// offset must pass.
QString ShortfallQuestion(const AutoPlan &plan);

namespace Text {
QString NothingFound();         // 未找到转账的单据！
QString CurrenciesDiffer(const EngineContext &ctx, const QString &own, const QString &other);
QString UnknownOwn(const EngineContext &ctx);
QString UnknownOther(const EngineContext &ctx);
QString OtherClosed(const EngineContext &ctx, int month);
}

} // namespace PayRecOffset
