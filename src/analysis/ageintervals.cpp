/*
 * Reads the aging and alarm interval tables and answers balance and date questions about
 * counterparties from Ap_Detail, Ap_CloseBill and Ar_BadPara. Every ledger and settlement query is
 * limited to the side in the session's cFlag, and the interval readers shape an IntervalTable so
 * that its last entry is a spare empty one.
 */
#include "analysis/ageintervals.h"

#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"

namespace Analysis {

namespace {

QString sideOf(const EngineContext &ctx)
{
    return ctx.values().cFlag;
}

// The rows of an interval table of the side, in number order.
QVector<AgeInterval> readIntervals(EngineContext &ctx, const QString &table)
{
    QVector<AgeInterval> rows;
    // The table name is spliced into the SQL text, so it is checked against the two interval
    // tables first.
    const QString sql = QStringLiteral("SELECT cNum, iCount, cDays FROM %1 WHERE cFlag = ? ORDER BY cNum")
                            .arg(KdDatabase::checkedName(table, {QStringLiteral("Ap_BillAge"), QStringLiteral("Ap_AlarmSet")}));
    for (KdReader r = ctx.db.Query(sql, {sideOf(ctx)}); r.Next();)
        rows.append({r.Text(QStringLiteral("cNum")), r.Int(QStringLiteral("iCount")), r.Text(QStringLiteral("cDays"))});
    return rows;
}

QDate dateOf(const QVariant &value)
{
    return KdValues::date(value);
}

} // namespace

void GetAgeIntervals(EngineContext &ctx, IntervalTable &table)
{
    const QVector<AgeInterval> rows = readIntervals(ctx, QStringLiteral("Ap_BillAge"));
    // The table is reset before the check, so with no rows it holds only the spare entry and
    // upper() is 0.
    table.entries = {AgeInterval{}};
    if (rows.isEmpty()) {
        ctx.messages.add(QStringLiteral("账龄区间尚未设置(或设置有误)，请先输入账龄区间！"), MsgStyle::Warning);
        return;
    }
    // With rows the fixed entry comes first and the spare last: three configured rows give five
    // entries and upper() 4.
    table.entries = {AgeInterval{QStringLiteral("0"), 0, QStringLiteral("账期内")}};
    table.entries += rows;
    table.entries.append(AgeInterval{});
}

void GetAlarmIntervals(EngineContext &ctx, IntervalTable &table)
{
    const QVector<AgeInterval> rows = readIntervals(ctx, QStringLiteral("Ap_AlarmSet"));
    // Alarm tables get no fixed first entry; an empty one still gets its spare entry, along with
    // the warning.
    table.entries = rows;
    table.entries.append(AgeInterval{});
    if (rows.isEmpty())
        ctx.messages.add(QStringLiteral("报警区间尚未设置(或设置有误)，请先输入报警区间！"), MsgStyle::Warning);
}

Money GetDwBalance(EngineContext &ctx, const QString &dwCode)
{
    QString sql = QStringLiteral("SELECT SUM(iDAmount) - SUM(iCAmount) AS iAmount FROM Ap_Detail WHERE cFlag = ? AND iFlag < 3");
    QVariantList params{sideOf(ctx)};
    // An empty code sums the side's open rows of every counterparty.
    if (!dwCode.isEmpty()) {
        sql += QStringLiteral(" AND cDwCode = ?");
        params << dwCode;
    }
    return Money::fromVariant(ctx.db.Scalar(sql, params));
}

QDate GetLastRecvDate(EngineContext &ctx, const QString &dwCode)
{
    return dateOf(ctx.db.Scalar(QStringLiteral("SELECT MAX(dVouchDate) FROM Ap_CloseBill WHERE cDwCode = ?"
                                               " AND COALESCE(iPayForOther, 0) <> 1 AND cVouchType = '48' AND cFlag = ?"),
                                {dwCode, sideOf(ctx)}));
}

Money GetLastRecvAmount(EngineContext &ctx, const QString &dwCode)
{
    const QDate last = GetLastRecvDate(ctx, dwCode);
    // No receipt gives an empty amount; when the last receipt is dated before dStartMonthBegin,
    // the extra date condition matches no row.
    if (!last.isValid())
        return {};
    return Money::fromVariant(ctx.db.Scalar(
        QStringLiteral("SELECT SUM(iAmount) AS iAmount FROM Ap_CloseBill WHERE cDwCode = ?"
                       " AND COALESCE(iPayForOther, 0) <> 1 AND cVouchType = '48' AND cFlag = ? AND dVouchDate = ?"
                       " AND dVouchDate >= ?"),
        {dwCode, sideOf(ctx), last, ctx.values().dStartMonthBegin}));
}

QDate GetLastCancelDate(EngineContext &ctx, const QString &dwCode)
{
    // A write-off books its rows with the processing style 9P.
    return dateOf(ctx.db.Scalar(QStringLiteral("SELECT MAX(dVouchDate) FROM Ap_Detail WHERE cDwCode = ? AND cFlag = ?"
                                               " AND cProcStyle = '9P'"),
                                {dwCode, sideOf(ctx)}));
}

QDate GetLastCloseBillDate(EngineContext &ctx, const QString &dwCode)
{
    return dateOf(ctx.db.Scalar(QStringLiteral("SELECT MAX(dVouchDate) FROM Ap_CloseBill WHERE cDwCode = ? AND cFlag = ?"
                                               " AND dVouchDate >= ?"),
                                {dwCode, sideOf(ctx), ctx.values().dStartMonthBegin}));
}

int GetBadDebtStyle(EngineContext &ctx)
{
    const QVariant style = ctx.db.Scalar(QStringLiteral("SELECT iJtStyle FROM Ar_BadPara"));
    // A missing row and a NULL method both give 0.
    return style.isValid() && !style.isNull() ? int(KdValues::whole(style)) : 0;
}

} // namespace Analysis
