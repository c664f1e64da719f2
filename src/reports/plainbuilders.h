#pragma once

#include "reports/balancetable.h"
#include "reports/reportservices.h"

struct EngineContext;

// Two older routines of the business ledgers that no window calls.

// The balance table without the receivables side's include options: the
// ledger's own rows only. The range switch and the chosen item come with
// the query (bCXFW, chosenItem) as the balance window holds them.
bool FillBalanceTablePlain(EngineContext &ctx, const LedgerQuery &query, ReportSink &sink);

// The statement that copies the invoice lines dated up to the last day of
// `month` (sales invoices on the receivables side as debits, purchase
// invoices on the payables side as credits) into `table`, one row per
// pair of objects, date and invoice, in the detail ledger's row layout:
// Auto_ID, cPZID, FL, FL1, MX, MX1, RgDt, Dgst, VType, VID, DA_f, DA,
// DA_s, CA_f, CA, CA_s, ExchName, Price, rate. The invoices keep no
// digest: Dgst is empty. KdError for a table or dimension name that is no
// plain name.
BalanceStatement BuildInvoiceInsertHead(const EngineContext &ctx, const LedgerQuery &query, int month,
                                        const QString &table);
