#pragma once

#include "reports/reportservices.h"

struct EngineContext;

// The business general ledger: for one query object (one member or all) a
// line per accounting month with the month's increase and decrease of the
// open balance, the balance at its end and the month's and the range's
// recovery rates, after an opening line 期初 and before a total line 合计.

// The receivables side's include options of the general ledger.
struct GeneralLedgerOptions
{
    bool includeDispatch = false;     // 包含发货单
    bool includeUnaudited = false;    // 包含未审核发票
};

struct GeneralLedgerStatement
{
    QString sql;
    QVariantList values;
};

// One row per period up to query.IntMonth2, in period order: period, da,
// ca, da_f, ca_f (foreign sums of foreign-currency rows only), da_s, ca_s.
// The member is query.strCX (or query.chosenItem in range mode), matched as
// the balance table matches it.
GeneralLedgerStatement GeneralLedgerSql(const EngineContext &ctx, const LedgerQuery &query,
                                        const GeneralLedgerOptions &options = {});

// Streams the ledger's lines into `sink`: cells month, increase (foreign,
// quantity, local), decrease, balance, month rate, cumulative rate. On a
// database failure nothing stays in the sink, the message is in
// ctx.messages and the result is false.
bool BuildGeneralLedger(EngineContext &ctx, const LedgerQuery &query, ReportSink &sink,
                        const GeneralLedgerOptions &options = {});
