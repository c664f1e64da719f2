#pragma once

// The exchange gain or loss of open foreign-currency items: at month end
// every open item of a currency revalued at the month's rate, or (when the
// option says so) the local balance left on items whose foreign balance is
// cleared; booked as "9M" rows through PostExchGainLoss.

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QVector>

struct EngineContext;

namespace ExchangeGainLoss {

// Month-end mode (option iExchgeStyle 2); else cleared-balance mode.
bool MonthEndMode(const EngineContext &ctx);

// A foreign currency in use and the date of its last run ("" when none).
struct CurrencyRow
{
    QString name;
    QString lastRun;        // "yyyy-MM-dd"
};
QVector<CurrencyRow> Currencies(EngineContext &ctx);

// The last day of the first open month, not later than the login date.
QDate DefaultDate(const EngineContext &ctx);

// The checks of the calculation date as typed (an empty text is the login
// date): its message, "" when it passes and *date is set.
QString CheckDate(const EngineContext &ctx, const QString &text, QDate *date);

// The month-end rate (type 3) of the first open month; 0 when none is kept:
// the user types one, as revaluing at 1 would book the whole balance away.
double MonthEndRate(EngineContext &ctx, const QString &currency);

// One item: a document line of one counterparty (month end) or a whole
// document (cleared balance). Balances as shown: settlements ("4…")
// negated.
struct Item
{
    QString type, typeName, id;
    QString dwCode, dwName, currency;
    long lineId = 0;
    Money foreign, local;
    double rate = 1;
    Money adjusted, diff;
    bool picked = false;    // cleared-balance mode: ticked
};

// Open items of a currency up to the date, revalued at `rate`.
QVector<Item> MonthEndItems(EngineContext &ctx, const QString &currency, const QDate &date, double rate);
// Revalues an item: foreign × rate (÷ for a dividing currency), two
// decimals, and the difference to its local balance. False for a rate
// IsUsableRate refuses, the item unchanged.
bool Revalue(EngineContext &ctx, Item &item, double rate);
// The same with the currency's direction known (true: multiply); a result
// beyond the money range throws ("金额超出范围") and leaves the item unchanged.
bool Revalue(Item &item, double rate, bool multiply);

// The totals of a currency's items; receipts and payments subtracted.
struct Totals
{
    Money foreign, local, adjusted, diff;
};
Totals TotalsOf(const QVector<Item> &items, const QString &currency);

// Documents of a currency whose foreign balance is cleared but a local one
// is left.
QVector<Item> ClearedItems(EngineContext &ctx, const QString &currency, const QDate &date);

// Books the items (month end: those with a difference; cleared balance:
// the ticked ones). The posting reads every balance again and refuses a
// month-end rate IsUsableRate refuses. The process number, "" on failure
// (the reason in the log) or when there is nothing to book.
QString Post(EngineContext &ctx, const QVector<Item> &items, const QDate &date, bool monthEnd);

} // namespace ExchangeGainLoss
