/*
 * Builds, as SQL text, a derived table of a side's settlement records from Ap_CloseBill. Every
 * counterparty attribute is always joined: class, district, head unit with its department and
 * person, plus the record's own department, person and voucher type name. The output column names
 * are those ledgerRowsSql gives. A side of exactly "AR" picks customer tables and columns, and any
 * other side picks the vendor ones.
 */
#include "analysis/settlementrows.h"

#include <QStringList>

namespace Analysis {

QString settlementRowsSql(const QString &side)
{
    const bool ar = side == QLatin1String("AR");
    const QString party = ar ? QStringLiteral("Customer") : QStringLiteral("Vendor");
    const QString code = ar ? QStringLiteral("cCusCode") : QStringLiteral("cVenCode");
    const QString abb = ar ? QStringLiteral("cCusAbbName") : QStringLiteral("cVenAbbName");
    const QString classCode = ar ? QStringLiteral("cCCCode") : QStringLiteral("cVCCode");
    // Two strings are joined, each filled by its own arg call, so placeholder numbers restart at
    // %1 in the second. A number used twice, like %2 for the short name, is replaced at each
    // place. iAmount_s is a constant 0 on every row.
    return QStringLiteral(
               "(SELECT c.*, b.cTypeName AS cTypeName, 0 AS iAmount_s, d.%1 AS cDWCCode, d.cDCCode AS cDWDCode,"
               " d.%2 AS cDwName, d.%3 AS cHPsnCode, d.%4 AS cHDptCode, d.%5 AS cHDWCode, d.%6 AS iCreLine,"
               " e.cDepName AS cDepName, f.cPersonName AS cPersonName, dcl.%7 AS cDWCName, ddc.cDCName AS cDCName,"
               " dh.%2 AS cHDwName, dhd.cDepName AS cHDepName, dhp.cPersonName AS cHPersonName"
               " FROM Ap_CloseBill c LEFT JOIN %8 d ON d.%9 = c.cDwCode")
               .arg(classCode, abb, ar ? QStringLiteral("cCusPPerson") : QStringLiteral("cVenPPerson"),
                    ar ? QStringLiteral("cCusDepart") : QStringLiteral("cVenDepart"),
                    ar ? QStringLiteral("cCusHeadCode") : QStringLiteral("cVenHeadCode"),
                    ar ? QStringLiteral("iCusCreLine") : QStringLiteral("iVenCreLine"),
                    ar ? QStringLiteral("cCCName") : QStringLiteral("cVCName"), party, code)
        + QStringLiteral(" LEFT JOIN %1 dcl ON dcl.%2 = d.%2 LEFT JOIN DistrictClass ddc ON ddc.cDCCode = d.cDCCode"
                         " LEFT JOIN %3 dh ON dh.%4 = d.%5 LEFT JOIN Department dhd ON dhd.cDepCode = d.%6"
                         " LEFT JOIN Person dhp ON dhp.cPersonCode = d.%7"
                         " LEFT JOIN Department e ON e.cDepCode = c.cDeptCode"
                         " LEFT JOIN Person f ON f.cPersonCode = c.cPerson"
                         " LEFT JOIN Ap_VouchType b ON b.cTypeCode = c.cVouchType WHERE c.cFlag = '%8')")
              .arg(ar ? QStringLiteral("CustomerClass") : QStringLiteral("VendorClass"), classCode, party, code,
                   ar ? QStringLiteral("cCusHeadCode") : QStringLiteral("cVenHeadCode"),
                   ar ? QStringLiteral("cCusDepart") : QStringLiteral("cVenDepart"),
                   ar ? QStringLiteral("cCusPPerson") : QStringLiteral("cVenPPerson"), ar ? QStringLiteral("AR") : QStringLiteral("AP"));
}

} // namespace Analysis
