#pragma once

#include "kit/money.h"

#include <QString>

struct EngineContext;

// Checks of a settlement that are not the header's: before a write-off is
// booked, and the sales orders a receipt of the receivables side may name.

// The refusal of a write-off about to be booked (icon 48), "" when it may
// be booked. `jsSum` is the session's local total written off less the
// prepayment used; `remain` the settlement's amount left (in the
// intermediate currency when `sameCurrency` is false, where `midError`
// is the difference allowed). A receipt of the payables side (a payment of
// the receivables side) must be used up; a payment of the payables side
// may keep a remainder, which stays open as a prepayment.
QString CheckBeforePost(const EngineContext &ctx, const QString &rpType, Money jsSum, Money remain,
                        bool sameCurrency, Money midError);

// ---- sales orders (receipts of the receivables side) -----------------------
struct OrderExch
{
    bool found = false;
    QString currency;
    double rate = 0;
};

// The currency and rate of a sales order.
OrderExch LoadOrderExch(const EngineContext &ctx, const QString &order);
// The sales option bOverOrder (orders may be over-received).
bool LoadOverOrder(const EngineContext &ctx);
// Is the order an open, unaudited order of the customer (with
// `overOrder`, one whose lines are not all shipped)?
bool IsOrderOpen(const EngineContext &ctx, const QString &order, const QString &customer, bool overOrder);
// Writes the amount received on the order; is something received on it?
void SetOrderMoney(const EngineContext &ctx, const QString &order, Money amount);
bool IsOrderPaid(const EngineContext &ctx, const QString &order);
