/*
 * Supplies the data for batch-printing three-column ledgers. Counterparties and HasPostedRows read
 * Ap_Detail to choose which ledgers a run prints. LedgerQuery builds the query for one
 * counterparty. BuildLedger runs that query through SubjectDetail::FillKmMxGrid, pads each line to
 * 21 cells, lays the lines out in pages with ZzLedger and plans which pages print.
 */
#include "reports/bookprint.h"

#include "common/enginecontext.h"
#include "kit/kddatabase.h"
#include "kit/zzledger.h"
#include "reports/subjectdetail.h"
#include "reports/subjectsql.h"

namespace BookPrint {

namespace {

// The cFlag value that picks the side's rows in Ap_Detail.
QString sideFlag(bool customers) { return customers ? QStringLiteral("AR") : QStringLiteral("AP"); }

} // namespace

QStringList Counterparties(EngineContext &ctx, bool customers, const QString &subject, const QString &from,
                           const QString &to, int lastMonth)
{
    // The first two values match the first two '?'. subjectCondition appends its own values, and
    // the code bounds come last.
    QVariantList params{lastMonth, sideFlag(customers)};
    // A parent subject prints the ledger of its branch, as its rows are found.
    QString sql = QStringLiteral("SELECT t.cDwCode FROM Ap_Detail t WHERE t.iSignSeq <= ? AND t.cFlag = ?"
                                 " AND t.cPZID IS NOT NULL AND t.cDwCode IS NOT NULL");
    sql += SubjSql::subjectCondition(ctx, subject, params);
    if (!from.isEmpty()) {
        sql += QStringLiteral(" AND t.cDwCode >= ?");
        params << from;
    }
    if (!to.isEmpty()) {
        sql += QStringLiteral(" AND t.cDwCode <= ?");
        params << to;
    }
    sql += QStringLiteral(" GROUP BY t.cDwCode ORDER BY t.cDwCode");
    QStringList codes;
    for (KdReader r = ctx.db.Query(sql, params); r.Next();)
        codes << r.Text(QStringLiteral("cDwCode")).trimmed();
    return codes;
}

bool HasPostedRows(EngineContext &ctx, bool customers, const QString &subject, const QString &counterparty,
                   int firstMonth)
{
    QVariantList params{counterparty, sideFlag(customers), firstMonth};
    // A voucher of this month may book a document of an earlier one.
    QString sql = QStringLiteral("SELECT 1 FROM Ap_Detail t WHERE t.cDwCode = ? AND t.cFlag = ? AND t.iSignSeq >= ?"
                                 " AND t.cPZID IS NOT NULL");
    sql += SubjSql::subjectCondition(ctx, subject, params);
    // LIMIT 1 stops at the first match; a valid scalar means a row exists.
    return ctx.db.Scalar(sql + QStringLiteral(" LIMIT 1"), params).isValid();
}

SubjQuery LedgerQuery(bool customers, int firstMonth, int lastMonth)
{
    SubjQuery q;
    q.icx = 2;
    q.FLTable = q.MXTable = customers ? QStringLiteral("Customer") : QStringLiteral("Vendor");
    q.FLCode = q.MXCode = customers ? QStringLiteral("cCusCode") : QStringLiteral("cVenCode");
    q.FLName = q.MXName = customers ? QStringLiteral("cCusAbbName") : QStringLiteral("cVenAbbName");
    // All three dimensions are the counterparty code, so query and detail objects coincide.
    q.StrFLXM = q.StrCXXM = q.StrMXXM = QStringLiteral("cDwCode");
    q.IntMonth1 = firstMonth;
    q.IntMonth2 = lastMonth;
    q.IntInclude = 1;
    return q;
}

Ledger BuildLedger(EngineContext &ctx, bool customers, const QString &subject, const QString &counterparty,
                   int startMonth, int lastMonth, int firstMonth, int pageRows, bool continuous, bool printLastPage)
{
    RowsSink sink;
    SubjectDetail::FillKmMxGrid(ctx, LedgerQuery(customers, startMonth, lastMonth), counterparty, subject, sink);
    Ledger ledger;
    for (const QString &row : std::as_const(sink.rows)) {
        QStringList cells = row.split(QLatin1Char('\t'));
        // Padding guarantees that every column index used below exists on each line.
        while (cells.size() < 21)
            cells << QString();
        ledger.rows << cells;
    }
    if (ledger.rows.isEmpty())
        return ledger;
    using namespace SubjectDetailCol;
    ZzLedger::LayBookPages(ledger.rows, pageRows, {DebitQty, DebitFor, Debit, CreditQty, CreditFor, Credit},
                           {Direction, BalanceQty, BalanceFor, Balance}, Digest, VoucherKey);
    QStringList keys;
    for (const QStringList &cells : std::as_const(ledger.rows))
        keys << cells.value(VoucherKey);
    // Pages are planned from the voucher key of each laid-out line.
    ledger.plan = LedgerBook::PlanPages(keys, pageRows, firstMonth, continuous, printLastPage);
    return ledger;
}

} // namespace BookPrint
