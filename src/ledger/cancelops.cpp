/*
 * Lists the booked operations the cancel-operation window may take back, and names their kinds.
 * CancelOpTypes picks the kinds a session's side offers. ListCancelOps turns a kind and a filter
 * into rows: the bad-debt provision comes from the receivables side's record, and every other kind
 * comes from one grouped query over Ap_Detail, limited to periods after the last closed one and to
 * rows without a voucher. Transfer and merge amounts are fetched through GetProcAmount after the
 * query. The amount range is applied to each row's final amount, and then neighbouring rows of one
 * operation are folded into one line.
 */
#include "ledger/cancelops.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "ledger/cancelaudit.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "kit/kddatabase.h"

QVector<CancelOpType> CancelOpTypes(const SessionContext &s)
{
    QVector<CancelOpType> types;
    // The AR side looks at whether sales has started; any other side looks at purchasing.
    const bool business = s.cFlag == QLatin1String("AR") ? s.bSAStarted : s.bPUStarted;
    // Invoices are posted by the business module once it runs.
    if (!business)
        types << CancelOpType::InvoicePosting;
    types << CancelOpType::DocumentPosting << CancelOpType::WriteOff << CancelOpType::Transfer
          << CancelOpType::ExchGainLoss << CancelOpType::Merge;
    if (s.cFlag == QLatin1String("AR"))
        types << CancelOpType::Provision;
    return types;
}

QString CancelOpTypeText(CancelOpType type, bool receivables)
{
    switch (type) {
    case CancelOpType::InvoicePosting: return QStringLiteral("发票记账");
    case CancelOpType::DocumentPosting: return receivables ? QStringLiteral("应收单记账") : QStringLiteral("应付单记账");
    case CancelOpType::WriteOff: return QStringLiteral("核销");
    case CancelOpType::Transfer: return QStringLiteral("转账");
    case CancelOpType::ExchGainLoss: return QStringLiteral("汇兑损益");
    case CancelOpType::Merge: return QStringLiteral("并账");
    case CancelOpType::Provision: return QStringLiteral("计提坏账");
    }
    return {};
}

namespace {

// Both bounds are inclusive, and an unset bound lets everything through: with amountFrom 100 and
// no amountTo, 100 passes and 99.99 does not.
bool amountPasses(const CancelOpFilter &filter, Money amount)
{
    return !(filter.amountFrom && amount < *filter.amountFrom) && !(filter.amountTo && amount > *filter.amountTo);
}

// The year's provision while it stands without a voucher in an open month
// of the receivables; it names no counterparty, department or person.
QVector<CancelOpRow> listProvision(EngineContext &ctx, const CancelOpFilter &filter)
{
    QVector<CancelOpRow> rows;
    // The provision has no counterparty, department or person, so any of these filters excludes it
    // outright instead of matching an empty value.
    if (!filter.dwCode.isEmpty() || !filter.deptCode.isEmpty() || !filter.person.isEmpty())
        return rows;
    OnReceivablesSide(ctx, [&](EngineContext &ar) {
        const std::optional<ProvisionRecord> p = RecordedBadDebtProvision(ar);
        // The provision is skipped when nothing is recorded, it already has a voucher, its period
        // is at or before the last closed one, its date is outside the range, or its amount fails
        // the range.
        if (!p || p->vouchered || PeriodOf(ar, p->date) <= ar.values().iLastClosedPeriod
            || (filter.from.isValid() && p->date < filter.from) || (filter.to.isValid() && p->date > filter.to)
            || !amountPasses(filter, p->amount))
            return true;
        CancelOpRow row;
        row.procStyle = QStringLiteral("9F");
        row.cancelNo = p->cancelNo;
        row.date = p->date;
        row.amount = p->amount;
        rows << row;
        return true;
    });
    return rows;
}

} // namespace

QVector<CancelOpRow> ListCancelOps(EngineContext &ctx, CancelOpType type, const CancelOpFilter &filter)
{
    if (type == CancelOpType::Provision)
        return listProvision(ctx, filter);
    const bool ar = ctx.isReceivables();
    const QString side = ar ? QStringLiteral("AR") : QStringLiteral("AP");
    // The last closed period is always the first parameter, for the iPeriod > ? placeholder; later
    // pushes follow the order of the placeholders in codes and then cond.
    QVariantList params{ctx.values().iLastClosedPeriod};
    QString codes;
    // By default an operation's amount is the sum of its debits plus its credits.
    QString amount = QStringLiteral("COALESCE(SUM(COALESCE(iDAmount, 0) + COALESCE(iCAmount, 0)), 0) AS iAmount");
    QString agg = QStringLiteral("MAX");
    QString group = QStringLiteral("cProcStyle, cCancelNo");
    switch (type) {
    case CancelOpType::InvoicePosting:
        codes = ar ? QStringLiteral("cProcStyle IN ('26', '27', '28', '29')")
                   : QStringLiteral("cProcStyle IN ('01', '02', '03', '04', '05', '06')");
        break;
    case CancelOpType::DocumentPosting:
        codes = ar ? QStringLiteral("cProcStyle LIKE 'R%'") : QStringLiteral("cProcStyle LIKE 'P%'");
        break;
    case CancelOpType::WriteOff:
        // A write-off is grouped by cancel number alone, so its rows become one line with an
        // aggregated procedure code; only the side's own column is summed, debit for receivables
        // and credit for payables.
        codes = QStringLiteral("cProcStyle = '9P' AND iFlag = 6 AND cFlag = ?");
        params << side;
        amount = ar ? QStringLiteral("COALESCE(SUM(iDAmount), 0) AS iAmount")
                    : QStringLiteral("COALESCE(SUM(iCAmount), 0) AS iAmount");
        group = QStringLiteral("cCancelNo");
        break;
    case CancelOpType::Transfer:
        codes = ar ? QStringLiteral("cProcStyle IN ('9I', '9K', '9N') AND cFlag = ?")
                   : QStringLiteral("cProcStyle IN ('9J', '9L', '9N') AND cFlag = ?");
        params << side;
        break;
    case CancelOpType::ExchGainLoss:
        codes = QStringLiteral("cProcStyle = '9M' AND cFlag = ?");
        params << side;
        // Debit and credit are read separately to take a net below: debit 30 and credit 50 show
        // -20 on receivables and 20 on payables.
        amount = QStringLiteral("COALESCE(SUM(iDAmount), 0) AS iDAmount, COALESCE(SUM(iCAmount), 0) AS iCAmount");
        break;
    case CancelOpType::Merge:
        codes = QStringLiteral("cProcStyle = 'BZ' AND cFlag = ?");
        params << side;
        // Merge rows show the smallest values of their group instead of the largest.
        agg = QStringLiteral("MIN");
        break;
    case CancelOpType::Provision:
        break;
    }
    QString cond;
    if (!filter.dwCode.isEmpty()) {
        cond += QStringLiteral(" AND cDwCode = ?");
        params << filter.dwCode;
    }
    if (!filter.deptCode.isEmpty()) {
        cond += QStringLiteral(" AND cDeptCode = ?");
        params << filter.deptCode;
    }
    if (!filter.person.isEmpty()) {
        cond += QStringLiteral(" AND cPerson = ?");
        params << filter.person;
    }
    if (filter.from.isValid()) {
        cond += QStringLiteral(" AND dRegDate >= ?");
        params << filter.from;
    }
    if (filter.to.isValid()) {
        cond += QStringLiteral(" AND dRegDate <= ?");
        params << filter.to;
    }
    // When grouping is by cancel number alone, the procedure code must be aggregated too;
    // otherwise it is itself a grouping column.
    const QString procStyle = group == QLatin1String("cCancelNo") ? agg + QStringLiteral("(cProcStyle) AS cProcStyle")
                                                                   : QStringLiteral("cProcStyle");
    const QString sql =
        QStringLiteral("SELECT %1, cCancelNo, %2(cVouchType) AS cVouchType, %2(cVouchID) AS cVouchID,"
                       " %2(dRegDate) AS dRegDate, %2(cDwCode) AS cDwCode, %2(cDeptCode) AS cDeptCode,"
                       " %2(cPerson) AS cPerson, %3 FROM Ap_Detail WHERE iPeriod > ? AND COALESCE(cPZID, '') = ''"
                       " AND %4%5 GROUP BY %6 ORDER BY %6")
            .arg(procStyle, agg, amount, codes, cond, group);

    QVector<CancelOpRow> rows;
    for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
        CancelOpRow row;
        row.procStyle = r.Text(QStringLiteral("cProcStyle"));
        row.cancelNo = r.Text(QStringLiteral("cCancelNo"));
        row.vouchType = r.Text(QStringLiteral("cVouchType"));
        row.vouchId = r.Text(QStringLiteral("cVouchID"));
        row.date = r.Value(QStringLiteral("dRegDate")).toDate();
        row.dwCode = r.Text(QStringLiteral("cDwCode"));
        row.deptCode = r.Text(QStringLiteral("cDeptCode"));
        row.person = r.Text(QStringLiteral("cPerson"));
        if (type == CancelOpType::ExchGainLoss) {
            const Money d = r.Amount(QStringLiteral("iDAmount")), c = r.Amount(QStringLiteral("iCAmount"));
            row.amount = ar ? d - c : c - d;
        } else if (type != CancelOpType::Transfer && type != CancelOpType::Merge) {
            row.amount = r.Amount(QStringLiteral("iAmount"));
        }
        rows.append(row);
    }
    QVector<CancelOpRow> shown;
    for (CancelOpRow &row : rows) {
        if (type == CancelOpType::Transfer || type == CancelOpType::Merge)
            row.amount = GetProcAmount(ctx, row.procStyle, row.cancelNo);
        if (!amountPasses(filter, row.amount))
            continue;
        // One line per operation of a counterparty and document.
        if (!shown.isEmpty() && shown.constLast().cancelNo == row.cancelNo && shown.constLast().dwCode == row.dwCode &&
            (!IsDocumentPostingType(type) || shown.constLast().vouchId == row.vouchId))
            shown.last() = row;
        else
            shown.append(row);
    }
    return shown;
}
