/*
 * Checks a write-off before it is booked, and reads and writes the sales orders that a receipt of
 * the receivables side may name. CheckBeforePost works only on its arguments and the context's
 * side. Each order function runs one statement against SO_SOMain or the sales options, and no
 * state is kept between calls.
 */
#include "settlement/jsdorders.h"

#include "common/enginecontext.h"
#include "common/values.h"
#include "kit/kdrecordset.h"

QString CheckBeforePost(const EngineContext &ctx, const QString &rpType, Money jsSum, Money remain,
                        bool sameCurrency, Money midError)
{
    // Nothing written off: a local total of zero or less is refused before the remainder is looked
    // at.
    if (jsSum <= Money())
        return QStringLiteral("尚未核销任何单据,不能保存！");
    const bool receipt = rpType == QLatin1String("48");
    // the kind that can not stay open as a prepayment of its own side
    const bool mustUseUp = ctx.isReceivables() ? !receipt : receipt;
    if (!mustUseUp)
        return {};
    // In one currency any remainder counts. Across currencies, a remainder whose size is within
    // the allowed difference passes: remain 0.03 with midError 0.05 gives left false.
    const bool left = sameCurrency ? !remain.isZero() : remain.abs() > midError.abs();
    if (!left)
        return {};
    return (receipt ? QStringLiteral("收款单") : QStringLiteral("付款单")) + QStringLiteral("核销后不能有剩余金额！");
}

OrderExch LoadOrderExch(const EngineContext &ctx, const QString &order)
{
    OrderExch result;
    // A blank order number gives found false without a query.
    if (order.trimmed().isEmpty())
        return result;
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT cSOCode, cExch_name, iExchRate FROM SO_SOMain WHERE cSOCode = ?"), {order});
    if (rs->IsEOF())
        return result;
    result.found = true;
    result.currency = NullToEmpty(rs->Value(QStringLiteral("cExch_name")));
    result.rate = rs->Value(QStringLiteral("iExchRate")).toDouble();
    return result;
}

bool LoadOverOrder(const EngineContext &ctx)
{
    const QVariant value = ctx.db.Scalar(
        QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = 'sa' AND cName = 'bOverOrder'"));
    // A missing option row reads as false.
    return value.isValid() && ReadsTrue(NullToEmpty(value));
}

bool IsOrderOpen(const EngineContext &ctx, const QString &order, const QString &customer, bool overOrder)
{
    QString sql = QStringLiteral("SELECT COUNT(cSOCode) FROM SO_SOMain WHERE cSOCode = ?"
                                 " AND (cCloser = '' OR cCloser IS NULL) AND COALESCE(cVerifier, '') = ''");
    // With overOrder, the order must also have detail lines in SO_SODetails that meet this
    // condition.
    if (overOrder)
        sql += QStringLiteral(" AND cSOCode IN (SELECT cSOCode FROM SO_SODetails"
                              " WHERE iQuantity - iFHQuantity >= 0 OR iFHQuantity >= 0)");
    sql += QStringLiteral(" AND cCusCode = ?");
    // The values are bound in the order the placeholders are built: the order number first, then
    // the customer.
    return ctx.db.Scalar(sql, {order, customer}).toInt() > 0;
}

void SetOrderMoney(const EngineContext &ctx, const QString &order, Money amount)
{
    ctx.db.Execute(QStringLiteral("UPDATE SO_SOMain SET iMoney = ? WHERE cSOCode = ?"), {QVariant::fromValue(amount), order});
}

bool IsOrderPaid(const EngineContext &ctx, const QString &order)
{
    // Scalar gives an invalid value when no row matches, so any row of the order with a positive
    // iMoney counts as paid.
    return ctx.db.Scalar(QStringLiteral("SELECT 1 FROM SO_SOMain WHERE cSOCode = ? AND iMoney > 0"), {order}).isValid();
}
