#include "analysis/ledgerrows.h"

#include <algorithm>
#include <iterator>

namespace Analysis {

namespace {

struct Attribute
{
    const char *column;
    const char *ap, *ar;    // the select expression by side
    const char *join;       // the join it needs
};

// The attributes a statement may ask for and the join each stands on.
const Attribute kAttributes[] = {
    {"cDwName", "d.cVenAbbName", "d.cCusAbbName", "d"},
    {"cDWCCode", "d.cVCCode", "d.cCCCode", "d"},
    {"cDWDCode", "d.cDCCode", "d.cDCCode", "d"},
    {"cHDWCode", "d.cVenHeadCode", "d.cCusHeadCode", "d"},
    {"cHDptCode", "d.cVenDepart", "d.cCusDepart", "d"},
    {"cHPsnCode", "d.cVenPPerson", "d.cCusPPerson", "d"},
    {"iCreLine", "d.iVenCreLine", "d.iCusCreLine", "d"},
    {"cDWCName", "dcl.cVCName", "dcl.cCCName", "dcl"},
    {"cDCName", "ddc.cDCName", "ddc.cDCName", "ddc"},
    {"cHDwName", "dh.cVenAbbName", "dh.cCusAbbName", "dh"},
    {"cHDepName", "dhd.cDepName", "dhd.cDepName", "dhd"},
    {"cHPersonName", "dhp.cPersonName", "dhp.cPersonName", "dhp"},
    {"cDepName", "e.cDepName", "e.cDepName", "e"},
    {"cPersonName", "f.cPersonName", "f.cPersonName", "f"},
    {"cInvName", "c.cInvName", "c.cInvName", "c"},
    {"cInvCCode", "c.cInvCCode", "c.cInvCCode", "c"},
    {"cInvCName", "ic.cInvCName", "ic.cInvCName", "ic"},
    {"cCoTypeName", "cb.cTypeName", "cb.cTypeName", "cb"},
    {"dExpireDate", "AddDays(a.dVouchDate, COALESCE(p.iPayCreDays, 0))", "AddDays(a.dVouchDate, COALESCE(p.iPayCreDays, 0))", "p"},
    // The kind of the document a row settles, as plain text: a case-blind
    // LIKE on every row costs PostgreSQL more than the rest of a statement.
    {"cKind", "SUBSTR(a.cCoVouchType, 1, 1)", "SUBSTR(a.cCoVouchType, 1, 1)", ""},
};

// The joins in the order they must stand.
struct Join
{
    const char *alias;
    const char *needs;      // a join this one stands on, or ""
    const char *ap, *ar;
};

const Join kJoins[] = {
    {"d", "", " LEFT JOIN Vendor d ON d.cVenCode = a.cDwCode", " LEFT JOIN Customer d ON d.cCusCode = a.cDwCode"},
    {"dcl", "d", " LEFT JOIN VendorClass dcl ON dcl.cVCCode = d.cVCCode", " LEFT JOIN CustomerClass dcl ON dcl.cCCCode = d.cCCCode"},
    {"ddc", "d", " LEFT JOIN DistrictClass ddc ON ddc.cDCCode = d.cDCCode", " LEFT JOIN DistrictClass ddc ON ddc.cDCCode = d.cDCCode"},
    {"dh", "d", " LEFT JOIN Vendor dh ON dh.cVenCode = d.cVenHeadCode", " LEFT JOIN Customer dh ON dh.cCusCode = d.cCusHeadCode"},
    {"dhd", "d", " LEFT JOIN Department dhd ON dhd.cDepCode = d.cVenDepart", " LEFT JOIN Department dhd ON dhd.cDepCode = d.cCusDepart"},
    {"dhp", "d", " LEFT JOIN Person dhp ON dhp.cPersonCode = d.cVenPPerson", " LEFT JOIN Person dhp ON dhp.cPersonCode = d.cCusPPerson"},
    {"e", "", " LEFT JOIN Department e ON e.cDepCode = a.cDeptCode", " LEFT JOIN Department e ON e.cDepCode = a.cDeptCode"},
    {"f", "", " LEFT JOIN Person f ON f.cPersonCode = a.cPerson", " LEFT JOIN Person f ON f.cPersonCode = a.cPerson"},
    {"c", "", " LEFT JOIN Inventory c ON c.cInvCode = a.cInvCode", " LEFT JOIN Inventory c ON c.cInvCode = a.cInvCode"},
    {"ic", "c", " LEFT JOIN InventoryClass ic ON ic.cInvCCode = c.cInvCCode", " LEFT JOIN InventoryClass ic ON ic.cInvCCode = c.cInvCCode"},
    {"cb", "", " LEFT JOIN Ap_VouchType cb ON cb.cTypeCode = a.cCoVouchType",
     " LEFT JOIN Ap_VouchType cb ON cb.cTypeCode = a.cCoVouchType"},
    {"p", "", " LEFT JOIN PayCondition p ON p.cPayCode = a.cPayCode", " LEFT JOIN PayCondition p ON p.cPayCode = a.cPayCode"},
};

} // namespace

QString ledgerRowsSql(const QString &side, const QStringList &columns)
{
    const bool ar = side == QLatin1String("AR");
    QStringList selects{QStringLiteral("a.*")};
    QStringList aliases;
    for (const Attribute &attribute : kAttributes) {
        if (!columns.contains(QLatin1String(attribute.column), Qt::CaseInsensitive))
            continue;
        selects << QStringLiteral("%1 AS %2").arg(QLatin1String(ar ? attribute.ar : attribute.ap),
                                                 QLatin1String(attribute.column));
        aliases << QLatin1String(attribute.join);
    }
    QString from = QStringLiteral("Ap_Detail a");
    for (const Join &join : kJoins) {
        const QString alias = QLatin1String(join.alias);
        const bool dependedOn = std::any_of(std::begin(kJoins), std::end(kJoins), [&](const Join &other) {
            return alias == QLatin1String(other.needs) && aliases.contains(QLatin1String(other.alias));
        });
        if (aliases.contains(alias) || dependedOn)
            from += QLatin1String(ar ? join.ar : join.ap);
    }
    return QStringLiteral("(SELECT %1 FROM %2 WHERE a.cFlag = '%3')")
        .arg(selects.join(QStringLiteral(", ")), from, ar ? QStringLiteral("AR") : QStringLiteral("AP"));
}

} // namespace Analysis
