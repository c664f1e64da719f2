/*
 * Builds a write-off session (cLsCancel) from the write-off grid and books it through PostCancel,
 * or books a whole settlement as a prepayment. FillCancelHead sets the session's head and its
 * pay-for buckets first. FillLsCancel (same-currency mode) or FillLsCancelMid
 * (intermediate-currency mode) then writes the grid's settled rows, and the prepayments used, into
 * the session or into one counterparty's bucket. BookWriteOff runs the fill, the pre-post checks,
 * the pay-for question and the posting in that order. A lock check built by stillHeld runs as the
 * posting's first step. The Take functions take the row locks on the settlement and its
 * counterparties, returning a refusal text when they cannot.
 */
#include "settlement/jsdbooking.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "common/values.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "ledger/writeoffposting.h"
#include "settlement/advances.h"
#include "settlement/jsdorders.h"

namespace {

// A rate of 0 is read as 1, so a head without a rate converts amounts at par.
double rateOf(const WriteOffHead &h)
{
    return h.rate == 0 ? 1.0 : h.rate;
}

// The lines of one target, or the session when it has no buckets.
struct Target
{
    Vouchs *vouchs = nullptr;
    PreBills *preBills = nullptr;
    // Null when the lines go to the session itself. Otherwise it is the pay-for counterparty's
    // bucket, whose own Vouchs and PreBills are the targets.
    Customer *bucket = nullptr;
};

// A session that is not paid for others always targets itself. A pay-for session needs a
// counterparty code, and an empty custFor returns false, so the fill functions then change
// nothing.
bool targetOf(cLsCancel &o, const QString &custFor, Target &t)
{
    if (!o.bPayFor) {
        t = {&o.Vouchs, &o.PreBills, nullptr};
        return true;
    }
    if (custFor.isEmpty())
        return false;
    Customer &c = o.Customers.item(custFor);
    t = {&c.Vouchs, &c.PreBills, &c};
    return true;
}

// One line of the grid; a key met before (an invoice's tax row beside its
// amount row) gets the row's number so that neither replaces the other.
Vouch &addLine(Vouchs &vouchs, const HxRow &x, int row)
{
    QString key = x.key;
    // A non-empty KeyValid result marks the key as already used. For example, a repeated key on
    // grid row index 2 becomes key + "#3".
    if (!vouchs.KeyValid(key).isEmpty())
        key += QLatin1Char('#') + QString::number(row + 1);
    Vouch &v = vouchs.Add(key);
    v.cVouchType = x.typeCode();
    v.cVouchCode = x.vouchId;
    v.cInvCode = GetCodePart(x.product);
    v.dVouchDate = x.date;
    v.cDeptCode = GetCodePart(x.dept);
    v.cPerson = GetCodePart(x.person);
    v.cDigest = x.digest;
    v.iInvID = x.invId.toInt();
    v.iFlag = x.flag.toInt();
    v.iDisAmount_f = x.disc.value_or(Money());
    // The shown balance is copied only for rows that carry a discount amount.
    if (x.disc)
        v.shownBalance_f = x.balance;
    v.iCancelAmount_f = x.settle.value_or(Money());
    return v;
}

} // namespace

// Customers is cleared first, so buckets from an earlier settlement never remain. Each share
// becomes one bucket, keyed and labelled by its counterparty code and holding that share's amount.
void FillCancelHead(cLsCancel &o, const WriteOffHead &h, const QVector<PayForShare> &payFor)
{
    o.cJSDNum = h.cJSDNum;
    o.dJSDDate = h.dDate;
    o.cDwCode = h.cDwCode;
    o.bPayFor = h.payForParent;
    o.cExchname = h.cExchName;
    o.iexchrate = h.rate;
    o.cRPFlag = h.cRPType;
    o.Customers.clear();
    for (const PayForShare &share : payFor) {
        Customer &c = o.Customers.Add(share.code);
        c.Key = share.code;
        c.iAmountFor = share.amount;
    }
}

// The target is emptied and refilled entry by entry under the same keys, so it ends as a copy of
// `from` in the same order.
void CopyPreBills(const PreBills &from, PreBills &to)
{
    to.clear();
    for (const PreBill &p : from) {
        PreBill &q = to.Add(p.Key);
        q = p;
    }
}

// Takes the open advances in the order ListOpenAdvances returns them, using from each the lesser
// of its balance and what is still uncovered. Example: a prePay of 500 against balances of 300 and
// 400 gives entries of 300 and 200, and the loop stops. A prePay of zero or less leaves the list
// empty. Local amounts use the head's rate, rounded to 2 places.
void PickPrePayByBalance(EngineContext &ctx, const WriteOffHead &h, const QString &dwCode, PreBills &preList)
{
    preList.clear();
    Money left = h.prePay;
    if (left <= Money())
        return;
    for (const OpenAdvance &a : ListOpenAdvances(ctx, dwCode, h.cExchName, h.cRPType, h.cJSDNum)) {
        if (left <= Money())
            break;
        const Money used = std::min(a.balance, left);
        // one key for every picker: type, then number
        PreBill &p = preList.Add(h.cRPType + a.cVouchID);
        p.cJSDNum = a.cVouchID;
        p.iUsedAmount_f = used;
        p.iUsedAmount = CalcNatAmount(ctx, used, h.cExchName, rateOf(h), 2);
        left -= used;
    }
}

// Hands the grid's unused remainder back from the last entry toward the first. Example: with 150
// free and entries of 300 then 200, the last entry drops to 50 and the first keeps 300. An entry
// can reach 0 and still stays in the list. Its local amount is recomputed from the reduced
// original amount.
void ResetPreList(EngineContext &ctx, const WriteOffGrid &grid, PreBills &preList)
{
    Money free = grid.GetRemainSame(-1);
    for (int i = preList.Count(); i >= 1 && free > Money(); --i) {
        PreBill *p = preList.item(i);
        const Money cut = std::min(free, p->iUsedAmount_f);
        p->iUsedAmount_f -= cut;
        p->iUsedAmount = CalcNatAmount(ctx, p->iUsedAmount_f, grid.head.cExchName, rateOf(grid.head), 2);
        free -= cut;
    }
}

void FillLsCancel(EngineContext &ctx, const WriteOffGrid &grid, cLsCancel &o, PreBills &preList,
                  const QString &custFor, bool writeOffState)
{
    Target t;
    if (!targetOf(o, custFor, t))
        return;
    const WriteOffHead &h = grid.head;
    // The grid's settled rows replace whatever lines the target held before. Rows without a settle
    // amount are skipped.
    t.vouchs->clear();
    for (int i = 0; i < grid.count(); ++i) {
        const HxRow &x = grid.rows[i];
        if (!x.settle)
            continue;
        Vouch &v = addLine(*t.vouchs, x, i);
        // The discount's local value is the difference of two rounded
        // conversions, so the line and its discount convert like their sum.
        v.iCancelAmount = CalcNatAmount(ctx, v.iCancelAmount_f, h.cExchName, rateOf(h), 2);
        // Because iDisAmount is local(settle + discount) minus local(settle), the line's
        // iCancelAmount plus iDisAmount always equals the rounded local value of their sum.
        v.iDisAmount = CalcNatAmount(ctx, v.iCancelAmount_f + v.iDisAmount_f, h.cExchName, rateOf(h), 2)
                       - v.iCancelAmount;
    }
    // With writeOffState false only the lines are rebuilt, and the prepayment lists are left as
    // they were.
    if (!writeOffState)
        return;
    // Under style 1 the used prepayments are first rebuilt from the typed prepay amount, taken
    // from custFor's advances or else from the settlement's counterparty. They are then trimmed by
    // the grid's remainder and copied into the target.
    if (ctx.options().iImprestStyle == 1)
        PickPrePayByBalance(ctx, h, custFor.isEmpty() ? h.cDwCode : custFor, preList);
    ResetPreList(ctx, grid, preList);
    CopyPreBills(preList, *t.preBills);
}

void FillLsCancelMid(EngineContext &ctx, const WriteOffGrid &grid, cLsCancel &o, PreBills &preList,
                     const QString &custFor, bool writeOffState)
{
    Target t;
    if (!targetOf(o, custFor, t))
        return;
    const WriteOffHead &h = grid.head;
    const Money hx_f = h.hxAmount, hx = CalcNatAmount(ctx, hx_f, h.cExchName, h.rate, 2);
    // The part of the share, or of the whole settlement, that this write-off does not use.
    // Example: a share of 1000 with 700 written off leaves iPrePayAmount_f at 300.
    const Money rest = (t.bucket ? t.bucket->iAmountFor : h.amount) - hx_f;
    if (t.bucket) {
        t.bucket->iJsdHxAmount_f = hx_f;
        t.bucket->iJsdHxAmount = hx;
        t.bucket->iPrePayAmount_f = rest;
    } else {
        o.iJsdHxAmount_f = hx_f;
        o.iJsdHxAmount = hx;
        o.iPrePayAmount_f = rest;
    }
    t.vouchs->clear();
    Money sum;
    for (int i = 0; i < grid.count(); ++i) {
        const HxRow &x = grid.rows[i];
        if (!x.settle)
            continue;
        Vouch &v = addLine(*t.vouchs, x, i);
        v.cExchname = x.exch;
        // The row's intermediate amount is kept on the line only in a pay-for session.
        if (o.bPayFor)
            v.iCancelAmount_m = x.mid.value_or(Money());
        // Rows in the head's currency convert at the head's rate. Other rows go through the grid's
        // own conversion and its mid rate for that currency.
        const bool own = x.exch == h.cExchName;
        if (own) {
            v.iDisAmount = CalcNatAmount(ctx, v.iDisAmount_f, x.exch, h.rate, 2);
            v.iexchrate = h.rate;
        } else {
            v.iDisAmount = grid.RowToLocal(v.iDisAmount_f, x.exch);
            v.iexchrate = grid.GetMidRate(x.exch, false);
        }
        // The intermediate amount is the local one only when the
        // intermediate currency is the local currency; otherwise the row's
        // own amount is converted at its rate.
        if (h.mid.midIsLocal())
            v.iCancelAmount = x.mid.value_or(Money());
        else
            v.iCancelAmount = own ? CalcNatAmount(ctx, v.iCancelAmount_f, x.exch, h.rate, 2)
                                  : grid.RowToLocal(v.iCancelAmount_f, x.exch);
        // Running total of original-currency settle amounts. It decides below whether any
        // prepayment is booked.
        sum += v.iCancelAmount_f;
    }
    if (!writeOffState)
        return;
    if (ctx.options().iImprestStyle == 1)
        PickPrePayByBalance(ctx, h, custFor.isEmpty() ? h.cDwCode : custFor, preList);
    // When the settled rows total zero, the prepayment list is emptied, so the session books no
    // prepayments.
    if (sum.isZero())
        preList.clear();
    CopyPreBills(preList, *t.preBills);
}

namespace {

// A posting that booked nothing: the frame's own words (the posting lock
// still busy, the engine's reason) when it left some, else a conflict.
void refusePosting(const EngineContext &ctx, qsizetype messagesBefore, JsdOutcome &out)
{
    // The message count taken just before posting shows whether the posting added words of its
    // own. When it did, the last message added, with its style, becomes the refusal.
    const QVector<EngineMessage> &said = ctx.messages.all();
    if (said.size() > messagesBefore) {
        out.message = said.constLast().text;
        out.style = said.constLast().style;
    } else {
        out.message = JsdText::PostConflict;
    }
}

// A posting's first step inside its transaction: the write-off's locks
// still this session's, else nothing is booked and `out` says why.
std::function<bool()> stillHeld(EngineContext &ctx, const JsdLocks *locks, JsdOutcome &out)
{
    // ctx and out are captured by reference, so the function is only valid while the caller's
    // locals live. It is handed straight to PostCancel. Without locks it always lets the posting
    // go on. Otherwise a non-empty heldRefusal stays in out as a warning and stops the booking.
    return [&ctx, locks, &out] {
        if (!locks)
            return true;
        out.message = locks->heldRefusal(ctx, QStringLiteral("结算"));
        out.style = MsgStyle::Warning;
        return out.message.isEmpty();
    };
}

} // namespace

QString PayForRestQuestion(EngineContext &ctx, const cLsCancel &o, bool same)
{
    // Only a settlement paid for others has shares to ask about.
    if (!o.bPayFor)
        return {};
    QStringList lines;
    for (const Customer &c : o.Customers) {
        // A share nothing was written off against is booked whole.
        const bool untouched = c.Vouchs.Count() == 0 && c.PreBills.Count() == 0;
        // A share untouched by this write-off counts whole. In same-currency mode the rest is the
        // share minus its written-off total rounded to 2 places. In intermediate mode it is the
        // iPrePayAmount_f that FillLsCancelMid stored. Only positive rests are listed.
        const Money rest = untouched ? c.iAmountFor
                           : same    ? c.iAmountFor - c.iJsSum_f().rounded(2)
                                     : c.iPrePayAmount_f;
        if (rest > Money())
            lines << c.Key + kCodeNameGap + GetDwNameEx(ctx, c.Key, 0) + kCodeNameGap + rest.toGroupedString(2);
    }
    if (lines.isEmpty())
        return {};
    // The advance word follows the side: receipts on the receivables side, payments otherwise.
    const QString advance = ctx.isReceivables() ? QStringLiteral("预收款") : QStringLiteral("预付款");
    return QStringLiteral("以下代付金额未核销，将作为") + advance + QStringLiteral("记账：\n") + lines.join(QLatin1Char('\n'))
           + QStringLiteral("\n是否继续？");
}

JsdOutcome BookWriteOff(EngineContext &ctx, WriteOffGrid &grid, cLsCancel &o, PreBills &preList,
                        const QString &custFor, const std::function<bool(const QString &)> &confirm,
                        const JsdLocks *locks)
{
    JsdOutcome out;
    const bool same = grid.head.bSameHx;
    if (same) {
        FillLsCancel(ctx, grid, o, preList, custFor);
    } else {
        // Intermediate mode is refused before anything is filled when the grid's mid difference
        // check fails.
        if (!grid.CheckMidDiff()) {
            out.message = kMidDiffTooLarge;
            out.style = MsgStyle::Stop;
            return out;
        }
        FillLsCancelMid(ctx, grid, o, preList, custFor);
    }
    const Money remain = same ? grid.GetRemainSame(-1) : grid.GetRemainMid(-1);
    // The session total, the grid's remainder and the mid error go through the pre-post check. Any
    // text it returns stops the booking with the default warning style.
    out.message = CheckBeforePost(ctx, grid.head.cRPType, o.iJsSum(), remain, same, grid.head.mid.iError);
    if (!out.message.isEmpty())
        return out;
    if (confirm) {
        const QString question = PayForRestQuestion(ctx, o, same);
        // A declined question returns with no process number and an empty message, so the caller
        // can tell a refusal from a cancel.
        if (!question.isEmpty() && !confirm(question))
            return out;
    }
    // Only same-currency mode removes the rest before posting. A failure there reports the
    // engine's last message as a stop.
    if (same && !o.RemoveRest(ctx)) {
        out.message = ctx.messages.lastText();
        out.style = MsgStyle::Stop;
        return out;
    }
    const qsizetype before = ctx.messages.all().size();
    out.cancelNo = PostCancel(ctx, o, false, same, stillHeld(ctx, locks, out));
    if (out.cancelNo.isEmpty()) {
        // A refusal already written by the lock check is kept. Only otherwise is the reason taken
        // from the messages the posting added.
        if (out.message.isEmpty())
            refusePosting(ctx, before, out);
        return out;
    }
    // After a successful booking the used prepayments are cleared and the grid rows left without a
    // settle amount are removed.
    preList.clear();
    grid.DeleteBlankRow(HxCol::Settle);
    return out;
}

QVector<PayForShare> PayForShares(EngineContext &ctx, const QString &rpType, const QString &jsdNum)
{
    QVector<PayForShare> shares;
    // The split rows are those with iPayForOther = 2 under the session's cFlag. They are read in
    // Auto_ID order, so the shares keep their entry order.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cDwCode, iAmount_f FROM Ap_CloseBill WHERE cVouchType = ?"
                                                  " AND cVouchID = ? AND cFlag = ? AND iPayForOther = 2"
                                                  " ORDER BY Auto_ID"),
                                   {rpType, jsdNum, ctx.values().cFlag});
         r.Next();)
        shares.append({r.Text(QStringLiteral("cDwCode")), r.Amount(QStringLiteral("iAmount_f"))});
    return shares;
}

JsdOutcome BookAsPrepayment(EngineContext &ctx, const WriteOffHead &h, const JsdLocks *locks)
{
    cLsCancel o;
    JsdOutcome out;
    // A settlement paid for others becomes an advance of each counterparty
    // by its share; without its split rows there is nothing to book.
    QVector<PayForShare> shares;
    // Only a pay-for parent needs its split rows. A parent without them is refused before anything
    // is posted.
    if (h.payForParent) {
        shares = PayForShares(ctx, h.cRPType, h.cJSDNum);
        if (shares.isEmpty()) {
            out.message = WriteOffText::NoSettlement;
            out.style = MsgStyle::Stop;
            return out;
        }
    }
    FillCancelHead(o, h, shares);
    const qsizetype before = ctx.messages.all().size();
    // The session is posted in same-currency mode with no lines, so the whole amount, or each
    // share, books as a prepayment.
    out.cancelNo = PostCancel(ctx, o, false, true, stillHeld(ctx, locks, out));
    if (out.cancelNo.isEmpty() && out.message.isEmpty())
        refusePosting(ctx, before, out);
    return out;
}

QString TakeSettlementForWriteOff(EngineContext &ctx, JsdLocks &locks, const QString &rpType, qint64 autoId)
{
    const qsizetype before = ctx.messages.all().size();
    // The lock comes first and the row is read under it, so a write-off or delete made by another
    // session since is caught. Both refusals release the lock again.
    if (!locks.LockJsd(ctx, rpType, autoId, QStringLiteral("结算")))
        return LockRefusal(ctx, before, VouchLockRefusal(ctx, kJsdBusy, rpType, autoId));
    const bool exists =
        ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_CloseBill WHERE Auto_ID = ?"), {autoId}).isValid();
    if (!exists || IsCloseBillHx(ctx, autoId)) {
        locks.UnlockJsd(ctx, rpType, autoId);
        return exists ? kJsdWrittenOff : kJsdVanished;
    }
    return {};
}

QString TakeCounterparties(EngineContext &ctx, JsdLocks &locks, const QStringList &codes, bool payFor)
{
    const qsizetype before = ctx.messages.all().size();
    // Pay-for locks the whole code list through LockCustForList. Otherwise only the first code is
    // locked, and an empty list counts as not taken.
    const bool taken = payFor ? locks.LockCustForList(ctx, codes, false)
                              : !codes.isEmpty() && locks.LockCust(ctx, codes.first(), false);
    if (taken)
        return {};
    QString holder;
    // The refusal names the first lock holder found among the codes that were tried.
    for (const QString &code : payFor ? codes : codes.mid(0, 1)) {
        holder = VouchLockHolder(ctx, locks.custType(), code);
        if (!holder.isEmpty())
            break;
    }
    return LockRefusal(ctx, before, BusyRefusal(JsdCustBusyText(ctx.isReceivables()), holder));
}
