#pragma once

#include "reports/reportservices.h"

#include <QString>
#include <QVariantList>

struct EngineContext;

// The statement of account: for every counterparty that the query item
// selects (query.StrCXXM, strCX, bCXFW), its opening balance, its movements
// of the months and its closing balance, in query.strExch ("" or 所有币种
// for all).
struct StatementOptions
{
    bool iEndYe = true;   // settled documents included: a row per booked operation
};

namespace Statement {

// One statement: the opening balances (kind 0) and the movements (kind 1)
// of each counterparty, in counterparty order, openings first.
QString Sql(const EngineContext &ctx, const LedgerQuery &query, const StatementOptions &options,
            QVariantList &params);

// The grid's rows (columns 0-14; a movement row adds its running balance
// as three further fields): an opening row when the opening amount or
// foreign amount is not 0, a row per movement with an amount, and a
// closing row for every counterparty that showed a row. Without settled
// documents a document's movements are netted into one amount. A database
// error ends the build with the engine's words in the context's messages
// (the rows handed over stay): false then.
bool Build(EngineContext &ctx, const LedgerQuery &query, ReportSink &sink, const StatementOptions &options = {});

} // namespace Statement

// Columns of a statement row.
namespace StatementCol {
enum {
    Month = 0, Day = 1, Code = 2, Name = 3, Digest = 4, VType = 5, VID = 6, Rate = 7, Price = 8,
    IncQty = 9, IncFor = 10, IncAmount = 11, DecQty = 12, DecFor = 13, DecAmount = 14
};
}
