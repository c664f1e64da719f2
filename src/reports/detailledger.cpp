/*
 * Builds the business detail ledger. kDimensions maps each query dimension to a code expression on
 * the ledger row (alias a), the counterparty's archive (d) or Inventory (c), and to the archive
 * that names it; the LedgerDimension functions read that table. DetailLedger::Sql unions one
 * opening row per pair of objects with one row per document, optionally adds the receivables
 * side's unsettled dispatch lines and unaudited invoices, and joins the names last. build walks
 * the result in FL, MX order. It keeps a running balance, writes document lines and emits month
 * subtotals, pair subtotals, object totals and a grand total as the codes and months change.
 * SumRowFormatter turns a LedgerSumRec into the figure cells.
 */
#include "reports/detailledger.h"
#include "reports/reportservices.h"

#include "common/bytestring.h"
#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "reports/balancetable.h"
#include "reports/queryitems.h"
#include "reports/salesrefs.h"

#include <optional>


namespace {

// One dimension of the ledgers: its code on a ledger row and the archive
// that names it, on the payables side (vendors) and the receivables side
// (customers).
struct Dimension
{
    // The dimension's name as the query gives it, matched case-insensitively.
    const char *name;
    // The alias prefix of the code expressions decides which joins joinsFor adds.
    const char *codeAP;
    const char *codeAR;
    // The table, key and name columns below name a code on each side; nameJoin and nameColumn use
    // them.
    const char *tableAP;
    const char *tableAR;
    const char *keyAP;
    const char *keyAR;
    const char *nameAP;
    const char *nameAR;
    bool classCoded;
    // Offsets are excluded from the document part only when both dimensions have this set.
    bool counterparty;
};

const Dimension kDimensions[] = {
    {"cDwCode", "a.cDwCode", "a.cDwCode", "Vendor", "Customer", "cVenCode", "cCusCode", "cVenAbbName", "cCusAbbName", false, true},
    {"cDwCCode", "d.cVCCode", "d.cCCCode", "VendorClass", "CustomerClass", "cVCCode", "cCCCode", "cVCName", "cCCName", true, true},
    {"cDwDCode", "d.cDCCode", "d.cDCCode", "DistrictClass", "DistrictClass", "cDCCode", "cDCCode", "cDCName", "cDCName", true, true},
    {"cHDwCode", "d.cVenHeadCode", "d.cCusHeadCode", "Vendor", "Customer", "cVenCode", "cCusCode", "cVenAbbName", "cCusAbbName", false, true},
    {"cDeptCode", "a.cDeptCode", "a.cDeptCode", "Department", "Department", "cDepCode", "cDepCode", "cDepName", "cDepName", true, false},
    {"cHDptCode", "d.cVenDepart", "d.cCusDepart", "Department", "Department", "cDepCode", "cDepCode", "cDepName", "cDepName", true, false},
    {"cPerson", "a.cPerson", "a.cPerson", "Person", "Person", "cPersonCode", "cPersonCode", "cPersonName", "cPersonName", false, false},
    {"cHPsnCode", "d.cVenPPerson", "d.cCusPPerson", "Person", "Person", "cPersonCode", "cPersonCode", "cPersonName", "cPersonName", false, false},
    {"cInvCode", "a.cInvCode", "a.cInvCode", "Inventory", "Inventory", "cInvCode", "cInvCode", "cInvName", "cInvName", false, false},
    {"cInvCCode", "c.cInvCCode", "c.cInvCCode", "InventoryClass", "InventoryClass", "cInvCCode", "cInvCCode", "cInvCName", "cInvCName", true, false},
};

const Dimension &dimension(const QString &name)
{
    for (const Dimension &d : kDimensions) {
        if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0)
            return d;
    }
    // An unknown dimension throws. Inside build the throw is caught like a database failure, and
    // no rows are produced.
    throw KdError(QStringLiteral("查询对象无效：%1").arg(name));
}

bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- dimensions -----------------------------------------------------------

namespace LedgerDimension {

QString codeExpr(const QString &name, bool receivables)
{
    const Dimension &d = dimension(name);
    return QLatin1String(receivables ? d.codeAR : d.codeAP);
}

QString joinsFor(const QStringList &dimensions, bool receivables)
{
    // Each join is added at most once. For example, cDwCCode with cInvCCode on the receivables
    // side adds the Customer d and Inventory c joins.
    bool counterparty = false, inventory = false;
    for (const QString &name : dimensions) {
        const QString code = codeExpr(name, receivables);
        counterparty |= code.startsWith(QLatin1String("d."));
        inventory |= code.startsWith(QLatin1String("c."));
    }
    QString joins;
    if (counterparty)
        joins += receivables ? QStringLiteral(" LEFT JOIN Customer d ON d.cCusCode = a.cDwCode")
                             : QStringLiteral(" LEFT JOIN Vendor d ON d.cVenCode = a.cDwCode");
    if (inventory)
        joins += QStringLiteral(" LEFT JOIN Inventory c ON c.cInvCode = a.cInvCode");
    return joins;
}

QString nameJoin(const QString &name, const QString &alias, const QString &codeColumn, bool receivables)
{
    const Dimension &d = dimension(name);
    // For example, ("cDeptCode", "fn", "g.FL") gives " LEFT JOIN Department fn ON fn.cDepCode =
    // g.FL".
    return QStringLiteral(" LEFT JOIN %1 %2 ON %2.%3 = %4")
        .arg(QLatin1String(receivables ? d.tableAR : d.tableAP), alias,
             QLatin1String(receivables ? d.keyAR : d.keyAP), codeColumn);
}

QString nameColumn(const QString &name, const QString &alias, bool receivables)
{
    const Dimension &d = dimension(name);
    // For example, ("cDeptCode", "fn") gives "fn.cDepName".
    return alias + QLatin1Char('.') + QLatin1String(receivables ? d.nameAR : d.nameAP);
}

bool isClassCoded(const QString &name)
{
    return dimension(name).classCoded;
}

bool isCounterparty(const QString &name)
{
    return dimension(name).counterparty;
}

} // namespace LedgerDimension

QString ContainsPattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    // '!' is the ESCAPE character Sql declares, so '!', '%' and '_' are taken literally. For
    // example, "5%_a" becomes "%5!%!_a%".
    for (const QChar c : text) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('!');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString LedgerSumsSql()
{
    // Both '?' take the local currency name, so rows in the local currency add 0 to the foreign
    // sums. Callers push that name twice, before any later values.
    return QStringLiteral(
        "SUM(CASE WHEN a.cexch_name = ? THEN 0 ELSE a.iDAmount_f END) AS iDAmount_f, SUM(a.iDAmount) AS iDAmount,"
        " SUM(a.iDAmount_s) AS iDAmount_s,"
        " SUM(CASE WHEN a.cexch_name = ? THEN 0 ELSE a.iCAmount_f END) AS iCAmount_f, SUM(a.iCAmount) AS iCAmount,"
        " SUM(a.iCAmount_s) AS iCAmount_s");
}

// ---- the ledger-total record ---------------------------------------------

void ClearSumRec(LedgerSumRec &record)
{
    // Only the rate, the price and the six movements are reset; the three balance fields keep
    // their values. build relies on this when it clears the opening row.
    record.iPrice = 0;
    record.iExchRate = 0;
    record.iDebitAmount = {};
    record.iDebitAmount_f = {};
    record.iDebitQuantity = 0;
    record.iCreditAmount = {};
    record.iCreditAmount_f = {};
    record.iCreditQuantity = 0;
}

SumRowFormatter::SumRowFormatter(const EngineContext &ctx)
    : m_ctx(ctx), m_creditIncreases(!ctx.isReceivables()), m_priceFormat(GetNumFormat(ctx.values().iPriceDecDgt, true)),
      m_quantityFormat(GetNumFormat(ctx.values().iQuanDecDgt, true))
{
}

const QString &SumRowFormatter::rateFormat(const QString &currency)
{
    // Formats are cached per currency name. An empty name uses 2 decimals; any other name uses the
    // currency's own precision.
    auto found = m_rateFormats.find(currency);
    if (found == m_rateFormats.end())
        found = m_rateFormats.insert(
            currency, GetNumFormat(currency.isEmpty() ? 2 : GetExchPrecision(m_ctx, currency), true));
    return *found;
}

QString SumRowFormatter::SumRowText(const LedgerSumRec &r, const QString &currency)
{
    const auto amount = [](Money m) { return m.isZero() ? QString() : m.toGroupedString(2); };
    const bool credit = m_creditIncreases;
    // Eleven cells: rate, price, then the increasing side's quantity, foreign and local, then the
    // other side's, then the balance's quantity, foreign and local. Zero amounts are empty cells.
    const QString cells[] = {
        FormatNumber(r.iExchRate, rateFormat(currency)),
        FormatNumber(r.iPrice, m_priceFormat),
        FormatNumber(credit ? r.iCreditQuantity : r.iDebitQuantity, m_quantityFormat),
        amount(credit ? r.iCreditAmount_f : r.iDebitAmount_f),
        amount(credit ? r.iCreditAmount : r.iDebitAmount),
        FormatNumber(credit ? r.iDebitQuantity : r.iCreditQuantity, m_quantityFormat),
        amount(credit ? r.iDebitAmount_f : r.iCreditAmount_f),
        amount(credit ? r.iDebitAmount : r.iCreditAmount),
        FormatNumber(r.iBalQuantity, m_quantityFormat),
        amount(r.iBalance_f),
        amount(r.iBalance),
    };
    QString text;
    for (const QString &cell : cells) {
        // Every cell but the first is preceded by a tab.
        if (&cell != cells)
            text += QLatin1Char('\t');
        text += cell;
    }
    return text;
}

QString SumRowFormatter::MonthSumRowText(const LedgerSumRec &record, const QString &currency)
{
    QString text = SumRowText(record, currency);
    // Cuts after the last tab, blanking only the local balance cell. For example, "...\t1,200.00"
    // becomes "...\t", so the column count stays the same.
    text.truncate(text.lastIndexOf(QLatin1Char('\t')) + 1);
    return text;
}

// ---- the business detail ledger ------------------------------------------

namespace DetailLedger {

namespace {

bool sameDimension(const LedgerQuery &q)
{
    // Explicit codes decide when either is given; otherwise the dimension names are compared. Both
    // comparisons ignore case.
    if (!q.FLCode.isEmpty() || !q.MXCode.isEmpty())
        return sameText(q.FLCode, q.MXCode);
    return sameText(q.StrCXXM, q.StrMXXM);
}

} // namespace

namespace {

// The receivables side's business that is not yet in the ledger, as
// ledger-shaped parts of the statement: the unsettled dispatch lines and
// the unaudited sales invoices, each before the first month (opening) and
// within the months (a row per document). Their objects are the sources'
// own columns of the dimension; the code and currency bounds apply, the
// exclusion of offsets does not.
class ExtraSources
{
public:
    // The objects here are the sources' own columns of the dimension, the checked names and not
    // the ledger code expressions. Each part's columns follow the ledger parts by position:
    // Auto_ID, kind, cPZID, FL, MX, RgDt, Dgst, cVouchType, VID, six sums, ExchName, iPrice,
    // iExchRate, VTypeName, DlNo.
    ExtraSources(const EngineContext &ctx, const LedgerQuery &q)
        : m_local(ctx.values().cLocalExchName), m_first(LedgerPeriodDay(ctx, q.IntMonth1, true)),
          m_last(LedgerPeriodDay(ctx, q.IntMonth2, false)), m_fl(CheckedDimension(q.StrCXXM)),
          m_mx(CheckedDimension(q.StrMXXM)),
          m_flBounds(BoundsWhere(m_fl, ItemBounds(q.strCX, q.bCXFW, q.StrCXXM, q.chosenItem))),
          m_mxBounds(BoundsWhere(m_mx, ItemBounds(q.strMX, q.bMXFW, q.StrMXXM))),
          m_allCurrencies(q.strExch.isEmpty() || q.strExch == kAllCurrencies), m_currency(q.strExch)
    {
    }

    // One row per pair of objects: the unsettled dispatch lines dated
    // before the first month, as debits.
    QString dispatchOpening(QVariantList &p) const
    {
        // The local name binds dispatchSums. The day before the first day then binds the date
        // bound inside UnsettledDispatchLines, so only lines before the period count. The filters'
        // values follow.
        p << m_local << m_first.addDays(-1);
        return QStringLiteral("SELECT 999 AS Auto_ID, 0 AS kind, '' AS cPZID, %1 AS FL, %2 AS MX, MIN(dDate) AS RgDt,"
                              " '' AS Dgst, '' AS cVouchType, '' AS VID, %3")
                   .arg(m_fl, m_mx, dispatchSums())
            + QStringLiteral(", '' AS ExchName, 0 AS iPrice, 0 AS iExchRate, NULL AS VTypeName, NULL AS DlNo FROM (%1) dl")
                  .arg(UnsettledDispatchLines())
            + where(p) + QStringLiteral(" GROUP BY %1, %2").arg(m_fl, m_mx);
    }

    // One row per dispatch note and pair of objects within the months.
    QString dispatchRows(QVariantList &p) const
    {
        // Order: local name for the sums, last day for the inner bound, first day for where's "
        // AND dDate >= ?". Rows are grouped per note, and the note code fills both VID and DlNo.
        p << m_local << m_last << m_first;
        return QStringLiteral("SELECT 999, 1, '', %1, %2, MIN(dDate), '', '', MAX(cDlcode), %3, MAX(cexch_name),"
                              " MAX(iTaxUnitPrice), MAX(iExchRate), '发货单', cDlcode FROM (%4) dl")
                   .arg(m_fl, m_mx, dispatchSums(), UnsettledDispatchLines())
            + where(p, QStringLiteral(" AND dDate >= ?")) + QStringLiteral(" GROUP BY %1, %2, cDlcode").arg(m_fl, m_mx);
    }

    QString invoiceOpening(QVariantList &p) const
    {
        // Two local names for LedgerSumsSql, then the first day for "dVouchDate < ?".
        p << m_local << m_local << m_first;
        return QStringLiteral("SELECT MAX(Auto_ID), 0, '', %1, %2, MIN(dRegDate), '', '', '', %3, '', 0, 0, NULL, NULL"
                              " FROM Ap_ViewNoVerifySBV a WHERE a.dVouchDate < ?")
                   .arg(m_fl, m_mx, LedgerSumsSql())
            + filters(p) + QStringLiteral(" GROUP BY %1, %2").arg(m_fl, m_mx);
    }

    QString invoiceRows(QVariantList &p) const
    {
        // Two local names, then the first and last days, in the order of their '?' marks.
        p << m_local << m_local << m_first << m_last;
        return QStringLiteral("SELECT MAX(a.Auto_ID), 1, '', %1, %2, a.dRegDate, MAX(COALESCE(a.cDigest, '')),"
                              " a.cVouchType, a.cVouchID, %3, MAX(a.cexch_name), MAX(a.iPrice), MAX(a.iExchRate),"
                              " NULL, NULL FROM Ap_ViewNoVerifySBV a WHERE a.dVouchDate >= ? AND a.dVouchDate <= ?")
                   .arg(m_fl, m_mx, LedgerSumsSql())
            + filters(p)
            + QStringLiteral(" GROUP BY %1, %2, a.dRegDate, a.cCancelNo, a.cVouchType, a.cVouchID"
                             " HAVING SUM(a.iDAmount) <> 0 OR SUM(a.iCAmount) <> 0 OR SUM(a.iDAmount_f) <> 0"
                             " OR SUM(a.iCAmount_f) <> 0")
                  .arg(m_fl, m_mx);
    }

private:
    static QString dispatchSums()
    {
        // The dispatch lines count as debits only, so every credit column is 0.
        return QStringLiteral("SUM(CASE WHEN cexch_name = ? THEN 0 ELSE U_f END) AS iDAmount_f, SUM(U) AS iDAmount,"
                              " SUM(U_s) AS iDAmount_s, 0 AS iCAmount_f, 0 AS iCAmount, 0 AS iCAmount_s");
    }

    QString filters(QVariantList &p) const
    {
        // Excludes empty objects and applies both bounds and the currency; there is no digest test
        // and no offset exclusion.
        QString sql = QStringLiteral(" AND COALESCE(%1, '') <> '' AND COALESCE(%2, '') <> ''").arg(m_fl, m_mx);
        sql += m_flBounds.andClause() + m_mxBounds.andClause();
        p << m_flBounds.values << m_mxBounds.values;
        if (!m_allCurrencies) {
            sql += QStringLiteral(" AND cexch_name = ?");
            p << m_currency;
        }
        return sql;
    }

    // The dispatch lines' WHERE: their own day bound comes first.
    QString where(QVariantList &p, const QString &more = {}) const
    {
        // "1 = 1" lets every following condition start with AND. `more` comes before the filters
        // because its value is pushed before where is called.
        return QStringLiteral(" WHERE 1 = 1") + more + filters(p);
    }

    QString m_local;
    QDate m_first, m_last;
    QString m_fl, m_mx;
    SqlCondition m_flBounds, m_mxBounds;
    bool m_allCurrencies;
    QString m_currency;
};

// The reference columns of a row from the run tables: the sales order, the
// dispatch note (a dispatch row's own) and the invoice a receipt settled.
QString referenceColumns(const SalesRunTables &t)
{
    // A row of the outside business carries its own type name; ledger rows take Ap_VouchType's.
    const QString type = QStringLiteral("COALESCE(g.VTypeName, t.cTypeName)");
    // Each reference is a correlated lookup in the run tables by the row's VID and type. A
    // dispatch row keeps its own DlNo. The settled invoice is looked up only for the types '收款单'
    // and '付款单'.
    return QStringLiteral(
               ", (SELECT MAX(so.cSOCode) FROM %1 so WHERE so.cVouchID = g.VID AND so.cTypeName = %4) AS cSOCode,"
               " COALESCE(g.DlNo, (SELECT MAX(dl.cDlcode) FROM %2 dl WHERE dl.cSBVCode = g.VID"
               " AND dl.cTypeName = %4)) AS cDlcode,"
               " (SELECT MAX(sk.cSBVCode) FROM %3 sk WHERE sk.cVouchID = g.VID AND sk.cTypeName = %4"
               " AND %4 IN ('收款单', '付款单')) AS cSBVCode")
        .arg(t.saleOrders(), t.dispatchCodes(), t.settledInvoices(), type);
}

} // namespace

QString Sql(const EngineContext &ctx, const LedgerQuery &q, QVariantList &params, const SalesRunTables *refs,
            const Sources &sources)
{
    const bool ar = ctx.isReceivables();
    const SessionContext &s = ctx.values();
    // fl and mx are the code expressions (a., d. or c. columns), so the joins from joinsFor must
    // precede the WHERE.
    const QString fl = LedgerDimension::codeExpr(q.StrCXXM, ar);
    const QString mx = LedgerDimension::codeExpr(q.StrMXXM, ar);
    const QString joins = LedgerDimension::joinsFor({q.StrCXXM, q.StrMXXM}, ar);

    const SqlCondition cx = BoundsWhere(fl, ItemBounds(q.strCX, q.bCXFW, q.StrCXXM, q.chosenItem));
    const SqlCondition mxBounds = BoundsWhere(mx, ItemBounds(q.strMX, q.bMXFW, q.StrMXXM));
    const bool allCurrencies = q.strExch.isEmpty() || q.strExch == kAllCurrencies;
    // Business outside the ledger counts on the receivables side without a
    // digest filter only.
    const bool dispatch = ar && q.cDigest.isEmpty() && sources.includeDispatch;
    const bool unaudited = ar && q.cDigest.isEmpty() && sources.includeUnaudited;

    const auto filters = [&](QVariantList &p) {
        // One dimension twice is tested once.
        QString sql = QStringLiteral(" AND %1 <> ''").arg(fl);
        // The same dimension used twice is tested once.
        if (mx != fl)
            sql += QStringLiteral(" AND %1 <> ''").arg(mx);
        sql += cx.andClause() + mxBounds.andClause();
        p << cx.values << mxBounds.values;
        if (!q.cDigest.isEmpty()) {
            sql += QStringLiteral(" AND a.cDigest LIKE ? ESCAPE '!'");
            p << ContainsPattern(q.cDigest);
        }
        if (!allCurrencies) {
            sql += QStringLiteral(" AND a.cexch_name = ?");
            p << q.strExch;
        }
        return sql;
    };
    const QString sums = LedgerSumsSql();

    // Opening part: one row per pair of objects with a balance before the first month.
    QString opening = QStringLiteral(
                          "SELECT MAX(a.Auto_ID) AS Auto_ID, 0 AS kind, '' AS cPZID, %1 AS FL, %2 AS MX,"
                          " MIN(a.dRegDate) AS RgDt, '期初余额' AS Dgst, '' AS cVouchType, '' AS VID, %3,"
                          " '' AS ExchName, 0 AS iPrice, 0 AS iExchRate, NULL AS VTypeName, NULL AS DlNo"
                          " FROM Ap_Detail a%4 WHERE a.cFlag = ? AND a.iPeriod < ? AND a.iFlag < 3")
                          .arg(fl, mx, sums, joins);
    // Two local names for the sums, then cFlag and the first period for the WHERE; the filters'
    // values follow.
    params << s.cLocalExchName << s.cLocalExchName << s.cFlag << q.IntMonth1;
    opening += filters(params);
    // With one dimension the grouping has a single column; FL and MX are then the same value.
    const QString pair = mx == fl ? fl : fl + QStringLiteral(", ") + mx;
    // Drops pairs whose local and foreign opening balances are both net zero; quantity does not
    // keep a pair.
    opening += QStringLiteral(" GROUP BY %1 HAVING SUM(a.iDAmount - a.iCAmount) <> 0 OR SUM(a.iDAmount_f - a.iCAmount_f) <> 0")
                   .arg(pair);
    QString sql;
    const ExtraSources extra(ctx, q);
    if (dispatch || unaudited) {
        // A pair's opening sums its ledger balance with the outside business
        // before the first month; that business alone opens a pair too.
        QStringList parts{opening};
        if (dispatch)
            parts << extra.dispatchOpening(params);
        if (unaudited)
            parts << extra.invoiceOpening(params);
        // Re-sums the ledger and outside openings per pair, so each pair still gets one opening
        // row.
        sql = QStringLiteral("SELECT MAX(Auto_ID) AS Auto_ID, 0 AS kind, '' AS cPZID, FL, MX, MIN(RgDt) AS RgDt,"
                             " '期初余额' AS Dgst, '' AS cVouchType, '' AS VID, SUM(iDAmount_f) AS iDAmount_f,"
                             " SUM(iDAmount) AS iDAmount, SUM(iDAmount_s) AS iDAmount_s, SUM(iCAmount_f) AS iCAmount_f,"
                             " SUM(iCAmount) AS iCAmount, SUM(iCAmount_s) AS iCAmount_s, '' AS ExchName, 0 AS iPrice,"
                             " 0 AS iExchRate, NULL AS VTypeName, NULL AS DlNo FROM (%1) o GROUP BY FL, MX")
                  .arg(parts.join(QStringLiteral(" UNION ALL ")));
    } else {
        sql = opening;
    }

    // Document part: one row per document, operation, date and voucher.
    sql += QStringLiteral(
               " UNION ALL SELECT MAX(a.Auto_ID), 1, a.cPZID, %1, %2, a.dRegDate, MAX(COALESCE(a.cDigest, '')),"
               " a.cVouchType, a.cVouchID, %3, MAX(a.cexch_name), MAX(a.iPrice), MAX(a.iExchRate), NULL, NULL"
               " FROM Ap_Detail a%4 WHERE a.cFlag = ? AND a.iPeriod >= ? AND a.iPeriod <= ? AND a.iFlag < 3")
               .arg(fl, mx, sums, joins);
    // The same order as the opening part, with the last period added.
    params << s.cLocalExchName << s.cLocalExchName << s.cFlag << q.IntMonth1 << q.IntMonth2;
    // Prepayments set against payables and red-blue offsets move nothing
    // between counterparties.
    if (LedgerDimension::isCounterparty(q.StrCXXM) && LedgerDimension::isCounterparty(q.StrMXXM))
        sql += QStringLiteral(" AND COALESCE(a.cProcStyle, '') NOT IN ('9K', '9L', '9N')");
    sql += filters(params);
    // One row per pair, date, cancel number, voucher type, voucher and journal voucher. HAVING
    // drops rows whose local and foreign movements are all zero.
    sql += QStringLiteral(" GROUP BY %1, a.dRegDate, a.cCancelNo, a.cVouchType, a.cVouchID, a.cPZID"
                          " HAVING SUM(a.iDAmount) <> 0 OR SUM(a.iCAmount) <> 0 OR SUM(a.iDAmount_f) <> 0"
                          " OR SUM(a.iCAmount_f) <> 0")
               .arg(pair);
    if (dispatch)
        sql += QStringLiteral(" UNION ALL ") + extra.dispatchRows(params);
    if (unaudited)
        sql += QStringLiteral(" UNION ALL ") + extra.invoiceRows(params);

    // Names after grouping: once per row of the result, not per ledger row.
    return QStringLiteral("SELECT g.*, %1 AS FL1, %2 AS MX1, COALESCE(g.VTypeName, t.cTypeName) AS VType%6 FROM (%3) g%4%5"
                          " LEFT JOIN Ap_VouchType t ON t.cTypeCode = g.cVouchType"
                          " ORDER BY g.FL, g.MX, g.kind, g.RgDt, g.Auto_ID")
        .arg(LedgerDimension::nameColumn(q.StrCXXM, QStringLiteral("fn"), ar),
             LedgerDimension::nameColumn(q.StrMXXM, QStringLiteral("mn"), ar), sql,
             LedgerDimension::nameJoin(q.StrCXXM, QStringLiteral("fn"), QStringLiteral("g.FL"), ar),
             LedgerDimension::nameJoin(q.StrMXXM, QStringLiteral("mn"), QStringLiteral("g.MX"), ar),
             refs ? referenceColumns(*refs) : QString());
}

namespace {

// What the two forms of the ledger differ in.
struct Layout
{
    // Month subtotals follow pair changes and month marks.
    bool monthSubtotals = false;   // 月小计 rows (the receivables side)
    // Says which reference cells follow cPZID. Any value other than None also makes build prepare
    // the run tables that Sql reads.
    enum Refs { None, Sales, DispatchOnly } refs = None;
    Sources sources;
};

QString referenceCells(const KdReader &r, Layout::Refs refs)
{
    QString cells;
    // The cells must match the columns referenceColumns added: three for Sales, one for
    // DispatchOnly.
    if (refs == Layout::Sales) {
        for (const char *column : {"cSOCode", "cDlcode", "cSBVCode"})
            cells += QLatin1Char('\t') + r.Text(QLatin1String(column));
    } else if (refs == Layout::DispatchOnly) {
        cells += QLatin1Char('\t') + r.Text(QStringLiteral("cDlcode"));
    }
    return cells;
}

bool build(EngineContext &ctx, const LedgerQuery &q, ReportSink &sink, const Layout &layout)
{
    const bool ar = ctx.isReceivables();
    const bool months = layout.monthSubtotals;
    const QString local = ctx.values().cLocalExchName;
    // With the same dimension twice no pair subtotal is written.
    const bool subtotals = !sameDimension(q);
    SumRowFormatter fmt(ctx);
    // Counts the lines written, so an empty result gets no closing totals.
    int appended = 0;
    const auto add = [&](const QStringList &cells, const QString &figures) {
        sink.addRow(cells.join(QLatin1Char('\t')) + QLatin1Char('\t') + figures);
        ++appended;
    };

    QString prevFL, prevFL1, prevMX, prevMX1, prevMonth;
    int documents = 0;
    LedgerSumRec row, group, month, object, grand;
    const auto clearAll = [](LedgerSumRec &r) {
        ClearSumRec(r);
        ClearPeriodSum(r);
    };
    // Writes "月小计" for prevMonth. MonthSumRowText leaves the local balance cell blank.
    const auto monthRow = [&] {
        add({QString(), QString(), prevFL, prevFL1, QString(), QString(), prevMonth + QStringLiteral("月小计"),
             QString(), QString()},
            fmt.MonthSumRowText(month, QString()));
        clearAll(month);
    };
    // Written only for pairs that had at least one document.
    const auto groupRow = [&] {
        if (subtotals && documents > 0)
            add({QString(), QString(), prevFL, prevFL1, prevMX, prevMX1, QStringLiteral("小计"), QString(), QString()},
                fmt.SumRowText(group, QString()));
    };
    const auto objectRow = [&] {
        add({QString(), QString(), prevFL, prevFL1, QString(), QString(), QStringLiteral("合计"), QString(), QString()},
            fmt.SumRowText(object, QString()));
    };

    sink.progress(QStringLiteral("正在准备数据信息,请稍候..."));
    bool stopped = false;
    try {
        // Sales references need the run tables over SalesRunDays of the query's months.
        std::optional<SalesRunTables> refs;
        if (layout.refs != Layout::None) {
            const auto [first, last] = SalesRunDays(ctx, q.IntMonth1, q.IntMonth2);
            refs.emplace(ctx, first, last);
        }
        QVariantList params;
        const QString sql = Sql(ctx, q, params, refs ? &*refs : nullptr, layout.sources);
        KdReader r = ctx.db.Query(sql, params);
        qint64 read = 0;
        while (r.Next()) {
            const QString FL = r.Text(QStringLiteral("FL"));
            const QString FL1 = r.Text(QStringLiteral("FL1"));
            const QString MX = r.Text(QStringLiteral("MX"));
            const QString MX1 = r.Text(QStringLiteral("MX1"));
            const QString VID = r.Text(QStringLiteral("VID"));
            const QDate date = r.Date(QStringLiteral("RgDt"));
            if (read == 0) {
                sink.progress(QStringLiteral("正在处理(%1 %2)的数据").arg(FL, FL1));
            }
            // Only document rows with a valid date get a month mark; opening rows get none.
            const QString mark = VID.isEmpty() || !date.isValid() ? QString() : LedgerDayText(date.month());

            // Receivables only: a month subtotal closes when the object or the month changes, but
            // not on a detail change alone.
            if (months && !prevMonth.isEmpty() && !prevFL.isEmpty()
                && (FL != prevFL || mark != prevMonth))
                monthRow();

            // A pair change folds the pair into its object and writes its subtotal. An object
            // change also folds the object into the grand total, writes "合计" and may stop; the
            // stop comes before the new row is written.
            if (!prevFL.isEmpty() && (FL != prevFL || MX != prevMX)) {
                AddSumRec(object, group, false);
                groupRow();
                if (FL != prevFL) {
                    AddSumRec(grand, object, false);
                    objectRow();
                    clearAll(object);
                    sink.progress(QStringLiteral("正在处理(%1 %2)的数据").arg(FL, FL1));
                    if (sink.stopRequested()) {
                        stopped = true;
                        break;
                    }
                }
                clearAll(group);
                ClearPeriodSum(row);
                documents = 0;
            }

            row.iDebitAmount = r.Amount(QStringLiteral("iDAmount"));
            row.iDebitAmount_f = r.Amount(QStringLiteral("iDAmount_f"));
            row.iDebitQuantity = r.Double(QStringLiteral("iDAmount_s"));
            row.iCreditAmount = r.Amount(QStringLiteral("iCAmount"));
            row.iCreditAmount_f = r.Amount(QStringLiteral("iCAmount_f"));
            row.iCreditQuantity = r.Double(QStringLiteral("iCAmount_s"));
            row.iExchRate = r.Double(QStringLiteral("iExchRate"));
            row.iPrice = r.Amount(QStringLiteral("iPrice")).toDouble();
            const double sign = ar ? 1 : -1;   // debit raises a receivable, credit a payable
            // row is reused, so the balance runs on from row to row. On the receivables side an
            // opening of debit 500 gives 500, and a next document of debit 200 and credit 300
            // gives 400.
            row.iBalance += ar ? row.iDebitAmount - row.iCreditAmount : row.iCreditAmount - row.iDebitAmount;
            row.iBalance_f += ar ? row.iDebitAmount_f - row.iCreditAmount_f : row.iCreditAmount_f - row.iDebitAmount_f;
            row.iBalQuantity += sign * (row.iDebitQuantity - row.iCreditQuantity);

            prevFL = FL;
            prevFL1 = FL1;
            prevMX = MX;
            prevMX1 = MX1;
            prevMonth = mark;

            if (VID.isEmpty())
                ClearSumRec(row);   // the opening row shows its balance only
            else
                ++documents;
            const QString exchName = r.Text(QStringLiteral("ExchName"));
            // Rows in the local currency show no rate.
            if (exchName == local)
                row.iExchRate = 0;

            // Cells: month, day, FL, FL1, MX, MX1, digest, voucher type, VID, then the figures,
            // cPZID and any reference cells.
            add({mark, VID.isEmpty() || !date.isValid() ? QString() : LedgerDayText(date.day()), FL, FL1, MX, MX1,
                 r.Text(QStringLiteral("Dgst")), r.Text(QStringLiteral("VType")), VID},
                fmt.SumRowText(row, exchName) + QLatin1Char('\t') + r.Text(QStringLiteral("cPZID"))
                    + referenceCells(r, layout.refs));

            // Only document movements enter the pair and month totals.
            if (!VID.isEmpty()) {
                AddSumRec(group, row);
                AddSumRec(month, row);
            }
            // Each total carries the latest running balance, so its line shows the closing
            // balance.
            for (LedgerSumRec *total : {&group, &month}) {
                total->iBalance = row.iBalance;
                total->iBalance_f = row.iBalance_f;
                total->iBalQuantity = row.iBalQuantity;
            }
            ++read;
        }
    } catch (const KdError &) {
        ctx.messages.add(QueryFailed, MsgStyle::Information);
        sink.progress(QString());
        return false;
    }
    // After a stop no closing totals are written; otherwise the last month, pair and object close,
    // followed by "总计".
    if (!stopped) {
        if (months && !prevMonth.isEmpty() && appended > 0)
            monthRow();
        AddSumRec(object, group, false);
        groupRow();
        AddSumRec(grand, object, false);
        if (appended > 0) {
            objectRow();
            add({QString(), QString(), QString(), QString(), QString(), QString(), QStringLiteral("总计"), QString(),
                 QString()},
                fmt.SumRowText(grand, QString()));
        }
    }
    sink.progress(QString());
    return true;
}

} // namespace

bool Build(EngineContext &ctx, const LedgerQuery &q, ReportSink &sink, const Sources &sources)
{
    Layout layout;
    const bool ar = ctx.isReceivables();
    // Receivables get month subtotals and all three sales reference columns; payables get neither.
    layout.monthSubtotals = ar;
    layout.refs = ar ? Layout::Sales : Layout::None;
    layout.sources = sources;
    return build(ctx, q, sink, layout);
}

bool BuildDetailWithDispatch(EngineContext &ctx, const LedgerQuery &q, ReportSink &sink)
{
    // The digest is cleared, so the digest filter is off. There are no month subtotals and only
    // the dispatch-note column, and layout.sources stays default-constructed.
    LedgerQuery plain = q;
    plain.cDigest.clear();
    Layout layout;
    layout.refs = Layout::DispatchOnly;
    return build(ctx, plain, sink, layout);
}

} // namespace DetailLedger
