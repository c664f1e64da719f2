/*
 * Single-value lookups against the database: a document type's name, a district's code or name,
 * and a sum of ledger movements. SumDetailByKind builds its SQL from the session side and the
 * query's kind, month range, code prefix, currency and special process style. It then returns one
 * side of the summed debits and credits, or their difference.
 */
#include "analysis/analysislookups.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"

#include <QStringList>

namespace Analysis {

QString GetTypeNameByCode(EngineContext &ctx, const QString &code)
{
    // The type code is matched without any side condition; a NULL or missing name gives an empty
    // text.
    const QVariant name = ctx.db.Scalar(QStringLiteral("SELECT cTypeName FROM Ap_VouchType WHERE cTypeCode = ? LIMIT 1"), {code});
    return name.isValid() && !name.isNull() ? name.toString() : QString();
}

QString GetDistrictCodeByName(EngineContext &ctx, const QString &name)
{
    // When several districts share a name, the lowest code wins.
    const QVariant code = ctx.db.Scalar(QStringLiteral("SELECT cDCCode FROM DistrictClass WHERE cDCName = ? ORDER BY cDCCode LIMIT 1"), {name});
    return code.isValid() && !code.isNull() ? code.toString() : QString();
}

QString GetDistrictNameByCode(EngineContext &ctx, const QString &code)
{
    const QVariant name = ctx.db.Scalar(QStringLiteral("SELECT cDCName FROM DistrictClass WHERE cDCCode = ?"), {code});
    return name.isValid() && !name.isNull() ? name.toString() : QString();
}

Money SumDetailByKind(EngineContext &ctx, const MovementQuery &q)
{
    const QString side = ctx.values().cFlag;
    const bool ar = side == QLatin1String("AR");
    // Only the three listed ledgers may be named, because the source is spliced into the SQL text
    // rather than bound.
    const QString source = KdDatabase::checkedName(
        q.source, {QStringLiteral("Ap_Detail"), QStringLiteral("Ap_DetailVend"), QStringLiteral("Ap_DetailCust")});
    const QString invoices = ar ? QStringLiteral("('26','27','28','29')") : QStringLiteral("('01','02','03','04','05','06')");
    const QString letter = ar ? QStringLiteral("R") : QStringLiteral("P");
    // The condition of each kind and whether it reads the debit side.
    QString condition;
    // Kinds 1 to 4 and 6 read the debit side on AR and the credit side on AP. For example, kind 4
    // on AP returns the credit sum of types 01 to 06.
    bool debit = !ar;   // kinds 5, 7 and 8 on the payables side
    switch (q.kind) {
    case 1: condition = QStringLiteral("(cVouchType IN %1 OR cVouchType LIKE '%2%')").arg(invoices, letter); debit = ar; break;
    case 2: condition = QStringLiteral("cProcStyle = '9P' AND cVouchType = '%1'").arg(ar ? QLatin1String("48") : QLatin1String("49")); debit = ar; break;
    case 3: condition = QStringLiteral("cProcStyle = '9P' AND cVouchType = '%1'").arg(ar ? QLatin1String("49") : QLatin1String("48")); debit = ar; break;
    case 4: condition = QStringLiteral("cVouchType IN %1").arg(invoices); debit = ar; break;
    case 5: condition = QStringLiteral("cCoVouchType IN %1").arg(invoices); break;
    case 6: condition = QStringLiteral("cVouchType LIKE '%1%'").arg(letter); debit = ar; break;
    case 7: condition = QStringLiteral("cCoVouchType LIKE '%1%'").arg(letter); break;
    case 8: condition = QStringLiteral("bPrepay <> 0 AND iFlag <> 6"); break;
    default: break;
    }
    QString sql = QStringLiteral("SELECT SUM(iDAmount) AS iDAmount, SUM(iCAmount) AS iCAmount FROM %1 WHERE cFlag = ?"
                                 " AND MonthOf(dRegDate) >= ? AND MonthOf(dRegDate) <= ?")
                      .arg(source);
    QVariantList params{side, q.month1, q.month2};
    if (!condition.isEmpty())
        sql += QStringLiteral(" AND ") + condition;
    // The write-off kinds also require iFlag 6.
    if (q.kind == 2 || q.kind == 3)
        sql += QStringLiteral(" AND iFlag = 6");
    static const QStringList codeColumns{QStringLiteral("cDwCode"), QStringLiteral("cDwCCode"), QStringLiteral("cDwDCode"),
                                         QStringLiteral("cDeptCode"), QStringLiteral("cPerson"), QStringLiteral("cInvCode"),
                                         QStringLiteral("cInvCCode")};
    // codeKind picks the column by position, from 0 for cDwCode to 6 for cInvCCode; a value out of
    // range adds no condition. The trimmed code becomes a prefix pattern, so 01 matches both 01
    // and 0102.
    if (q.codeKind >= 0 && q.codeKind < codeColumns.size()) {
        sql += QStringLiteral(" AND %1 LIKE ?").arg(codeColumns.at(q.codeKind));
        params << q.code.trimmed() + QLatin1Char('%');
    }
    if (!q.currency.isEmpty()) {
        sql += QStringLiteral(" AND cexch_name = ?");
        params << q.currency;
    }
    if (q.special == 1 || q.special == 2)
        sql += q.special == 1 ? QStringLiteral(" AND cProcStyle = '9G'") : QStringLiteral(" AND cProcStyle = '9I'");
    KdReader r = ctx.db.Query(sql, params);
    // No row gives a default Money.
    if (!r.Next())
        return {};
    const Money d = r.Amount(QStringLiteral("iDAmount")), c = r.Amount(QStringLiteral("iCAmount"));
    // Kind 0, and any kind outside 1 to 8, returns debit minus credit over all matching rows.
    if (q.kind < 1 || q.kind > 8)
        return d - c;
    return debit ? d : c;
}

} // namespace Analysis
