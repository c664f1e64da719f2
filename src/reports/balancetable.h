#pragma once

#include "kit/money.h"
#include "reports/reportservices.h"

#include <QDate>
#include <QString>

struct EngineContext;

// The business balance table: per query object (and detail object) the
// opening balance, the period's increase and decrease and the closing
// balance, in local currency, foreign currency and quantity.

// One grid line's values, a query object's subtotal or the grand total.
// Increase is the side's own column: credit on the payables side (本期应付),
// debit on the receivables side (本期应收); the closing balance is opening +
// increase - decrease.
struct BalanceRow
{
    Money open, open_f;
    double open_s = 0;
    Money inc, inc_f;
    double inc_s = 0;
    Money dec, dec_f;
    double dec_s = 0;
    Money close, close_f;
    double close_s = 0;

    void computeClosing();
    void add(const BalanceRow &other);
    // True when opening local, increase local and foreign and decrease local
    // and foreign are all 0: such a line is not shown.
    bool isQuiet() const;
};

void ClearBalanceRow(BalanceRow &row);

// The twelve cells of a row, tab-separated, each triple as foreign,
// quantity, local; amounts "#,##0.00", quantities with `quantityDecimals`
// and grouping, 0 as an empty cell.
QString BalanceRowText(const BalanceRow &row, int quantityDecimals);

// The receivables side's include options of the balance table.
struct BalanceOptions
{
    bool includeDispatch = false;     // 包含发货单
    bool includeUnaudited = false;    // 包含未审核发票
};

// Builds the balance table of `query` into `sink`: per query object its
// detail lines (when query.bMX, or when both dimensions are the same),
// then its "小计: " line (dimensions differing), and " 合计: " at the end;
// all-quiet lines are left out. One grouped statement, read row by row.
// On a database failure nothing stays in the sink (sink.discard), the
// message "查询失败，请重新查询" with the engine's words is in ctx.messages
// and the result is false.
bool BuildBalanceTable(EngineContext &ctx, const LedgerQuery &query, ReportSink &sink,
                       const BalanceOptions &options = {});

// First or last day of a period: the calendar's, or the calendar month of
// the account year when the session has no calendar.
QDate LedgerPeriodDay(const EngineContext &ctx, int month, bool begin);

// The audited dispatch lines not yet settled, as ledger-shaped rows (dDate,
// cexch_name, the unsettled amounts U, U_f, U_s, the note's cDlcode, rate
// and unit price with tax, and the columns the query dimensions name,
// names as the ledger view gives them); one bound value, the last day
// counted.
QString UnsettledDispatchLines();

// The grouped statement of the balance table and its values (exposed for
// the benchmark and the tests).
struct BalanceStatement
{
    QString sql;
    QVariantList values;
};
BalanceStatement BalanceTableSql(const EngineContext &ctx, const LedgerQuery &query,
                                 const BalanceOptions &options = {});
