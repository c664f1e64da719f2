#include "documents/vouchlistquery.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"

#include <QStringList>

namespace {

// Invoices of a side: head, line totals and whether a cash settlement was
// entered with the invoice. The flag of the side is the one parameter.
QString purchaseInvoices()
{
    return QStringLiteral(
        "SELECT h.cPBVBillType AS cVouchType, h.cPBVCode AS cVouchID, h.dPBVDate AS dVouchDate,"
        " NoCase(COALESCE(h.cUnitCode, h.cVenCode)) AS cDwCode, h.cDepCode AS cDepCode, h.cPersonCode AS cPersonCode,"
        " h.cexch_name AS cexch_name, COALESCE(l.iAmount_f, 0) AS iAmount_f, COALESCE(l.iAmount, 0) AS iAmount,"
        " COALESCE(l.iRAmount_f, 0) AS iRAmount_f, COALESCE(l.iRAmount, 0) AS iRAmount,"
        " h.cPBVVerifier AS cCheckMan, h.dSDate AS dSDate, CASE WHEN h.bNegative <> 0 THEN 1 ELSE 0 END AS bRed,"
        " h.cPBVMemo AS cDigest, 1 AS bInvoice,"
        " CASE WHEN EXISTS (SELECT 1 FROM Ap_CloseBill c WHERE c.cCoVouchType = h.cPBVBillType"
        " AND c.cCoVouchID = h.cPBVCode AND c.cFlag = ?) THEN 1 ELSE 0 END AS bCash"
        " FROM PurBillVouch h LEFT JOIN (SELECT PBVID, SUM(iOriSum) AS iAmount_f, SUM(iSum) AS iAmount,"
        " SUM(iOriSum - COALESCE(iOriTotal, 0)) AS iRAmount_f, SUM(iSum - COALESCE(iTotal, 0)) AS iRAmount"
        " FROM PurBillVouchs GROUP BY PBVID) l ON l.PBVID = h.PBVID"
        " WHERE COALESCE(h.bFirst, 0) = 0");
}

QString salesInvoices()
{
    return QStringLiteral(
        "SELECT h.cVouchType AS cVouchType, h.cSBVCode AS cVouchID, h.dDate AS dVouchDate,"
        " h.cCusCode AS cDwCode, h.cDepCode AS cDepCode, h.cPersonCode AS cPersonCode,"
        " h.cexch_name AS cexch_name, COALESCE(l.iAmount_f, 0) AS iAmount_f, COALESCE(l.iAmount, 0) AS iAmount,"
        " COALESCE(l.iRAmount_f, 0) AS iRAmount_f, COALESCE(l.iRAmount, 0) AS iRAmount,"
        " h.cVerifier AS cCheckMan, CAST(NULL AS DATE) AS dSDate,"
        " CASE WHEN h.bReturnFlag <> 0 THEN 1 ELSE 0 END AS bRed, h.cMemo AS cDigest, 1 AS bInvoice,"
        " CASE WHEN EXISTS (SELECT 1 FROM Ap_CloseBill c WHERE c.cCoVouchType = h.cVouchType"
        " AND c.cCoVouchID = h.cSBVCode AND c.cFlag = ?) THEN 1 ELSE 0 END AS bCash"
        " FROM SaleBillVouch h LEFT JOIN (SELECT SBVID, SUM(iSum) AS iAmount_f, SUM(iNatSum) AS iAmount,"
        " SUM(iSum - COALESCE(iExchSum, 0)) AS iRAmount_f, SUM(iNatSum - COALESCE(iMoneySum, 0)) AS iRAmount"
        " FROM SaleBillVouchs GROUP BY SBVID) l ON l.SBVID = h.SBVID"
        " WHERE COALESCE(h.bFirst, 0) = 0");
}

// Other documents entered through the card (opening ones have their own
// list). A payable document is red when it stands on the debit side, a
// receivable one when it stands on the credit side.
QString otherDocuments(bool receivables)
{
    return QStringLiteral(
               "SELECT a.cVouchType AS cVouchType, a.cVouchID AS cVouchID, a.dVouchDate AS dVouchDate,"
               " a.cDwCode AS cDwCode, a.cDeptCode AS cDepCode, a.cPerson AS cPersonCode,"
               " a.cexch_name AS cexch_name, a.iAmount_f AS iAmount_f, a.iAmount AS iAmount,"
               " a.iRAmount_f AS iRAmount_f, a.iRAmount AS iRAmount, a.cCheckMan AS cCheckMan,"
               " CAST(NULL AS DATE) AS dSDate, CASE WHEN a.bD_C %1 0 THEN 1 ELSE 0 END AS bRed,"
               " a.cDigest AS cDigest, 0 AS bInvoice, 0 AS bCash"
               " FROM Ap_Vouch a WHERE a.cFlag = ? AND COALESCE(a.bStartFlag, 0) = 0")
        .arg(receivables ? QStringLiteral("=") : QStringLiteral("<>"));
}

Money typedAmount(const QString &text)
{
    bool ok = false;
    const Money amount = ListAmountValue(text, &ok);
    if (!ok)
        throw KdError(QStringLiteral("金额不合法！"));
    return amount;
}

class Conditions
{
public:
    void add(const QString &condition, const QVariant &value = {})
    {
        m_text += QStringLiteral(" AND ") + condition;
        if (value.isValid())
            m_params.append(value);
    }
    const QString &text() const { return m_text; }
    const QVariantList &params() const { return m_params; }

private:
    QString m_text;
    QVariantList m_params;
};

QVariant moneyValue(const QString &text)
{
    return QVariant::fromValue(typedAmount(text));
}

} // namespace

QList<VouchListRow> Ap_Proc_Vouch(const EngineContext &ctx, const VouchListFilter &f)
{
    const QString side = ctx.values().cFlag;
    const bool receivables = ctx.isReceivables();

    Conditions where;
    if (!f.cVouchType.isEmpty())
        where.add(QStringLiteral("v.cVouchType = ?"), f.cVouchType);
    if (!f.cDwCode1.isEmpty() && f.cDwCode2.isEmpty()) {
        where.add(QStringLiteral("v.cDwCode = ?"), f.cDwCode1);
    } else {
        if (!f.cDwCode1.isEmpty())
            where.add(QStringLiteral("v.cDwCode >= ?"), f.cDwCode1);
        if (!f.cDwCode2.isEmpty())
            where.add(QStringLiteral("v.cDwCode <= ?"), f.cDwCode2);
    }
    if (!f.cVouchID1.isEmpty())
        where.add(QStringLiteral("v.cVouchID >= ?"), f.cVouchID1);
    if (!f.cVouchID2.isEmpty())
        where.add(QStringLiteral("v.cVouchID <= ?"), f.cVouchID2);
    for (const std::optional<QDate> &date : {f.dVouchDate1, f.dVouchDate2})
        if (date && !date->isValid())
            throw KdError(QStringLiteral("日期非法!"));
    if (f.dVouchDate1)
        where.add(QStringLiteral("v.dVouchDate >= ?"), *f.dVouchDate1);
    if (f.dVouchDate2)
        where.add(QStringLiteral("v.dVouchDate <= ?"), *f.dVouchDate2);
    if (!f.cExchName.isEmpty())
        where.add(QStringLiteral("v.cexch_name = ?"), f.cExchName);
    if (!f.bDir.isNull() && f.bDir.isValid())
        where.add(f.bDir.toInt() != 0 ? QStringLiteral("v.bRed = 0") : QStringLiteral("v.bRed = 1"));
    if (!f.iAmount_f1.trimmed().isEmpty())
        where.add(QStringLiteral("v.iAmount_f >= ?"), moneyValue(f.iAmount_f1));
    if (!f.iAmount_f2.trimmed().isEmpty())
        where.add(QStringLiteral("v.iAmount_f <= ?"), moneyValue(f.iAmount_f2));
    if (!f.iAmount1.trimmed().isEmpty())
        where.add(QStringLiteral("v.iAmount >= ?"), moneyValue(f.iAmount1));
    if (!f.iAmount2.trimmed().isEmpty())
        where.add(QStringLiteral("v.iAmount <= ?"), moneyValue(f.iAmount2));
    if (!f.cDepCode.isEmpty())
        where.add(QStringLiteral("v.cDepCode = ?"), f.cDepCode);
    if (!f.cPersonCode.isEmpty())
        where.add(QStringLiteral("v.cPersonCode = ?"), f.cPersonCode);
    if (f.iCheck == 1)
        where.add(QStringLiteral("v.cCheckMan IS NOT NULL"));
    else if (f.iCheck == 2)
        where.add(QStringLiteral("v.cCheckMan IS NULL"));
    // Reimbursement is a purchase invoice's state; other documents pass.
    if (!receivables && f.iSettle == 1)
        where.add(QStringLiteral("(v.bInvoice = 0 OR v.dSDate IS NOT NULL)"));
    else if (!receivables && f.iSettle == 2)
        where.add(QStringLiteral("(v.bInvoice = 0 OR v.dSDate IS NULL)"));
    if (!f.bPayment.isNull() && f.bPayment.isValid())
        where.add(QStringLiteral("v.bCash = 0"));
    if (!f.cDigest.isEmpty())
        where.add(QStringLiteral("InStr(COALESCE(v.cDigest, ''), ?) > 0"), f.cDigest);

    const QString dwJoin = receivables
        ? QStringLiteral(" LEFT JOIN Customer d ON d.cCusCode = v.cDwCode")
        : QStringLiteral(" LEFT JOIN Vendor d ON d.cVenCode = v.cDwCode");
    const QString dwName = receivables ? QStringLiteral("NoCase(COALESCE(d.cCusAbbName, d.cCusName))")
                                       : QStringLiteral("NoCase(COALESCE(d.cVenAbbName, d.cVenName))");
    const QString sql =
        QStringLiteral("SELECT v.*, t.cTypeName AS cTypeName, %1 AS cDwName, dep.cDepName AS cDepName,"
                       " p.cPersonName AS cPersonName FROM (%2 UNION ALL %3) v"
                       " LEFT JOIN Ap_VouchType t ON t.cTypeCode = v.cVouchType%4"
                       " LEFT JOIN Department dep ON dep.cDepCode = v.cDepCode"
                       " LEFT JOIN Person p ON p.cPersonCode = v.cPersonCode"
                       " WHERE 1 = 1%5 ORDER BY v.dVouchDate, v.cVouchType, v.cVouchID")
            .arg(dwName, receivables ? salesInvoices() : purchaseInvoices(), otherDocuments(receivables), dwJoin,
                 where.text());
    QVariantList params{side, side};
    params += where.params();

    QList<VouchListRow> rows;
    for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
        VouchListRow row;
        row.cVouchType = r.Text(QStringLiteral("cVouchType"));
        row.cTypeName = r.Text(QStringLiteral("cTypeName"));
        row.cVouchID = r.Text(QStringLiteral("cVouchID"));
        row.dVouchDate = r.Date(QStringLiteral("dVouchDate"));
        row.cDwCode = r.Text(QStringLiteral("cDwCode"));
        row.cDwName = r.Text(QStringLiteral("cDwName"));
        row.cexch_name = r.Text(QStringLiteral("cexch_name"));
        row.iAmount_f = r.Amount(QStringLiteral("iAmount_f"));
        row.iAmount = r.Amount(QStringLiteral("iAmount"));
        row.iRAmount_f = r.Amount(QStringLiteral("iRAmount_f"));
        row.iRAmount = r.Amount(QStringLiteral("iRAmount"));
        row.cDepName = r.Text(QStringLiteral("cDepName"));
        row.cPersonName = r.Text(QStringLiteral("cPersonName"));
        row.cCheckMan = r.Value(QStringLiteral("cCheckMan"));
        row.dSDate = r.Date(QStringLiteral("dSDate"));
        row.bRed = r.Int(QStringLiteral("bRed")) != 0;
        rows.append(row);
    }
    return rows;
}

bool ListedVouchExists(const EngineContext &ctx, const QString &type, const QString &number)
{
    const QString invoices = ctx.isReceivables()
        ? QStringLiteral("SELECT 1 FROM SaleBillVouch WHERE cVouchType = ? AND cSBVCode = ?")
        : QStringLiteral("SELECT 1 FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?");
    if (ctx.db.Scalar(invoices, {type, number}).isValid())
        return true;
    return ctx.db
        .Scalar(QStringLiteral("SELECT 1 FROM Ap_Vouch WHERE cFlag = ? AND cVouchType = ? AND cVouchID = ?"),
                {ctx.values().cFlag, type, number})
        .isValid();
}

QStringList FilterVouchTypes(const EngineContext &ctx)
{
    QStringList types;
    const QString letter = ctx.values().cFlag.right(1);
    const auto add = [&](const QString &sql, const QVariantList &params) {
        for (KdReader r = ctx.db.Query(sql, params); r.Next();)
            types.append(r.Text(QStringLiteral("cTypeCode")) + QLatin1Char(' ') + r.Text(QStringLiteral("cTypeName")));
    };
    add(QStringLiteral("SELECT cTypeCode, cTypeName FROM Ap_VouchType WHERE cTypeCode LIKE ? ORDER BY cTypeCode"),
        {letter + QLatin1Char('%')});
    // The side's invoices follow, so that they too can be listed and audited.
    add(QStringLiteral("SELECT cTypeCode, cTypeName FROM Ap_VouchType WHERE cTypeClass = '1' AND cFlag = ?"
                       " ORDER BY cTypeCode"),
        {letter});
    return types;
}

QString ListAmountText(Money amount)
{
    return amount.toGroupedString(2);
}

Money ListAmountValue(const QString &text, bool *ok)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        if (ok)
            *ok = true;
        return {};
    }
    return Money::fromString(trimmed, ok);
}
