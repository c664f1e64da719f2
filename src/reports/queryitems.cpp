/*
 * Turns a report's query items into SQL conditions and display text. It maps a dimension column to
 * the archive that lists its objects, fills combo entries from that archive, splits typed or
 * chosen codes into bounds, and renders bounds as parameterised WHERE conditions. FormatNumber
 * reads the decimal count and grouping back out of a format string, so it pairs with GetNumFormat.
 * The rest are small lookups: list positions, a balance sign and a reset of totals.
 */
#include "reports/queryitems.h"

#include "common/enginecontext.h"
#include "common/values.h"
#include "kit/kddatabase.h"
#include "kit/kdlike.h"

#include <cmath>

namespace {

// Table, code column and display-name SQL of one archive. An empty table means the dimension has
// no archive, which QueryItemEntries checks.
struct ObjectArchive
{
    QString table, code, name;
};

// The archive that lists a dimension's objects; a table of empty names for
// a dimension without one.
ObjectArchive archiveOf(const EngineContext &ctx, const QString &dimension)
{
    // Matches the dimension case-insensitively against any of the listed spellings.
    const auto is = [&](std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (dimension.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    const bool ar = ctx.isReceivables();
    // Object dimensions resolve to customers or vendors by side. The name expression falls back to
    // the abbreviation when the full name is an empty string.
    if (is({"cDwCode", "csup_id", "ccus_id", "cHDwCode"}))
        return ar ? ObjectArchive{QStringLiteral("Customer"), QStringLiteral("cCusCode"),
                            QStringLiteral("CASE WHEN cCusName <> '' THEN cCusName ELSE cCusAbbName END")}
                  : ObjectArchive{QStringLiteral("Vendor"), QStringLiteral("cVenCode"),
                            QStringLiteral("CASE WHEN cVenName <> '' THEN cVenName ELSE cVenAbbName END")};
    if (is({"cDwCCode"}))
        return ar ? ObjectArchive{QStringLiteral("CustomerClass"), QStringLiteral("cCCCode"), QStringLiteral("cCCName")}
                  : ObjectArchive{QStringLiteral("VendorClass"), QStringLiteral("cVCCode"), QStringLiteral("cVCName")};
    if (is({"cDwDCode"}))
        return {QStringLiteral("DistrictClass"), QStringLiteral("cDCCode"), QStringLiteral("cDCName")};
    if (is({"cDeptCode", "cdept_id", "cHDptCode"}))
        return {QStringLiteral("Department"), QStringLiteral("cDepCode"), QStringLiteral("cDepName")};
    if (is({"cPerson", "cName", "cHPsnCode"}))
        return {QStringLiteral("Person"), QStringLiteral("cPersonCode"), QStringLiteral("cPersonName")};
    if (is({"cInvCCode"}))
        return {QStringLiteral("InventoryClass"), QStringLiteral("cInvCCode"), QStringLiteral("cInvCName")};
    if (is({"cInvCode"}))
        return {QStringLiteral("Inventory"), QStringLiteral("cInvCode"), QStringLiteral("cInvName")};
    return {};
}


} // namespace

// Example: "01  Main" gives "01". "全部" has no blank and gives "".
QString GetItemCode(const QString &entry)
{
    const QString trimmed = entry.trimmed();
    const int blank = trimmed.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : trimmed.left(blank).trimmed();
}

// Example: "01  Main" gives "Main". Without a blank the whole trimmed text comes back, so a bare
// name passes through unchanged.
QString GetItemName(const QString &entry)
{
    const QString trimmed = entry.trimmed();
    const int blank = trimmed.indexOf(QLatin1Char(' '));
    return blank < 0 ? trimmed : trimmed.mid(blank).trimmed();
}

// Example: 2 decimals with grouping gives "##,##0.00". Zero or negative decimals add no point.
QString GetNumFormat(int decimals, bool thousands)
{
    QString format = thousands ? QStringLiteral("##,##0") : QStringLiteral("##0");
    if (decimals > 0)
        format += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return format;
}

// The format is read only for its decimal count (the characters after '.') and for whether it
// contains a comma. Rounding is half away from zero on the absolute value, and the sign is put
// back at the end.
QString FormatNumber(double value, const QString &format)
{
    if (value == 0)     // most cells of a ledger: no need to round
        return {};
    const int point = format.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : int(format.size() - point - 1);
    const double scale = std::pow(10.0, decimals);
    // Example: 2.345 at 2 places gives scale 100 and count 235.
    const double count = std::round(std::fabs(value) * scale);
    const bool grouped = format.contains(QLatin1Char(','));
    // Below 2^52 the count divided back prints as the count's own digits.
    if (decimals <= 15 && count < 0x1p52)
        return count == 0 ? QString() : fixedPointText(std::uint64_t(count), decimals, grouped, value < 0);
    const double rounded = count / scale;
    // A value that rounds to zero at the format's places also shows as empty text, like an exact
    // zero.
    if (rounded == 0)
        return {};
    QString digits = QString::number(rounded, 'f', decimals);
    if (grouped) {
        const int intEnd = decimals > 0 ? int(digits.indexOf(QLatin1Char('.'))) : int(digits.size());
        // Commas are inserted from the right every three integer digits, back to front so earlier
        // positions stay valid: "1234567.89" becomes "1,234,567.89". The sign is added after
        // grouping, so it never gets a comma.
        for (int i = intEnd - 3; i > 0; i -= 3)
            digits.insert(i, QLatin1Char(','));
    }
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

// From alone gives "col >= ?", to alone gives "col <= ?", and both give "col >= ? AND col <= ?"
// with values in that order. Neither gives an empty condition. The column goes into the text as
// given.
SqlCondition CodeRangeWhere(const QString &column, const QString &from, const QString &to)
{
    SqlCondition c;
    QStringList parts;
    if (!from.isEmpty()) {
        parts << column + QStringLiteral(" >= ?");
        c.values << from;
    }
    if (!to.isEmpty()) {
        parts << column + QStringLiteral(" <= ?");
        c.values << to;
    }
    c.sql = parts.join(QStringLiteral(" AND "));
    return c;
}

ItemEntries QueryItemEntries(const EngineContext &ctx, const QString &dimension, const QString &from,
                             const QString &to, bool range)
{
    ItemEntries result;
    // 全部 is added before the archive lookup, so even a dimension without an archive gets this one
    // entry and selected stays -1.
    result.entries << kAllItems;
    const ObjectArchive a = archiveOf(ctx, dimension);
    if (a.table.isEmpty())
        return result;
    QString sql = QStringLiteral("SELECT %1 AS sCode, %2 AS sName FROM %3").arg(a.code, a.name, a.table);
    SqlCondition where;
    // In range mode with both bounds empty, no WHERE is added and every object is listed.
    if (range && (!from.isEmpty() || !to.isEmpty()))
        where = CodeRangeWhere(a.code, from, to);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.sql;
    sql += QStringLiteral(" ORDER BY ") + a.code;
    for (KdReader r = ctx.db.Query(sql, where.values); r.Next();) {
        const QString code = r.Text(QStringLiteral("sCode"));
        const QString name = r.Text(QStringLiteral("sName"));
        result.entries << CodeNameText(code, name);
        // Outside range mode, `from` is a code or name to preselect, and a later match overwrites
        // an earlier one. Indexes count 全部 as 0, so the first object is 1.
        if (!range && !from.isEmpty() && (code == from || name == from))
            result.selected = int(result.entries.size()) - 1;
    }
    return result;
}

bool IsHierarchicalDimension(const QString &dimension)
{
    // Exact, case-insensitive match; these dimensions get prefix matching in ItemBounds.
    for (const char *d : {"cInvCCode", "cDwCCode", "cDwDCode", "cDeptCode", "cHDptCode"}) {
        if (dimension.compare(QLatin1String(d), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

CodeBounds ItemBounds(const QString &text, bool range, const QString &dimension, const QString &chosen)
{
    CodeBounds b;
    // A chosen combo entry replaces whatever range was typed with that single code.
    if (range && !chosen.isEmpty()) {
        b.from = chosen;
        b.prefix = IsHierarchicalDimension(dimension);
        b.exact = !b.prefix;
        return b;
    }
    if (range) {
        // Example: "01 05" gives from 01 and to 05. A text without a blank is a lower bound only.
        const int blank = text.indexOf(QLatin1Char(' '));
        b.from = blank < 0 ? text.trimmed() : text.left(blank).trimmed();
        b.to = blank < 0 ? QString() : text.mid(blank + 1).trimmed();
        return b;
    }
    b.from = text.trimmed();
    // An empty single code sets neither flag, so BoundsWhere yields an empty condition.
    if (!b.from.isEmpty()) {
        b.prefix = IsHierarchicalDimension(dimension);
        b.exact = !b.prefix;
    }
    return b;
}

SqlCondition BoundsWhere(const QString &column, const CodeBounds &bounds)
{
    // Exact is tested before prefix; ItemBounds never sets both.
    if (bounds.exact)
        return {column + QStringLiteral(" = ?"), {bounds.from}};
    if (bounds.prefix)
        return {QStringLiteral("%1 LIKE ? ESCAPE '!'").arg(column), {KdLikePrefix(bounds.from)}};
    return CodeRangeWhere(column, bounds.from, bounds.to);
}

int QueryItemIndex(const QString &dimension)
{
    // Matching is exact and case-sensitive. An unknown dimension falls back to 0, the same place
    // as cDwCode.
    static const char *const order[] = {"cDwCode", "cDwCCode", "cHDwCode", "cDwDCode", "cDeptCode",
                                        "cHDptCode", "cPerson", "cHPsnCode", "cInvCode", "cInvCCode"};
    for (int i = 0; i < 10; ++i) {
        if (dimension == QLatin1String(order[i]))
            return i;
    }
    return 0;
}

int DetailItemIndex(const QString &dimension)
{
    // Same lookup over the four detail dimensions, with 0 as fallback.
    static const char *const order[] = {"cDwCode", "cDeptCode", "cPerson", "cInvCode"};
    for (int i = 0; i < 4; ++i) {
        if (dimension == QLatin1String(order[i]))
            return i;
    }
    return 0;
}

int BalanceSign(const QVariant &value)
{
    // Null or invalid counts as positive. A Money value is signed by its units, any other value by
    // NumberOf on its text, and zero gives 1.
    if (value.isNull() || !value.isValid())
        return 1;
    if (value.userType() == qMetaTypeId<Money>())
        return value.value<Money>().units() < 0 ? -1 : 1;
    return NumberOf(value.toString()) < 0 ? -1 : 1;
}

void ClearAmountRec(AmountRec &rec)
{
    // Assigning a fresh AmountRec zeroes every amount and number in one step. cText is saved first
    // and put back so the row label survives.
    const QString text = rec.cText;
    rec = AmountRec{};
    rec.cText = text;
}
