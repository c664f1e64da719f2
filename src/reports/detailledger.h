#pragma once

#include "common/ledgersum.h"
#include "reports/reportservices.h"

#include <QHash>
#include <QString>
#include <QVariantList>

struct EngineContext;

// The dimensions a ledger groups by, as the condition dialogs name them
// (columns of the side's ledger view): how each reads on the side's ledger
// rows and which archive names it. Unknown names are refused (KdError), so
// no name from outside reaches the SQL text.
namespace LedgerDimension {
// The code of the dimension on the ledger row `a` (joins of joinsFor).
QString codeExpr(const QString &dimension, bool receivables);
// The joins codeExpr needs: " LEFT JOIN <counterparty> d ..." and so on.
QString joinsFor(const QStringList &dimensions, bool receivables);
// " LEFT JOIN <archive> <alias> ON <alias>.<key> = <codeColumn>" and the
// name column "<alias>.<name>" of the dimension's archive.
QString nameJoin(const QString &dimension, const QString &alias, const QString &codeColumn, bool receivables);
QString nameColumn(const QString &dimension, const QString &alias, bool receivables);
// Hierarchical codes (classes, districts, departments): a code takes in
// the codes below it.
bool isClassCoded(const QString &dimension);
// Counterparty dimensions: the counterparty, its class, head office, district.
bool isCounterparty(const QString &dimension);
}

// A LIKE pattern that finds `text` anywhere, its wildcards taken as
// typed; used with " ESCAPE '!'".
QString ContainsPattern(const QString &text);

// The debit and credit sums of ledger rows `a`, named after their columns
// (iDAmount_f ... iCAmount_s); the foreign sums leave out the rows in the
// home currency, whose name is bound twice.
QString LedgerSumsSql();

// ---- the ledger-total record as the rows show it -------------------------

// Zeroes price, rate and both triples; the direction and the balance stay.
void ClearSumRec(LedgerSumRec &record);

// The eleven figure cells of a record, tab-separated: rate, price, the
// increase (quantity, foreign, local), the decrease, the balance. The
// increase is the credit on the payables side, the debit on the
// receivables side. A value of 0 is an empty cell.
class SumRowFormatter
{
public:
    explicit SumRowFormatter(const EngineContext &ctx);
    QString SumRowText(const LedgerSumRec &record, const QString &currency);
    // The same with the last cell (local balance) always empty.
    QString MonthSumRowText(const LedgerSumRec &record, const QString &currency);

    bool creditIncreases() const { return m_creditIncreases; }

private:
    // The number format of a currency's rate, read once per currency.
    const QString &rateFormat(const QString &currency);

    const EngineContext &m_ctx;
    bool m_creditIncreases;
    QString m_priceFormat;
    QString m_quantityFormat;
    QHash<QString, QString> m_rateFormats;
};

// ---- the business detail ledger ------------------------------------------

class SalesRunTables;

namespace DetailLedger {

inline const QString QueryFailed = QStringLiteral("查询失败，请重新查询");

// The receivables side's business outside the ledger that the detail
// ledger may include (without a digest filter only).
struct Sources
{
    bool includeDispatch = false;     // 包含发货单: unsettled dispatch notes
    bool includeUnaudited = false;    // 包含未审核发票: unaudited sales invoices
};

// The statement of opening rows and document rows, ordered by query
// object, detail object, date and ledger row, and its parameters. With
// `refs` each row also reads cSOCode, cDlcode and cSBVCode from the run
// tables.
QString Sql(const EngineContext &ctx, const LedgerQuery &query, QVariantList &params,
            const SalesRunTables *refs = nullptr, const Sources &sources = {});

// Builds the ledger into the sink: an opening row per pair of objects
// with a balance before the first month, a row per document with the
// running balance, 小计 per detail object, 合计 per query object, 总计
// (on the receivables side also 月小计 per month). A database error ends
// the build with "查询失败，请重新查询" in the context's messages; the rows
// already handed over stay. False then. A stop request is honoured after a
// query object's 合计 row: the rows so far stay, nothing follows.
// On the receivables side a document row ends with its sales order,
// dispatch note and the invoice a receipt settled (columns 21 to 23), and
// `sources` may add dispatch notes and unaudited invoices.
bool Build(EngineContext &ctx, const LedgerQuery &query, ReportSink &sink, const Sources &sources = {});

// The older form of the ledger on either side: no month subtotals, no
// digest filter, no outside business; every document row ends with its
// voucher id and the dispatch note of a sales invoice (column 21).
bool BuildDetailWithDispatch(EngineContext &ctx, const LedgerQuery &query, ReportSink &sink);

} // namespace DetailLedger

// Columns of a detail-ledger row.
namespace DetailCol {
enum {
    Month = 0, Day = 1, FL = 2, FL1 = 3, MX = 4, MX1 = 5, Digest = 6, VType = 7, VID = 8,
    Rate = 9, Price = 10, IncQty = 11, IncFor = 12, IncAmount = 13, DecQty = 14, DecFor = 15,
    DecAmount = 16, BalQty = 17, BalFor = 18, Balance = 19, PZID = 20,
    SOCode = 21, DlCode = 22, SBVCode = 23,   // receivables
    DispatchNo = 21                           // the older form's dispatch note
};
}
