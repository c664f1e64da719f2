/*
 * Builds the query over open, not fully written-off items that the cancel views read, sums a
 * counterparty's open amount and reads pay-for-others amounts from it, reads payment terms to turn
 * days into a cash discount rate, and takes or frees voucher locks for a whole list. The side
 * defaults to the session's flag, and whether items are listed by line depends on that side's
 * style setting. GetCancelViewSql wraps the item query only when extra conditions exist, and the
 * lock helpers lock lists all or none.
 */
#include "settlement/openitemviews.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "common/vouchlocks.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <cmath>

OpenItems::Kind CancelViewKind(int kind)
{
    // Only kinds 0 to 6 map to an item kind; anything else throws instead of casting.
    if (kind < 0 || kind > 6)
        throw KdError(QStringLiteral("未核销数据的种类%1无效。").arg(kind));
    return OpenItems::Kind(kind);
}

QString CancelViewSide(const EngineContext &ctx, const QString &side)
{
    // Any side but "AP" or "AR", including an empty one, falls back to the session's own side.
    if (side == QLatin1String("AP") || side == QLatin1String("AR"))
        return side;
    return ctx.values().cFlag;
}

bool CancelViewByLine(EngineContext &ctx, const QString &side)
{
    const QString flag = CancelViewSide(ctx, side);
    // The session's side uses its loaded option; another side reads its style from AccInformation,
    // where " 3 " trims to 3 and gives line grain, while an empty or non-numeric value gives
    // document grain.
    if (flag == ctx.values().cFlag)
        return ctx.options().iVertStyle == 3;
    const QVariant value = ctx.db.Scalar(
        QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = ? AND cID = '01' LIMIT 1"), {flag});
    bool ok = false;
    const int style = NullToEmpty(value).trimmed().toInt(&ok);
    return ok && style == 3;
}

OpenItems::Filter CancelViewItemFilter(EngineContext &ctx, const CancelViewFilter &filter, const QString &side, int kind)
{
    OpenItems::Filter f;
    f.side = CancelViewSide(ctx, side);
    f.grain = CancelViewByLine(ctx, side) ? OpenItems::Grain::Line : OpenItems::Grain::Document;
    f.kind = CancelViewKind(kind);
    f.dwCode = filter.dwCode;
    f.dwCodes = filter.dwCodes;
    f.exchName = filter.exchName;
    f.sign = filter.sign;
    f.datedBy = filter.datedBy;
    f.withNames = filter.withNames;
    f.withLookups = filter.withLookups;
    f.withTypeName = filter.withTypeName;
    f.withDueFrom = filter.withDueFrom;
    return f;
}

OpenItems::Query GetCancelViewSql(EngineContext &ctx, const CancelViewFilter &filter, const QString &side, int kind)
{
    OpenItems::Query inner = OpenItems::select(CancelViewItemFilter(ctx, filter, side, kind));

    ViewCondition outer;
    // One placeholder per currency name, compared upper-cased, so "usd" matches a row holding
    // "USD".
    if (!filter.exchNames.isEmpty()) {
        QStringList marks;
        QVariantList names;
        for (const QString &name : filter.exchNames) {
            marks << QStringLiteral("UPPER(?)");
            names << name;
        }
        outer.add(QStringLiteral("UPPER(v.cexch_name) IN (%1)").arg(marks.join(QLatin1Char(','))), names);
    }
    outer.append(filter.extra);
    // With no outer condition the inner query is returned as it is, without an extra subquery
    // level.
    if (outer.isEmpty())
        return inner;
    OpenItems::Query query;
    query.sql = QStringLiteral("SELECT * FROM (") + inner.sql + QStringLiteral(") v WHERE ")
                + outer.pieces.join(QLatin1String(" AND "));
    // The inner parameters come first because the inner SQL precedes the outer conditions in the
    // text.
    query.params = inner.params + outer.params;
    return query;
}

Money GetOpenRPAmount(EngineContext &ctx, const QString &dwCode, const QString &exchName, const QString &rpType)
{
    CancelViewFilter filter;
    filter.dwCode = dwCode;
    // An empty currency means the local one; kind 3 with a voucher-type condition restricts the
    // sum to that settlement type.
    filter.exchName = exchName.isEmpty() ? ctx.values().cLocalExchName : exchName;
    filter.extra.add(QStringLiteral("v.cVouchType = ?"), {rpType});
    const OpenItems::Query q = GetCancelViewSql(ctx, filter, QString(), 3);
    KdReader r = ctx.db.Query(QStringLiteral("SELECT SUM(t.iRAmount_f) AS iRAmount_f FROM (") + q.sql
                                  + QStringLiteral(") t"),
                              q.params);
    return r.Next() ? Money::fromVariant(r.Value(0)) : Money();
}

Money GetPayForOtherAmount(EngineContext &ctx, const QString &rpType, const QString &jsdNum, const QString &dwCode)
{
    // Only pay-for-others rows (iPayForOther = 2) of the session's side count, and only the first
    // by Auto_ID is used; with none the result is an empty Money.
    KdReader r = ctx.db.Query(QStringLiteral("SELECT iAmount_f FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ?"
                                             " AND cDwCode = ? AND iPayForOther = 2 AND cFlag = ? ORDER BY Auto_ID"),
                              {rpType, jsdNum, dwCode, ctx.values().cFlag});
    return r.Next() ? Money::fromVariant(r.Value(0)) : Money();
}

namespace {

const QString kPayTermsColumns = QStringLiteral("iPayCreDays, iPayFaDays1, iPayFaDays2, iPayFaDays3, iPayFaDays4,"
                                                " iPayFaRate1, iPayFaRate2, iPayFaRate3, iPayFaRate4");

// The terms of the reader's row, its columns from the first on as in kPayTermsColumns.
PayTerms payTermsOf(const KdReader &r, int first)
{
    PayTerms terms;
    terms.found = true;
    terms.creditDays = r.Value(first).toInt();
    for (int i = 0; i < 4; ++i) {
        terms.days[i] = r.Value(first + 1 + i);
        // Day limits stay variants so that a null tier can be told apart from a limit of 0.
        terms.rates[i] = r.Value(first + 5 + i).toDouble();
    }
    return terms;
}

} // namespace

PayTerms ReadPayTerms(EngineContext &ctx, const QString &payCode)
{
    // The code is trimmed before lookup; with no row the result is a default PayTerms.
    KdReader r = ctx.db.Query(QStringLiteral("SELECT %1 FROM PayCondition WHERE cPayCode = ?").arg(kPayTermsColumns),
                              {payCode.trimmed()});
    return r.Next() ? payTermsOf(r, 0) : PayTerms();
}

PayTermsBook::PayTermsBook(EngineContext &ctx)
{
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cPayCode, %1 FROM PayCondition").arg(kPayTermsColumns)); r.Next();)
        m_terms.insert(r.Text(0).toCaseFolded(), payTermsOf(r, 1));
}

PayTerms PayTermsBook::of(const QString &payCode) const
{
    return m_terms.value(payCode.trimmed().toCaseFolded());
}

int CashDiscRateOf(const PayTerms &terms, int days, bool dispCurAgio)
{
    if (!dispCurAgio || !terms.found)
        return 0;
    for (int i = 0; i < 4; ++i) {
        // Tiers are tried in order and null ones skipped: with limits 5 and 15 and 12 days, the
        // first fails and the second one's rate is used.
        if (!terms.days[i].isNull() && days <= terms.days[i].toInt())
            return int(std::nearbyint(terms.rates[i]));   // halves to the even neighbour
    }
    return 0;
}

int GetCashDiscRate(EngineContext &ctx, const QString &payCode, int days)
{
    // The option is checked first so that no terms are read when discounts are not shown.
    if (!ctx.options().bDispCurAgio)
        return 0;
    return CashDiscRateOf(ReadPayTerms(ctx, payCode), days, true);
}

bool LockVouchList(EngineContext &ctx, const QString &type, const QString &task, const QString &user,
                   const QString &station, const QVariantList &ids)
{
    if (ids.isEmpty())
        return false;
    for (int i = 0; i < ids.size(); ++i) {
        if (LockVouchID(ctx, type, task, user, station, ids.at(i)))
            continue;
        // On a failure the ids already locked are freed in reverse, so with a, b, c where c fails,
        // b and then a are unlocked.
        for (int j = i - 1; j >= 0; --j)
            UnLockVouchID(ctx, type, ids.at(j));
        return false;
    }
    return true;
}

bool UnLockVouchList(EngineContext &ctx, const QString &type, const QVariantList &ids)
{
    if (ids.isEmpty())
        return false;
    for (const QVariant &id : ids) {
        // Stops at the first failed unlock, so the remaining ids stay locked and the result is
        // false.
        if (!UnLockVouchID(ctx, type, id))
            return false;
    }
    return true;
}
