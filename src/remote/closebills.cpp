/*
 * Builds the list of receipts and payments a site may send. conditionsOf turns the send conditions
 * into a Where of AND-joined SQL conditions whose parameters follow the same order.
 * Ap_Proc_CloseBill runs them against CloseBillView, a subquery that adds the names of the
 * counterparty, department, person and settlement style. The view binds the side itself, so its
 * parameter goes ahead of the condition parameters. Rows come back by type descending, then by
 * number, and both totals are summed over them.
 */
#include "remote/closebills.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"

namespace {

// The conditions of the candidate list, each with its value.
class Where
{
public:
    // Text and value are kept in step: each ? in m_conditions has its value at the same position
    // in m_params.
    void add(const QString &condition, const QVariant &value)
    {
        m_conditions << condition;
        m_params << value;
    }
    // For a condition with no placeholder, which adds no parameter.
    void add(const QString &condition) { m_conditions << condition; }
    // conditionsOf always adds three conditions, so the WHERE text it yields is never empty.
    QString text() const { return m_conditions.join(QStringLiteral(" AND ")); }
    const QVariantList &params() const { return m_params; }

private:
    QStringList m_conditions;
    QVariantList m_params;
};

void addStateConditions(Where &where, const CloseBillConditions &c)
{
    // Values other than 1 and 2, such as 3, add no condition, so both states pass; a null
    // cCancelMan or bSend counts as not written off or not sent.
    if (c.iHX == 1)
        where.add(QStringLiteral("COALESCE(v.cCancelMan, '') = ''"));
    else if (c.iHX == 2)
        where.add(QStringLiteral("COALESCE(v.cCancelMan, '') <> ''"));
    if (c.iSend == 1)
        where.add(QStringLiteral("COALESCE(v.bSend, 0) = 0"));
    else if (c.iSend == 2)
        where.add(QStringLiteral("COALESCE(v.bSend, 0) <> 0"));
    // Any bPrepay other than 1 leaves prepayments and other settlements alike.
    if (c.bPrepay == 1)
        where.add(QStringLiteral("COALESCE(v.bPrepay, 0) <> 0"));
}

Where conditionsOf(const CloseBillConditions &c)
{
    // Every list keeps types 48 and 49 only, leaves out settlements paid for others, and needs a
    // counterparty name, which the left join gives only when the code is in the customer or vendor
    // archive.
    Where where;
    where.add(QStringLiteral("v.cVouchType IN ('48', '49')"));
    where.add(QStringLiteral("COALESCE(v.iPayForOther, 0) = 0"));
    where.add(QStringLiteral("COALESCE(v.cDwName, '') <> ''"));
    // An empty text, an absent amount or an invalid date adds nothing, so unset conditions do not
    // narrow the list.
    const auto text = [&where](const QString &value, const char *condition) {
        if (!value.isEmpty())
            where.add(QLatin1String(condition), value);
    };
    const auto amount = [&where](const std::optional<Money> &value, const char *condition) {
        if (value)
            where.add(QLatin1String(condition), QVariant::fromValue(*value));
    };
    const auto date = [&where](const QDate &value, const char *condition) {
        if (value.isValid())
            where.add(QLatin1String(condition), value);
    };
    // The order of these calls is the order of the parameters, which must match the order of the ?
    // in the joined text.
    text(c.cVouchType, "v.cVouchType = ?");
    text(c.cExchName, "v.cexch_name = ?");
    text(c.cVouchID1, "v.cVouchID >= ?");
    text(c.cVouchID2, "v.cVouchID <= ?");
    amount(c.iAmount1, "v.iAmount_f >= ?");
    amount(c.iAmount2, "v.iAmount_f <= ?");
    amount(c.iRAmount1, "v.iRAmount_f >= ?");
    amount(c.iRAmount2, "v.iRAmount_f <= ?");
    date(c.dVouchDate1, "v.dVouchDate >= ?");
    date(c.dVouchDate2, "v.dVouchDate <= ?");
    text(c.cDwCode, "v.cDwCode = ?");
    // Department and person codes are compared with the settlement's cDeptCode and cPerson.
    text(c.cDepCode, "v.cDeptCode = ?");
    text(c.cSSCode, "v.cSSCode = ?");
    text(c.cPersonCode, "v.cPerson = ?");
    text(c.cBillMan, "v.cOperator = ?");
    text(c.cCancelMan, "v.cCancelMan = ?");
    addStateConditions(where, c);
    return where;
}

} // namespace

QString CloseBillView(bool receivables)
{
    // The counterparty name comes from Customer on the receivable side and from Vendor otherwise.
    const QString dw = receivables
                           ? QStringLiteral("LEFT JOIN Customer d ON d.cCusCode = b.cDwCode")
                           : QStringLiteral("LEFT JOIN Vendor d ON d.cVenCode = b.cDwCode");
    const QString dwName = receivables ? QStringLiteral("d.cCusName") : QStringLiteral("d.cVenName");
    // The view's ? on cFlag has to be the first parameter of any outer query that uses it; %1 is
    // the name column and %2 the join.
    return QStringLiteral("(SELECT b.*, %1 AS cDwName, dep.cDepName, p.cPersonName, s.cSSName FROM Ap_CloseBill b %2"
                          " LEFT JOIN Department dep ON dep.cDepCode = b.cDeptCode"
                          " LEFT JOIN Person p ON p.cPersonCode = b.cPerson"
                          " LEFT JOIN SettleStyle s ON s.cSSCode = b.cSSCode WHERE b.cFlag = ?)")
        .arg(dwName, dw);
}

QString CloseBillTypeName(const QString &cVouchType)
{
    // Any code other than 48 is named as a payment.
    return cVouchType == QLatin1String("48") ? QStringLiteral("收款单") : QStringLiteral("付款单");
}

CloseBillList Ap_Proc_CloseBill(const EngineContext &ctx, const CloseBillConditions &c)
{
    const Where where = conditionsOf(c);
    // An empty side in the conditions falls back to the session's side.
    const QString flag = c.cFlag.isEmpty() ? ctx.values().cFlag : c.cFlag;
    QVariantList params{flag};
    params += where.params();
    CloseBillList list;
    // Only the side AR chooses the customer view; any other flag uses the vendor view. Type
    // descending puts 49 before 48.
    KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM %1 v WHERE %2 ORDER BY v.cVouchType DESC, v.cVouchID")
                                  .arg(CloseBillView(flag == QLatin1String("AR")), where.text()),
                              params);
    Money total_f, total;
    while (r.Next()) {
        CloseBillRow row;
        row.cTypeName = CloseBillTypeName(r.Text(QStringLiteral("cVouchType")));
        row.cVouchID = r.Text(QStringLiteral("cVouchID"));
        row.dVouchDate = r.Date(QStringLiteral("dVouchDate"));
        row.cDwName = r.Text(QStringLiteral("cDwName"));
        row.cSSName = r.Text(QStringLiteral("cSSName"));
        row.cCode = r.Text(QStringLiteral("cCode"));
        row.cexch_name = r.Text(QStringLiteral("cexch_name"));
        row.iexchrate = r.Double(QStringLiteral("iExchRate"));
        row.iAmount_f = r.Amount(QStringLiteral("iAmount_f"));
        row.iAmount = r.Amount(QStringLiteral("iAmount"));
        row.cBankAccount = r.Text(QStringLiteral("cBankAccount"));
        row.cNoteNo = r.Text(QStringLiteral("cNoteNo"));
        row.csItemCode = r.Text(QStringLiteral("csItemCode"));
        row.cDepName = r.Text(QStringLiteral("cDepName"));
        row.cPersonName = r.Text(QStringLiteral("cPersonName"));
        row.cOperator = r.Text(QStringLiteral("cOperator"));
        row.cDigest = r.Text(QStringLiteral("cDigest"));
        total_f += row.iAmount_f;
        total += row.iAmount;
        list.rows << row;
    }
    // The totals stay absent when no row matched, so an empty list shows no zero totals.
    if (!list.rows.isEmpty()) {
        list.total_f = total_f;
        list.total = total;
    }
    return list;
}
