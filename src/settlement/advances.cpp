/*
 * Finds and applies a counterparty's open advances. ListOpenAdvances reads the open-item view for
 * one settlement type and currency, uses AdvanceSign to turn each balance into the advance's size,
 * keeps only positive sizes and returns them oldest first. OpenAdvanceTotal sums that list,
 * CheckAdvanceUse limits an amount typed against a balance, and FillPreBills turns the chosen
 * amounts into PreBills entries with their local amounts.
 */
#include "settlement/advances.h"

#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "settlement/openitemviews.h"

int AdvanceSign(const QString &side, const QString &rpType)
{
    // A payment on the payables side and a receipt on the receivables side
    // run the side's own way; their advance stands in the opposite column.
    const bool ownWay = (rpType == QLatin1String("48")) == (side == QLatin1String("AR"));
    // The result is -1 when rpType is "48" on side AR, or anything else on another side; e.g. side
    // AP with rpType "48" gives +1.
    return ownWay ? -1 : 1;
}

QVector<OpenAdvance> ListOpenAdvances(EngineContext &ctx, const QString &dwCode, const QString &exchName,
                                      const QString &rpType, const QString &exceptId)
{
    CancelViewFilter filter;
    filter.dwCode = dwCode;
    // An empty currency falls back to the local currency.
    filter.exchName = exchName.isEmpty() ? ctx.values().cLocalExchName : exchName;
    filter.extra.add(QStringLiteral("v.cVouchType = ?"), {rpType});
    const OpenItems::Query q = GetCancelViewSql(ctx, filter, QString(), 3);
    const int sign = AdvanceSign(ctx.values().cFlag, rpType);
    QVector<OpenAdvance> out;
    // Sorted by date, then by number, so the oldest advances come first.
    for (KdReader r = ctx.db.Query(q.sql + QStringLiteral(" ORDER BY dVouchDate, cVouchID"), q.params); r.Next();) {
        OpenAdvance a;
        a.balance = r.Amount(QStringLiteral("iRAmount_f"));
        if (sign < 0)
            a.balance = -a.balance;
        a.cVouchID = r.Text(QStringLiteral("cVouchID"));
        // A settlement overdrawn the other way is no advance to use.
        if (a.balance <= Money() || (!exceptId.isEmpty() && a.cVouchID == exceptId))
            continue;
        a.dVouchDate = r.Date(QStringLiteral("dVouchDate"));
        a.cSSName = r.Text(QStringLiteral("cSSName"));
        out.append(a);
    }
    return out;
}

Money OpenAdvanceTotal(EngineContext &ctx, const QString &dwCode, const QString &exchName, const QString &rpType)
{
    Money total;
    for (const OpenAdvance &a : ListOpenAdvances(ctx, dwCode, exchName, rpType))
        total += a.balance;
    return total;
}

QString CheckAdvanceUse(Money use, Money balance)
{
    // A use equal to the balance passes.
    return use > balance ? QStringLiteral("本次使用不能大于余额！") : QString();
}

void FillPreBills(EngineContext &ctx, const QVector<AdvancePick> &picks, const QString &exchName, double rate,
                  PreBills &out)
{
    // The output is cleared first, so it holds only the positive picks.
    out.clear();
    for (const AdvancePick &pick : picks) {
        if (pick.used <= Money())
            continue;
        PreBill &p = out.Add(pick.key);
        p.cJSDNum = pick.cVouchID;
        p.iUsedAmount_f = pick.used;
        // A rate of 0 is converted at 1.0; each pick is converted on its own to 2 decimals.
        p.iUsedAmount = CalcNatAmount(ctx, pick.used, exchName, rate == 0 ? 1.0 : rate, 2);
    }
}
