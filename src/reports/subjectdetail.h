#pragma once

#include "common/ledgersum.h"
#include "reports/reportservices.h"
#include "reports/subjectbalance.h"

struct EngineContext;

// The detail ledgers of the counterparty control subjects from the ledger
// rows that reached the general ledger: a line per voucher, the opening
// brought into the months, month and year lines, group and grand totals,
// a running balance with its direction and the key that opens the voucher.
namespace SubjectDetail {

// One counterparty under one subject (or branch), in three-column form:
// grouping and detail object are both the detail object; no group or
// grand totals.
bool FillKmMxGrid(EngineContext &ctx, const SubjQuery &q, const QString &queryCode, const QString &subject,
                  ReportSink &sink);
// Every other kind: a grouping object, a detail object, the subject or
// item range; the debit and credit rows of a voucher as two lines; a
// "合    计"/"累    计" pair per grouping object and for the ledger.
bool FillKmMxGridByDw(EngineContext &ctx, const SubjQuery &q, const QString &queryCode, const QString &subject,
                      ReportSink &sink);

// Cells 9-20 of a line: rate, price, debit and credit triples, direction,
// balance (its quantity and foreign amount turned on a credit balance, the
// amount without sign).
QString KmMxRowText(const EngineContext &ctx, const LedgerSumRec &rec, int rateDecimals);

// The statement of the opening part followed by the movements.
QString Sql(const EngineContext &ctx, const SubjQuery &q, const QString &queryCode, const QString &subject,
            bool grouped, QVariantList &params);

// A voucher key of cell 7 split into its parts.
struct VoucherKey
{
    QString system;     // "AP" or "AR"
    int period = 0;
    QString outSign;
    QString outNoId;
    bool valid = false;
};
VoucherKey ParseVoucherKey(const QString &key);

} // namespace SubjectDetail

namespace SubjectDetailCol {
enum { Month = 0, Day = 1, Code1 = 2, Name1 = 3, Code2 = 4, Name2 = 5, VoucherNo = 6, VoucherKey = 7, Digest = 8,
       Rate = 9, Price = 10, DebitQty = 11, DebitFor = 12, Debit = 13, CreditQty = 14, CreditFor = 15, Credit = 16,
       Direction = 17, BalanceQty = 18, BalanceFor = 19, Balance = 20 };
}
