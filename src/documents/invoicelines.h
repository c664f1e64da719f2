#pragma once

#include "documents/vouchdocument.h"
#include "kit/money.h"

#include <QString>

struct EngineContext;

namespace InvLineText {
inline const QString TaxTooFar = QStringLiteral("税额调整幅度太大，请重新输入。");
inline const QString Overflow = QStringLiteral("金额已超出允许范围，请重新输入。");
inline const QString NegativeRate = QStringLiteral("税率不能为负数，请重新输入。");
// An inventory that is not in the archive, on the invoice card (warning icon).
inline const QString BadInventory = QStringLiteral("该存货不合法，请重新输入。");
}

// The line columns of an invoice by type: purchase (01-06) or sales
// (26-29) keys, document currency first, then the local columns.
struct InvLineKeys
{
    QString quantity, price, taxPrice, money, tax, sum;
    QString natPrice, natMoney, natTax, natSum;
    QString headRate;                       // the header's exchange rate field
    bool purchase = true;
    static InvLineKeys of(const QString &type);
};

// A tax rate text as a whole percent, halves to the even number; false for
// a rate that is not a number or lies outside 0 to 255 (an empty text is 0).
bool InvTaxPercent(const QString &text, int *percent);

// Keeps one invoice line consistent after its cell `field` (the column name
// without the section letter: "iPBVQuantity", "iOriCost", "iOriMoney",
// "iOriTaxPrice", "iOriSum", and the sales names) took `value` (0 for an
// emptied cell). Quantity, prices, amount without tax, tax and amount with
// tax in the invoice's currency, then the local columns at the header rate.
// Special invoices (01, 26) build on the price without tax, ordinary ones
// (02, 27) on the price with tax; on a purchase ordinary invoice the rate is
// a deduction rate (amount = amount with tax x (1 - rate)).
//
// A typed tax may differ from amount x rate by less than 1. An amount with
// tax typed on an ordinary invoice line without quantity and price is kept
// and split by the rate. Nothing is written unless the whole line could be
// computed: false after the tax or range message (in ctx.messages).
bool CalcInvLine(EngineContext &ctx, const QString &type, VouchDocument &doc, const QString &field, double value,
                 int line);

// Makes a document's figures agree before it is checked and written,
// whatever path they took: local amounts are the document amounts at the
// document's rate (line rates on other documents), an unaudited other
// document's open balances are its amounts, and an invoice line's derived
// amounts follow from its base (amount + tax on a special invoice, the
// amount with tax split by the rate on an ordinary one). Typed figures that
// contradict each other are refused: a tax 1 or more away from amount x
// rate, or an amount that quantity x price does not give (beyond the
// rounding of the shown price). False with the message in ctx.messages and
// the cell in `focus`. A foreign currency without a rate is left to the
// checks, which ask for one.
bool AgreeDocumentAmounts(EngineContext &ctx, const VouchCard &card, VouchDocument &doc,
                          VouchFocus *focus = nullptr);

// The local value of an amount of the document's currency at `rate` (a rate
// of 0 or less counts as unknown: 0 and false for a foreign currency).
Money LocalAmountOf(EngineContext &ctx, Money amount, const QString &currency, double rate, bool *ok = nullptr);
