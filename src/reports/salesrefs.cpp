/*
 * Builds three connection-local tables for one ledger run: the date range's sales invoices with
 * their order code, the same invoices with their dispatch code, and receipts or payments with the
 * invoice each settled. SalesRunTables draws a run number and has SA_Proc_FpDlCode create and fill
 * the tables. It drops them again when it is destroyed, or at once when filling fails.
 */
#include "reports/salesrefs.h"

#include "common/enginecontext.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "reports/balancetable.h"

#include <QPair>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

QString newRunNumber()
{
    // bounded excludes its upper bound, so the number runs from 1 to 999999999. That is at most
    // nine digits, which always passes the digit check in SA_Proc_FpDlCode.
    return QString::number(QRandomGenerator::global()->bounded(1, 1000000000));
}

void dropTable(EngineContext &ctx, const QString &name)
{
    // Errors are swallowed so the cleanup, which also runs from the destructor and from a failed
    // constructor, does not throw a KdError.
    try {
        ctx.db.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(name));
    } catch (const KdError &) {
        // a table that was never made, or a connection already gone
    }
}

} // namespace

// The receipts query groups by type and number, so each receipt or payment gives one row. MIN
// picks the lowest invoice number by text order as the one it settled. Rows whose counterpart is
// itself of type 48 or 49 are left out.
void SA_Proc_FpDlCode(EngineContext &ctx, const QDate &first, const QDate &last, const QString &run)
{
    // The run number is spliced into table names in the SQL text, so only 1 to 12 digits are
    // accepted. Anything else throws before any table is dropped or made.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
    if (!digits.match(run).hasMatch())
        throw KdError(QStringLiteral("运行号无效：%1").arg(run));
    const QString so = QStringLiteral("T_SA_SaleOrder") + run;
    const QString dl = QStringLiteral("T_SA_FPDLCODE") + run;
    const QString sk = QStringLiteral("T_SA_SKDFP") + run;
    // Dropping first lets a run number that was used before start from empty tables.
    for (const QString &name : {so, dl, sk})
        dropTable(ctx, name);
    ctx.db.Execute(QStringLiteral("CREATE TEMP TABLE %1 (cVouchID VARCHAR(30), cTypeName VARCHAR(60), cSOCode VARCHAR(30))")
                       .arg(so));
    ctx.db.Execute(QStringLiteral("CREATE TEMP TABLE %1 (cSBVCode VARCHAR(30), cTypeName VARCHAR(60), cDlcode VARCHAR(30))")
                       .arg(dl));
    ctx.db.Execute(QStringLiteral("CREATE TEMP TABLE %1 (cVouchID VARCHAR(30), cTypeName VARCHAR(60), cSBVCode VARCHAR(30))")
                       .arg(sk));

    // Invoices of the range with their order and dispatch note.
    const QString invoices = QStringLiteral(" FROM SaleBillVouch h LEFT JOIN Ap_VouchType t ON t.cTypeCode = h.cVouchType"
                                            " WHERE h.dDate >= ? AND h.dDate <= ? AND COALESCE(h.%1, '') <> ''");
    // The table name is filled in before the invoice text is appended, so the %1 left in that text
    // is filled with the column that must be non-empty. Only invoices with an order code reach
    // this table, and only those with a dispatch code reach the next.
    ctx.db.Execute(QStringLiteral("INSERT INTO %1 (cVouchID, cTypeName, cSOCode) SELECT h.cSBVCode, t.cTypeName, h.cSOCode")
                       .arg(so)
                       + invoices.arg(QStringLiteral("cSOCode")),
                   {first, last});
    ctx.db.Execute(QStringLiteral("INSERT INTO %1 (cSBVCode, cTypeName, cDlcode) SELECT h.cSBVCode, t.cTypeName, h.cDlcode")
                       .arg(dl)
                       + invoices.arg(QStringLiteral("cDlcode")),
                   {first, last});
    // Receipts and payments of the range and the invoice each settled
    // (the first one, when it settled several).
    ctx.db.Execute(QStringLiteral(
                       "INSERT INTO %1 (cVouchID, cTypeName, cSBVCode)"
                       " SELECT a.cVouchID, MAX(t.cTypeName), MIN(a.cCoVouchID) FROM Ap_Detail a"
                       " LEFT JOIN Ap_VouchType t ON t.cTypeCode = a.cVouchType"
                       " WHERE a.cFlag = 'AR' AND a.cVouchType IN ('48', '49') AND a.cCoVouchType NOT IN ('48', '49')"
                       " AND COALESCE(a.cCoVouchID, '') <> '' AND a.dRegDate >= ? AND a.dRegDate <= ?"
                       " GROUP BY a.cVouchType, a.cVouchID")
                       .arg(sk),
                   {first, last});
}

QPair<QDate, QDate> SalesRunDays(const EngineContext &ctx, int m1, int m2)
{
    // true asks for the first day of m1, false for the last day of m2.
    return {LedgerPeriodDay(ctx, m1, true), LedgerPeriodDay(ctx, m2, false)};
}

SalesRunTables::SalesRunTables(EngineContext &ctx, const QDate &first, const QDate &last)
    : m_ctx(ctx), m_run(newRunNumber())
{
    // If filling throws, the destructor never runs because the object was never built, so the
    // tables made so far are dropped here before the error goes on.
    try {
        SA_Proc_FpDlCode(ctx, first, last, m_run);
    } catch (...) {
        drop();
        throw;
    }
}

SalesRunTables::~SalesRunTables()
{
    drop();
}

void SalesRunTables::drop()
{
    for (const QString &name : {saleOrders(), dispatchCodes(), settledInvoices()})
        dropTable(m_ctx, name);
}
