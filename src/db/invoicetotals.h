#pragma once

#include <functional>

class KdDatabase;

namespace Schema {

// Every invoice head carries the sums of its lines' amounts and settled
// amounts, kept by the database as lines are added, changed or removed,
// whoever writes them. Where the account lacks the triggers that keep them
// (a new account, an older one, a table SQLite wrote anew) or has an
// earlier version's, the present ones are made and every head's sums
// formed afresh.
void keepInvoiceTotals(KdDatabase &db);

// Runs `load`, which adds a side's invoices (heads and lines) inside the
// caller's transaction, without the kept sums moving row by row; then each
// head it added, or whose lines it added to, is given its lines' sums
// once. Lines it changes or removes are kept as ever. A load that throws
// leaves the triggers keeping the sums again where the transaction still
// takes statements, and its rows for the caller to roll back.
void loadInvoicesInBulk(KdDatabase &db, bool receivables, const std::function<void()> &load);

} // namespace Schema
