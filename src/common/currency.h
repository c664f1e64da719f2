#pragma once

#include "kit/money.h"

#include <QDate>
#include <QString>

struct EngineContext;

// Currencies of the account (table foreigncurrency) and the conversion of
// original-currency amounts into the local currency.

// A rate as the user reads it: plain decimal text without trailing zeros,
// with a 0 before the point below 1 ("1", "0.5", "6.8254").
QString RateText(double x);

// True when the local amount is amount × rate, false when amount ÷ rate
// (and for a currency that is not kept).
bool GetExchBCal(const EngineContext &ctx, const QString &currency);

// The local currency (an empty name too) or one the account keeps.
bool IsKnownCurrency(const EngineContext &ctx, const QString &currency);

// Decimals of a currency's amounts: 1 when it is not kept or keeps 0 or none.
int GetExchDec(const EngineContext &ctx, const QString &currency);

// Decimals of a currency as kept: 2 when it is not kept or keeps none; a
// kept 0 stays 0.
int GetExchPrecision(const EngineContext &ctx, const QString &currency);

// Decimals of a currency's rate field on the cards: the decimals it keeps.
int GetRateDecimals(const EngineContext &ctx, const QString &currency);

// The one rule for a rate an amount is converted at: a finite number above
// 0. Its refusal: "汇率不能为0!" for 0 (no rate kept), "汇率应大于0" for
// anything else unusable; "" for a usable rate.
bool IsUsableRate(double rate);
QString RateRefusal(double rate);

// The local-currency value of an original-currency amount. The local
// currency (and an empty name) gives the amount unchanged; a foreign one
// is multiplied or divided by the rate as the currency says and rounded to
// `decimals` places, halves away from zero.
//
// A foreign currency with a rate of 0 (or one IsUsableRate refuses) cannot
// be converted: the result is 0 and *ok becomes false. When the caller
// passes no `ok`, RateRefusal goes to the context's messages, so a missing
// rate is never booked silently.
Money CalcNatAmount(EngineContext &ctx, Money amount, const QString &currency, double rate, int decimals,
                    bool *ok = nullptr);

// The rate the general ledger keeps for a currency at a date (the date's
// own rate or its month's, as the account is set up); 0 when none is kept.
double GetExchRate(const EngineContext &ctx, const QString &currency, const QDate &date);

// True when the linked purchasing ("AP") or sales ("AR") module runs its
// business flow, which then owns the foreign currencies.
bool IsOpFlow(const EngineContext &ctx, const QString &sideFlag);

// " iOtherused=-1 " while the side's business flow is on, else "".
QString GetOtherUsedFilter(const EngineContext &ctx);
