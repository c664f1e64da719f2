/*
 * Computes the exchange gain or loss on open foreign-currency items in Ap_Detail for the session's
 * side and books it. readItems groups the ledger rows by counterparty and document, and also by
 * line in month-end mode. It flips the sign of settlement balances. In month-end mode,
 * MonthEndItems revalues each item through Revalue, TotalsOf sums a currency's items for display,
 * and Post turns the items with a difference into clsHdsy rows for PostExchGainLoss. In
 * cleared-balance mode, ClearedItems lists whole documents with no foreign balance left but some
 * local balance, and Post books the ticked ones. CheckDate and DefaultDate keep the date inside
 * the first open month and no later than the login date.
 */
#include "transfers/exchange.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "ledger/ledgertypes.h"
#include "ledger/monthclose.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "transfers/processdate.h"

namespace ExchangeGainLoss {

namespace {

bool isSettlement(const QString &type)
{
    // Settlement types start with '4'. readItems negates their balances, and TotalsOf subtracts
    // them.
    return type.startsWith(QLatin1Char('4'));
}

// The side's direction of a balance: credit less debit on payables.
QString balanceOf(const EngineContext &ctx, const char *suffix)
{
    // The receivables side takes debit less credit, so a normal open item is positive on either
    // side. COALESCE makes a null column count as 0. The suffix "" gives the local columns and
    // "_f" the foreign ones.
    const QString d = QStringLiteral("COALESCE(iDAmount%1, 0)").arg(QLatin1String(suffix));
    const QString c = QStringLiteral("COALESCE(iCAmount%1, 0)").arg(QLatin1String(suffix));
    return ctx.isReceivables() ? d + QLatin1String(" - ") + c : c + QLatin1String(" - ") + d;
}

// The open items of a currency grouped by `lines` (per document line) or
// per document, with the having condition of the mode.
QVector<Item> readItems(EngineContext &ctx, const QString &currency, const QDate &date, bool lines)
{
    const QString local = balanceOf(ctx, ""), foreign = balanceOf(ctx, "_f");
    // Line mode keeps any group with a local or foreign balance left. Document mode keeps only
    // groups whose foreign balance is cleared and whose local balance is not. For example, foreign
    // 0 and local 3.20 passes document mode but would also pass line mode.
    const QString having = lines ? QStringLiteral("SUM(%1) <> 0 OR SUM(%2) <> 0").arg(local, foreign)
                                 : QStringLiteral("SUM(%1) <> 0 AND SUM(%2) = 0").arg(local, foreign);
    // The line id is added to the select list, the grouping and the ordering only in line mode, so
    // %4 fills two places.
    const QString sql =
        QStringLiteral("SELECT cDwCode, cCoVouchType, cCoVouchID, %1 SUM(%2) AS iRAmount, SUM(%3) AS iRAmount_f"
                       " FROM Ap_Detail WHERE cexch_name = ? AND cFlag = ? AND dRegDate <= ? AND iFlag < 3"
                       " GROUP BY cCoVouchType, cCoVouchID, cDwCode%4 HAVING %5"
                       " ORDER BY cDwCode, cCoVouchType, cCoVouchID%4")
            .arg(lines ? QStringLiteral("iBVid,") : QString(), local, foreign,
                 lines ? QStringLiteral(", iBVid") : QString(), having);
    QVector<Item> items;
    for (KdReader r = ctx.db.Query(sql, {currency, ctx.values().cFlag, date}); r.Next();) {
        Item it;
        it.type = r.Text(QStringLiteral("cCoVouchType"));
        it.id = r.Text(QStringLiteral("cCoVouchID"));
        it.dwCode = r.Text(QStringLiteral("cDwCode"));
        it.currency = currency;
        if (lines)
            it.lineId = long(r.Long(QStringLiteral("iBVid")));
        // A receipt whose summed iRAmount is 500 is listed as -500.
        const bool turned = isSettlement(it.type);
        it.local = r.Amount(QStringLiteral("iRAmount"));
        it.foreign = r.Amount(QStringLiteral("iRAmount_f"));
        if (turned) {
            it.local = -it.local;
            it.foreign = -it.foreign;
        }
        items.append(it);
    }
    // Names after the reading: one connection runs one command at a time.
    for (Item &it : items) {
        it.typeName = GetVouchTypeName(ctx, it.type, 0);
        it.dwName = GetDwNameEx(ctx, it.dwCode, 2);
    }
    return items;
}

} // namespace

bool MonthEndMode(const EngineContext &ctx)
{
    return ctx.options().iExchgeStyle == 2;
}

QVector<CurrencyRow> Currencies(EngineContext &ctx)
{
    QVector<CurrencyRow> rows;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cexch_name FROM foreigncurrency WHERE iotherused <> -1"
                                                  " ORDER BY cexch_name"));
         r.Next();)
        rows.append({r.Text(QStringLiteral("cexch_name")), {}});
    for (CurrencyRow &row : rows) {
        // The last run is the latest registration date of this side's '9M' rows in the currency.
        // With no rows the date is invalid and lastRun stays empty.
        const QDate last = ctx.db.Scalar(QStringLiteral("SELECT MAX(dRegDate) FROM Ap_Detail WHERE cProcStyle = '9M'"
                                                        " AND cexch_name = ? AND cFlag = ?"),
                                         {row.name, ctx.values().cFlag})
                               .toDate();
        if (last.isValid())
            row.lastRun = last.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return rows;
}

QDate DefaultDate(const EngineContext &ctx)
{
    QDate first, last;
    // The bounds are those of the month after the last closed one. If they cannot be found, the
    // login date alone is used. For example, with period 3 closed, the result is the last day of
    // period 4, or the login date if that is earlier.
    MonthBounds(ctx, ctx.values().iLastClosedPeriod + 1, first, last);
    return last.isValid() ? qMin(last, ctx.values().dLoginDate) : ctx.values().dLoginDate;
}

QString CheckDate(const EngineContext &ctx, const QString &text, QDate *date)
{
    const QString trimmed = text.trimmed();
    // An empty text stands for the login date. NormalizedDateText yields "" for text it cannot
    // read, which produces the illegal-date message.
    const QString normal = trimmed.isEmpty() ? ModuleDateText(ctx.values().dLoginDate) : NormalizedDateText(trimmed);
    if (normal.isEmpty())
        return QStringLiteral("计算日期非法！");
    const QDate d = YmdToDate(normal);
    // PeriodOf returns 0 for a date outside the accounting year.
    const int period = PeriodOf(ctx, d);
    if (period == 0)
        return QStringLiteral("计算日期应在本会计年度内！");
    const QDate first = StartMonthFirstDay(ctx);
    if (first.isValid() && d < first)
        return QStringLiteral("计算日期应大于等于系统启用日期") + first.toString(QStringLiteral("yyyy-MM-dd"))
               + QStringLiteral("！");
    // Only the first open period passes. With lastClosed 5, a period-5 date is refused as closed,
    // a period-7 date is refused because month 6 is open, and a period-6 date goes on.
    const int lastClosed = ctx.values().iLastClosedPeriod;
    if (period <= lastClosed)
        return QStringLiteral("计算日期所在月已结账，请重新输入日期！");
    if (period > lastClosed + 1)
        return QString::number(lastClosed + 1) + QStringLiteral("月未结账,计算日期非法！");
    if (d > ctx.values().dLoginDate)
        return QStringLiteral("计算日期应小于等于当前业务日期！");
    // The date is written only on success. A null pointer only runs the checks.
    if (date)
        *date = d;
    return {};
}

double MonthEndRate(EngineContext &ctx, const QString &currency)
{
    // The rate is the type-3 rate kept for the first open period. A missing row or a null value
    // gives 0, which the caller must replace with a typed rate.
    const QVariant rate = ctx.db.Scalar(QStringLiteral("SELECT nflat FROM exch WHERE cexch_name = ? AND iPeriod = ?"
                                                       " AND itype = 3"),
                                        {currency, ctx.values().iLastClosedPeriod + 1});
    return rate.isValid() && !rate.isNull() ? rate.toDouble() : 0;
}

bool Revalue(EngineContext &ctx, Item &item, double rate)
{
    // GetExchBCal gives the currency's direction. An unusable rate returns false before the item
    // is touched.
    return IsUsableRate(rate) && Revalue(item, rate, GetExchBCal(ctx, item.currency));
}

bool Revalue(Item &item, double rate, bool multiply)
{
    if (!IsUsableRate(rate))
        return false;
    // The revalued balance is rounded to two decimals. For example, foreign 100.00 multiplied by
    // 6.5 gives 650.00, and against a local 640.00 the difference is 10.00. Every field is
    // assigned after this line, so a throw here leaves the item as it was.
    const Money adjusted = multiply ? item.foreign.multipliedBy(rate, 2) : item.foreign.dividedBy(rate, 2);
    item.diff = adjusted - item.local;
    item.adjusted = adjusted;
    item.rate = rate;
    return true;
}

QVector<Item> MonthEndItems(EngineContext &ctx, const QString &currency, const QDate &date, double rate)
{
    QVector<Item> items = readItems(ctx, currency, date, true);
    for (Item &it : items) {
        // The fallback keeps the rate but makes the difference zero, so Post skips the item.
        if (!Revalue(ctx, it, rate)) {
            // A rate that cannot revalue leaves the item as booked.
            it.rate = rate;
            it.adjusted = it.local;
            it.diff = Money();
        }
    }
    return items;
}

Totals TotalsOf(const QVector<Item> &items, const QString &currency)
{
    Totals t;
    for (const Item &it : items) {
        // Items of other currencies are ignored, so a mixed list can be passed in.
        if (it.currency != currency)
            continue;
        const bool minus = isSettlement(it.type);
        t.foreign += minus ? -it.foreign : it.foreign;
        t.local += minus ? -it.local : it.local;
        t.adjusted += minus ? -it.adjusted : it.adjusted;
    }
    // The difference is recomputed from the summed balances instead of summed per item.
    t.diff = t.adjusted - t.local;
    return t;
}

QVector<Item> ClearedItems(EngineContext &ctx, const QString &currency, const QDate &date)
{
    return readItems(ctx, currency, date, false);
}

QString Post(EngineContext &ctx, const QVector<Item> &items, const QDate &date, bool monthEnd)
{
    const QString side = ctx.values().cFlag;
    clsHdsyList list;
    for (const Item &it : items) {
        // Month-end mode books only items with a non-zero difference. Cleared-balance mode books
        // only ticked items, whatever their difference.
        if (monthEnd ? it.diff.isZero() : !it.picked)
            continue;
        clsHdsy h;
        h.dDate = date;
        h.cDwCode = it.dwCode;
        h.cexch_name = it.currency;
        h.cVouchID = it.id;
        h.cVouchType = it.type;
        h.iRAmount = it.local;
        h.shownBalance = it.local;
        h.shownBalance_f = it.foreign;
        if (monthEnd) {
            h.iInvID = it.lineId;
            // The "hbx" code is set only on line-level items. An item without a line id leaves
            // cInvCode empty.
            h.cInvCode = it.lineId > 0 ? QStringLiteral("hbx") : QString();
            h.iRAmount_f = it.foreign;
            h.iexchrate = it.rate;
            h.iAdjRAmount = it.adjusted;
            // ExchDiffTurned decides, by side and document type, whether the stored difference has
            // its sign reversed.
            h.iDiffAmount = ExchDiffTurned(side, it.type) ? -it.diff : it.diff;
        } else {
            // In cleared-balance mode the whole remaining local balance is the difference to be
            // booked.
            h.iDiffAmount = it.local;
        }
        list.Add(h);
    }
    // Nothing to book returns "" without calling the posting, the same result as a failed posting.
    if (list.Count() == 0)
        return {};
    return PostExchGainLoss(ctx, list, false);
}

} // namespace ExchangeGainLoss
