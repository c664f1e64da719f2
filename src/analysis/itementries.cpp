/*
 * Builds the entries of an item combo box: dimensionOf maps a dimension column to its table, code
 * and name columns, picking customer or vendor tables from the receivables flag. itemEntries
 * queries that table in code order and lists "code  name" after a leading "全部" entry. itemCode
 * splits the code back out of an entry, and numFormat builds a number format string.
 */
#include "analysis/itementries.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"

namespace Analysis {

namespace {

struct Dimension
{
    QString table, code, name, fallback;
};

// Matches the column case-insensitively; an unknown column yields an empty table, which
// itemEntries answers with only "全部".
Dimension dimensionOf(const QString &column, bool ar)
{
    const QString c = column.toLower();
    if (c == QLatin1String("cdwcode") || c == QLatin1String("chdwcode"))
        return ar ? Dimension{"Customer", "cCusCode", "cCusName", "cCusAbbName"}
                  : Dimension{"Vendor", "cVenCode", "cVenName", "cVenAbbName"};
    if (c == QLatin1String("cdwccode"))
        return ar ? Dimension{"CustomerClass", "cCCCode", "cCCName", {}} : Dimension{"VendorClass", "cVCCode", "cVCName", {}};
    if (c == QLatin1String("cdwdcode"))
        return {"DistrictClass", "cDCCode", "cDCName", {}};
    if (c == QLatin1String("cdeptcode") || c == QLatin1String("chdptcode"))
        return {"Department", "cDepCode", "cDepName", {}};
    if (c == QLatin1String("cperson") || c == QLatin1String("chpsncode"))
        return {"Person", "cPersonCode", "cPersonName", {}};
    if (c == QLatin1String("cinvccode"))
        return {"InventoryClass", "cInvCCode", "cInvCName", {}};
    if (c == QLatin1String("cinvcode"))
        return {"Inventory", "cInvCode", "cInvName", {}};
    return {};
}

} // namespace

QStringList itemEntries(EngineContext &ctx, const QString &column, const QString &code1, const QString &code2,
                        bool range)
{
    QStringList entries{QStringLiteral("全部")};
    const Dimension d = dimensionOf(column, ctx.isReceivables());
    if (d.table.isEmpty())
        return entries;
    // The counterparty shows its abbreviation when it has no name.
    const QString name = d.fallback.isEmpty()
                             ? d.name
                             : QStringLiteral("CASE WHEN %1 IS NULL OR %1 = '' THEN %2 ELSE %1 END").arg(d.name, d.fallback);
    QString sql = QStringLiteral("SELECT %1 AS cCode, %2 AS cName FROM %3").arg(d.code, name, d.table);
    QVariantList params;
    // The range filter applies only when code1 is given; both bounds are inclusive, and code2 is
    // bound even when empty.
    if (range && !code1.isEmpty()) {
        sql += QStringLiteral(" WHERE %1 >= ? AND %1 <= ?").arg(d.code);
        params << code1 << code2;
    }
    sql += QStringLiteral(" ORDER BY %1").arg(d.code);
    for (KdReader r = ctx.db.Query(sql, params); r.Next();)
        entries << r.Text(QStringLiteral("cCode")) + QStringLiteral("  ") + r.Text(QStringLiteral("cName"));
    return entries;
}

// Takes the text before the first blank, so "01  Name" gives "01", while "全部" has no blank and
// gives "".
QString itemCode(const QString &entry)
{
    const qsizetype blank = entry.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : entry.left(blank);
}

// For example, decimals 2 with thousands gives "##,##0.00"; zero or negative decimals add no
// fraction part.
QString numFormat(int decimals, bool thousands)
{
    QString format = thousands ? QStringLiteral("##,##0") : QStringLiteral("##0");
    if (decimals > 0)
        format += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return format;
}

} // namespace Analysis
