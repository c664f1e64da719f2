#pragma once

#include <QString>

// Receipts and payments of a side as a derived table, with the
// counterparty's attributes and names under the ledger view's column names,
// for the analyses that add settlements not yet written off.
namespace Analysis {

QString settlementRowsSql(const QString &side);

} // namespace Analysis
