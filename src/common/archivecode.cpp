/*
 * Maps a short archive kind to its table and columns and returns the code of an archive row whose
 * code or name equals some text, and derives the module's variant code from session flags.
 * FindArchiveCode picks the lookup through lookupOf, which uses the side (receivables or payables)
 * from the context to choose the customer or vendor archive for kind "DW". Database errors are
 * caught there and turned into an empty result.
 */
#include "common/archivecode.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "kit/kderror.h"

#include <optional>

namespace {

// The lookup of one archive kind; every name column and the code column
// are compared with the same text.
struct ArchiveLookup
{
    // Archive table the code is read from.
    QString table;
    // Column returned, and also compared with the text.
    QString codeColumn;
    // Name columns compared with the text; the counterparty kinds list both abbreviation and full
    // name.
    QStringList nameColumns;
};

// No lookup for any kind other than DW, BM, ZY, FK, JS and DJ, and kinds are matched
// case-sensitively.
std::optional<ArchiveLookup> lookupOf(bool receivables, const QString &kind)
{
    // "DW" reads customers on the receivables side and vendors otherwise.
    if (kind == QLatin1String("DW") && receivables)
        return ArchiveLookup{QStringLiteral("Customer"), QStringLiteral("cCusCode"),
                             {QStringLiteral("cCusAbbName"), QStringLiteral("cCusName")}};
    if (kind == QLatin1String("DW"))
        return ArchiveLookup{QStringLiteral("Vendor"), QStringLiteral("cVenCode"),
                             {QStringLiteral("cVenAbbName"), QStringLiteral("cVenName")}};
    if (kind == QLatin1String("BM"))
        return ArchiveLookup{QStringLiteral("Department"), QStringLiteral("cDepCode"),
                             {QStringLiteral("cDepName")}};
    if (kind == QLatin1String("ZY"))
        return ArchiveLookup{QStringLiteral("Person"), QStringLiteral("cPersonCode"),
                             {QStringLiteral("cPersonName")}};
    if (kind == QLatin1String("FK"))
        return ArchiveLookup{QStringLiteral("PayCondition"), QStringLiteral("cPayCode"),
                             {QStringLiteral("cPayName")}};
    if (kind == QLatin1String("JS"))
        return ArchiveLookup{QStringLiteral("SettleStyle"), QStringLiteral("cSSCode"),
                             {QStringLiteral("cSSName")}};
    if (kind == QLatin1String("DJ"))
        return ArchiveLookup{QStringLiteral("Ap_VouchType"), QStringLiteral("cTypeCode"),
                             {QStringLiteral("cTypeName")}};
    return std::nullopt;
}

} // namespace

QString FindArchiveCode(const EngineContext &ctx, const QString &text, const QString &kind)
{
    // An unknown kind ends here, before any SQL is built.
    const std::optional<ArchiveLookup> lookup = lookupOf(ctx.isReceivables(), kind);
    if (!lookup)
        return {};
    QStringList conditions;
    // Code column is compared last, so kind "BM" yields "cDepName = ? OR cDepCode = ?".
    for (const QString &column : lookup->nameColumns + QStringList{lookup->codeColumn})
        conditions << column + QStringLiteral(" = ?");
    // The query has no ORDER BY, so when several rows match, the row returned is whichever the
    // database gives first.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                            .arg(lookup->codeColumn, lookup->table,
                                 conditions.join(QStringLiteral(" OR ")));
    try {
        // One copy of the text per condition: two for "BM", three for "DW" (abbreviation, name,
        // code). A null result becomes "".
        return NullToEmpty(ctx.db.Scalar(sql, QVariantList(conditions.size(), text)));
    } catch (const KdError &) {
        // Any KdError from the query gives "" rather than propagating.
        return {};
    }
}

QString GetSysVariantCode(const EngineContext &ctx)
{
    const SessionContext &s = ctx.values();
    // Started sales or purchasing wins over simple mode: with both bSAStarted and bCtlStl set the
    // receivables code is "ARS", not "ARG".
    if (ctx.isReceivables())
        return s.bSAStarted ? QStringLiteral("ARS")
               : s.bCtlStl  ? QStringLiteral("ARG")
                                   : QStringLiteral("AR");
    return s.bPUStarted ? QStringLiteral("APP")
           : s.bCtlStl  ? QStringLiteral("APG")
                               : QStringLiteral("AP");
}
