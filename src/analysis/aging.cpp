/*
 * Builds the aging analysis of the session's side in steps that compute runs in order:
 * buildWorkTable fills a temporary work table from up to five sources of open amounts, then
 * fillAgingRows sums it into interval or month columns per object, or fillAgingDocRows lists its
 * documents per interval, and the table is dropped again, also when a step throws outside a
 * transaction. Each source is a Source: its FROM clause, an SQL expression per logical column and
 * three basis dates. dimensionsOf turns the Conditions' analysis and detail objects into the FL,
 * FL1, MX and MX1 expressions, a lookup join and the code filter, and every inserted row carries
 * its age in days at the cut-off as ZL.
 */
#include "analysis/aging.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"
#include "ledger/openitems.h"

#include <QHash>
#include <QRegularExpression>

namespace Aging {

namespace {

// An analysis object: its names, the dimension column of the sources, the
// table joined on it for its code and name (none: the source's own columns)
// and the picker kind for each side.
struct ObjectDef
{
    const char *ap;
    const char *ar;
    const char *column;
    const char *tableAp;
    const char *tableAr;
    const char *codeAp;
    const char *codeAr;
    const char *nameAp;
    const char *nameAr;
    int pickerAp;
    int pickerAr;
    // Inventory objects are offered only when the analysis is by product, as objectNames checks.
    bool inventory;
};

// The entries' order is the order objectNames lists them in; an entry with empty table names uses
// the source's own columns for code and name, the others join that table on its code column.
const ObjectDef kObjects[] = {
    {"供应商", "客户", "cDwCode", "", "", "", "", "", "", 1, 0, false},
    {"供应商分类", "客户分类", "cDwCCode", "VendorClass", "CustomerClass", "cVCCode", "cCCCode", "cVCName", "cCCName", 4, 3, false},
    {"供应商总公司", "客户总公司", "cHDwCode", "Vendor", "Customer", "cVenCode", "cCusCode", "cVenAbbName", "cCusAbbName", 1, 0, false},
    {"地区分类", "地区分类", "cDwDCode", "DistrictClass", "DistrictClass", "cDCCode", "cDCCode", "cDCName", "cDCName", 5, 5, false},
    {"部门", "部门", "cDeptCode", "", "", "", "", "", "", 9, 9, false},
    {"主管部门", "主管部门", "cHDptCode", "Department", "Department", "cDepCode", "cDepCode", "cDepName", "cDepName", 9, 9, false},
    {"业务员", "业务员", "cPerson", "", "", "", "", "", "", 10, 10, false},
    {"主管业务员", "主管业务员", "cHPsnCode", "Person", "Person", "cPersonCode", "cPersonCode", "cPersonName", "cPersonName", 10, 10, false},
    {"存货", "存货", "cInvCode", "", "", "", "", "", "", 2, 2, true},
    {"存货分类", "存货分类", "cInvCCode", "InventoryClass", "InventoryClass", "cInvCCode", "cInvCCode", "cInvCName", "cInvCName", 6, 6, true},
};

bool isAr(const QString &side)
{
    return side == QLatin1String("AR");
}

// Matches the name among the AR names for side 'AR' and among the AP names for any other side;
// null when nothing matches, which callers take as no join, no column and picker kind -1.
const ObjectDef *objectDef(const QString &side, const QString &name)
{
    for (const ObjectDef &o : kObjects) {
        if (name == QString::fromUtf8(isAr(side) ? o.ar : o.ap))
            return &o;
    }
    return nullptr;
}

// The name column that goes with a dimension column of the sources.
QString nameColumnOf(const QString &column)
{
    // Only these four columns have a name column; any other gives an empty name, which columnOf
    // rejects with a KdError.
    static const QHash<QString, QString> names{{QStringLiteral("cDwCode"), QStringLiteral("cDwName")},
                                               {QStringLiteral("cDeptCode"), QStringLiteral("cDepName")},
                                               {QStringLiteral("cPerson"), QStringLiteral("cPersonName")},
                                               {QStringLiteral("cInvCode"), QStringLiteral("cInvName")}};
    return names.value(column);
}

bool isInventory(const QString &column)
{
    return column == QLatin1String("cInvCode") || column == QLatin1String("cInvCCode");
}

// The counterparty archive of a side and the names of its columns.
struct Party
{
    QString table, code, abbName, classCode, head, department, person, creditLine, payTerms;
};

Party partyOf(const QString &side)
{
    if (isAr(side))
        return {"Customer", "cCusCode", "cCusAbbName", "cCCCode", "cCusHeadCode", "cCusDepart", "cCusPPerson",
                "iCusCreLine", "cCusPayCond"};
    return {"Vendor", "cVenCode", "cVenAbbName", "cVCCode", "cVenHeadCode", "cVenDepart", "cVenPPerson",
            "iVenCreLine", "cVenPayCond"};
}

// One source of open items: what its rows are called in SQL.
struct Source
{
    QString from;                       // FROM ... with its joins
    QHash<QString, QString> columns;    // dimension, name and attribute columns
    QString docDate, dueOwn, dueParty;  // the three basis dates of a row
    QString currency;                   // the row's currency, for a row filter; empty: filtered inside
};

// The counterparty's attributes through the archive joined as `d` on the
// row's counterparty code.
void addPartyColumns(Source &s, const Party &p, const QString &dwCode)
{
    // The entries that read d hold only when the source joins the archive as d; ledgerSource adds
    // that join whenever a used column, the credit line or the counterparty's terms need it.
    s.columns.insert(QStringLiteral("cDwCode"), dwCode);
    s.columns.insert(QStringLiteral("cDwName"), QStringLiteral("d.") + p.abbName);
    s.columns.insert(QStringLiteral("cDwCCode"), QStringLiteral("d.") + p.classCode);
    s.columns.insert(QStringLiteral("cDwDCode"), QStringLiteral("d.cDCCode"));
    s.columns.insert(QStringLiteral("cHDwCode"), QStringLiteral("d.") + p.head);
    s.columns.insert(QStringLiteral("cHDptCode"), QStringLiteral("d.") + p.department);
    s.columns.insert(QStringLiteral("cHPsnCode"), QStringLiteral("d.") + p.person);
    s.columns.insert(QStringLiteral("iCreLine"), QStringLiteral("d.") + p.creditLine);
}

// Posted open items (statement A and D), read through the open-item query.
Source ledgerSource(const QString &side, const QString &openItemsSql, bool perLine, const QStringList &used,
                    const Conditions &c)
{
    const Party p = partyOf(side);
    Source s;
    // Only the lookups the rows need: per item they are most of the work.
    static const QStringList partyColumns{QStringLiteral("cDwCCode"), QStringLiteral("cDwDCode"),
                                          QStringLiteral("cHDwCode"), QStringLiteral("cHDptCode"),
                                          QStringLiteral("cHPsnCode")};
    // Without bFXRQ the due date is the basis: ownDue adds the days of the row's own payment
    // terms, partyDue those of the counterparty's, which is why partyDue also forces the archive
    // join.
    const bool ownDue = !c.bFXRQ && c.ownTerms;
    const bool partyDue = !c.bFXRQ && !c.ownTerms;
    bool party = c.bXYED || partyDue;
    for (const QString &column : used)
        party = party || partyColumns.contains(column);
    // The open-item query becomes the subquery o; its parameters are bound where the FROM clause
    // stands in the final statement.
    s.from = QStringLiteral("(%1) o").arg(openItemsSql);
    if (party)
        s.from += QStringLiteral(" LEFT JOIN %1 d ON d.%2 = o.cDwCode").arg(p.table, p.code);
    if (ownDue)
        s.from += QStringLiteral(" LEFT JOIN PayCondition po ON po.cPayCode = o.cPayCode");
    if (partyDue)
        s.from += QStringLiteral(" LEFT JOIN PayCondition pd ON pd.cPayCode = d.%1").arg(p.payTerms);
    addPartyColumns(s, p, QStringLiteral("o.cDwCode"));
    // Without the archive there is no credit line, so XYED stays NULL and the credit cell empty.
    if (!party)
        s.columns.insert(QStringLiteral("iCreLine"), QStringLiteral("NULL"));
    // The name comes from the open item itself, replacing the archive's abbreviation set above, so
    // no join is needed for it.
    s.columns.insert(QStringLiteral("cDwName"), QStringLiteral("o.cDwName"));
    s.columns.insert(QStringLiteral("cDeptCode"), QStringLiteral("o.cDeptCode"));
    s.columns.insert(QStringLiteral("cPerson"), QStringLiteral("o.cPerson"));
    // The names once per item, and only those the rows show.
    if (used.contains(QStringLiteral("cDeptCode"))) {
        s.from += QStringLiteral(" LEFT JOIN Department e ON e.cDepCode = o.cDeptCode");
        s.columns.insert(QStringLiteral("cDepName"), QStringLiteral("e.cDepName"));
    }
    if (used.contains(QStringLiteral("cPerson"))) {
        s.from += QStringLiteral(" LEFT JOIN Person f ON f.cPersonCode = o.cPerson");
        s.columns.insert(QStringLiteral("cPersonName"), QStringLiteral("f.cPersonName"));
    }
    // Line grain brings the inventory code and name from the item and the class from the Inventory
    // table.
    if (perLine) {
        s.from += QStringLiteral(" LEFT JOIN Inventory ci ON ci.cInvCode = o.cInvCode");
        s.columns.insert(QStringLiteral("cInvCode"), QStringLiteral("o.cInvCode"));
        s.columns.insert(QStringLiteral("cInvName"), QStringLiteral("o.cInvName"));
        s.columns.insert(QStringLiteral("cInvCCode"), QStringLiteral("ci.cInvCCode"));
    }
    s.docDate = QStringLiteral("o.dVouchDate");
    // A document of 2026-03-01 under terms of 30 credit days falls due 2026-03-31; with no
    // matching terms row the document date itself is the due date.
    s.dueOwn = QStringLiteral("AddDays(o.dVouchDate, COALESCE(po.iPayCreDays, 0))");
    s.dueParty = QStringLiteral("AddDays(o.dVouchDate, COALESCE(pd.iPayCreDays, 0))");
    return s;
}

// A named view of documents (statements B and C), whose rows carry the
// counterparty's attributes themselves.
Source viewSource(const QString &view)
{
    // View rows carry every attribute column, both due dates and their currency themselves, so the
    // currency filter is added by insertDocuments as a row condition.
    Source s;
    s.from = view + QStringLiteral(" v");
    for (const char *c : {"cDwCode", "cDwName", "cDwCCode", "cDwDCode", "cHDwCode", "cHDptCode", "cHPsnCode", "iCreLine",
                          "cDeptCode", "cDepName", "cPerson", "cPersonName", "cInvCode", "cInvName", "cInvCCode"})
        s.columns.insert(QLatin1String(c), QStringLiteral("v.") + QLatin1String(c));
    s.docDate = QStringLiteral("v.dVouchDate");
    s.dueOwn = QStringLiteral("v.dExpireDate");
    s.dueParty = QStringLiteral("v.dExpireDate_DW");
    s.currency = QStringLiteral("v.cexch_name");
    return s;
}

// Settlement documents (statement E) with the counterparty's attributes.
Source settlementSource(const QString &side)
{
    const Party p = partyOf(side);
    Source s;
    s.from = QStringLiteral("Ap_CloseBill c LEFT JOIN %1 d ON d.%2 = c.cDwCode"
                            " LEFT JOIN Department e ON e.cDepCode = c.cDeptCode"
                            " LEFT JOIN Person f ON f.cPersonCode = c.cPerson"
                            " LEFT JOIN Ap_VouchType b ON b.cTypeCode = c.cVouchType")
                 .arg(p.table, p.code);
    addPartyColumns(s, p, QStringLiteral("c.cDwCode"));
    s.columns.insert(QStringLiteral("cDeptCode"), QStringLiteral("c.cDeptCode"));
    s.columns.insert(QStringLiteral("cDepName"), QStringLiteral("e.cDepName"));
    s.columns.insert(QStringLiteral("cPerson"), QStringLiteral("c.cPerson"));
    s.columns.insert(QStringLiteral("cPersonName"), QStringLiteral("f.cPersonName"));
    // Settlements have no due date: all three bases are the document date, so the choice of basis
    // makes no difference here.
    s.docDate = s.dueOwn = s.dueParty = QStringLiteral("c.dVouchDate");
    s.currency = QStringLiteral("c.cexch_name");
    return s;
}

// FL, FL1, MX, MX1 of a source, its extra join and its object filter.
struct Dimensions
{
    QString fl, fl1, mx, mx1;
    QString join;
    QString filter;                     // " AND ..." or empty
    QVariantList params;
};

QString columnOf(const Source &s, const QString &column)
{
    // A source without the asked column throws a KdError naming it instead of producing SQL with
    // an empty expression.
    const QString expr = s.columns.value(column);
    if (expr.isEmpty())
        throw KdError(QStringLiteral("分析对象“%1”在该数据来源中不存在。").arg(column));
    return expr;
}

Dimensions dimensionsOf(const Source &s, const QString &side, const Conditions &c)
{
    Dimensions d;
    // An object name matching no definition leaves object null: no join, and FL is the dimension
    // column itself.
    const ObjectDef *object = objectDef(side, c.objectName);
    const QString dimension = columnOf(s, c.strCXXM);
    const QString table = object ? QString::fromUtf8(isAr(side) ? object->tableAr : object->tableAp) : QString();
    // With a lookup table, FL and FL1 are the code and name of the joined row t, so a row whose
    // dimension finds no archive row gets a NULL FL and is dropped by the inserts' IS NOT NULL
    // test.
    if (!table.isEmpty()) {
        const QString code = QString::fromUtf8(isAr(side) ? object->codeAr : object->codeAp);
        d.join = QStringLiteral(" LEFT JOIN %1 t ON t.%2 = %3").arg(table, code, dimension);
        d.fl = QStringLiteral("t.") + code;
        d.fl1 = QStringLiteral("t.") + QString::fromUtf8(isAr(side) ? object->nameAr : object->nameAp);
    } else {
        d.fl = dimension;
        d.fl1 = columnOf(s, nameColumnOf(c.strCXXM));
    }
    // Without detail objects MX repeats FL, so each object becomes a single row.
    if (c.bMX) {
        d.mx = columnOf(s, c.strMXXM);
        d.mx1 = columnOf(s, nameColumnOf(c.strMXXM));
    } else {
        d.mx = d.fl;
        d.mx1 = d.fl1;
    }
    // A class code takes the classes below it, as a range's upper bound does;
    // other codes compare exactly.
    const CodeRange codes = splitCodes(c.strCX, c.range);
    const bool classCoded = isClassColumn(c.strCXXM);
    // A single code matches exactly, or by prefix on class columns, so '01' also takes '0101'. A
    // range bounds from below with >= and from above with <=, for class columns also by prefix, so
    // an upper bound '02' takes '0205' too; an empty bound adds no condition.
    if (!c.range) {
        if (!codes.lower.isEmpty()) {
            d.filter += classCoded ? QStringLiteral(" AND %1 LIKE ?").arg(dimension) : QStringLiteral(" AND %1 = ?").arg(dimension);
            d.params << (classCoded ? codes.lower + QLatin1Char('%') : codes.lower);
        }
    } else {
        if (!codes.lower.isEmpty()) {
            d.filter += QStringLiteral(" AND %1 >= ?").arg(dimension);
            d.params << codes.lower;
        }
        if (!codes.upper.isEmpty()) {
            if (classCoded) {
                d.filter += QStringLiteral(" AND (%1 <= ? OR %1 LIKE ?)").arg(dimension);
                d.params << codes.upper << codes.upper + QLatin1Char('%');
            } else {
                d.filter += QStringLiteral(" AND %1 <= ?").arg(dimension);
                d.params << codes.upper;
            }
        }
    }
    return d;
}

QString basisOf(const Source &s, const Conditions &c)
{
    if (c.bFXRQ)
        return s.docDate;
    return c.ownTerms ? s.dueOwn : s.dueParty;
}

bool wantsCurrency(const Conditions &c)
{
    // An empty currency or the all-currencies caption means no currency filter.
    return !c.currency.isEmpty() && c.currency != QStringLiteral("所有币种");
}

// The twelve work-table columns in the order every insert selects its values.
const QString kColumns = QStringLiteral("FL, FL1, MX, MX1, cType, VType, VID, mmoney, XYED, VDate, ZL, bSign");

QString checkedTable(const QString &name)
{
    // Names are spliced into SQL, so only an identifier of 1 to 63 letters, digits and underscores
    // not starting with a digit passes; anything else throws.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!valid.match(name).hasMatch())
        throw KdError(QStringLiteral("工作表名“%1”无效。").arg(name));
    return name;
}

void createWorkTable(EngineContext &ctx, const QString &name)
{
    // mmoney holds amounts in Money's whole units, which the readers turn back with
    // Money::fromUnits; ZL is the age in days, VDate the date the month columns test.
    ctx.db.Execute(QStringLiteral("CREATE TEMP TABLE %1 (FL VARCHAR(60), FL1 VARCHAR(200), MX VARCHAR(60),"
                                  " MX1 VARCHAR(200), cType VARCHAR(10), VType VARCHAR(60), VID VARCHAR(40),"
                                  " mmoney BIGINT, XYED DOUBLE PRECISION, VDate DATE, ZL INTEGER, bSign INTEGER)")
                       .arg(checkedTable(name)));
}

// Statement A (posted open items) or D (posted prepayments).
void insertLedgerItems(EngineContext &ctx, const Conditions &c, bool prepayments, bool foreign)
{
    const QString side = ctx.values().cFlag;
    // Any inventory dimension needs the open items per line; otherwise one row per document
    // balance is read.
    const bool perLine = isInventory(c.strCXXM) || (c.bMX && isInventory(c.strMXXM));
    OpenItems::Filter filter;
    filter.side = side;
    filter.grain = perLine ? OpenItems::Grain::Line : OpenItems::Grain::Balance;
    filter.kind = prepayments ? OpenItems::Kind::Settlements : OpenItems::Kind::NotSettlements;
    filter.local = !foreign;
    filter.bookedBy = c.cutOff;
    // Only payables select by document date, and only when c.point is false; prepayments never do.
    filter.byVouchDate = !prepayments && !c.point;
    filter.withoutRecoveries = true;
    filter.withNames = false;
    if (wantsCurrency(c))
        filter.exchName = c.currency;
    // One counterparty goes into the grouping, where the ledger's index finds it.
    if (c.strCXXM == QLatin1String("cDwCode") && !c.range)
        filter.dwCode = splitCodes(c.strCX, false).lower;
    const OpenItems::Query items = OpenItems::select(filter);
    QStringList used{c.strCXXM};
    if (c.bMX)
        used << c.strMXXM;
    const Source s = ledgerSource(side, items.sql, perLine, used, c);
    const Dimensions d = dimensionsOf(s, side, c);
    // Per line, an 'F' line counts its remaining foreign amount negatively before the lines are
    // summed.
    const QString balance = QStringLiteral("CASE WHEN o.cSign = 'F' THEN -o.iRAmount_f ELSE o.iRAmount_f END");
    const QString basis = basisOf(s, c);
    // For prepayments bSign is 1 for the settlement type that raises the balance ('48' on AP, '49'
    // on AR); for payables per line it is 1 when any line of the group is 'Z', since MAX of 'F'
    // and 'Z' is 'Z'.
    const QString sign = prepayments ? QStringLiteral("CASE WHEN o.cVouchType = '%1' THEN 1 ELSE 0 END")
                                           .arg(isAr(side) ? QStringLiteral("49") : QStringLiteral("48"))
                                     : QStringLiteral("CASE WHEN MAX(o.cSign) = 'Z' THEN 1 ELSE 0 END");
    const QString rowSign = prepayments ? sign : QStringLiteral("CASE WHEN o.cSign = 'Z' THEN 1 ELSE 0 END");
    // Per document the open items are the rows already; lines of one
    // document are summed per analysis and detail object.
    const QString sql =
        (perLine ? QStringLiteral("INSERT INTO %1 (%2) SELECT %3, %4, %5, %6, o.cVouchType, MAX(o.cTypeName), o.cVouchID,"
                                  " SUM(%7), MAX(%8), MAX(%9), DayDiff(MAX(%10), ?), %11"
                                  " FROM %12%13 WHERE %3 IS NOT NULL AND %5 IS NOT NULL%14"
                                  " GROUP BY %3, %4, %5, %6, o.cVouchType, o.cVouchID HAVING SUM(%7) <> 0")
                 : QStringLiteral("INSERT INTO %1 (%2) SELECT %3, %4, %5, %6, o.cVouchType, o.cTypeName, o.cVouchID,"
                                  " %7, %8, %9, DayDiff(%10, ?), %11"
                                  " FROM %12%13 WHERE %3 IS NOT NULL AND %5 IS NOT NULL%14"))
            .arg(checkedTable(c.workTable), kColumns, d.fl, d.fl1, d.mx, d.mx1,
                 perLine ? balance : QStringLiteral("o.iRAmount_f"), s.columns.value(QStringLiteral("iCreLine")),
                 prepayments ? s.docDate : basis, basis, perLine ? sign : rowSign, s.from, d.join, d.filter);
    // Parameters follow the ? marks in text order: the cut-off in DayDiff, then those of the
    // open-item subquery in FROM, then the object filter.
    QVariantList params{c.cutOff};
    params += items.params;
    params += d.params;
    ctx.db.Execute(sql, params);
}

// The rows of a source of documents not yet audited or written off (B, C, E).
void insertDocuments(EngineContext &ctx, const Conditions &c, const Source &s, const QString &where,
                     const QString &amount, const QString &sign, const QString &type, const QString &typeName,
                     const QString &id, bool grouped, bool docDateBasis)
{
    const QString side = ctx.values().cFlag;
    const Dimensions d = dimensionsOf(s, side, c);
    const QString basis = docDateBasis ? s.docDate : basisOf(s, c);
    QString filter = d.filter;
    // The cut-off is bound twice, first for DayDiff in the select list and then for the
    // document-date bound in WHERE, before the object and currency filters.
    QVariantList params{c.cutOff, c.cutOff};
    params += d.params;
    if (wantsCurrency(c)) {
        filter += QStringLiteral(" AND %1 = ?").arg(s.currency);
        params << c.currency;
    }
    QString sql;
    // Grouped, one row stands for a document per object and detail pair, its amounts summed and
    // name, credit and date taken by MAX; the sign expression must then be an aggregate itself, as
    // B's SUM is.
    if (grouped) {
        sql = QStringLiteral("INSERT INTO %1 (%2) SELECT %3, %4, %5, %6, %7, MAX(%8), %9, SUM(%10), MAX(%11), MAX(%12),"
                             " DayDiff(MAX(%12), ?), %13 FROM %14%15 WHERE %16 AND %3 IS NOT NULL AND %5 IS NOT NULL"
                             " AND %17 <= ?%18 GROUP BY %3, %4, %5, %6, %7, %9");
    } else {
        sql = QStringLiteral("INSERT INTO %1 (%2) SELECT %3, %4, %5, %6, %7, %8, %9, %10, %11, %12,"
                             " DayDiff(%12, ?), %13 FROM %14%15 WHERE %16 AND %3 IS NOT NULL AND %5 IS NOT NULL"
                             " AND %17 <= ?%18");
    }
    // The second arg call fills %10 to %18, the lowest markers left once the first has filled %1
    // to %9. Documents dated after the cut-off are left out.
    sql = sql.arg(checkedTable(c.workTable), kColumns, d.fl, d.fl1, d.mx, d.mx1, type, typeName, id)
              .arg(amount, s.columns.value(QStringLiteral("iCreLine")), basis, sign, s.from, d.join, where, s.docDate, filter);
    ctx.db.Execute(sql, params);
}

// The month a column stands for, as its first day.
QDate firstOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

} // namespace

QString outputText(Output output)
{
    // Intervals, and any value the switch does not name, get the aging caption; outputOf maps any
    // unknown text back to Intervals.
    switch (output) {
    case Output::Months: return QStringLiteral("月份");
    case Output::Documents: return QStringLiteral("单据");
    case Output::Intervals: break;
    }
    return QStringLiteral("账龄");
}

Output outputOf(const QString &text)
{
    if (text == QStringLiteral("月份"))
        return Output::Months;
    if (text == QStringLiteral("单据"))
        return Output::Documents;
    return Output::Intervals;
}

// Inventory objects are offered only by product, in table order.
QStringList objectNames(const QString &side, bool byProduct)
{
    QStringList names;
    for (const ObjectDef &o : kObjects) {
        if (!o.inventory || byProduct)
            names << QString::fromUtf8(isAr(side) ? o.ar : o.ap);
    }
    return names;
}

QString objectColumn(const QString &side, const QString &name)
{
    const ObjectDef *o = objectDef(side, name);
    return o ? QString::fromLatin1(o->column) : QString();
}

QStringList detailNames(const QString &side, bool byProduct)
{
    QStringList names{isAr(side) ? QStringLiteral("客户") : QStringLiteral("供应商")};
    if (byProduct)
        names << QStringLiteral("存货");
    names << QStringLiteral("部门") << QStringLiteral("业务员");
    return names;
}

// The side is not used; any name other than these three maps to the counterparty column.
QString detailColumn(const QString &, const QString &name)
{
    if (name == QStringLiteral("存货"))
        return QStringLiteral("cInvCode");
    if (name == QStringLiteral("部门"))
        return QStringLiteral("cDeptCode");
    if (name == QStringLiteral("业务员"))
        return QStringLiteral("cPerson");
    return QStringLiteral("cDwCode");
}

int objectPickerKind(const QString &side, const QString &name)
{
    const ObjectDef *o = objectDef(side, name);
    return o ? (isAr(side) ? o->pickerAr : o->pickerAp) : -1;
}

// Resolves a typed text through the archive lookup of the object's column; the head columns share
// the lookups of their plain ones, and an unknown object gives an empty code.
QString objectCode(EngineContext &ctx, const QString &name, const QString &text)
{
    const QString column = objectColumn(ctx.values().cFlag, name);
    if (column == QLatin1String("cDwCode") || column == QLatin1String("cHDwCode"))
        return GetDwNameEx(ctx, text, 1);
    if (column == QLatin1String("cDwCCode"))
        return GetDwClassName(ctx, text, 1);
    if (column == QLatin1String("cDwDCode"))
        return GetDistrictName(ctx, text, 1);
    if (column == QLatin1String("cDeptCode") || column == QLatin1String("cHDptCode"))
        return GetDepName(ctx, text, 1);
    if (column == QLatin1String("cPerson") || column == QLatin1String("cHPsnCode"))
        return GetPersonName(ctx, text, 1);
    if (column == QLatin1String("cInvCode"))
        return GetInvName(ctx, text, 1);
    if (column == QLatin1String("cInvCCode"))
        return GetInvClassName(ctx, text, 1);
    return {};
}

// These columns hold class codes, which dimensionsOf matches by prefix.
bool isClassColumn(const QString &column)
{
    static const QStringList classes{QStringLiteral("cDwCCode"), QStringLiteral("cDwDCode"), QStringLiteral("cInvCCode"),
                                     QStringLiteral("cDeptCode"), QStringLiteral("cHDptCode")};
    return classes.contains(column);
}

// Without a range trailing blanks are dropped and there is no upper bound; with one the text
// splits at its first blank: '01 05' gives 01 to 05, '01 ' only the lower bound 01, and '' two
// empty bounds, so no filter.
CodeRange splitCodes(const QString &strCX, bool range)
{
    if (!range) {
        QString code = strCX;
        while (code.endsWith(QLatin1Char(' ')))
            code.chop(1);
        return {code, {}};
    }
    const qsizetype blank = strCX.indexOf(QLatin1Char(' '));
    if (blank < 0)          // a single code chosen in the item combo: that object alone
        return {strCX, strCX};
    return {strCX.left(blank), strCX.mid(blank + 1)};
}

QVector<Column> buildColumns(EngineContext &ctx, const Conditions &c)
{
    QVector<Column> columns;
    if (c.output == Output::Months) {
        // No month columns give an empty list, and compute then returns without rows.
        if (c.iCols < 1)
            return columns;
        // Cut-off 2026-05-20 with iCols 3 gives 未到期 from 2026-06-01, then 2026年5月, 2026年4月 and
        // 2026年3月以前, the last taking every earlier month.
        const QDate month = firstOfMonth(c.cutOff);
        Column notDue;
        notDue.num = -1;
        notDue.caption = QStringLiteral("未到期");
        notDue.month = month.addMonths(1);
        notDue.notDue = true;
        columns << notDue;
        for (int i = 0; i < c.iCols; ++i) {
            const QDate m = month.addMonths(-i);
            Column col;
            col.num = i;
            col.month = m;
            col.bound = m.toString(QStringLiteral("yyyy-MM"));
            col.caption = QStringLiteral("%1年%2月").arg(m.year()).arg(m.month());
            if (i == c.iCols - 1)
                col.caption += QStringLiteral("以前");
            columns << col;
        }
        return columns;
    }
    // Interval columns take every usable entry of the aging table, starting with its fixed day-0
    // entry; no configured intervals give no columns and a warning.
    IntervalTable table;
    Analysis::GetAgeIntervals(ctx, table);
    for (int i = 0; i < table.upper(); ++i) {
        Column col;
        col.num = i;
        col.days = table.at(i).days;
        col.bound = QString::number(col.days);
        col.caption = table.at(i).caption;
        columns << col;
    }
    if (!columns.isEmpty() && c.kind == Prepayments)
        columns.first().caption = QStringLiteral("当天");
    return columns;
}

bool foreignCurrency(const EngineContext &ctx, const Conditions &c)
{
    return wantsCurrency(c) && c.currency != ctx.values().cLocalExchName;
}

void dropWorkTable(EngineContext &ctx, const QString &name)
{
    ctx.db.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(checkedTable(name)));
}

void buildWorkTable(EngineContext &ctx, const Conditions &c)
{
    const QString side = ctx.values().cFlag;
    const bool ar = isAr(side);
    const bool foreign = foreignCurrency(ctx, c);
    // The suffix picks the foreign-currency amount columns of sources B, C and E.
    const QString f = foreign ? QStringLiteral("_f") : QString();
    const bool inventory = isInventory(c.strCXXM) || (c.bMX && isInventory(c.strMXXM));
    createWorkTable(ctx, c.workTable);
    // Payables take sources A to C, prepayments D and E, Balance all five; B, C and E come only
    // with bSHDJ, and C and E never with an inventory dimension.
    if (c.kind == Payables || c.kind == Balance) {
        insertLedgerItems(ctx, c, false, foreign);
        if (c.bSHDJ) {
            // B: invoices not audited, one row per invoice.
            QString where = QStringLiteral("(v.cCheckMan IS NULL OR v.cCheckMan = '')");
            if (ar)
                where += QStringLiteral(" AND (v.cInvalider IS NULL OR v.cInvalider = '')");
            insertDocuments(ctx, c, viewSource(ar ? QStringLiteral("Ap_SalBillCust") : QStringLiteral("Ap_PurBillVend")),
                            where, QStringLiteral("v.iAmount") + f,
                            QStringLiteral("CASE WHEN SUM(v.iAmount_f) > 0 THEN 1 ELSE 0 END"), QStringLiteral("v.cVouchType"),
                            QStringLiteral("v.cTypeName"), QStringLiteral("v.cVouchID"), true, false);
            // C: payable (receivable) documents not audited.
            if (!inventory) {
                // On AP a document with bD_C 1 lowers the payable: 100 goes in as -100 with bSign
                // 0; on AR the signs are the other way round.
                const QString amount = ar ? QStringLiteral("CASE WHEN v.bD_C = 1 THEN v.iAmount%1 ELSE -v.iAmount%1 END").arg(f)
                                          : QStringLiteral("CASE WHEN v.bD_C = 1 THEN -v.iAmount%1 ELSE v.iAmount%1 END").arg(f);
                const QString sign = ar ? QStringLiteral("CASE WHEN v.bD_C = 1 THEN 1 ELSE 0 END")
                                        : QStringLiteral("CASE WHEN v.bD_C = 0 THEN 1 ELSE 0 END");
                insertDocuments(ctx, c, viewSource(ar ? QStringLiteral("Ap_VouchCust") : QStringLiteral("Ap_VouchVend")),
                                QStringLiteral("v.cCheckMan IS NULL"), amount, sign, QStringLiteral("v.cVouchType"),
                                QStringLiteral("v.cTypeName"), QStringLiteral("v.cVouchID"), false, false);
            }
        }
    }
    if (c.kind == Prepayments || c.kind == Balance) {
        insertLedgerItems(ctx, c, true, foreign);
        // E: settlements not written off; a parent paid for others counts by its split rows.
        if (c.bSHDJ && !inventory) {
            // On AP a '49' settlement of 200 goes in as -200, a '48' one as 200 with bSign 1; AR
            // swaps the two types. Settlements age from their own date.
            const QString lowering = ar ? QStringLiteral("48") : QStringLiteral("49");
            const QString raising = ar ? QStringLiteral("49") : QStringLiteral("48");
            insertDocuments(ctx, c, settlementSource(side),
                            QStringLiteral("c.cFlag = '%1' AND c.cCancelMan IS NULL AND COALESCE(c.iPayForOther, 0) <> 1")
                                .arg(ar ? QStringLiteral("AR") : QStringLiteral("AP")),
                            QStringLiteral("CASE WHEN c.cVouchType = '%1' THEN -c.iAmount%2 ELSE c.iAmount%2 END").arg(lowering, f),
                            QStringLiteral("CASE WHEN c.cVouchType = '%1' THEN 1 ELSE 0 END").arg(raising),
                            QStringLiteral("c.cVouchType"), QStringLiteral("b.cTypeName"), QStringLiteral("c.cVouchID"), false, true);
        }
    }
}

// Walks from the last column to the first adding the pool: while column plus pool stays negative
// the column becomes 0 and the rest carries on, otherwise the column keeps the sum and the pool is
// spent. [100, 50, 30] with -60: 30 - 60 = -30 leaves 0, 50 - 30 = 20, giving [100, 20, 0]. A pool
// of 0 or more lands in the last column; a negative rest left after the first column is not
// returned.
QVector<Money> offsetPrepayments(QVector<Money> amounts, Money pool)
{
    for (qsizetype i = amounts.size() - 1; i >= 0; --i) {
        const Money sum = amounts[i] + pool;
        if (sum < Money()) {
            pool = sum;
            amounts[i] = Money();
        } else {
            pool = Money();
            amounts[i] = sum;
        }
    }
    return amounts;
}

// Units over 100 give the cents, rounded half away from zero: 123456789 units give 1234568 cents
// and '12,345.68'. A minus is written only when the rounded cents are not 0, so -40 units show
// '0.00'; a zero amount is empty unless zero is true.
QString amountText(Money amount, bool zero)
{
    if (amount.isZero() && !zero)
        return {};
    // Rounded half away from zero to cents, grouped by thousands.
    std::int64_t cents = (amount.units() < 0 ? -amount.units() : amount.units());
    cents = (cents + 50) / 100;
    QString whole = QString::number(cents / 100);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    const QString text = whole + QLatin1Char('.') + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    return amount.units() < 0 && cents != 0 ? QLatin1Char('-') + text : text;
}

// Two decimals of the share: 25 of 200 gives '12.50'; empty when either amount is zero.
QString percentText(Money part, Money whole)
{
    if (part.isZero() || whole.isZero())
        return {};
    return QString::number(100.0 * double(part.units()) / double(whole.units()), 'f', 2);
}

QVector<QStringList> fillAgingRows(EngineContext &ctx, const Conditions &c, const QVector<Column> &columns)
{
    const bool prepay = c.kind == Prepayments;
    const bool balance = c.kind == Balance;
    const QString neg = prepay ? QStringLiteral("-") : QString();
    // For Balance the columns take only rows with bSign 1; the rest is summed as iPre and offset
    // against the columns afterwards. Prepayment sums are all negated.
    const QString item = balance ? QStringLiteral("(CASE WHEN bSign = 1 THEN mmoney ELSE 0 END)") : QStringLiteral("mmoney");
    QString sql = QStringLiteral("SELECT FL, FL1, MX, MX1, %1SUM(mmoney) AS Ye").arg(neg);
    QVariantList params;
    const int n = int(columns.size());
    for (int i = 0; i < n; ++i) {
        const Column &col = columns.at(i);
        QString when;
        // Month columns: not due means VDate from the first of the next month on, a middle column
        // one calendar month, the last its month and everything before it.
        if (c.output == Output::Months) {
            if (col.notDue) {
                when = QStringLiteral("VDate >= ?");
                params << col.month;
            } else if (i < n - 1) {
                when = QStringLiteral("YearOf(VDate) = ? AND MonthOf(VDate) = ?");
                params << col.month.year() << col.month.month();
            } else {
                when = QStringLiteral("VDate < ?");
                params << col.month.addMonths(1);
            }
        } else if (i == 0) {
            when = QStringLiteral("ZL <= ?");
            params << col.days;
        } else if (i < n - 1) {
            when = QStringLiteral("ZL <= ? AND ZL >= ?");
            params << col.days << columns.at(i - 1).days + 1;
        } else {
            when = QStringLiteral("ZL >= ?");
            params << columns.at(i - 1).days + 1;
        }
        sql += QStringLiteral(", %1SUM(CASE WHEN %2 THEN %3 ELSE 0 END) AS QJ%4").arg(neg, when, item).arg(i);
    }
    if (balance)
        sql += QStringLiteral(", SUM(CASE WHEN bSign = 1 THEN 0 ELSE mmoney END) AS iPre");
    // Groups whose whole balance is zero are dropped; the order keeps the rows of one FL together,
    // which the object subtotals rely on.
    sql += QStringLiteral(", MAX(XYED) AS XY FROM %1 GROUP BY FL, FL1, MX, MX1 HAVING SUM(mmoney) <> 0"
                          " ORDER BY FL, FL1, MX, MX1").arg(checkedTable(c.workTable));

    const auto units = [](const QVariant &v) { return Money::fromUnits(KdValues::whole(v)); };
    // A subtotal per object only when the detail object differs from the analysis object; the
    // grand totals are summed either way.
    const bool subtotals = c.bMX && c.detailName != c.objectName;
    QVector<QStringList> rows;
    QVector<Money> objectSums(n), totalSums(n);
    // Per column, how many detail rows have a non-zero amount there, shown in the count row.
    QVector<int> counts(n, 0);
    Money objectBalance, totalBalance;
    QString objectCode, objectName;
    bool any = false;
    const auto amountCells = [&](const QVector<Money> &sums, Money whole, QStringList &cells) {
        for (int i = 0; i < n; ++i)
            cells << amountText(sums[i]) << percentText(sums[i], whole);
    };
    const auto closeObject = [&]() {
        if (subtotals) {
            QStringList cells{QStringLiteral("小计:") + objectCode, objectName, amountText(objectBalance)};
            amountCells(objectSums, objectBalance, cells);
            cells << QString();
            rows << cells;
        }
        for (int i = 0; i < n; ++i)
            totalSums[i] += objectSums[i];
        totalBalance += objectBalance;
        objectSums.fill(Money());
        objectBalance = Money();
    };
    for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
        const QString fl = r.Text(QStringLiteral("FL"));
        if (any && fl != objectCode)
            closeObject();
        objectCode = fl;
        objectName = r.Text(QStringLiteral("FL1"));
        any = true;
        const Money ye = units(r.Value(QStringLiteral("Ye")));
        QVector<Money> amounts(n);
        for (int i = 0; i < n; ++i)
            amounts[i] = units(r.Value(QStringLiteral("QJ%1").arg(i)));
        // Balance rows net their iPre against the columns from the last one back.
        if (balance)
            amounts = offsetPrepayments(amounts, units(r.Value(QStringLiteral("iPre"))));
        QStringList cells{r.Text(QStringLiteral("MX")), r.Text(QStringLiteral("MX1")), amountText(ye)};
        for (int i = 0; i < n; ++i) {
            cells << amountText(amounts[i]) << percentText(amounts[i], ye);
            if (!amounts[i].isZero()) {
                objectSums[i] += amounts[i];
                ++counts[i];
            }
        }
        const QVariant credit = r.Value(QStringLiteral("XY"));
        // The credit line is shown only with bXYED and a non-NULL value, and then even when zero.
        cells << (c.bXYED && !credit.isNull() ? amountText(Money::fromDouble(KdValues::number(credit)), true) : QString());
        objectBalance += ye;
        rows << cells;
    }
    // Without rows there are no subtotal, count or total rows either.
    if (!any)
        return rows;
    closeObject();
    QStringList count{QStringLiteral("合计:"), QStringLiteral("数量"), QString()};
    for (int i = 0; i < n; ++i)
        count << (counts[i] ? QString::number(counts[i]) : QString()) << QString();
    count << QString();
    rows << count;
    QStringList total{QStringLiteral("合计:"), QStringLiteral("金额"), amountText(totalBalance)};
    amountCells(totalSums, totalBalance, total);
    total << QString();
    rows << total;
    return rows;
}

QVector<QStringList> fillAgingDocRows(EngineContext &ctx, const Conditions &c, const QVector<Column> &columns)
{
    // Rows come ordered by age, so the interval walk below only moves forward; prepayment amounts
    // are negated.
    const QString sql = QStringLiteral("SELECT MX, MX1, VType, VID, %1mmoney AS Ye, ZL FROM %2 ORDER BY ZL, MX")
                            .arg(c.kind == Prepayments ? QStringLiteral("-") : QString(), checkedTable(c.workTable));
    QVector<QStringList> rows;
    if (columns.isEmpty())
        return rows;
    const int last = int(columns.size()) - 1;
    int current = 0;
    Money sum, total;
    const auto subtotal = [&]() {
        rows << QStringList{QStringLiteral("本区间小计"), QString(), QString(), QString(), amountText(sum), QString()};
        total += sum;
        sum = Money();
    };
    bool any = false;
    for (KdReader r = ctx.db.Query(sql); r.Next();) {
        // The first heading is fixed text, whatever the first column's caption.
        if (!any)
            rows << QStringList{QStringLiteral("区间0"), QStringLiteral("账期内"), QString(), QString(), QString(), QString()};
        any = true;
        const int zl = r.Int(QStringLiteral("ZL"));
        // A row whose age exceeds the current column's days closes that interval's subtotal and
        // moves to the first column whose days reach the age, or to the last one. Days 0, 30, 60
        // with ages -5, 12, 45, 100: -5 stays in 区间0, 12 opens 区间1, 45 opens 区间2, where 100 stays
        // too. Intervals without rows get no heading.
        if (current != last && zl > columns.at(current).days) {
            subtotal();
            while (current < last && zl > columns.at(current).days)
                ++current;
            rows << QStringList{QStringLiteral("区间%1").arg(current),
                                QStringLiteral("天数范围：") + columns.at(current).caption, QString(), QString(), QString(),
                                QString()};
        }
        // Document amounts are shown even when zero.
        const Money ye = Money::fromUnits(KdValues::whole(r.Value(QStringLiteral("Ye"))));
        rows << QStringList{r.Text(QStringLiteral("MX")), r.Text(QStringLiteral("MX1")), r.Text(QStringLiteral("VType")),
                            r.Text(QStringLiteral("VID")), amountText(ye, true), QString::number(zl)};
        sum += ye;
    }
    if (any) {
        subtotal();
        rows << QStringList{QStringLiteral("合计"), QString(), QString(), QString(), amountText(total), QString()};
    }
    return rows;
}

Result compute(EngineContext &ctx, const Conditions &c, const QVector<Column> &columns)
{
    Result result;
    // The currency flag is set even when there are no columns.
    result.currencyForeign = foreignCurrency(ctx, c);
    if (columns.isEmpty())
        return result;
    // Dropping first keeps a table left by an earlier run from stopping the CREATE.
    dropWorkTable(ctx, c.workTable);
    try {
        buildWorkTable(ctx, c);
        result.rows = c.output == Output::Documents ? fillAgingDocRows(ctx, c, columns) : fillAgingRows(ctx, c, columns);
    } catch (...) {
        // The table must not outlive a failed run: the next one starts anew.
        try {
            // The drop is tried only with no transaction open, and its own error is swallowed so
            // that the first exception is the one rethrown.
            if (ctx.db.TransLevel() == 0)
                dropWorkTable(ctx, c.workTable);
        } catch (...) {
        }
        throw;
    }
    dropWorkTable(ctx, c.workTable);
    return result;
}

} // namespace Aging
