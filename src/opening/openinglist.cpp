/*
 * Builds and reads the opening-balance list. BuildOpeningFilter turns the dialog's fields into a
 * condition with bound values over the list's result columns. LoadOpeningList wraps its grouped
 * balance query in that condition and maps each result row to an OpeningListRow.
 * StoredOpeningListRow runs the same query with a one-document filter, so a single row reads
 * exactly as the list shows it, and SameListedBalance compares two such rows. OpeningListTotal and
 * OpeningTotalText net the local amounts by direction and format the result, while the remaining
 * functions map between type codes, type names, kind names and a document's stored direction.
 */
#include "opening/openinglist.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "documents/documentlookups.h"
#include "kit/kddatabase.h"
#include "opening/openingkinds.h"

namespace {

} // namespace

// Each condition refers to a column of LoadOpeningList's derived table q, not the ledger view. So
// the amount bounds test the chosen debit-or-credit sum, not the raw detail amounts.
OpeningListFilter BuildOpeningFilter(const EngineContext &ctx, const OpeningFilterFields &f)
{
    QStringList conditions;
    OpeningListFilter filter;
    // Keeps every "?" and its values in step: the values of a condition are appended right after
    // those of the previous one. For example, a subject of "2202" adds "left(cCode, ?) = ?" with
    // the values 4 and "2202".
    const auto add = [&](const QString &condition, const QVariantList &values = {}) {
        conditions << condition;
        filter.params << values;
    };
    // Only these four kind strings set a type condition; any other value, including empty, leaves
    // every type in.
    if (f.kind == QStringLiteral("采购发票"))
        add(QStringLiteral("cVouchType >= '01' AND cVouchType <= '06'"));
    else if (f.kind == QStringLiteral("应付单"))
        add(QStringLiteral("cVouchType LIKE ?"), {ctx.values().cFlag.right(1) + QLatin1Char('%')});
    else if (f.kind == QStringLiteral("预付款"))
        add(QStringLiteral("cVouchType >= '48' AND cVouchType <= '49'"));
    else if (f.kind == QStringLiteral("暂估"))
        add(QStringLiteral("cVouchType = '80'"));
    if (!f.typeCode.isEmpty())
        add(QStringLiteral("cVouchType = ?"), {f.typeCode});
    if (!f.numberFrom.isEmpty())
        add(QStringLiteral("cVouchID >= ?"), {f.numberFrom});
    if (!f.numberTo.isEmpty())
        add(QStringLiteral("cVouchID <= ?"), {f.numberTo});
    if (f.dateFrom.isValid())
        add(QStringLiteral("dVouchDate >= ?"), {f.dateFrom});
    if (f.dateTo.isValid())
        add(QStringLiteral("dVouchDate <= ?"), {f.dateTo});
    // A parent subject or department takes its children: prefix, no pattern from the user.
    if (!f.subject.isEmpty())
        add(QStringLiteral("left(cCode, ?) = ?"), {int(f.subject.size()), f.subject});
    if (!f.currency.isEmpty())
        add(QStringLiteral("cExch_Name = ?"), {f.currency});
    if (!f.dwCode.isEmpty())
        add(QStringLiteral("cDwCode = ?"), {f.dwCode});
    // Zero sets no sign condition. The sign is tested on iAmount_f as the query computes it.
    if (f.direction > 0)
        add(QStringLiteral("iAmount_f > 0"));
    else if (f.direction < 0)
        add(QStringLiteral("iAmount_f < 0"));
    // An unset optional sets no bound, while a set one of zero does bound the amount.
    if (f.amountFFrom)
        add(QStringLiteral("iAmount_f >= ?"), {QVariant::fromValue(*f.amountFFrom)});
    if (f.amountFTo)
        add(QStringLiteral("iAmount_f <= ?"), {QVariant::fromValue(*f.amountFTo)});
    if (f.amountFrom)
        add(QStringLiteral("iAmount >= ?"), {QVariant::fromValue(*f.amountFrom)});
    if (f.amountTo)
        add(QStringLiteral("iAmount <= ?"), {QVariant::fromValue(*f.amountTo)});
    if (!f.itemCode.isEmpty())
        add(QStringLiteral("cItemCode = ?"), {f.itemCode});
    if (!f.deptCode.isEmpty())
        add(QStringLiteral("left(cDeptCode, ?) = ?"), {int(f.deptCode.size()), f.deptCode});
    if (!f.personCode.isEmpty())
        add(QStringLiteral("cPerson = ?"), {f.personCode});
    if (!f.digest.isEmpty())
        add(QStringLiteral("InStr(cDigest, ?) > 0"), {f.digest});
    // With no fields set, `where` stays empty, and isEmpty() then tells LoadOpeningList to add no
    // outer WHERE.
    filter.where = conditions.join(QStringLiteral(" AND "));
    return filter;
}

QString OpeningLedgerView(const EngineContext &ctx)
{
    // The two views are read with the same columns by LoadOpeningList.
    return ctx.isReceivables() ? QStringLiteral("Ap_DetailCust") : QStringLiteral("Ap_DetailVend");
}

QVector<OpeningListRow> LoadOpeningList(const EngineContext &ctx, const OpeningListFilter &filter,
                                        const QString &orderClause)
{
    // One row per document and counterparty with a balance; the direction
    // is debit when a debit sum is not zero, each amount that debit sum or
    // else the credit sum.
    QString sql = QStringLiteral(
        "SELECT * FROM (SELECT cVouchType, MAX(cTypeName) AS cTypeName, cVouchID, MAX(dVouchDate) AS dVouchDate,"
        " cDwCode, MAX(cDwName) AS cDwName, MAX(cCode) AS cCode, MAX(cExch_Name) AS cExch_Name,"
        " MAX(cDigest) AS cDigest,"
        " CASE WHEN SUM(iDAmount_f) <> 0 OR SUM(iDAmount) <> 0 THEN 1 ELSE 0 END AS bD_c,"
        " CASE WHEN SUM(iDAmount_f) <> 0 THEN SUM(iDAmount_f) ELSE SUM(iCAmount_f) END AS iAmount_f,"
        " CASE WHEN SUM(iDAmount) <> 0 THEN SUM(iDAmount) ELSE SUM(iCAmount) END AS iAmount,"
        " MAX(cDeptCode) AS cDeptCode, MAX(cDepName) AS cDepName, MAX(cItem_Class) AS cItem_Class,"
        " MAX(cItemCode) AS cItemCode, MAX(cPerson) AS cPerson, MAX(cPersonName) AS cPersonName,"
        " MAX(Auto_ID) AS iLast"
        " FROM %1 WHERE iPeriod = 0 AND cFlag = ? GROUP BY cVouchType, cVouchID, cDwCode, cFlag"
        " HAVING SUM(iDAmount_f - iCAmount_f) <> 0 OR SUM(iDAmount - iCAmount) <> 0) q")
                      .arg(OpeningLedgerView(ctx));
    // The inner query's cFlag placeholder comes first in the SQL, so its value must lead. The
    // filter's values follow in the order of its conditions.
    QVariantList params{ctx.values().cFlag};
    if (!filter.isEmpty()) {
        // The filter is applied to the grouped result q, so it can test the aggregated amounts and
        // bD_c.
        sql += QStringLiteral(" WHERE ") + filter.where;
        params << filter.params;
    }
    // iLast is the highest Auto_ID of a group, so the default order puts the groups whose latest
    // detail row was written last at the end.
    sql += QStringLiteral(" ORDER BY ") + (orderClause.isEmpty() ? QStringLiteral("iLast") : orderClause);
    QVector<OpeningListRow> rows;
    for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
        OpeningListRow row;
        row.typeCode = r.Text(QStringLiteral("cVouchType"));
        const bool prepayment = row.typeCode == QLatin1String("49");
        // Rows lacking a required value are skipped rather than shown with blanks. A person code
        // with no person name also skips the row, while a row with no person at all is kept.
        if ((!prepayment && r.IsNull(QStringLiteral("cTypeName"))) || r.IsNull(QStringLiteral("cDwName"))
            || r.IsNull(QStringLiteral("cExch_Name"))
            || (!r.IsNull(QStringLiteral("cPerson")) && r.IsNull(QStringLiteral("cPersonName"))))
            continue;
        row.typeName = prepayment ? QStringLiteral("预付款") : r.Text(QStringLiteral("cTypeName"));
        row.number = r.Text(QStringLiteral("cVouchID"));
        row.date = r.Date(QStringLiteral("dVouchDate"));
        row.dwCode = r.Text(QStringLiteral("cDwCode"));
        row.dwName = r.Text(QStringLiteral("cDwName"));
        row.code = r.Text(QStringLiteral("cCode"));
        row.currency = r.Text(QStringLiteral("cExch_Name"));
        row.digest = r.Text(QStringLiteral("cDigest"));
        // bD_c is 1 whenever the debit sum in either currency is not zero, and that same test
        // chose the debit sums as the amounts.
        row.direction = r.Int(QStringLiteral("bD_c")) ? QStringLiteral("借") : QStringLiteral("贷");
        row.amount_f = r.Amount(QStringLiteral("iAmount_f"));
        row.amount = r.Amount(QStringLiteral("iAmount"));
        row.deptCode = r.Text(QStringLiteral("cDeptCode"));
        row.deptName = r.Text(QStringLiteral("cDepName"));
        const QString itemClass = r.Text(QStringLiteral("cItem_Class"));
        const QString itemCode = r.Text(QStringLiteral("cItemCode"));
        // The item is kept only when both class and code are present, so the name lookup never
        // runs on half an item.
        if (!itemClass.isEmpty() && !itemCode.isEmpty()) {
            row.itemClass = itemClass;
            row.itemCode = itemCode;
            row.itemName = ItemCodeName(ctx, itemClass, itemCode, 1);
        }
        // A Null cPerson leaves both person fields empty.
        if (!r.IsNull(QStringLiteral("cPerson"))) {
            row.personCode = r.Text(QStringLiteral("cPerson"));
            row.personName = r.Text(QStringLiteral("cPersonName"));
        }
        rows.append(row);
    }
    return rows;
}

std::optional<OpeningListRow> StoredOpeningListRow(const EngineContext &ctx, const QString &type,
                                                   const QString &number, const QString &dwCode)
{
    // Its three conditions name columns of q, so they go through the list's own query and HAVING.
    // A document with a zero balance for that counterparty yields no row.
    const OpeningListFilter one{QStringLiteral("cVouchType = ? AND cVouchID = ? AND cDwCode = ?"),
                                {type, number, dwCode}};
    // No order clause is given, so the default iLast order applies. The first row is returned if
    // more than one matches.
    const QVector<OpeningListRow> rows = LoadOpeningList(ctx, one);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.constFirst();
}

bool SameListedBalance(const OpeningListRow &a, const OpeningListRow &b)
{
    // Amounts are compared after rounding to two places, so 100.004 and 100.001 both count as
    // 100.00. Names, currency and digest are not compared.
    return a.date == b.date && a.dwCode == b.dwCode && a.amount_f.rounded(2) == b.amount_f.rounded(2)
        && a.amount.rounded(2) == b.amount.rounded(2);
}

Money OpeningListTotal(const QVector<OpeningListRow> &rows)
{
    Money net;
    for (const OpeningListRow &row : rows)
        net += row.direction == QStringLiteral("借") ? row.amount : -row.amount;
    return net;
}

QString OpeningTotalText(Money net)
{
    // Zero gets no direction prefix.
    if (net.isZero())
        return QStringLiteral("0.00");
    // A positive net gets "借 " and a negative one "贷 ", each followed by the absolute value, so
    // -300 shows with "贷 ".
    return (net > Money() ? QStringLiteral("借 ") : QStringLiteral("贷 ")) + net.abs().toGroupedString();
}

QString OpeningTypeOfName(const EngineContext &ctx, const QString &typeName)
{
    // These names map to fixed codes before the side's own type lookup is consulted.
    if (typeName == QStringLiteral("预收款") || typeName == QStringLiteral("收款单"))
        return QStringLiteral("48");
    if (typeName == QStringLiteral("预付款") || typeName == QStringLiteral("付款单"))
        return QStringLiteral("49");
    // Any other name goes to GetVouchTypeName; an unknown name gives whatever that lookup returns.
    return GetVouchTypeName(ctx, typeName, 1);
}

QString OpeningKindName(const QString &type)
{
    // The checks run in this order, and a type matching none of them gets an empty kind name.
    if (OpeningTypeInRange(type, "01", "06") || OpeningTypeInRange(type, "26", "29"))
        return QStringLiteral("发票");
    if (OpeningTypeInRange(type, "P0", "P9") || OpeningTypeInRange(type, "R0", "R9"))
        return QStringLiteral("应付单");
    if (type == QLatin1String("50") || type == QLatin1String("51"))
        return QStringLiteral("应付票据");
    if (type == QLatin1String("48") || type == QLatin1String("49"))
        return QStringLiteral("预付款");
    return {};
}

bool GetStoredDirection(const EngineContext &ctx, const QString &type, const QString &number)
{
    // Type 50 and 51 documents are always reported as credit, with no table read.
    if (type == QLatin1String("50") || type == QLatin1String("51"))
        return true;
    // Only 49 gives true here; 48 gives false.
    if (type == QLatin1String("48") || type == QLatin1String("49"))
        return type == QLatin1String("49");
    // True only when a stored flag exists, is not Null and equals 0. A missing document or a Null
    // flag gives false.
    const auto notSet = [&](const QString &sql) {
        const QVariant flag = ctx.db.Scalar(sql, {type, number});
        return flag.isValid() && !flag.isNull() && flag.toInt() == 0;
    };
    if (OpeningTypeInRange(type, "P0", "P9") || OpeningTypeInRange(type, "R0", "R9"))
        return notSet(QStringLiteral("SELECT bD_C FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"));
    if (OpeningTypeInRange(type, "01", "06"))
        return notSet(QStringLiteral("SELECT bNegative FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?"));
    if (OpeningTypeInRange(type, "26", "29"))
        return notSet(QStringLiteral("SELECT bReturnFlag FROM SaleBillVouch WHERE cVouchType = ? AND cSBVCode = ?"));
    // Types outside every checked range give false.
    return false;
}
