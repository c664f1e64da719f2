/*
 * Lists the documents booked under one process number on the context's side. One SQL template is
 * filled twice and joined by UNION: the first half reads each Ap_Detail row's own type and number,
 * the second its paired type and number, each joined to type name, counterparty, department and
 * person.
 */
#include "documents/xjlist.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"

QList<XjListRow> LoadXjList(const EngineContext &ctx, const QString &cancelNo)
{
    const bool ar = ctx.isReceivables();
    // The counterparty table and its key column follow the side, so the same template serves
    // receivables and payables.
    const QString dw = ar ? QStringLiteral("Customer d ON d.cCusCode = a.cDwCode")
                          : QStringLiteral("Vendor d ON d.cVenCode = a.cDwCode");
    const QString dwName = ar ? QStringLiteral("COALESCE(NULLIF(d.cCusName, ''), d.cCusAbbName)")
                              : QStringLiteral("COALESCE(NULLIF(d.cVenName, ''), d.cVenAbbName)");
    const QString part = QStringLiteral(
        "SELECT b.cTypeName AS cVT, a.%1 AS cVId, %2 AS cDWName, e.cDepName AS cDepName,"
        " f.cPersonName AS cPersonName"
        " FROM Ap_Detail a INNER JOIN Ap_VouchType b ON b.cTypeCode = a.%3"
        " LEFT JOIN %4 LEFT JOIN Department e ON e.cDepCode = a.cDeptCode"
        " LEFT JOIN Person f ON f.cPersonCode = a.cPerson"
        " WHERE a.cCancelNo = ? AND a.cFlag = ? AND a.%3 LIKE ?");
    // UNION drops rows whose five columns are all equal, so a document on several detail lines is
    // listed once.
    const QString sql = part.arg(QStringLiteral("cVouchID"), dwName, QStringLiteral("cVouchType"), dw)
        + QStringLiteral(" UNION ")
        + part.arg(QStringLiteral("cCoVouchID"), dwName, QStringLiteral("cCoVouchType"), dw);
    const QString flag = ctx.values().cFlag;
    // Three parameters per half, in placeholder order. The first half keeps own types starting
    // with "4", the second keeps paired types starting with "2" for receivables or "0" otherwise.
    KdReader r = ctx.db.Query(sql, {cancelNo, flag, QStringLiteral("4%"), cancelNo, flag,
                                    ar ? QStringLiteral("2%") : QStringLiteral("0%")});
    QList<XjListRow> rows;
    // The query has no ORDER BY, so rows come in whatever order the database returns.
    while (r.Next())
        rows << XjListRow{r.Text(QStringLiteral("cVT")), r.Text(QStringLiteral("cVId")),
                          r.Text(QStringLiteral("cDWName")), r.Text(QStringLiteral("cDepName")),
                          r.Text(QStringLiteral("cPersonName"))};
    return rows;
}
