/*
 * Two thin builders over the balance table and the ledger-view helpers. One passes a query to the
 * balance builder with default options. The other assembles a parameterised INSERT … SELECT that
 * copies invoice lines into a working table and returns it with its bound values; it does not run
 * the statement.
 */
#include "reports/plainbuilders.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "reports/subjectsql.h"

bool FillBalanceTablePlain(EngineContext &ctx, const LedgerQuery &query, ReportSink &sink)
{
    return BuildBalanceTable(ctx, query, sink, BalanceOptions{});
}

BalanceStatement BuildInvoiceInsertHead(const EngineContext &ctx, const LedgerQuery &q, int month,
                                        const QString &table)
{
    // On the receivables side the invoice sums fill the debit triple (DA_f, DA, DA_s) and the
    // credit triple gets zeros. On the payables side the two swap.
    const bool ar = ctx.isReceivables();
    const QString fl = CheckedDimension(q.StrCXXM);
    const QString mx = CheckedDimension(q.StrMXXM);
    const QString local = ctx.values().cLocalExchName;
    // The invoice on its side: a debit of a receivable, a credit of a payable.
    const QString invoice = QStringLiteral("SUM(CASE WHEN cexch_name = ? THEN 0 ELSE iAmount_f END), SUM(iAmount),"
                                           " SUM(iAmount_s)");
    // The foreign amount counts only lines in a currency other than the local one, so a
    // local-currency invoice contributes 0 to the foreign column.
    const QString nothing = QStringLiteral("0, 0, 0");
    BalanceStatement st;
    // Every name spliced into the text is checked first, so only values travel as placeholders.
    // Grouping by both objects, date, voucher type and ID gives one row per invoice and object
    // pair, and MAX picks each group's name, type, currency, price and rate.
    st.sql = QStringLiteral("INSERT INTO %1 SELECT 0, '', %2, MAX(%3), %4, MAX(%5), dVouchDate, '', MAX(cTypeName),"
                            " cVouchID, %6, %7, MAX(cexch_name), MAX(iprice), MAX(iExchRate) FROM %8"
                            " WHERE dVouchDate <= ? GROUP BY %2, %4, dVouchDate, cVouchType, cVouchID")
                 .arg(SubjSql::checkedName(table), fl, CheckedNameColumn(q.FLName), mx, CheckedNameColumn(q.MXName),
                      ar ? invoice : nothing, ar ? nothing : invoice,
                      ar ? QStringLiteral("Ap_SalBillCust") : QStringLiteral("Ap_PurBillVend"));
    // Bind order follows the placeholders: the local currency name for the CASE in the selected
    // sums comes first, then the period day for the dVouchDate bound in WHERE.
    st.values << local << LedgerPeriodDay(ctx, month, false);
    return st;
}
