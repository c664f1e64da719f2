#pragma once

#include "kit/money.h"

#include <QString>

struct EngineContext;

// Small lookups of the analyses: type names without a side, districts,
// and the ledger movements of one kind over a range of months.
namespace Analysis {

// The name of a document type of either side; "" when none.
QString GetTypeNameByCode(EngineContext &ctx, const QString &code);
QString GetDistrictCodeByName(EngineContext &ctx, const QString &name);
QString GetDistrictNameByCode(EngineContext &ctx, const QString &code);

// What a movement sum counts: 0 debit minus credit of all rows; 1 what
// invoices and other documents raised; 2 and 3 the write-off rows of
// payments and of receipts; 4 invoices; 5 what was settled against
// invoices; 6 other documents; 7 what was settled against other
// documents; 8 prepayment movements.
struct MovementQuery
{
    QString source = QStringLiteral("Ap_Detail"); // Ap_Detail, Ap_DetailVend or Ap_DetailCust
    int kind = 0;
    int month1 = 1, month2 = 12;      // registration months
    int codeKind = -1;                // 0 counterparty ... 6 inventory class; -1 none
    QString code;                     // a code prefix of that kind
    QString currency;                 // "" every one
    int special = 0;                  // 1 only bad-debt write-offs (9G), 2 only their recoveries (9I)
};

// The sum as the kind reads it on the current side; KdError for a source
// that is not a ledger.
Money SumDetailByKind(EngineContext &ctx, const MovementQuery &query);

} // namespace Analysis
