/*
 * Reads, checks and replaces the split of a settlement paid for other counterparties, all held as
 * rows of Ap_CloseBill. LoadPayForSplit fills the dialog's grid from the stored split rows, and
 * CheckPayForRow checks one grid row as the cursor leaves it. SavePayForSplit repeats those checks
 * against the parent row read from the database. Then, under the settlement-saving lock and in one
 * transaction, it deletes the old split, inserts a row per positive share plus a remainder row for
 * the parent's own counterparty, and sets the parent's mark. Grid amounts are text with thousands
 * separators, which are removed before parsing.
 */
#include "settlement/payforsplit.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "common/vouchlocks.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "ledger/posting.h"
#include "settlement/jsdhead.h"
#include "settlement/jsdstore.h"

namespace {

// The word for the counterparty used in messages, chosen by the session's side.
QString dwWord(const EngineContext &ctx)
{
    return ctx.isReceivables() ? QStringLiteral("客户") : QStringLiteral("供应商");
}

// The parent settlement row's columns the split copies: amount is its foreign amount (iAmount_f),
// localAmount its local one (iAmount).
struct Parent
{
    QString type, id, flag, dw, exch;
    int period = 0;
    double rate = 1;
    Money amount, localAmount;
};

// False when no row has this Auto_ID; the save then returns SaveFailed.
bool readParent(EngineContext &ctx, qint64 id, Parent &p)
{
    KdReader r = ctx.db.Query(QStringLiteral("SELECT cVouchType, cVouchID, cFlag, cDwCode, cexch_name, iExchRate,"
                                             " iAmount, iAmount_f, iPeriod FROM Ap_CloseBill WHERE Auto_ID = ?"),
                              {id});
    if (!r.Next())
        return false;
    p.type = r.Text(QStringLiteral("cVouchType"));
    p.id = r.Text(QStringLiteral("cVouchID"));
    p.flag = r.Text(QStringLiteral("cFlag"));
    p.dw = r.Text(QStringLiteral("cDwCode"));
    p.exch = r.Text(QStringLiteral("cexch_name"));
    p.period = r.Int(QStringLiteral("iPeriod"));
    p.rate = r.Double(QStringLiteral("iExchRate"));
    p.amount = r.Amount(QStringLiteral("iAmount_f"));
    p.localAmount = r.Amount(QStringLiteral("iAmount"));
    return true;
}

// An empty currency name counts as the local currency.
bool isLocal(const EngineContext &ctx, const Parent &p)
{
    return p.exch.isEmpty() || p.exch == ctx.values().cLocalExchName;
}

// Local amounts pass unchanged; others convert at the parent's rate to 2 decimals, and a failed
// conversion is thrown as KdError, which SavePayForSplit turns into its returned message.
Money localOf(EngineContext &ctx, const Parent &p, Money amount_f)
{
    if (isLocal(ctx, p))
        return amount_f;
    bool ok = true;
    const Money amount = CalcNatAmount(ctx, amount_f, p.exch, p.rate, 2, &ok);
    if (!ok)
        throw KdError(QStringLiteral("汇率不能为0!"));
    return amount;
}

// One split row: the parent's columns with its own counterparty and amounts.
void insertSplit(EngineContext &ctx, qint64 parentId, const Parent &p, const QString &dw, Money amount_f, Money amount)
{
    // A local parent's split rows store rate 1 whatever its own rate is. Every other column is
    // copied from the parent by Auto_ID; the open amounts (iRAmount, iRAmount_f) start equal to
    // the share, and iPayForOther 2 marks the row as a split row.
    const double rate = isLocal(ctx, p) ? 1.0 : p.rate;
    ctx.db.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                  " cDeptCode, cPerson, cDigest, cSSCode, cNoteNo, cBankAccount, cCode, cexch_name,"
                                  " iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, cOperator, iPayForOther, bPrepay,"
                                  " bStartFlag, cSrcFlag, OrderNo, csItemCode)"
                                  " SELECT cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, ?, cDeptCode, cPerson,"
                                  " cDigest, cSSCode, cNoteNo, cBankAccount, cCode, cexch_name, ?, ?, ?, ?, ?, ?, 2, 0, 0,"
                                  " 'A', OrderNo, csItemCode FROM Ap_CloseBill WHERE Auto_ID = ?"),
                   {dw, rate, QVariant::fromValue(amount), QVariant::fromValue(amount_f), QVariant::fromValue(amount),
                    QVariant::fromValue(amount_f), EmptyToNull(ctx.values().cUserName), parentId});
}

} // namespace

// cDwCode <> ownCode leaves out the remainder row; Auto_ID order gives the rows in the order they
// were inserted.
QVector<PayForGridRow> LoadPayForSplit(EngineContext &ctx, const QString &rpType, const QString &jsdNum,
                                       const QString &ownCode)
{
    QVector<PayForGridRow> rows;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cDwCode, iAmount_f FROM Ap_CloseBill WHERE cVouchType = ?"
                                                  " AND cVouchID = ? AND cFlag = ? AND iPayForOther = 2 AND cDwCode <> ?"
                                                  " ORDER BY Auto_ID"),
                                   {rpType, jsdNum, ctx.values().cFlag, ownCode});
         r.Next();) {
        const QString code = r.Text(QStringLiteral("cDwCode"));
        // The amount is formatted with grouping, so PayForSplitTotal and the save strip the commas
        // again.
        rows.append({code + kCodeNameGap + GetDwNameEx(ctx, code, 0), r.Amount(QStringLiteral("iAmount_f")).toGroupedString(2)});
    }
    return rows;
}

// Blank amounts are skipped and commas removed, so "1,234.50" adds 1234.50.
Money PayForSplitTotal(const QVector<PayForGridRow> &rows)
{
    Money total;
    for (const PayForGridRow &r : rows)
        if (!r.amount.trimmed().isEmpty())
            total += Money::fromString(r.amount.trimmed().remove(QLatin1Char(',')));
    return total;
}

QString PayForDwText(EngineContext &ctx, const QString &typed)
{
    // An empty result from the lookup with 1 means no such counterparty, and the text comes back
    // as typed.
    const QString code = GetDwNameEx(ctx, GetCodePart(typed.trimmed()), 1);
    return code.isEmpty() ? typed : code + kCodeNameGap + GetDwNameEx(ctx, code, 0);
}

PayForRowRefusal CheckPayForRow(EngineContext &ctx, const QVector<PayForGridRow> &rows, int row,
                                const QString &ownCode, Money settlementAmount)
{
    const PayForGridRow &r = rows.at(row);
    const QString typed = GetCodePart(r.dw.trimmed());
    if (typed.isEmpty())
        return {dwWord(ctx) + QStringLiteral("不能为空！"), 0};
    const QString code = GetDwNameEx(ctx, typed, 1);
    if (code.isEmpty())
        return {QStringLiteral("非法") + dwWord(ctx) + QStringLiteral("！"), 0};
    if (code.compare(ownCode, Qt::CaseInsensitive) == 0)
        return {QStringLiteral("不能分摊给自己！"), 0};
    // Codes are compared after resolving, without regard to case, so "a01" in one row and "A01" in
    // another are refused as duplicates.
    for (int i = 0; i < rows.size(); ++i) {
        if (i != row && GetDwNameEx(ctx, GetCodePart(rows.at(i).dw.trimmed()), 1).compare(code, Qt::CaseInsensitive) == 0)
            return {QStringLiteral("对同一单位重复分摊！"), 0};
    }
    const QString amount = r.amount.trimmed();
    if (amount.isEmpty())
        return {QStringLiteral("请输入金额！"), 1, true};
    // Below a cent it would be stored as a row of 0.00 naming a payer of nothing.
    if (Money::fromString(QString(amount).remove(QLatin1Char(','))).rounded(2) <= Money())
        return {QStringLiteral("金额必须大于零！"), 1};
    // The whole grid's total is checked, not just this row: with a settlement of 100, rows of 60
    // and 50 give 110 and refuse the row being left.
    if (PayForSplitTotal(rows) > settlementAmount)
        return {QStringLiteral("代付合计不能大于结算单金额！"), 1, true};
    return {};
}

QString SavePayForSplit(EngineContext &ctx, const HeldDocument &parent, const QVector<PayForGridRow> &rows,
                        int *retPayFor)
{
    // The split rows carry the settlement's date: written under the lock
    // the month close takes too, into a month read open under it.
    const NamedTaskLock lock(ctx, TaskLock::SettleSaving);
    if (!lock.granted())
        return lock.refusal(PayForText::SaveFailed);
    const qint64 parentId = parent.id().toLongLong();
    try {
        KdTransaction transaction(ctx.db);
        // Checked inside the transaction, so the lock and the settlement are judged in the same
        // state the writes then change.
        if (QString refusal = HeldJsdRefusal(ctx, parent); !refusal.isEmpty())
            return refusal;
        Parent p;
        if (!readParent(ctx, parentId, p))
            return PayForText::SaveFailed;
        if (!IsPeriodOpen(ctx, p.period))
            return kJsdMonthClosed;
        // what the dialog checks of each row, asked again of any caller
        for (int i = 0; i < rows.size(); ++i) {
            // Wholly blank grid rows are ignored; they add nothing to the total either.
            if (rows[i].dw.trimmed().isEmpty() && rows[i].amount.trimmed().isEmpty())
                continue;
            // The own code and the limit come from the parent row, not from the caller.
            if (const PayForRowRefusal refusal = CheckPayForRow(ctx, rows, i, p.dw, p.amount); !refusal.message.isEmpty())
                return refusal.message;
        }
        const Money total = PayForSplitTotal(rows);
        // Removes every earlier split row, the old remainder row included, before the new ones go
        // in.
        ctx.db.Execute(QStringLiteral("DELETE FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"
                                      " AND iPayForOther = 2"),
                       {p.type, p.id, p.flag});
        struct Share
        {
            QString dw;
            Money amount_f;
        };
        QVector<Share> shares;
        for (const PayForGridRow &r : rows) {
            const Money amount = Money::fromString(r.amount.trimmed().remove(QLatin1Char(',')));
            if (amount > Money())
                shares.append({GetCodePart(r.dw.trimmed()), amount});
        }
        // With no positive share the split is simply cleared and the parent's mark set back to 0.
        const int ret = total > Money() ? 1 : 0;
        // The own counterparty keeps the rest: a parent of 100 with shares of 30 and 50 gets a
        // remainder row of 20; none when the shares use the whole amount.
        if (ret == 1 && total < p.amount)
            shares.append({p.dw, p.amount - total});
        // The rows share the whole amount, but converted one by one they
        // round apart from it: the last takes what the others leave.
        Money localLeft = p.localAmount;
        for (qsizetype i = 0; i < shares.size(); ++i) {
            // For example, with a parent local amount of 633.33 and a first share converting to
            // 211.09, the last share takes whatever the earlier rows leave, so the rows always sum
            // to the parent's iAmount.
            const Money amount = i == shares.size() - 1 ? localLeft : localOf(ctx, p, shares[i].amount_f);
            insertSplit(ctx, parentId, p, shares[i].dw, shares[i].amount_f, amount);
            localLeft -= amount;
        }
        // The parent's mark goes with its split rows, never apart.
        ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET iPayForOther = ? WHERE Auto_ID = ?"), {ret, parentId});
        transaction.commit();
        if (retPayFor)
            *retPayFor = ret;
        return {};
    } catch (const KdError &e) {
        // An error without a description is reported as SaveFailed.
        return e.description().isEmpty() ? PayForText::SaveFailed : e.description();
    }
}
