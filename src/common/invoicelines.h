#pragma once

// The lines of a side's invoices and the totals of them their heads keep.

// The head and line tables, the invoice's id, and the line columns an
// invoice's amounts and settled amounts are sums of (document currency,
// then local); then the line's own id.
struct InvoiceLineColumns
{
    const char *head, *lines, *key, *iAmount_f, *iAmount, *paid_f, *paid, *lineId;
};
const InvoiceLineColumns &InvoiceLineColumnsOf(bool receivables);

// The head's sums of those four columns over its lines, in the same order,
// kept by the database as the lines change: the same names on both sides.
namespace InvoiceHeadTotals {
inline constexpr const char *iAmount_f = "iLinesAmount_f";
inline constexpr const char *iAmount = "iLinesAmount";
inline constexpr const char *paid_f = "iLinesPaid_f";
inline constexpr const char *paid = "iLinesPaid";
} // namespace InvoiceHeadTotals
