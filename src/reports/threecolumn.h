#pragma once

#include "reports/reportservices.h"
#include "reports/subjectbalance.h"

struct EngineContext;

// The three-column balance table of one counterparty on one subject: the
// opening line, then for every period with movement a period line with its
// running balance and a cumulative line.
namespace ThreeColumn {

// Caption of a period line: "本月合计" for a closed period, "当前合计" for
// an open one. The last closed period 13 counts as none.
QString GetMonthSumCaption(const EngineContext &ctx, int period);
// Caption of a cumulative line: "当前累计" for an open period; for a
// closed one "本年累计" on the year's last line ("累    计" otherwise).
QString GetYearSumCaption(const EngineContext &ctx, int period, int lastMonth, bool leaf);

// The grouped statement: a row per period and detail object.
QString Sql(const EngineContext &ctx, const SubjQuery &q, const QString &counterparty, const QString &subject,
            QVariantList &params);

// Fills the lines (fifteen cells: period "01".."12", day, voucher, caption,
// debit and credit triples, direction, balances, period). A database error
// takes back the lines and is left in the context's messages: false then.
bool BuildThreeColLedger(EngineContext &ctx, const SubjQuery &q, const QString &counterparty,
                         const QString &subject, ReportSink &sink);

} // namespace ThreeColumn

namespace ThreeColumnCol {
enum { Period = 0, Day = 1, VoucherNo = 2, Digest = 3, DebitQty = 4, DebitFor = 5, Debit = 6, CreditQty = 7,
       CreditFor = 8, Credit = 9, Direction = 10, BalanceQty = 11, BalanceFor = 12, Balance = 13, PeriodNo = 14 };
}
