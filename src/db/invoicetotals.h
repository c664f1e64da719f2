#pragma once

class KdDatabase;

namespace Schema {

// Every invoice head carries the sums of its lines' amounts and settled
// amounts, kept by the database as lines are added, changed or removed,
// whoever writes them. Where the account lacks the triggers that keep them
// (a new account, an older one, a table SQLite wrote anew) or has an
// earlier version's, the present ones are made and every head's sums
// formed afresh.
void keepInvoiceTotals(KdDatabase &db);

} // namespace Schema
