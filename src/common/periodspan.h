#pragma once

#include <QString>

class KdDatabase;

// Number of periods from the first to the last one the side's ledger has
// rows in ("AR" the customer side, any other the vendor side); 0 when it
// has none or the query fails.
int LedgerPeriodSpan(KdDatabase &db, const QString &side);
