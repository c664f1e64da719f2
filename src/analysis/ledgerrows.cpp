/*
 * Builds SQL text over the ledger table Ap_Detail. One function gives a derived table of a side's
 * rows plus only the counterparty, department, person, inventory, voucher-type and due-date
 * attributes a statement names; the other gives a single name lookup to join after grouping. Two
 * static tables drive both: kAttributes maps each view column to a select expression per side and
 * the join alias it reads, and kJoins lists each LEFT JOIN with the alias it depends on. A side of
 * exactly "AR" picks the customer tables and expressions; any other side text picks the vendor
 * ones.
 */
#include "analysis/ledgerrows.h"

#include <algorithm>
#include <iterator>

namespace Analysis {

namespace {

// One selectable attribute. `join` names the kJoins alias its expression reads. It is empty for
// cKind, which reads Ap_Detail alone and adds no join, because no join has an empty alias.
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

// The joins in the order they must stand: LEFT JOIN table alias ON
// alias.key = source, each by side.
struct Join
{
    const char *alias;
    const char *needs;      // a join this one stands on, or ""
    const char *tableAp, *tableAr, *keyAp, *keyAr, *sourceAp, *sourceAr;
};

// Order matters, since ledgerRowsSql appends joins in this order: d must precede dcl, ddc, dh, dhd
// and dhp, and c must precede ic. Each `needs` is one level deep, naming a join whose own `needs`
// is empty.
const Join kJoins[] = {
    {"d", "", "Vendor", "Customer", "cVenCode", "cCusCode", "a.cDwCode", "a.cDwCode"},
    {"dcl", "d", "VendorClass", "CustomerClass", "cVCCode", "cCCCode", "d.cVCCode", "d.cCCCode"},
    {"ddc", "d", "DistrictClass", "DistrictClass", "cDCCode", "cDCCode", "d.cDCCode", "d.cDCCode"},
    {"dh", "d", "Vendor", "Customer", "cVenCode", "cCusCode", "d.cVenHeadCode", "d.cCusHeadCode"},
    {"dhd", "d", "Department", "Department", "cDepCode", "cDepCode", "d.cVenDepart", "d.cCusDepart"},
    {"dhp", "d", "Person", "Person", "cPersonCode", "cPersonCode", "d.cVenPPerson", "d.cCusPPerson"},
    {"e", "", "Department", "Department", "cDepCode", "cDepCode", "a.cDeptCode", "a.cDeptCode"},
    {"f", "", "Person", "Person", "cPersonCode", "cPersonCode", "a.cPerson", "a.cPerson"},
    {"c", "", "Inventory", "Inventory", "cInvCode", "cInvCode", "a.cInvCode", "a.cInvCode"},
    {"ic", "c", "InventoryClass", "InventoryClass", "cInvCCode", "cInvCCode", "c.cInvCCode", "c.cInvCCode"},
    {"cb", "", "Ap_VouchType", "Ap_VouchType", "cTypeCode", "cTypeCode", "a.cCoVouchType", "a.cCoVouchType"},
    {"p", "", "PayCondition", "PayCondition", "cPayCode", "cPayCode", "a.cPayCode", "a.cPayCode"},
};

// The caller supplies `alias` and `source`, so nameJoin can place a lookup under another alias on
// a grouped code.
QString joinSql(const Join &join, bool ar, const QString &alias, const QString &source)
{
    return QStringLiteral(" LEFT JOIN %1 %2 ON %2.%3 = %4")
        .arg(QLatin1String(ar ? join.tableAr : join.tableAp), alias, QLatin1String(ar ? join.keyAr : join.keyAp), source);
}

} // namespace

QString ledgerRowsSql(const QString &side, const QStringList &columns)
{
    const bool ar = side == QLatin1String("AR");
    QStringList selects{QStringLiteral("a.*")};
    QStringList aliases;
    for (const Attribute &attribute : kAttributes) {
        // Matching is case-blind, unknown names are skipped, and the select order follows
        // kAttributes, not `columns`.
        if (!columns.contains(QLatin1String(attribute.column), Qt::CaseInsensitive))
            continue;
        selects << QStringLiteral("%1 AS %2").arg(QLatin1String(ar ? attribute.ar : attribute.ap),
                                                 QLatin1String(attribute.column));
        aliases << QLatin1String(attribute.join);
    }
    QString from = QStringLiteral("Ap_Detail a");
    for (const Join &join : kJoins) {
        const QString alias = QLatin1String(join.alias);
        // A join is kept when asked directly or when an asked join needs it. Example, AR with
        // columns {cDWCName}: aliases is {dcl}, so d is kept because dcl needs it, then dcl,
        // giving (SELECT a.*, dcl.cCCName AS cDWCName FROM Ap_Detail a LEFT JOIN Customer d ON
        // d.cCusCode = a.cDwCode LEFT JOIN CustomerClass dcl ON dcl.cCCCode = d.cCCCode WHERE
        // a.cFlag = 'AR').
        const bool dependedOn = std::any_of(std::begin(kJoins), std::end(kJoins), [&](const Join &other) {
            return alias == QLatin1String(other.needs) && aliases.contains(QLatin1String(other.alias));
        });
        if (aliases.contains(alias) || dependedOn)
            from += joinSql(join, ar, alias, QLatin1String(ar ? join.sourceAr : join.sourceAp));
    }
    return QStringLiteral("(SELECT %1 FROM %2 WHERE a.cFlag = '%3')")
        .arg(selects.join(QStringLiteral(", ")), from, ar ? QStringLiteral("AR") : QStringLiteral("AP"));
}

NameJoin nameJoin(const QString &side, const QString &nameColumn, const QString &alias, const QString &code)
{
    // Only this suffix and kAttributes are checked, so any listed column ending in Name gets a
    // join, cCoTypeName included.
    if (!nameColumn.endsWith(QLatin1String("Name"), Qt::CaseInsensitive))
        return {};
    const bool ar = side == QLatin1String("AR");
    for (const Attribute &attribute : kAttributes) {
        if (nameColumn.compare(QLatin1String(attribute.column), Qt::CaseInsensitive) != 0)
            continue;
        const QString expr = QLatin1String(ar ? attribute.ar : attribute.ap);
        for (const Join &join : kJoins) {
            // `code` replaces the join's own source, so the lookup needs no parent join. Example:
            // AP cDepName under alias n with code g.cDeptCode gives " LEFT JOIN Department n ON
            // n.cDepCode = g.cDeptCode" and n.cDepName, swapping in `alias` before the
            // expression's first dot.
            if (qstrcmp(join.alias, attribute.join) == 0)
                return {joinSql(join, ar, alias, code), alias + expr.mid(expr.indexOf(QLatin1Char('.')))};
        }
    }
    return {};
}

} // namespace Analysis
