#pragma once

#include "common/helddocument.h"
#include "documents/vouchdocument.h"
#include "kit/money.h"
#include "opening/openinglist.h"

#include <QString>
#include <functional>

class KdBillNo;
class VouchNumberControl;
class VoucherModel;
struct EngineContext;

// What the opening card knows of the shown document besides its fields.
struct OpeningCard
{
    QString cTypeCode;
    bool bDirection = true;     // true positive (blue), false negative (red)
    QString title;              // the title shown, which picks the numbering card
    QString cOldCode;           // number of the document whose change began
    HeldDocument held;          // the rows shown as the card read them; locked by LockBeginVouch
    double dNoteRate = 0;       // a note's interest rate as last typed or loaded

    QString cardKey() const;    // the numbering card of the kind and title
};

// Messages of the opening card that more than one routine gives.
namespace OpeningText {
inline const QString PositiveTotal = QStringLiteral("正发票金额总计必须大于零。");
inline const QString NegativeTotal = QStringLiteral("负发票金额总计必须小于零。");
inline const QString PurchaseTypeHint =
    QStringLiteral("（录入期初供应商往来采购专用/普通发票时，单据编码设置不能使用“采购类型”）");
inline const QString MakerHint = QStringLiteral("（录入期初其他应收/应付单时，单据编码设置不能使用“制单人”）");
}

// The document's total: a note's remaining amount as it stands; an other
// document's or a prepayment's amount (local or in its currency), negative
// for a negative card; the sum of the lines' local (iSumB) or original
// (iOriSumB) amounts with tax of an invoice. Empty cells count 0.
Money OpeningCardTotal(const OpeningCard &card, const VouchDocument &doc, bool local);
// The total as a plain number text ("-100.00"); a note's iRAmountT text
// unchanged; "" for a kind without a total.
QString OpeningCardTotalText(const OpeningCard &card, const VouchDocument &doc, bool local);

// Removes, from the last line to the first, every line without an inventory.
void DropBlankRows(VoucherModel &model);

// The check of the whole document before it is saved: the number (for
// notes and invoices, a duplicate in any numbering mode), then the
// required fields of the kind in their order, then an invoice's total
// against its direction. The first failure adds its message (the warning
// icon) to ctx.messages, points `focus` at the field (none for the totals
// and the missing lines) and gives false.
bool CheckOpeningVouch(EngineContext &ctx, const OpeningCard &card, VouchDocument &doc, KdBillNo &billNo,
                       VouchFocus *focus = nullptr);

// The refusal of a number another document uses, after its field's caption.
QString OpeningNumberTaken(const QString &caption);

// Shows the card's proposed number (the previewed one first when
// `preview`), moved past numbers that documents already use.
QString ProposeOpeningNumber(EngineContext &ctx, const OpeningCard &card, KdBillNo &billNo, VouchNumberControl &doc,
                             bool preview);

// The line arithmetic of an opening invoice after its cell `field` (the bare
// column name) took `value`. Invoices 01 and 02 go through the invoice
// card's line arithmetic; 03 to 06 compute like 02 and, in a foreign
// currency, keep their local cells. False after the routine's message.
bool RecalcLineAmounts(EngineContext &ctx, const OpeningCard &card, VouchDocument &doc, const QString &field,
                       double value, int line);

// The local cells of an invoice line after the header's currency or rate
// changed: converted at the header rate, or copies of the original cells
// when the currency or the rate is empty. Invoices 01 and 02 only.
void ConvertRowToLocal(EngineContext &ctx, const OpeningCard &card, VouchDocument &doc, int line,
                       const QString &currency = {});

// The document-currency cells of a sales invoice line after its local cells
// changed: the local sum from local money and tax, then the others back at
// the header rate (copies when the header has no currency), and the price
// with tax from the sum. Purchase lines have none of these cells.
void RecalcFromLocal(EngineContext &ctx, const OpeningCard &card, VouchDocument &doc, int line);

// An amount as "###############0.00" (no grouping); "" for a text that is
// no number.
QString FormatPriceB(const QString &text);

// The opening documents a card of this kind and direction steps through:
// one per type and number among the side's opening ledger rows, narrowed by
// the list's filter, in the order their rows were written. Each gives its
// number and counterparty.
struct OpeningNavRow
{
    QString number;
    QString dwCode;
};
QVector<OpeningNavRow> OpeningNavigationRows(const EngineContext &ctx, const QString &type, bool direction,
                                             const OpeningListFilter &filter = {});
