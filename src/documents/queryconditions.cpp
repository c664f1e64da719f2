/*
 * Builds the WHERE text and bound parameters of the invoice and document queries from the dialog
 * conditions, and names the view each query kind reads on each side. Each filter starts from "
 * WHERE 1=1" so that every condition can be joined with " AND " through QueryFilter::add, which
 * appends the values in the order of their "?" marks. AppendCommonConditions adds the shared
 * conditions first, then InvoiceQueryFilter or DocumentQueryFilter add their own. An empty text,
 * an invalid date or a zero choice adds nothing.
 */
#include "documents/queryconditions.h"
#include "kit/kdlike.h"

QString QueryViewName(QueryKind kind, bool receivables)
{
    switch (kind) {
    case QueryKind::Invoices: return receivables ? QStringLiteral("Ap_SalBill") : QStringLiteral("Ap_PurBill");
    case QueryKind::Documents: return receivables ? QStringLiteral("Ap_ARVch") : QStringLiteral("Ap_APVch");
    // Settlements leaves the switch and takes the return below, as does any value outside the
    // enum.
    case QueryKind::Settlements: break;
    }
    return receivables ? QStringLiteral("Ap_Receive") : QStringLiteral("Ap_Payment");
}

QStringList QueryViewNames()
{
    // Payable view before receivable view for each kind: Ap_PurBill, Ap_SalBill, Ap_APVch,
    // Ap_ARVch, Ap_Payment, Ap_Receive.
    QStringList names;
    for (QueryKind kind : {QueryKind::Invoices, QueryKind::Documents, QueryKind::Settlements})
        names << QueryViewName(kind, false) << QueryViewName(kind, true);
    return names;
}

Money QueryAmount(const QString &text)
{
    return Money::fromString(text.trimmed());
}

namespace {

void appendAmounts(QueryFilter &f, const QueryConditions &c)
{
    // The entries refer to c's own strings, so the table is valid only during this call; present
    // bounds bind in this order: amount1, amount2, balance1, balance2.
    const struct { const QString &text; const char *piece; } bounds[] = {
        {c.amount1, "iAmount >= ?"}, {c.amount2, "iAmount <= ?"},
        {c.balance1, "iRAmount >= ?"}, {c.balance2, "iRAmount <= ?"},
    };
    // A bound counts only when it is not blank after trimming; QueryAmount then parses the trimmed
    // text.
    for (const auto &b : bounds)
        if (!b.text.trimmed().isEmpty())
            f.add(QLatin1String(b.piece), {QueryAmount(b.text).toVariant()});
}

} // namespace

void AppendCommonConditions(QueryFilter &f, const QueryConditions &c, const QString &checkColumn)
{
    if (!c.cVouchType.isEmpty())
        f.add(QStringLiteral("cVouchType = ?"), {c.cVouchType});
    if (!c.cExchName.isEmpty())
        f.add(QStringLiteral("cExch_Name = ?"), {c.cExchName});
    // The number bounds are trimmed both for the test and for the bound value, while the other
    // codes are compared as they are held.
    if (!c.cVouchID1.trimmed().isEmpty())
        f.add(QStringLiteral("cVouchID >= ?"), {c.cVouchID1.trimmed()});
    if (!c.cVouchID2.trimmed().isEmpty())
        f.add(QStringLiteral("cVouchID <= ?"), {c.cVouchID2.trimmed()});
    if (c.dDate1.isValid())
        f.add(QStringLiteral("dVouchDate >= ?"), {c.dDate1});
    if (c.dDate2.isValid())
        f.add(QStringLiteral("dVouchDate <= ?"), {c.dDate2});
    if (!c.cDwCode.isEmpty())
        f.add(QStringLiteral("cDwCode = ?"), {c.cDwCode});
    // The pattern comes from KdLikePrefix and is read with '!' as the escape, so the code matches
    // as a prefix rather than as a whole value.
    if (!c.cDeptCode.isEmpty())
        f.add(QStringLiteral("cDeptCode LIKE ? ESCAPE '!'"), {KdLikePrefix(c.cDeptCode)});
    if (!c.cPerson.isEmpty())
        f.add(QStringLiteral("cPerson = ?"), {c.cPerson});
    if (!c.cOperator.isEmpty())
        f.add(QStringLiteral("cOperator = ?"), {c.cOperator});
    // The checker's column is given by the caller; both callers here pass "cCheckMan".
    if (!c.cCheckMan.isEmpty())
        f.add(checkColumn + QStringLiteral(" = ?"), {c.cCheckMan});
    appendAmounts(f, c);
}

QueryFilter InvoiceQueryFilter(const InvoiceConditions &c, bool receivables)
{
    // The leading space lets the text follow the view name directly in the caller's SELECT.
    QueryFilter f{QStringLiteral(" WHERE 1=1"), {}};
    AppendCommonConditions(f, c, QStringLiteral("cCheckMan"));
    // COALESCE counts a NULL checker as empty, so only rows with a non-empty checker pass.
    if (c.audited)
        f.add(QStringLiteral("COALESCE(cCheckMan, '') <> ''"));
    if (!c.cSPTCode.isEmpty())
        f.add(QStringLiteral("cSPTCode = ?"), {c.cSPTCode});
    // The article matches when any line of the invoice carries it, through the line table of the
    // side.
    if (!c.cInvCode.isEmpty())
        f.add(receivables ? QStringLiteral("iID IN (SELECT SBVID FROM SaleBillVouchs WHERE cInvCode = ?)")
                          : QStringLiteral("iID IN (SELECT PBVID FROM PurBillVouchs WHERE cInvCode = ?)"),
              {c.cInvCode});
    if (!c.cOrderCode.isEmpty())
        f.add(QStringLiteral("cOrderCode = ?"), {c.cOrderCode});
    if (!c.cPayCode.isEmpty())
        f.add(QStringLiteral("cPayCode = ?"), {c.cPayCode});
    // Ordinary business on the receivables side means no business type at all (NULL or empty),
    // with no value bound; on the payables side it binds a fixed type name.
    if (c.busType == 1)
        f.add(receivables ? QStringLiteral("COALESCE(cBusType, '') = ''") : QStringLiteral("cBusType = ?"),
              receivables ? QVariantList{} : QVariantList{QStringLiteral("普通采购")});
    else if (c.busType == 2)
        f.add(QStringLiteral("cBusType = ?"), {receivables ? QStringLiteral("委托") : QStringLiteral("受托代销")});
    if (!c.cCode.isEmpty())
        f.add(QStringLiteral("cCode LIKE ? ESCAPE '!'"), {KdLikePrefix(c.cCode)});
    // The sign is tested on the foreign-currency amount.
    if (c.negative == 1)
        f.add(QStringLiteral("iAmount_f < 0"));
    else if (c.negative == 2)
        f.add(QStringLiteral("iAmount_f > 0"));
    // Passes invoices whose open amount differs from their amount, that is, any that have been
    // settled in part or in full.
    if (c.settled)
        f.add(QStringLiteral("iAmount <> iRAmount"));
    return f;
}

QueryFilter DocumentQueryFilter(const DocumentConditions &c)
{
    QueryFilter f{QStringLiteral(" WHERE 1=1"), {}};
    AppendCommonConditions(f, c, QStringLiteral("cCheckMan"));
    if (c.audited)
        f.add(QStringLiteral("COALESCE(cCheckMan, '') <> ''"));
    if (!c.cPayCode.isEmpty())
        f.add(QStringLiteral("cPayCode = ?"), {c.cPayCode});
    // Documents compare the foreign-currency columns; invoices compare the local ones.
    if (c.settled)
        f.add(QStringLiteral("iAmount_f <> iRAmount_f"));
    // KdLikeContains makes the digest match anywhere in the text.
    if (!c.cDigest.isEmpty())
        f.add(QStringLiteral("cDigest LIKE ? ESCAPE '!'"), {KdLikeContains(c.cDigest)});
    return f;
}
