/*
 * Finds the open documents whose credit period or first discount period ends by the alert date
 * plus the days ahead, and turns them into grid rows with totals. Ap_Proc_Alert checks the side
 * flag and builds a filter from the conditions. It wraps documentsSql's union of invoices and
 * other documents as a derived table joined to payment terms and the counterparty, then reads each
 * result into a Row. gridRows formats those rows, looking up item names and, where the
 * counterparty has a credit line, the alarm level through creditBalance and GetAlarmLevel. A
 * condition text that cannot be read as a date or amount throws KdError before any query runs.
 */
#include "analysis/alert.h"

#include "analysis/ageintervals.h"
#include "analysis/aging.h"
#include "common/currency.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "documents/documentlookups.h"
#include "kit/kderror.h"
#include "kit/kdlike.h"

namespace Alert {

namespace {

// Any flag other than AR is treated as the payables side; Ap_Proc_Alert rejects other flags before
// these helpers are used.
bool isAr(const Conditions &c)
{
    return c.cFlag == QLatin1String("AR");
}

// Invoices and other documents of the side in one shape, with their open
// balance, audit date, voucher and whether they are red: a payable
// document on the debit side, a receivable one on the credit side.
QString documentsSql(const Conditions &c)
{
    const bool ar = isAr(c);
    // Both invoice branches leave %1 for the red flag, so they yield the same columns in the same
    // order as the documents branch; UNION ALL pairs columns by position. Only the receivables
    // invoices drop those whose head carries an invalidator.
    const QString invoices = ar
        ? QStringLiteral("SELECT q.cVouchType, q.cTypeName, q.cVouchID, q.dVouchDate, q.cDwCode, q.cDwName,"
                         " q.cDeptCode, q.cDepName, q.cPerson, q.cPersonName, h.cItem_Class, h.cItemCode,"
                         " q.cExch_Name AS cexch_name, q.iExchRate, q.cPayCode, q.cCheckMan, h.cMemo AS cDigest,"
                         " q.cCode, q.iAmount_f, q.iAmount, q.iRAmount_f, q.iRAmount, q.cPZNum, %1"
                         " FROM Ap_SalBill q JOIN SaleBillVouch h ON h.SBVID = q.iID"
                         " WHERE (h.cInvalider IS NULL OR h.cInvalider = '')")
        : QStringLiteral("SELECT q.cVouchType, q.cTypeName, q.cVouchID, q.dVouchDate, q.cDwCode, q.cDwName,"
                         " q.cDeptCode, q.cDepName, q.cPerson, q.cPersonName, h.cItem_Class, h.cItemCode,"
                         " q.cExch_Name AS cexch_name, q.iExchRate, q.cPayCode, q.cCheckMan, h.cPBVMemo AS cDigest,"
                         " q.cCode, q.iAmount_f, q.iAmount, q.iRAmount_f, q.iRAmount, q.cPZNum, %1"
                         " FROM Ap_PurBill q JOIN PurBillVouch h ON h.PBVID = q.iID");
    // %1 picks the side's document table, and %2 and %3 make the red test and the ledger flag. On
    // AR a row is red when bD_C equals 0; on AP it is red when bD_C is anything but 0.
    const QString documents =
        QStringLiteral("SELECT q.cVouchType, q.cTypeName, q.cVouchID, q.dVouchDate, q.cDwCode, q.cDwName,"
                       " q.cDeptCode, q.cDepName, q.cPerson, q.cPersonName, v.cItem_Class, v.cItemCode,"
                       " q.cExch_Name AS cexch_name, q.iExchRate, q.cPayCode, q.cCheckMan, q.cDigest,"
                       " q.cCode, q.iAmount_f, q.iAmount, q.iRAmount_f, q.iRAmount, q.cPZNum,"
                       " CASE WHEN q.bD_C %2 0 THEN 1 ELSE 0 END AS bRed"
                       // by type and number: the part of a merged document
                       // another vendor holds is a row of its own
                       " FROM %1 q JOIN Ap_Vouch v ON v.cVouchType = q.cVouchType AND v.cVouchID = q.cVouchID"
                       " AND v.cFlag = '%3'")
            .arg(ar ? QStringLiteral("Ap_ARVch") : QStringLiteral("Ap_APVch"), ar ? QStringLiteral("=") : QStringLiteral("<>"),
                 ar ? QStringLiteral("AR") : QStringLiteral("AP"));
    // An invoice counts as red when it is flagged negative or when its amount is below zero; a
    // NULL flag counts as not negative.
    const QString redInvoice =
        QStringLiteral("CASE WHEN COALESCE(q.bNegative, 0) <> 0 OR q.iAmount < 0 THEN 1 ELSE 0 END AS bRed");
    // UNION ALL keeps duplicates, so an invoice and a document with equal fields stay two rows.
    return invoices.arg(redInvoice) + QStringLiteral(" UNION ALL ") + documents;
}

// Reads a condition date through TypedDate and throws KdError rather than passing an invalid date
// to the query.
QDate dateParam(const QString &text)
{
    const QDate date = TypedDate(text);
    if (!date.isValid())
        throw KdError(QStringLiteral("日期非法！"));
    return date;
}

// Surrounding spaces are ignored; text that Money cannot parse throws KdError rather than becoming
// a zero bound.
Money amountParam(const QString &text)
{
    bool ok = false;
    const Money value = Money::fromString(text.trimmed(), &ok);
    if (!ok)
        throw KdError(QStringLiteral("金额不合法！"));
    return value;
}

// A WHERE fragment in which each added condition begins with AND and carries one placeholder;
// params keep the same order as those placeholders.
struct Filter
{
    QString sql;
    QVariantList params;
    void add(const QString &condition, const QVariant &value)
    {
        sql += QStringLiteral(" AND ") + condition;
        params << value;
    }
};

// Empty texts add nothing, so an empty Conditions filters on nothing, and each bound is inclusive.
// Every condition refers to the derived table's alias a.
Filter filterOf(const Conditions &c)
{
    Filter f;
    if (!c.cDwCode1.isEmpty())
        f.add(QStringLiteral("a.cDwCode >= ?"), c.cDwCode1);
    if (!c.cDwCode2.isEmpty())
        f.add(QStringLiteral("a.cDwCode <= ?"), c.cDwCode2);
    // Only the first character of the class is used, as a prefix of the type code.
    if (!c.cVouchClass.isEmpty())
        f.add(QStringLiteral("a.cVouchType LIKE ? ESCAPE '!'"), KdLikePrefix(c.cVouchClass.left(1)));
    if (!c.cVouchType.isEmpty())
        f.add(QStringLiteral("a.cVouchType = ?"), c.cVouchType);
    if (!c.cVouchID1.isEmpty())
        f.add(QStringLiteral("a.cVouchID >= ?"), c.cVouchID1);
    if (!c.cVouchID2.isEmpty())
        f.add(QStringLiteral("a.cVouchID <= ?"), c.cVouchID2);
    if (!c.dVouchDate1.isEmpty())
        f.add(QStringLiteral("a.dVouchDate >= ?"), dateParam(c.dVouchDate1));
    if (!c.dVouchDate2.isEmpty())
        f.add(QStringLiteral("a.dVouchDate <= ?"), dateParam(c.dVouchDate2));
    // The audit date is the registration date of the document's ledger rows.
    const QString regDate = QStringLiteral("(SELECT MIN(r.dRegDate) FROM Ap_Detail r WHERE r.cFlag = '%1'"
                                           " AND r.cVouchType = a.cVouchType AND r.cVouchID = a.cVouchID)")
                                .arg(isAr(c) ? QStringLiteral("AR") : QStringLiteral("AP"));
    // The subquery is repeated for each bound. A document with no ledger rows has a NULL audit
    // date and fails either bound.
    if (!c.dRegDate1.isEmpty())
        f.add(regDate + QStringLiteral(" >= ?"), dateParam(c.dRegDate1));
    if (!c.dRegDate2.isEmpty())
        f.add(regDate + QStringLiteral(" <= ?"), dateParam(c.dRegDate2));
    if (!c.cExchname.isEmpty())
        f.add(QStringLiteral("a.cexch_name = ?"), c.cExchname);
    if (!c.iAmount1.isEmpty())
        f.add(QStringLiteral("a.iAmount >= ?"), QVariant::fromValue(amountParam(c.iAmount1)));
    if (!c.iAmount2.isEmpty())
        f.add(QStringLiteral("a.iAmount <= ?"), QVariant::fromValue(amountParam(c.iAmount2)));
    if (!c.iRAmount1.isEmpty())
        f.add(QStringLiteral("a.iRAmount >= ?"), QVariant::fromValue(amountParam(c.iRAmount1)));
    if (!c.iRAmount2.isEmpty())
        f.add(QStringLiteral("a.iRAmount <= ?"), QVariant::fromValue(amountParam(c.iRAmount2)));
    if (!c.cDepCode.isEmpty())
        f.add(QStringLiteral("a.cDeptCode = ?"), c.cDepCode);
    if (!c.cPersonCode.isEmpty())
        f.add(QStringLiteral("a.cPerson = ?"), c.cPersonCode);
    if (!c.cCode.isEmpty())
        f.add(QStringLiteral("a.cCode = ?"), c.cCode);
    if (!c.cItemCode.isEmpty())
        f.add(QStringLiteral("a.cItemCode = ?"), c.cItemCode);
    // An empty checker counts as unaudited, just as a NULL one does. Values of iCheck or iBill
    // other than 1 and 2 add no condition.
    const QString audited = QStringLiteral("COALESCE(a.cCheckMan, '') <> ''");
    if (c.iCheck == 1)
        f.sql += QStringLiteral(" AND ") + audited;
    else if (c.iCheck == 2)
        f.sql += QStringLiteral(" AND NOT (") + audited + QLatin1Char(')');
    if (c.iBill == 1)
        f.sql += QStringLiteral(" AND a.cPZNum IS NOT NULL");
    else if (c.iBill == 2)
        f.sql += QStringLiteral(" AND a.cPZNum IS NULL");
    return f;
}

} // namespace

QVector<Row> Ap_Proc_Alert(EngineContext &ctx, const Conditions &c)
{
    // Only AP and AR are accepted, because every helper here treats a non-AR flag as AP.
    if (c.cFlag != QLatin1String("AP") && c.cFlag != QLatin1String("AR"))
        throw KdError(QStringLiteral("报警查询的应收应付标志不正确。"));
    const QDate today = dateParam(c.dCurDate);
    const bool discount = c.iAlertType == 1;
    // A discount period runs to the first discount days of the terms; a
    // document whose terms give none has no discount to lose.
    const QString due = discount ? QStringLiteral("AddDays(a.dVouchDate, p.iPayFaDays1)")
                                 : QStringLiteral("AddDays(a.dVouchDate, COALESCE(p.iPayCreDays, 0))");
    const Filter f = filterOf(c);
    // A red document is a credit, not a payment falling due.
    const QString credit = isAr(c) ? QStringLiteral("iCusCreLine") : QStringLiteral("iVenCreLine");
    const QString party = isAr(c) ? QStringLiteral("Customer d ON d.cCusCode") : QStringLiteral("Vendor d ON d.cVenCode");
    // ORDER BY 16 is the position of dExpireDate, so the list runs by due date, then by
    // counterparty, type and number. Only open documents (iRAmount not 0) that are not red are
    // kept. The LEFT JOINs keep documents with no terms or no counterparty record, whose pay name
    // and credit line then read as empty. In credit mode missing credit days count as 0, so such a
    // document falls due on its own date.
    const QString sql =
        QStringLiteral("SELECT a.cTypeName, a.cVouchID, a.dVouchDate, a.cDwName, a.cDepName, a.cPersonName,"
                       " a.cItemCode, a.cItem_Class, a.cexch_name, a.iExchRate, a.iAmount_f, a.iRAmount_f,"
                       " a.iAmount, a.iRAmount, p.cPayName, %1 AS dExpireDate, a.cDigest, d.%2 AS iCreLine,"
                       " a.cDwCode"
                       " FROM (%3) a LEFT JOIN PayCondition p ON p.cPayCode = a.cPayCode LEFT JOIN %4 = a.cDwCode"
                       " WHERE a.iRAmount <> 0 AND a.bRed = 0%5%6 AND %1 <= ?"
                       " ORDER BY 16, a.cDwCode, a.cVouchType, a.cVouchID")
            .arg(due, credit, documentsSql(c), party,
                 discount ? QStringLiteral(" AND COALESCE(p.iPayFaDays1, 0) > 0") : QString(), f.sql);
    // Filter parameters come first and the due bound last, which is the order in which their
    // placeholders appear in the SQL.
    QVariantList params = f.params;
    // With 7 days ahead and 30 credit days, a document is listed when it is dated at least 23 days
    // before the alert date.
    params << today.addDays(c.iAlertDays);
    QVector<Row> rows;
    // Columns are read by name, so their position in the SELECT matters only to ORDER BY 16.
    for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
        Row row;
        row.cTypeName = r.Text(QStringLiteral("cTypeName"));
        row.cVouchID = r.Text(QStringLiteral("cVouchID"));
        row.dVouchDate = KdValues::date(r.Value(QStringLiteral("dVouchDate")));
        row.cDwName = r.Text(QStringLiteral("cDwName"));
        row.cDepName = r.Text(QStringLiteral("cDepName"));
        row.cPersonName = r.Text(QStringLiteral("cPersonName"));
        row.cItemCode = r.Text(QStringLiteral("cItemCode"));
        row.cItem_Class = r.Text(QStringLiteral("cItem_Class"));
        row.cexch_name = r.Text(QStringLiteral("cexch_name"));
        row.iexchrate = r.Double(QStringLiteral("iExchRate"));
        // Amounts that the documents leave empty count as 0 in the totals.
        row.iAmount_f = r.Amount(QStringLiteral("iAmount_f"));
        row.iRAmount_f = r.Amount(QStringLiteral("iRAmount_f"));
        row.iAmount = r.Amount(QStringLiteral("iAmount"));
        row.iRAmount = r.Amount(QStringLiteral("iRAmount"));
        row.cPayName = r.Text(QStringLiteral("cPayName"));
        row.dExpireDate = KdValues::date(r.Value(QStringLiteral("dExpireDate")));
        row.cDigest = r.Text(QStringLiteral("cDigest"));
        row.iCreLine = r.Double(QStringLiteral("iCreLine"));
        row.cDwCode = r.Text(QStringLiteral("cDwCode"));
        rows.append(row);
    }
    return rows;
}

QString GetAlarmLevel(EngineContext &ctx, double ratio)
{
    // In percent, as the levels are kept; single precision as the levels were set.
    const double p = double(float(ratio * 100.0f));
    // p is ratio times 100 passed through single precision, so a ratio of 0.85 gives about 85. The
    // level taken has the largest lower bound iRate not above p and an upper bound iRate1 above p
    // or 0, with ties broken by cNum. The side comes from the session values.
    const QVariant level = ctx.db.Scalar(
        QStringLiteral("SELECT iRate2 FROM Ap_AlarmSet WHERE cFlag = ? AND iRate <= ? AND (iRate1 > ? OR iRate1 = 0)"
                       " ORDER BY iRate DESC, cNum LIMIT 1"),
        {ctx.values().cFlag, p, p});
    // A missing row and a NULL level both give an empty text.
    return level.isValid() && !level.isNull() ? level.toString() : QString();
}

bool GetAlarmLevels(EngineContext &ctx)
{
    // Reports whether the query yields a value for the session's side.
    return ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_AlarmSet WHERE cFlag = ? LIMIT 1"), {ctx.values().cFlag})
        .isValid();
}

Money creditBalance(EngineContext &ctx, const QString &dwCode)
{
    const Money balance = Analysis::GetDwBalance(ctx, dwCode);
    // On payables the balance from GetDwBalance is negated before it is set against the credit
    // line.
    return ctx.isReceivables() ? balance : -balance;
}

// Each row gets 16 cells, with the four amounts at indexes 9 to 12; a 17th cell holds the alarm
// level when the row has a credit line.
QVector<QStringList> gridRows(EngineContext &ctx, const QVector<Row> &rows)
{
    QVector<QStringList> out;
    Money amount_f, rAmount_f, amount, rAmount;
    const auto dateText = [](const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); };
    for (const Row &r : rows) {
        // The item name is looked up only for rows with an item code, together with that row's
        // item class.
        QStringList cells{r.cTypeName, r.cVouchID, dateText(r.dVouchDate), r.cDwName, r.cDepName, r.cPersonName,
                          r.cItemCode.isEmpty() ? QString() : ItemCodeName(ctx, r.cItem_Class, r.cItemCode, 1),
                          r.cexch_name, RateText(r.iexchrate),
                          Aging::amountText(r.iAmount_f, true), Aging::amountText(r.iRAmount_f, true),
                          Aging::amountText(r.iAmount, true), Aging::amountText(r.iRAmount, true), r.cPayName,
                          dateText(r.dExpireDate), r.cDigest};
        // A zero credit line would divide by zero, so such rows get no level cell. The ratio uses
        // the counterparty's balance, not the document amount: a balance of 8500 against a line of
        // 10000 gives 0.85.
        if (r.iCreLine != 0)
            cells << GetAlarmLevel(ctx, creditBalance(ctx, r.cDwCode).toDouble() / r.iCreLine);
        out.append(cells);
        // The sums run over every listed row.
        amount_f += r.iAmount_f;
        rAmount_f += r.iRAmount_f;
        amount += r.iAmount;
        rAmount += r.iRAmount;
    }
    if (!rows.isEmpty()) {
        // Nine empty cells place the appended sums at indexes 9 to 12, under the amount columns;
        // later cells are absent rather than empty.
        QStringList total(9);
        total[0] = QStringLiteral("合计");
        total << Aging::amountText(amount_f, true) << Aging::amountText(rAmount_f, true)
              << Aging::amountText(amount, true) << Aging::amountText(rAmount, true);
        out.append(total);
    }
    return out;
}

} // namespace Alert
