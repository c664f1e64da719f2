/*
 * Reads archive rows (counterparties, departments, persons, currencies, document types, items,
 * inventory) by code or name, and derives dates, credit terms, balances and document ids from the
 * ledger and document tables. Most functions run one parameterised query through firstRow or
 * firstText, which append LIMIT 1, so each takes the first matching row. codeOrNameRow orders a
 * code match first and then by code, so a text that is one row's code and another's name resolves
 * to the code's row; nameOrCode and counterpartyName build on it and choose the returned column by
 * mode. kVendor and kCustomer describe the two counterparty archives, so one helper serves both
 * sides, chosen from the context's side or a side string.
 */
#include "common/archivelookups.h"

#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QRegularExpression>

namespace {

// The counterparty archive of one side.
struct Counterparty
{
    // Counterparty table and its columns; classTable, classCode and className name the class
    // archive used by the class-name lookups.
    QString table;
    QString code;
    QString name;
    QString abbName;
    QString payCond;
    QString department;
    QString person;
    QString classTable;
    QString classCode;
    QString className;
};

// Vendor archive, used on the payables side and wherever a side other than "AR" is given.
const Counterparty kVendor{QStringLiteral("Vendor"),      QStringLiteral("cVenCode"),
                           QStringLiteral("cVenName"),    QStringLiteral("cVenAbbName"),
                           QStringLiteral("cVenPayCond"), QStringLiteral("cVenDepart"),
                           QStringLiteral("cVenPPerson"), QStringLiteral("VendorClass"),
                           QStringLiteral("cVCCode"),     QStringLiteral("cVCName")};
const Counterparty kCustomer{QStringLiteral("Customer"),    QStringLiteral("cCusCode"),
                             QStringLiteral("cCusName"),    QStringLiteral("cCusAbbName"),
                             QStringLiteral("cCusPayCond"), QStringLiteral("cCusDepart"),
                             QStringLiteral("cCusPPerson"), QStringLiteral("CustomerClass"),
                             QStringLiteral("cCCCode"),     QStringLiteral("cCCName")};

// Customer archive on the receivables side, vendor archive otherwise.
const Counterparty &sideArchive(const EngineContext &ctx)
{
    return ctx.isReceivables() ? kCustomer : kVendor;
}

const Counterparty &archiveOfSide(const QString &side)
{
    // Only exact "AR" selects customers; any other text, including an empty one, selects vendors.
    return side == QLatin1String("AR") ? kCustomer : kVendor;
}

// The side letter of document types: "R" on the receivables side, else
// the flag's last letter ("P").
QString sideLetter(const EngineContext &ctx)
{
    // "AR" gives "R", "AP" gives "P"; an empty flag gives "", which makes the LIKE patterns built
    // from it match every type.
    return ctx.values().cFlag.right(1).toUpper();
}

KdRecordsetPtr firstRow(const EngineContext &ctx, const QString &sql, const QVariantList &params)
{
    // The SQL must end where LIMIT can follow; callers put any ORDER BY inside sql, so the limit
    // applies after ordering.
    return ctx.db.OpenRecordset(sql + QStringLiteral(" LIMIT 1"), params);
}

// First column of the first row as text; "" for no row and for null.
QString firstText(const EngineContext &ctx, const QString &sql, const QVariantList &params)
{
    // Same limit as firstRow; the caller's ORDER BY picks which row's value is returned.
    return NullToEmpty(ctx.db.Scalar(sql + QStringLiteral(" LIMIT 1"), params));
}

// The first row of `table` whose code or one of `matches` (conditions
// with one "?" each) equals `text`. A row matched by its code comes first,
// then the lowest code, so both engines give the same row.
// A condition that narrows the rows first, with its own values.
struct Filter
{
    // Prefixed with AND before the code-or-name group; its params come first because its
    // placeholders come first in the SQL.
    QString condition;
    QVariantList params;
};

KdRecordsetPtr codeOrNameRow(const EngineContext &ctx, const QString &columns, const QString &table,
                             const QString &code, const QStringList &matches, const QString &text,
                             const Filter &filter = {})
{
    // Each match must hold exactly one "?", since the parameter count is derived from the number
    // of conditions.
    const QStringList conditions = QStringList{code + QStringLiteral(" = ?")} + matches;
    // The parentheses keep the filter's AND from binding to only the first OR branch.
    QString where = QLatin1Char('(') + conditions.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    if (!filter.condition.isEmpty())
        where = filter.condition + QStringLiteral(" AND ") + where;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3"
                                       " ORDER BY CASE WHEN %4 = ? THEN 0 ELSE 1 END, %4")
                            .arg(columns, table, where, code);
    // For departments and text "01": WHERE (cDepCode = ? OR cDepName = ?) ORDER BY CASE WHEN
    // cDepCode = ? ..., so params are the filter's values followed by three copies of "01", the
    // last for the ORDER BY.
    return firstRow(ctx, sql, filter.params + QVariantList(conditions.size() + 1, text));
}

// Mode 0 the name, any other the code.
QString nameOrCode(const EngineContext &ctx, const QString &table, const QString &code, const QString &name,
                   const QString &text, int mode, bool emptyWithoutName, const QStringList &alsoMatch = {},
                   const Filter &filter = {})
{
    // The name column is always searched, plus any extra columns a caller passes.
    const QStringList matches = QStringList{name + QStringLiteral(" = ?")} + alsoMatch;
    const KdRecordsetPtr rs =
        codeOrNameRow(ctx, code + QStringLiteral(", ") + name, table, code, matches, text, filter);
    if (rs->IsEmpty())
        return {};
    // With emptyWithoutName, a matched row whose name is null counts as no match, so neither name
    // nor code is returned.
    if (emptyWithoutName && rs->IsNull(name))
        return {};
    // Any mode other than 0 returns the code, including negative modes.
    return rs->Text(mode == 0 ? name : code);
}

QString counterpartyName(const EngineContext &ctx, const Counterparty &dw, const QString &text, int mode)
{
    const KdRecordsetPtr rs = codeOrNameRow(
        ctx, QStringList{dw.name, dw.code, dw.abbName}.join(QStringLiteral(", ")), dw.table, dw.code,
        {QStringLiteral("(%1 = ? AND %1 <> '')").arg(dw.name), dw.abbName + QStringLiteral(" = ?")}, text);
    if (rs->IsEmpty())
        return {};
    // Mode 0 returns the name, 1 the code, 2 the abbreviation; any other mode returns "" even
    // though a row was found.
    switch (mode) {
    case 0: {
        const QString name = rs->Text(dw.name);
        // A row with an empty full name falls back to its abbreviation.
        return name.isEmpty() ? rs->Text(dw.abbName) : name;
    }
    case 1:
        return rs->Text(dw.code);
    case 2:
        return rs->Text(dw.abbName);
    default:
        return {};
    }
}

QString counterpartyCodeByName(const EngineContext &ctx, const Counterparty &dw, const QString &name)
{
    // Lowest counterparty code whose non-empty name or abbreviation equals the text; a code is not
    // accepted as input here.
    return firstText(ctx,
                     QStringLiteral("SELECT %1 FROM %2 WHERE (%3 = ? AND %3 <> '') OR %4 = ? ORDER BY %1")
                         .arg(dw.code, dw.table, dw.name, dw.abbName),
                     {name, name});
}

QString counterpartyNameByCodeOrAbb(const EngineContext &ctx, const Counterparty &dw, const QString &text)
{
    // Returns the name, preferring the row whose code equals the text over rows matched by
    // abbreviation.
    return firstText(ctx,
                     QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? OR %4 = ?"
                                    " ORDER BY CASE WHEN %3 = ? THEN 0 ELSE 1 END, %3")
                         .arg(dw.name, dw.table, dw.code, dw.abbName),
                     {text, text, text});
}

int creditDays(const EngineContext &ctx, const Counterparty &dw, const QString &code)
{
    // Days come from the payment term the counterparty points to; no counterparty, no term or null
    // days all give 0.
    const QVariant days = ctx.db.Scalar(QStringLiteral("SELECT p.iPayCreDays FROM %1 d"
                                                       " INNER JOIN PayCondition p ON p.cPayCode = d.%2"
                                                       " WHERE d.%3 = ? LIMIT 1")
                                            .arg(dw.table, dw.payCond, dw.code),
                                        {code});
    return NullToZero(days).toInt();
}

// Type ranges such as "R0" to "R9" compare as texts.
bool inRange(const QString &type, const char *low, const char *high)
{
    // Comparison is textual: "R5" is in range "R0"–"R9", as is "R10", while "RA" is not.
    return type >= QLatin1String(low) && type <= QLatin1String(high);
}

bool isOtherDocument(const QString &type)
{
    // Types R0–R9 and P0–P9 are looked up in Ap_Vouch by the document functions below.
    return inRange(type, "R0", "R9") || inRange(type, "P0", "P9");
}

DwCredit creditOf(const KdRecordset &rs, const QString &grade, const QString &line, const QString &days)
{
    DwCredit credit;
    // No row leaves every credit field at its default.
    if (rs.IsEmpty())
        return credit;
    credit.cGrade = rs.Text(grade);
    credit.iLine = Money::fromDouble(rs.Double(line));
    credit.iDays = rs.Int(days);
    return credit;
}

// Grade, line and days of one counterparty; `grade` names the grade column.
DwCredit readCredit(const EngineContext &ctx, const Counterparty &dw, const QString &grade, const QString &code)
{
    // Line and days columns are chosen from the table name, so only kVendor and kCustomer can be
    // passed in.
    const QString line = dw.table == QLatin1String("Vendor") ? QStringLiteral("iVenCreLine") : QStringLiteral("iCusCreLine");
    const QString days = dw.table == QLatin1String("Vendor") ? QStringLiteral("iVenCreDate") : QStringLiteral("iCusCreDate");
    const KdRecordsetPtr rs = firstRow(
        ctx, QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5 = ?").arg(grade, line, days, dw.table, dw.code),
        {code});
    return creditOf(*rs, grade, line, days);
}

QDate endDateOf(const KdRecordset &rs, const QString &column)
{
    if (rs.IsEmpty())
        return {};
    // No row gives an invalid date; a row with a null end date counts as open-ended and gets
    // OpenEndDate.
    return rs.IsNull(column) ? OpenEndDate() : rs.Date(column);
}

// The item tables the account keeps: "fitemss" + class for every class
// of fitem whose code is a plain name.
QStringList itemTables(const EngineContext &ctx)
{
    // Only classes made of letters, digits and underscores become table names, because the class
    // is spliced into SQL as a table name.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    QStringList tables;
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(QStringLiteral("SELECT citem_class FROM fitem"));
    for (; !rs->IsEOF(); rs->MoveNext()) {
        // Class codes are trimmed before matching, so padded codes still name a table.
        const QString itemClass = rs->Text(QStringLiteral("citem_class")).trimmed();
        if (plain.match(itemClass).hasMatch())
            tables << QStringLiteral("fitemss") + itemClass;
    }
    return tables;
}

QString itemByName(const EngineContext &ctx, const QString &itemClass, const QString &name, int mode,
                   const QString &code)
{
    KdRecordsetPtr rs;
    QString codeColumn;
    QString nameColumn;
    // Class "ch", in any case, means inventory: it needs a code and matches name and code
    // together.
    if (itemClass.compare(QLatin1String("ch"), Qt::CaseInsensitive) == 0) {
        if (code.isEmpty())
            return {};
        codeColumn = QStringLiteral("cInvCode");
        nameColumn = QStringLiteral("cInvName");
        rs = firstRow(ctx, QStringLiteral("SELECT cInvCode, cInvName FROM Inventory WHERE cInvName = ? AND cInvCode = ?"),
                      {name, code});
    } else {
        // a class the account keeps no table for has no such item
        const QStringList tables = itemTables(ctx);
        // A class without a known table returns "" here, before any name is spliced into SQL.
        if (!tables.contains(QStringLiteral("fitemss") + itemClass, Qt::CaseInsensitive))
            return {};
        // The table name used in the query comes from checkedName against the same list.
        const QString table = KdDatabase::checkedName(QStringLiteral("fitemss") + itemClass, tables);
        codeColumn = QStringLiteral("cItemCode");
        nameColumn = QStringLiteral("cItemName");
        // Among items of the same name, the lowest code wins.
        rs = firstRow(ctx,
                      QStringLiteral("SELECT cItemCode, cItemName FROM %1 WHERE cItemName = ? ORDER BY cItemCode")
                          .arg(table),
                      {name});
    }
    if (rs->IsEmpty())
        return {};
    // Mode 0 returns the code and 1 the name, the reverse of nameOrCode; other modes return "".
    if (mode == 0)
        return rs->Text(codeColumn);
    if (mode == 1)
        return rs->Text(nameColumn);
    return {};
}

} // namespace

// ---- code or name --------------------------------------------------------

QString GetDepName(const EngineContext &ctx, const QString &text, int mode)
{
    // Departments, districts and persons pass emptyWithoutName, so a row with a null name is
    // treated as missing.
    return nameOrCode(ctx, QStringLiteral("Department"), QStringLiteral("cDepCode"), QStringLiteral("cDepName"),
                      text, mode, true);
}

QString GetDistrictName(const EngineContext &ctx, const QString &text, int mode)
{
    return nameOrCode(ctx, QStringLiteral("DistrictClass"), QStringLiteral("cDCCode"), QStringLiteral("cDCName"),
                      text, mode, true);
}

QString GetPersonName(const EngineContext &ctx, const QString &text, int mode)
{
    return nameOrCode(ctx, QStringLiteral("Person"), QStringLiteral("cPersonCode"),
                      QStringLiteral("cPersonName"), text, mode, true);
}

QString GetCusClassName(const EngineContext &ctx, const QString &text, int mode)
{
    // Class archives accept rows with a null name; such a row returns "" in mode 0 and its code
    // otherwise.
    return nameOrCode(ctx, kCustomer.classTable, kCustomer.classCode, kCustomer.className, text, mode, false);
}

QString GetVenClassName(const EngineContext &ctx, const QString &text, int mode)
{
    return nameOrCode(ctx, kVendor.classTable, kVendor.classCode, kVendor.className, text, mode, false);
}

QString GetItemClassName(const EngineContext &ctx, const QString &text, int mode)
{
    return nameOrCode(ctx, QStringLiteral("fitem"), QStringLiteral("citem_class"), QStringLiteral("citem_name"),
                      text, mode, false);
}

QString GetInvClassName(const EngineContext &ctx, const QString &text, int mode)
{
    return nameOrCode(ctx, QStringLiteral("InventoryClass"), QStringLiteral("cInvCCode"),
                      QStringLiteral("cInvCName"), text, mode, false);
}

QString GetInvName(const EngineContext &ctx, const QString &text, int mode)
{
    // Inventory also matches its additional code, so text equal to a cInvAddCode finds that item
    // unless another row has it as its code.
    return nameOrCode(ctx, QStringLiteral("Inventory"), QStringLiteral("cInvCode"), QStringLiteral("cInvName"),
                      text, mode, false, {QStringLiteral("cInvAddCode = ?")});
}

QString GetSSName(const EngineContext &ctx, const QString &text, int mode)
{
    return nameOrCode(ctx, QStringLiteral("SettleStyle"), QStringLiteral("cSSCode"), QStringLiteral("cSSName"),
                      text, mode, false);
}

QString GetPayName(const EngineContext &ctx, const QString &text, int mode)
{
    // Only payment terms trim the text before looking it up.
    return nameOrCode(ctx, QStringLiteral("PayCondition"), QStringLiteral("cPayCode"), QStringLiteral("cPayName"),
                      text.trimmed(), mode, false);
}

QString GetExchName(const EngineContext &ctx, const QString &text, int mode)
{
    // With IsOpFlow true for the side flag, only currencies with iotherused = -1 are searched;
    // otherwise every currency is. The text passes through GetCodePart before the lookup.
    const Filter filter{IsOpFlow(ctx, ctx.values().cFlag) ? QStringLiteral("iotherused = -1") : QString(), {}};
    return nameOrCode(ctx, QStringLiteral("foreigncurrency"), QStringLiteral("cexch_code"),
                      QStringLiteral("cexch_name"), GetCodePart(text), mode, false, {}, filter);
}

QString GetCusName(const EngineContext &ctx, const QString &text, int mode)
{
    return counterpartyName(ctx, kCustomer, text, mode);
}

QString GetVenName(const EngineContext &ctx, const QString &text, int mode)
{
    return counterpartyName(ctx, kVendor, text, mode);
}

QString GetDwNameEx(const EngineContext &ctx, const QString &text, int mode)
{
    return counterpartyName(ctx, sideArchive(ctx), text, mode);
}

QString GetDwName(const EngineContext &ctx, const QString &code, int mode)
{
    // Modes are shifted by one: 1 gives the name, 2 the code, 3 the abbreviation, and 0 becomes
    // -1, which returns "".
    return GetDwNameEx(ctx, code, mode - 1);
}

QString GetDwClassName(const EngineContext &ctx, const QString &text, int mode)
{
    // Class name from the customer or vendor class archive, chosen by the context's side.
    return ctx.isReceivables() ? GetCusClassName(ctx, text, mode) : GetVenClassName(ctx, text, mode);
}

QString GetCusCodeByName(const EngineContext &ctx, const QString &name)
{
    return counterpartyCodeByName(ctx, kCustomer, name);
}

QString GetVenCodeByName(const EngineContext &ctx, const QString &name)
{
    return counterpartyCodeByName(ctx, kVendor, name);
}

QString GetNameByKind(const EngineContext &ctx, const QString &code, int kind)
{
    // Kinds 0–6 each return the name of one archive; any other kind returns "".
    switch (kind) {
    case 0: return GetDwNameEx(ctx, code, 0);
    case 1: return GetDwClassName(ctx, code, 0);
    case 2: return GetDistrictName(ctx, code, 0);
    case 3: return GetDepName(ctx, code, 0);
    case 4: return GetPersonName(ctx, code, 0);
    case 5: return GetInvName(ctx, code, 0);
    case 6: return GetInvClassName(ctx, code, 0);
    default: return {};
    }
}

// ---- one way -------------------------------------------------------------

QString GetDepNameByCode(const EngineContext &ctx, const QString &code)
{
    // Exact code match only; no name fallback and no trimming.
    return firstText(ctx, QStringLiteral("SELECT cDepName FROM Department WHERE cDepCode = ?"), {code});
}

QString GetDepCodeByName(const EngineContext &ctx, const QString &name)
{
    // Several departments with the same name resolve to the lowest code.
    return firstText(ctx, QStringLiteral("SELECT cDepCode FROM Department WHERE cDepName = ? ORDER BY cDepCode"),
                     {name});
}

QString GetInvCodeByName(const EngineContext &ctx, const QString &name)
{
    return firstText(ctx, QStringLiteral("SELECT cInvCode FROM Inventory WHERE cInvName = ? ORDER BY cInvCode"),
                     {name});
}

QString GetInvNameByCode(const EngineContext &ctx, const QString &code)
{
    return firstText(ctx, QStringLiteral("SELECT cInvName FROM Inventory WHERE cInvCode = ?"), {code});
}

QString GetPersonNameByCode(const EngineContext &ctx, const QString &code)
{
    return firstText(ctx, QStringLiteral("SELECT cPersonName FROM Person WHERE cPersonCode = ?"), {code});
}

// Caches names by code, looking each code up once per case-folded spelling. For "ab01" then
// "AB01": the first call misses both lookups, runs m_lookup with "ab01" and stores the result
// under the folded key and "ab01"; the second misses its exact spelling, finds the folded key and
// only adds "AB01". Empty results are cached too, and m_lookup receives the spelling of the first
// call.
QString CodeNames::of(const QString &code)
{
    // A code is kept as spelt and case-folded: the same spelling again is
    // found without folding it.
    if (const auto spelt = m_names.constFind(code); spelt != m_names.cend())
        return spelt.value();
    const QString key = code.toCaseFolded();
    auto it = m_names.constFind(key);
    if (it == m_names.cend())
        it = m_names.insert(key, m_lookup(m_ctx, code));
    const QString name = it.value();
    m_names.insert(code, name);
    return name;
}

QString GetSSCodeByName(const EngineContext &ctx, const QString &name)
{
    // Name trimmed before the match; the lowest code wins among duplicates.
    return firstText(ctx, QStringLiteral("SELECT cSSCode FROM SettleStyle WHERE cSSName = ? ORDER BY cSSCode"),
                     {name.trimmed()});
}

QString GetSSNameByCode(const EngineContext &ctx, const QString &code)
{
    // Code is trimmed, unlike GetDepNameByCode and the other by-code lookups that take it as
    // given.
    return firstText(ctx, QStringLiteral("SELECT cSSName FROM SettleStyle WHERE cSSCode = ?"), {code.trimmed()});
}

QString GetPayCodeByName(const EngineContext &ctx, const QString &name)
{
    return firstText(ctx,
                     QStringLiteral("SELECT cPayCode FROM PayCondition WHERE cPayName = ? ORDER BY cPayCode"),
                     {name.trimmed()});
}

QString GetPayNameByCode(const EngineContext &ctx, const QString &code)
{
    return firstText(ctx, QStringLiteral("SELECT cPayName FROM PayCondition WHERE cPayCode = ?"),
                     {code.trimmed()});
}

QString GetBankName(const EngineContext &ctx, const QString &code)
{
    return firstText(ctx, QStringLiteral("SELECT cBName FROM Bank WHERE cBCode = ?"), {code});
}

QString GetBankCode(const EngineContext &ctx, const QString &name)
{
    return firstText(ctx, QStringLiteral("SELECT cBCode FROM Bank WHERE cBName = ? ORDER BY cBCode"), {name});
}

QString GetSubjName(const EngineContext &ctx, const QString &code)
{
    return firstText(ctx, QStringLiteral("SELECT ccode_name FROM Code WHERE ccode = ?"), {code});
}

QString GetCusNameByCodeOrAbb(const EngineContext &ctx, const QString &text)
{
    return counterpartyNameByCodeOrAbb(ctx, kCustomer, text);
}

QString GetVenNameByCodeOrAbb(const EngineContext &ctx, const QString &text)
{
    return counterpartyNameByCodeOrAbb(ctx, kVendor, text);
}

bool IsSSEnd(const EngineContext &ctx, const QString &code)
{
    const KdRecordsetPtr rs = firstRow(ctx, QStringLiteral("SELECT bSSEnd FROM SettleStyle WHERE cSSCode = ?"), {code});
    // An unknown settlement style counts as an end level, while an unknown department in IsDepEnd
    // does not.
    return rs->IsEmpty() || rs->Bool(QStringLiteral("bSSEnd"));
}

bool IsDepEnd(const EngineContext &ctx, const QString &code)
{
    const KdRecordsetPtr rs = firstRow(ctx, QStringLiteral("SELECT bDepEnd FROM Department WHERE cDepCode = ?"), {code});
    // Requires the department row and a true bDepEnd; no row gives false.
    return !rs->IsEmpty() && rs->Bool(QStringLiteral("bDepEnd"));
}

QString GetDigestText(const EngineContext &ctx, const QString &text)
{
    const KdRecordsetPtr rs = firstRow(ctx,
                                       QStringLiteral("SELECT ctext FROM GL_bDigest WHERE cid = ? OR ctext = ?"
                                                      " ORDER BY CASE WHEN cid = ? THEN 0 ELSE 1 END, cid"),
                                       {text, text, text});
    // Text that is neither a digest id nor a digest text is returned unchanged; an id match is
    // preferred over a text match.
    return rs->IsEmpty() ? text : rs->Text(QStringLiteral("ctext"));
}

QString GetPzSignByText(const EngineContext &ctx, const QString &text)
{
    return firstText(ctx, QStringLiteral("SELECT cSign FROM dsign WHERE ctext = ? ORDER BY cSign"), {text});
}

QString GetVouchTypeCode(const EngineContext &ctx, const QString &name)
{
    // The side letter becomes a LIKE pattern, so on the payables side only types whose cFlag
    // contains "P" are searched.
    return firstText(ctx,
                     QStringLiteral("SELECT cTypeCode FROM Ap_VouchType WHERE cTypeName = ? AND cFlag LIKE ?"
                                    " ORDER BY cTypeCode"),
                     {name.trimmed(), QLatin1Char('%') + sideLetter(ctx) + QLatin1Char('%')});
}

QString GetVouchTypeClass(const EngineContext &ctx, const QString &text)
{
    const QString t = text.trimmed();
    return firstText(ctx,
                     QStringLiteral("SELECT cTypeClass FROM Ap_VouchType"
                                    " WHERE (cTypeCode = ? OR cTypeName = ?) AND cFlag LIKE ?"
                                    " ORDER BY CASE WHEN cTypeCode = ? THEN 0 ELSE 1 END, cTypeCode"),
                     {t, t, QLatin1Char('%') + sideLetter(ctx) + QLatin1Char('%'), t});
}

QString GetVouchTypeName(const EngineContext &ctx, const QString &text, int column, const QString &letterArg)
{
    const QString t = text.trimmed();
    const QString fallback = sideLetter(ctx);
    // Type "9E" always uses letter "R"; otherwise the given letter is upper-cased, so "r" becomes
    // "R".
    QString letter = t == QLatin1String("9E") ? QStringLiteral("R") : letterArg.toUpper();
    // Any letter other than R or P, including an empty one, falls back to the side letter.
    if (letter != QLatin1String("R") && letter != QLatin1String("P"))
        letter = fallback;
    return nameOrCode(ctx, QStringLiteral("Ap_VouchType"), QStringLiteral("cTypeCode"),
                      QStringLiteral("cTypeName"), t, column, false, {},
                      Filter{QStringLiteral("cFlag LIKE ?"), {QLatin1Char('%') + letter + QLatin1Char('%')}});
}

// ---- dates, days and amounts ---------------------------------------------

QDate OpenEndDate()
{
    // Stands for "no end date" wherever an archive's end date is null or no code is given.
    return QDate(9999, 12, 31);
}

QDate GetExpireDate(const EngineContext &ctx, const QDate &date, const QString &payCode)
{
    const KdRecordsetPtr rs =
        firstRow(ctx, QStringLiteral("SELECT iPayCreDays FROM PayCondition WHERE cPayCode = ?"), {payCode});
    // An unknown payment term leaves the date unchanged; otherwise its credit days are added.
    return rs->IsEmpty() ? date : date.addDays(rs->Int(QStringLiteral("iPayCreDays")));
}

int GetPayCondDays(const EngineContext &ctx, const QString &payCode)
{
    // Integer form: unknown term or null days give 0, where GetPayCreDays returns "" instead.
    return NullToZero(ctx.db.Scalar(QStringLiteral("SELECT iPayCreDays FROM PayCondition WHERE cPayCode = ? LIMIT 1"),
                                    {payCode.trimmed()}))
        .toInt();
}

QString GetPayCreDays(const EngineContext &ctx, const QString &payCode)
{
    return firstText(ctx, QStringLiteral("SELECT iPayCreDays FROM PayCondition WHERE cPayCode = ?"),
                     {payCode.trimmed()});
}

int GetVenCreDays(const EngineContext &ctx, const QString &vendor)
{
    return creditDays(ctx, kVendor, vendor);
}

int GetCusCreDays(const EngineContext &ctx, const QString &customer)
{
    return creditDays(ctx, kCustomer, customer);
}

QDate GetVenDueDate(const EngineContext &ctx, const QString &vendor, const QDate &date)
{
    // Due date is the date plus the vendor's payment-term days; an unknown vendor adds 0.
    return date.addDays(GetVenCreDays(ctx, vendor));
}

QDate GetCusDueDate(const EngineContext &ctx, const QString &customer, const QDate &date)
{
    return date.addDays(GetCusCreDays(ctx, customer));
}

Money GetCusCreLine(const EngineContext &ctx, const QString &customer)
{
    const KdRecordsetPtr rs =
        firstRow(ctx, QStringLiteral("SELECT iCusCreLine FROM Customer WHERE cCusCode = ?"), {customer});
    // No customer row gives a default Money.
    return rs->IsEmpty() ? Money() : Money::fromDouble(rs->Double(QStringLiteral("iCusCreLine")));
}

Money GetDwBalance(const EngineContext &ctx, const QString &code)
{
    // Debit minus credit over ledger rows of the session's side with iFlag below 3.
    QString sql = QStringLiteral("SELECT SUM(iDAmount) - SUM(iCAmount) AS iAmount FROM Ap_Detail"
                                 " WHERE cFlag = ? AND iFlag < 3");
    QVariantList params{ctx.values().cFlag};
    // Empty code sums every counterparty of the side.
    if (!code.isEmpty()) {
        sql += QStringLiteral(" AND cDwCode = ?");
        params << code;
    }
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(sql, params);
    return rs->IsEOF() ? Money() : rs->Amount(QStringLiteral("iAmount"));
}

// A side's own receipts, the parent rows of paying for others left out.
const char *const kReceiptsOf =
    " FROM Ap_CloseBill WHERE cVouchType = '48' AND iPayForOther <> 1 AND cFlag = ? AND cDwCode = ?";

QDate GetLastRecvDate(const EngineContext &ctx, const QString &code)
{
    // Latest date of the counterparty's own receipts, documents of type '48' excluding rows of
    // paying for others.
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT MAX(dVouchDate) AS dVouchDate") + QLatin1String(kReceiptsOf), {ctx.values().cFlag, code});
    return rs->IsEOF() ? QDate() : rs->Date(QStringLiteral("dVouchDate"));
}

Money GetLastRecvAmount(const EngineContext &ctx, const QString &code)
{
    const QDate last = GetLastRecvDate(ctx, code);
    // No receipt, or a latest receipt before dStartMonthBegin, gives zero without a second query.
    if (!last.isValid() || last < ctx.values().dStartMonthBegin)
        return {};
    const KdRecordsetPtr rs =
        ctx.db.OpenRecordset(QStringLiteral("SELECT SUM(iAmount) AS iAmount") + QLatin1String(kReceiptsOf)
                                 + QStringLiteral(" AND dVouchDate = ?"),
                             {ctx.values().cFlag, code, last});
    return rs->IsEOF() ? Money() : rs->Amount(QStringLiteral("iAmount"));
}

QDate GetLastSaleDate(const EngineContext &ctx, const QString &customer)
{
    // Latest invoice date of the customer from SaleBillVouch.
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT MAX(dDate) AS dDate FROM SaleBillVouch WHERE cCusCode = ?"), {customer});
    return rs->IsEmpty() ? QDate() : rs->Date(QStringLiteral("dDate"));
}

Money GetLastSaleSum(const EngineContext &ctx, const QString &customer)
{
    // Sums iNatSum over all lines of every invoice on the customer's latest invoice date, not just
    // one invoice.
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT SUM(l.iNatSum) AS iNatSum FROM SaleBillVouch h"
                       " INNER JOIN SaleBillVouchs l ON h.SBVID = l.SBVID"
                       " WHERE h.cCusCode = ?"
                       " AND h.dDate = (SELECT MAX(dDate) FROM SaleBillVouch WHERE cCusCode = ?)"),
        {customer, customer});
    return rs->IsEmpty() ? Money() : rs->Amount(QStringLiteral("iNatSum"));
}

QDate GetInvEndDate(const EngineContext &ctx, const QString &inventory)
{
    const KdRecordsetPtr rs =
        firstRow(ctx, QStringLiteral("SELECT dEDate FROM Inventory WHERE cInvCode = ?"), {inventory});
    // Invalid date for an unknown inventory, OpenEndDate for a null end date.
    return endDateOf(*rs, QStringLiteral("dEDate"));
}

QDate GetDwEndDate(const EngineContext &ctx, const QString &code, const QString &side)
{
    // An empty code is open-ended without querying.
    if (code.isEmpty())
        return OpenEndDate();
    // An empty side falls back to the session's flag; only "AR" reads customers.
    const Counterparty &dw = archiveOfSide(side.isEmpty() ? ctx.values().cFlag : side);
    const KdRecordsetPtr rs =
        firstRow(ctx, QStringLiteral("SELECT dEndDate FROM %1 WHERE %2 = ?").arg(dw.table, dw.code), {code});
    return endDateOf(*rs, QStringLiteral("dEndDate"));
}

// ---- documents -----------------------------------------------------------

qint64 GetVouchAutoID(const EngineContext &ctx, const QString &type, const QString &number)
{
    QString sql;
    // Type ranges pick the table: 26–29 SaleBillVouch, 01–06 PurBillVouch, R0–R9 and P0–P9
    // Ap_Vouch; any other type returns 0 without a query.
    if (inRange(type, "26", "29"))
        sql = QStringLiteral("SELECT SBVID FROM SaleBillVouch WHERE cVouchType = ? AND cSBVCode = ?");
    else if (inRange(type, "01", "06"))
        sql = QStringLiteral("SELECT PBVID FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?");
    else if (isOtherDocument(type))
        sql = QStringLiteral("SELECT Auto_ID FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?");
    else
        return 0;
    // Id of the first matching document; none or null gives 0.
    return NullToZero(ctx.db.Scalar(sql + QStringLiteral(" LIMIT 1"), {type, number})).toLongLong();
}

QString GetCoVouchType(const EngineContext &ctx, const QString &type, const QString &number)
{
    // Only types R0–R9 and P0–P9 have a co-document type; others return "" without a query.
    if (!isOtherDocument(type))
        return {};
    return firstText(ctx, QStringLiteral("SELECT cCoVouchType FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"),
                     {type, number});
}

bool IsOpeningInvoice(const EngineContext &ctx, const QString &type, const QString &number)
{
    QString sql;
    // The payables side checks purchase types 01–06 flagged bFirst and bOriginal; the receivables
    // side checks sales types 26–29 flagged bFirst with a non-empty cSTCode. A type outside the
    // side's range is never an opening invoice.
    if (!ctx.isReceivables()) {
        if (!inRange(type, "01", "06"))
            return false;
        sql = QStringLiteral("SELECT 1 FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?"
                             " AND bFirst = 1 AND bOriginal = 1");
    } else {
        if (!inRange(type, "26", "29"))
            return false;
        sql = QStringLiteral("SELECT 1 FROM SaleBillVouch WHERE cVouchType = ? AND cSBVCode = ?"
                             " AND bFirst = 1 AND cSTCode <> ''");
    }
    // True when the query yields a row.
    return ctx.db.Scalar(sql + QStringLiteral(" LIMIT 1"), {type, number}).isValid();
}

bool IsVouchProcessed(const EngineContext &ctx, const QString &type, const QString &number)
{
    // Processed means some ledger row of the side names this document as its co-document with a
    // processing style that is neither its own type nor 'XJ'.
    return ctx.db
        .Scalar(QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cCoVouchType = ? AND cCoVouchID = ?"
                               " AND cProcStyle <> cVouchType AND cProcStyle <> 'XJ' AND cFlag = ? LIMIT 1"),
                {GetCodePart(type), number, ctx.values().cFlag})
        .isValid();
}

bool CheckHdsyItem(const QString &, const QString &, const QString &, const QDate &)
{
    return true;
}

Money GetInvRefPrice(const EngineContext &ctx, const QString &inventory)
{
    // The payables flag "AP" reads iInvSPrice, any other flag iInvSCost.
    const QString column = ctx.values().cFlag == QLatin1String("AP") ? QStringLiteral("iInvSPrice")
                                                                     : QStringLiteral("iInvSCost");
    const KdRecordsetPtr rs =
        firstRow(ctx, QStringLiteral("SELECT %1 FROM Inventory WHERE cInvCode = ?").arg(column), {inventory});
    // Unknown inventory gives a default Money.
    return rs->IsEmpty() ? Money() : rs->Amount(column);
}

// ---- records -------------------------------------------------------------

bool GetCusInfo(const EngineContext &ctx, const QString &code, DwInfo &info)
{
    const KdRecordsetPtr rs = firstRow(ctx, QStringLiteral("SELECT * FROM Customer WHERE cCusCode = ?"), {code});
    if (rs->IsEmpty())
        return false;
    // The code comes from the argument; every other field is overwritten from the row, nulls
    // included.
    info.cDwCode = code;
    info.cDwName = rs->Text(QStringLiteral("cCusName"));
    info.cDwAbbName = rs->Text(QStringLiteral("cCusAbbName"));
    info.cDwCCode = rs->Text(QStringLiteral("cCCCode"));
    info.cDwDCode = rs->Text(QStringLiteral("cDCCode"));
    info.cDwBank = rs->Text(QStringLiteral("cCusBank"));
    info.cDwAccount = rs->Text(QStringLiteral("cCusAccount"));
    info.iDwDisRate = rs->Double(QStringLiteral("iCusDisRate"));
    info.cDwCreGrade = rs->Text(QStringLiteral("cCusCreGrade"));
    info.iDwCreLine = Money::fromDouble(rs->Double(QStringLiteral("iCusCreLine")));
    info.iDwCreDate = rs->Int(QStringLiteral("iCusCreDate"));
    info.cDwPayCond = rs->Text(QStringLiteral("cCusPayCond"));
    info.cDwHeadCode = rs->Text(QStringLiteral("cCusHeadCode"));
    return true;
}

bool GetVenInfo(const EngineContext &ctx, const QString &code, DwInfo &info)
{
    const KdRecordsetPtr rs = firstRow(ctx, QStringLiteral("SELECT * FROM Vendor WHERE cVenCode = ?"), {code});
    if (rs->IsEmpty())
        return false;
    info.cDwCode = code;
    info.cDwName = rs->Text(QStringLiteral("cVenName"));
    info.cDwAbbName = rs->Text(QStringLiteral("cVenAbbName"));
    info.cDwCCode = rs->Text(QStringLiteral("cVCCode"));
    info.cDwDCode = rs->Text(QStringLiteral("cDCCode"));
    info.cDwBank = rs->Text(QStringLiteral("cVenBank"));
    info.cDwAccount = rs->Text(QStringLiteral("cVenAccount"));
    info.iDwDisRate = rs->Double(QStringLiteral("iVenDisRate"));
    info.cDwCreGrade = rs->Text(QStringLiteral("iVenCreGrade"));
    info.iDwCreLine = Money::fromDouble(rs->Double(QStringLiteral("iVenCreLine")));
    info.iDwCreDate = rs->Int(QStringLiteral("iVenCreDate"));
    info.cDwPayCond = rs->Text(QStringLiteral("cVenPayCond"));
    info.cDwHeadCode = rs->Text(QStringLiteral("cVenHeadCode"));
    return true;
}

bool GetVenInfo2(const EngineContext &ctx, const QString &code, DwInfo &info)
{
    const KdRecordsetPtr rs = firstRow(ctx, QStringLiteral("SELECT * FROM Vendor WHERE cVenCode = ?"), {code});
    if (rs->IsEmpty())
        return false;
    // Unlike GetVenInfo, only non-null columns overwrite, so fields the caller set beforehand
    // survive null columns, and the code is read from the row.
    const auto text = [&rs](const char *column, QString &field) {
        if (!rs->IsNull(QLatin1String(column)))
            field = rs->Text(QLatin1String(column));
    };
    text("cVenCode", info.cDwCode);
    text("cVenName", info.cDwName);
    text("cVenAbbName", info.cDwAbbName);
    text("cVCCode", info.cDwCCode);
    text("cDCCode", info.cDwDCode);
    text("cVenBank", info.cDwBank);
    text("cVenAccount", info.cDwAccount);
    text("iVenCreGrade", info.cDwCreGrade);
    text("cVenPayCond", info.cDwPayCond);
    text("cVenHeadCode", info.cDwHeadCode);
    if (!rs->IsNull(QStringLiteral("iVenDisRate")))
        info.iDwDisRate = rs->Double(QStringLiteral("iVenDisRate"));
    if (!rs->IsNull(QStringLiteral("iVenCreLine")))
        info.iDwCreLine = Money::fromDouble(rs->Double(QStringLiteral("iVenCreLine")));
    if (!rs->IsNull(QStringLiteral("iVenCreDate")))
        info.iDwCreDate = rs->Int(QStringLiteral("iVenCreDate"));
    return true;
}

bool GetInvInfo(const EngineContext &ctx, const QString &code, InvInfo &info)
{
    const KdRecordsetPtr rs = firstRow(ctx, QStringLiteral("SELECT * FROM Inventory WHERE cInvCode = ?"), {code});
    if (rs->IsEmpty())
        return false;
    info.cInvCode = rs->Text(QStringLiteral("cInvCode"));
    info.cInvName = rs->Text(QStringLiteral("cInvName"));
    info.cInvCCode = rs->Text(QStringLiteral("cInvCCode"));
    info.cInvM_Unit = rs->Text(QStringLiteral("cInvM_Unit"));
    info.cInvA_Unit = rs->Text(QStringLiteral("cInvA_Unit"));
    info.iInvExchRate = rs->Double(QStringLiteral("iInvExchRate"));
    info.cInvStd = rs->Text(QStringLiteral("cInvStd"));
    info.iTaxRate = rs->Int(QStringLiteral("iTaxRate"));
    // Item subjects are read from Ap_InvCode for the session's side; with no such row the three
    // subject fields keep their previous values.
    const KdRecordsetPtr subjects =
        firstRow(ctx,
                 QStringLiteral("SELECT cInpCode1, cInpCode2, cInpCode3 FROM Ap_InvCode"
                                " WHERE iTag = 2 AND cKeyCode = ? AND cFlag = ?"),
                 {code, ctx.values().cFlag});
    if (!subjects->IsEmpty()) {
        info.cInpCode1 = subjects->Text(QStringLiteral("cInpCode1"));
        info.cInpCode2 = subjects->Text(QStringLiteral("cInpCode2"));
        info.cInpCode3 = subjects->Text(QStringLiteral("cInpCode3"));
    }
    return true;
}

bool GetDepInfo(const EngineContext &ctx, const QString &code, DepInfo &info)
{
    const KdRecordsetPtr rs = firstRow(ctx, QStringLiteral("SELECT * FROM Department WHERE cDepCode = ?"), {code});
    // A row whose code is null is treated as no department.
    if (rs->IsEmpty() || rs->IsNull(QStringLiteral("cDepCode")))
        return false;
    info.cDepCode = rs->Text(QStringLiteral("cDepCode"));
    info.cDepName = rs->Text(QStringLiteral("cDepName"));
    info.iDepGrade = rs->Text(QStringLiteral("iDepGrade"));
    info.bDepEnd = rs->Bool(QStringLiteral("bDepEnd"));
    return true;
}

DwCredit GetDwCredit(const EngineContext &ctx, const QString &code)
{
    // Grade column differs per side; line and days columns are chosen inside readCredit.
    return ctx.isReceivables() ? readCredit(ctx, kCustomer, QStringLiteral("cCusCreGrade"), code)
                               : readCredit(ctx, kVendor, QStringLiteral("iVenCreGrade"), code);
}

DwCredit GetVenCredit(const EngineContext &ctx, const QString &code)
{
    return readCredit(ctx, kVendor, QStringLiteral("cVenCreGrade"), code);
}

bool GetDwDeptPerson(const EngineContext &ctx, const QString &code, QString &department, QString &person)
{
    // Outputs are cleared first, so a missing counterparty leaves both empty.
    department.clear();
    person.clear();
    const Counterparty &dw = sideArchive(ctx);
    const KdRecordsetPtr rs = firstRow(
        ctx, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?").arg(dw.department, dw.person, dw.table, dw.code),
        {code});
    if (rs->IsEmpty())
        return false;
    department = rs->Text(dw.department);
    person = rs->Text(dw.person);
    return true;
}

QString GetItemByName(EngineContext &ctx, const QString &itemClass, const QString &name, int mode, bool complain,
                      const QString &code)
{
    // Modes outside 0–255 become 0, which returns the item code.
    if (mode < 0 || mode > 255)
        mode = 0;
    // A blank name never queries; with complain set it queues an information message before
    // returning "".
    if (name.trimmed().isEmpty()) {
        if (complain)
            ctx.messages.add(QStringLiteral("项目非法！"), MsgStyle::Information, QStringLiteral("提示信息"));
        return {};
    }
    return itemByName(ctx, itemClass, name, mode, code);
}
