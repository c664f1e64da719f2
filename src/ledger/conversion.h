#pragma once

#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"
#include "kit/money.h"

// The local amount of a document-currency amount at a given rate. A
// currency the account does not keep cannot be converted: booking it as 0,
// or guessing the direction, would post a wrong local amount, so the
// posting fails instead.
inline Money convertAt(const EngineContext &ctx, Money amount_f, const QString &currency, double rate)
{
    if (currency.isEmpty() || currency == ctx.values().cLocalExchName)
        return amount_f;
    if (!IsKnownCurrency(ctx, currency))
        throw KdError(QStringLiteral("非法的币名！"));
    return GetExchBCal(ctx, currency) ? amount_f.multipliedBy(rate) : amount_f.dividedBy(rate);
}

// A local amount left over when lines taken whole are each converted and
// rounded to the cent: below a cent per line. More than that is an
// exchange difference, which no line takes.
inline bool IsRoundingRemainder(Money rest, qsizetype lines)
{
    return rest.abs().units() < 100 * qint64(lines);
}

// The tax-included price a posting or write-off spreads by: a special
// purchase invoice ("01") keeps its lines' price before tax, so its tax rate
// (percent) is added back; every other invoice keeps its price.
inline Money InvoiceLinePrice(bool sale, const QString &type, Money price, double taxRate)
{
    return !sale && type == QLatin1String("01") ? price.multipliedBy(1 + taxRate / 100) : price;
}
