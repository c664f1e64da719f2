/*
 * Reads the account's currency settings from foreigncurrency and AccInformation, and converts
 * original-currency amounts into local ones. Each lookup is a single-value query through ctx.db,
 * keyed by currency name. The local currency, matched against the session's local name or given as
 * an empty name, needs no row. CalcNatAmount ties the parts together: it checks the rate, asks
 * GetExchBCal whether to multiply or divide, and rounds.
 */
#include "common/currency.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "kit/zzpubfun.h"

#include <cmath>

namespace {

// The first row of a currency's column; an invalid QVariant when the
// currency is not kept.
QVariant currencyColumn(const EngineContext &ctx, const QString &sql, const QString &currency)
{
    return ctx.db.Scalar(sql, {currency});
}

QVariant accountOption(const EngineContext &ctx, const QString &system, const QString &name)
{
    return ctx.db.Scalar(
        QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = ? AND cName = ?"),
        {system, name});
}

bool isLocalCurrency(const EngineContext &ctx, const QString &currency)
{
    return currency.isEmpty() || currency == ctx.values().cLocalExchName;
}

} // namespace

bool IsKnownCurrency(const EngineContext &ctx, const QString &currency)
{
    return isLocalCurrency(ctx, currency)
           || currencyColumn(ctx, QStringLiteral("SELECT 1 FROM foreigncurrency WHERE cexch_name = ?"), currency).isValid();
}

bool GetExchBCal(const EngineContext &ctx, const QString &currency)
{
    const QVariant bCal = currencyColumn(ctx, 
        QStringLiteral("SELECT bCal FROM foreigncurrency WHERE cexch_name = ?"), currency);
    return ReadsTrue(NullToEmpty(bCal));
}

int GetExchDec(const EngineContext &ctx, const QString &currency)
{
    const int iDec = NullToZero(currencyColumn(ctx, 
        QStringLiteral("SELECT iDec FROM foreigncurrency WHERE cexch_name = ?"), currency)).toInt();
    // NullToZero turns a missing row and a null column into 0 first, so both of them and a kept 0
    // give 1.
    return iDec == 0 ? 1 : iDec;
}

int GetExchPrecision(const EngineContext &ctx, const QString &currency)
{
    const QVariant iDec = currencyColumn(ctx, 
        QStringLiteral("SELECT iDec FROM foreigncurrency WHERE cexch_name = ?"), currency);
    // A missing row is an invalid QVariant and reads as null as well, so it gives 2, while a kept
    // 0 stays 0.
    return iDec.isNull() ? 2 : iDec.toInt();
}

int GetRateDecimals(const EngineContext &ctx, const QString &currency)
{
    return GetExchPrecision(ctx, currency);
}

bool IsUsableRate(double rate)
{
    // NaN and infinities fail the first test; 0 and negative rates fail the second.
    return std::isfinite(rate) && rate > 0;
}

QString RateRefusal(double rate)
{
    if (IsUsableRate(rate))
        return {};
    // 0 gets its own text because GetExchRate answers 0 when no rate is kept.
    return rate == 0 ? QStringLiteral("汇率不能为0!") : QStringLiteral("汇率应大于0");
}

Money CalcNatAmount(EngineContext &ctx, Money amount, const QString &currency, double rate, int decimals,
                    bool *ok)
{
    if (ok)
        *ok = true;
    // The currency is checked before the rate, so a local amount converts even when the rate is 0.
    if (isLocalCurrency(ctx, currency))
        return amount;
    if (!IsUsableRate(rate)) {
        if (ok)
            *ok = false;
        else
            ctx.messages.add(RateRefusal(rate), MsgStyle::Stop);
        return {};
    }
    // For an amount of 100 at a rate of 6.8 with 2 decimals, a multiplying currency gives 680.00
    // and a dividing one gives 14.71.
    const double value = GetExchBCal(ctx, currency) ? amount.toDouble() * rate : amount.toDouble() / rate;
    return RoundedMoney(value, decimals);
}

double GetExchRate(const EngineContext &ctx, const QString &currency, const QDate &date)
{
    // Without the ledger helper no rate can be read, so the answer is 0, which CalcNatAmount
    // refuses.
    if (!ctx.pubFun)
        return 0.0;
    return ctx.pubFun->GetExchRate(currency, ctx.values().iXchgRateStl, date);
}

bool IsOpFlow(const EngineContext &ctx, const QString &sideFlag)
{
    const QString side = sideFlag.toUpper();
    if (side == QLatin1String("AP")) {
        const QVariant value = accountOption(ctx, QStringLiteral("PU"), QStringLiteral("iOpFlow"));
        // The option is stored as text and only its integer part is compared, so "2" and "2.0"
        // both switch the flow on.
        return !value.isNull() && std::trunc(value.toString().trimmed().toDouble()) == 2.0;
    }
    if (side == QLatin1String("AR")) {
        const QVariant value = accountOption(ctx, QStringLiteral("SA"), QStringLiteral("bOptimized"));
        return !value.isNull() && ReadsTrue(value.toString());
    }
    return false;
}

QString GetOtherUsedFilter(const EngineContext &ctx)
{
    // The side comes from the session's flag, cFlag.
    return IsOpFlow(ctx, ctx.values().cFlag) ? QStringLiteral(" iOtherused=-1 ") : QString();
}

QString RateText(double x)
{
    // The number gets eight fixed decimals and is then trimmed: 6.82540000 becomes 6.8254,
    // 1.00000000 becomes 1. The point check keeps the zeros of a text that has no point.
    QString text = QString::number(x, 'f', 8);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}
