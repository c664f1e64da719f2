#pragma once

#include <QString>
#include <QVariantList>

struct EngineContext;
class LedgerRowSink;

// The statement of account: for every counterparty that the query item
// selects, its opening balance, its movements of the months and its
// closing balance.
struct StatementQuery
{
    QString StrCXXM = QStringLiteral("cDwCode");   // ledger column of the query item
    QString strCX;                                 // code, or from-code and to-code joined by a blank
    bool bCXFW = false;                            // range
    int IntMonth1 = 1, IntMonth2 = 12;
    QString strExch;                               // currency name; "" or "所有币种" for all
    bool iEndYe = true;                            // include settled documents: a row per booked operation
};

namespace Statement {

// One statement: the opening balances (kind 0) and the movements (kind 1)
// of each counterparty, in counterparty order, openings first.
QString Sql(const EngineContext &ctx, const StatementQuery &query, QVariantList &params);

// The grid's rows (columns 0-14; a movement row adds its running balance
// as three further fields): an opening row when the opening amount or
// foreign amount is not 0, a row per movement with an amount, and a
// closing row for every counterparty that showed a row. Without settled
// documents a document's movements are netted into one amount. A database
// error ends the build with the engine's words in the context's messages
// (the rows handed over stay): false then.
bool Build(EngineContext &ctx, const StatementQuery &query, LedgerRowSink &sink);

} // namespace Statement

// Columns of a statement row.
namespace StatementCol {
enum {
    Month = 0, Day = 1, Code = 2, Name = 3, Digest = 4, VType = 5, VID = 6, Rate = 7, Price = 8,
    IncQty = 9, IncFor = 10, IncAmount = 11, DecQty = 12, DecFor = 13, DecAmount = 14
};
}
