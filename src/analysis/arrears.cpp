/*
 * Computes arrears per analysis object and turns them into grid rows. computeRows unites posted
 * ledger rows by UNION ALL, adding unaudited invoices, unaudited documents and settlements not yet
 * written off when asked. Each source yields the same nine columns: qk is the object's whole
 * arrears, and hk, ysk and skd are its invoice, document and settlement parts. The union is
 * grouped by FL and MX, and each object must pass the balance range and credit test until the
 * count is reached. gridRows formats the result, adding alarm levels through Alert::GetAlarmLevel
 * and, per row, the last invoice and settlement from GetLastBusiness.
 */
#include "analysis/arrears.h"

#include "analysis/aging.h"
#include "analysis/alert.h"
#include "analysis/ledgerrows.h"
#include "analysis/settlementrows.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"
#include "kit/kdlike.h"

namespace Arrears {

namespace {

bool isAr(const QString &side)
{
    return side == QLatin1String("AR");
}

// A source of arrears rows: its FROM part, the names of its columns and
// the date that places a row before the cut-off.
struct Source
{
    // from is spliced after FROM and given the alias r; date and currency name columns of it.
    QString from;
    QString date;
    QString currency;
    QString condition;      // what makes a row of it count
    // SQL expressions for the whole figure and its invoice, document and settlement parts; a part
    // that a source lacks is the literal 0.
    QString qk, hk, ysk, skd;
};

// With a currency chosen the foreign columns are read, so iAmount becomes iAmount_f.
QString amountColumn(const QString &local, bool foreign)
{
    return foreign ? local + QStringLiteral("_f") : local;
}

// Posted rows of the ledger view. Each component is signed so that a
// positive figure is owed to (AP) or by (AR) the counterparty.
Source ledgerSource(const QString &side, const Dimension &dim, const Conditions &c)
{
    const bool f = !c.currency.isEmpty();
    const QString d = amountColumn(QStringLiteral("iDAmount"), f), cr = amountColumn(QStringLiteral("iCAmount"), f);
    // owed and paid are the same row with opposite signs; on AP, owed is credit minus debit and
    // paid is debit minus credit.
    const QString owed = isAr(side) ? d + QLatin1Char('-') + cr : cr + QLatin1Char('-') + d;
    const QString paid = isAr(side) ? cr + QLatin1Char('-') + d : d + QLatin1Char('-') + cr;
    const QString part = QStringLiteral("CASE WHEN cKind = '%1' THEN %2 ELSE 0 END");
    Source s;
    // Besides the dimension's columns, the ledger rows must supply names, the credit line and the
    // kind that the parts test.
    s.from = Analysis::ledgerRowsSql(side, {dim.flCode, dim.flName, dim.cxxm, QStringLiteral("cDwName"),
                                            QStringLiteral("cInvName"), QStringLiteral("iCreLine"), QStringLiteral("cKind")});
    s.date = QStringLiteral("dRegDate");
    s.currency = QStringLiteral("cexch_name");
    // Only rows with iFlag below 3 count, and rows of process style 9H are left out; a NULL style
    // does not exclude a row.
    s.condition = QStringLiteral("iFlag < 3 AND COALESCE(cProcStyle, '') <> '9H'");
    // hk counts owed on rows of kind 2 on AR or kind 0 on AP, and ysk counts owed on rows whose
    // kind is the side's last letter. skd counts paid on kind 4, and a part that is not chosen is
    // 0. For example, an AP invoice credited 100 and a payment debited 40 give hk 100, skd 40 and
    // qk 100 + 0 − 40 = 60.
    s.hk = c.hk ? part.arg(isAr(side) ? QStringLiteral("2") : QStringLiteral("0"), owed) : QStringLiteral("0");
    s.ysk = c.ysk ? part.arg(side.right(1), owed) : QStringLiteral("0");
    s.skd = c.skd ? part.arg(QStringLiteral("4"), paid) : QStringLiteral("0");
    s.qk = QStringLiteral("(%1)+(%2)-(%3)").arg(s.hk, s.ysk, s.skd);
    return s;
}

// Invoices not yet audited, per line.
Source invoiceSource(const QString &side, const Conditions &c)
{
    const QString a = amountColumn(QStringLiteral("iAmount"), !c.currency.isEmpty());
    Source s;
    s.from = isAr(side) ? QStringLiteral("Ap_SalBillCust") : QStringLiteral("Ap_PurBillVend");
    s.date = QStringLiteral("dVouchDate");
    s.currency = QStringLiteral("cexch_name");
    // An invoice counts while it has no checker, and receivables invoices also drop invalidated
    // ones. Its whole amount is both qk and hk.
    s.condition = QStringLiteral("COALESCE(cCheckMan, '') = ''");
    if (isAr(side))
        s.condition += QStringLiteral(" AND COALESCE(cInvalider, '') = ''");
    s.qk = s.hk = a;
    s.ysk = s.skd = QStringLiteral("0");
    return s;
}

// Payable (receivable) documents not yet audited.
Source documentSource(const QString &side, const Conditions &c)
{
    const QString a = amountColumn(QStringLiteral("iAmount"), !c.currency.isEmpty());
    Source s;
    s.from = isAr(side) ? QStringLiteral("Ap_VouchCust") : QStringLiteral("Ap_VouchVend");
    s.date = QStringLiteral("dVouchDate");
    s.currency = QStringLiteral("cexch_name");
    s.condition = QStringLiteral("cCheckMan IS NULL");
    // On AR a document with bD_C 1 adds to the arrears and any other subtracts; on AP the signs
    // swap. Its amount is both qk and ysk.
    s.qk = s.ysk = (isAr(side) ? QStringLiteral("CASE WHEN bD_C = 1 THEN %1 ELSE -%1 END")
                               : QStringLiteral("CASE WHEN bD_C = 1 THEN -%1 ELSE %1 END"))
                       .arg(a);
    s.hk = s.skd = QStringLiteral("0");
    return s;
}

// Receipts and payments not yet written off.
Source settlementSource(const QString &side, const Conditions &c)
{
    const QString a = amountColumn(QStringLiteral("iAmount"), !c.currency.isEmpty());
    Source s;
    s.from = Analysis::settlementRowsSql(side);
    s.date = QStringLiteral("dVouchDate");
    s.currency = QStringLiteral("cexch_name");
    // A settlement counts until it is written off, and never when it pays for another.
    s.condition = QStringLiteral("cCancelMan IS NULL AND COALESCE(iPayForOther, 0) <> 1");
    // A receipt (48 on AR) or a payment (49 on AP) is a positive skd, and other types are
    // negative. qk is its negation, so an AR receipt of 30 lowers the arrears by 30.
    s.skd = QStringLiteral("CASE WHEN cVouchType = '%1' THEN %2 ELSE -%2 END").arg(isAr(side) ? QStringLiteral("48") : QStringLiteral("49"), a);
    s.qk = QLatin1Char('-') + s.skd;
    s.hk = s.ysk = QStringLiteral("0");
    return s;
}

// Maps a detail code column to its name column; any other column takes cDwName.
QString nameOf(const QString &codeColumn)
{
    if (codeColumn == QLatin1String("cInvCode"))
        return QStringLiteral("cInvName");
    if (codeColumn == QLatin1String("cDeptCode"))
        return QStringLiteral("cDepName");
    if (codeColumn == QLatin1String("cPerson"))
        return QStringLiteral("cPersonName");
    return QStringLiteral("cDwName");
}

struct SourceQuery
{
    QString sql;
    QVariantList params;
};

// One source's rows as FL, FL1, MX, MX1, qk, hk, ysk, skd, cre.
SourceQuery sourceQuery(const Source &s, const Dimension &dim, const Conditions &c)
{
    const QString src = QStringLiteral("r");
    // In detail mode MX is the inventory code when qh is set and the counterparty code otherwise;
    // outside detail mode it is the dimension's own column. FL, and MX1 outside detail mode, come
    // from the joined table t when the dimension has one.
    const QString m = c.mx ? (c.qh ? QStringLiteral("cInvCode") : QStringLiteral("cDwCode"))
                           : (dim.flTable.isEmpty() ? dim.flCode : dim.cxxm);
    const QString n = c.mx ? nameOf(m) : dim.flName;
    const bool joined = !dim.flTable.isEmpty();
    const QString fl = joined ? QStringLiteral("t.") + dim.flCode : QStringLiteral("r.") + dim.flCode;
    const QString fl1 = joined ? QStringLiteral("t.") + dim.flName : QStringLiteral("r.") + dim.flName;
    const QString mx1 = (c.mx || !joined) ? QStringLiteral("r.") + n : QStringLiteral("t.") + n;
    SourceQuery p;
    p.sql = QStringLiteral("SELECT %1 AS FL, %2 AS FL1, r.%3 AS MX, %4 AS MX1, %5 AS qk, %6 AS hk, %7 AS ysk,"
                           " %8 AS skd, r.iCreLine AS cre FROM %9 %10")
                .arg(fl, fl1, m, mx1, s.qk, s.hk, s.ysk, s.skd, s.from, src);
    // Rows are matched to the table through the dimension's column cxxm. A row with no match has a
    // NULL FL, and the WHERE clause drops it.
    if (joined)
        p.sql += QStringLiteral(" LEFT JOIN %1 t ON r.%2 = t.%3").arg(dim.flTable, dim.cxxm, dim.flCode);
    // The cut-off is inclusive.
    p.sql += QStringLiteral(" WHERE r.%1 <= ? AND %2 AND %3 IS NOT NULL AND r.%4 IS NOT NULL")
                 .arg(s.date, s.condition, fl, m);
    // Parameters follow the placeholder order: the cut-off, then the currency, then the selected
    // code.
    p.params << c.cutOff;
    if (!c.currency.isEmpty()) {
        p.sql += QStringLiteral(" AND r.%1 = ?").arg(s.currency);
        p.params << c.currency;
    }
    if (!c.selCode.isEmpty()) {
        // A class or department takes every code below it.
        const bool prefix = Aging::isClassColumn(dim.cxxm);
        // A class column matches the selected code as a prefix; any other column matches it only
        // exactly.
        p.sql += QStringLiteral(" AND r.%1 %2").arg(dim.cxxm, prefix ? QStringLiteral("LIKE ? ESCAPE '!'") : QStringLiteral("= ?"));
        p.params << (prefix ? KdLikePrefix(c.selCode) : c.selCode);
    }
    return p;
}

// Only the bound and credit tests set in the conditions apply. Over keeps objects whose qk exceeds
// the credit line and Within keeps those below it; an object exactly at its line fails both.
bool passes(const Row &row, const Conditions &c)
{
    if (c.low && row.qk < *c.low)
        return false;
    if (c.high && row.qk > *c.high)
        return false;
    if (c.credit && c.creditFilter == CreditFilter::Over && !(row.creLine - row.qk < Money()))
        return false;
    if (c.credit && c.creditFilter == CreditFilter::Within && !(row.creLine - row.qk > Money()))
        return false;
    return true;
}

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace

// The position of each of the ten dimensions is the index that Conditions::dimension and
// lookupObject use. Each entry gives a caption, an optional table joined for FL, that table's code
// and name columns, the detail column matched to it, and whether it is an inventory dimension. The
// counterparty captions follow the side.
QVector<Dimension> dimensions(const QString &side)
{
    const bool ar = isAr(side);
    const QString dw = ar ? QStringLiteral("客户") : QStringLiteral("供应商");
    return {
        {dw, {}, QStringLiteral("cDwCode"), QStringLiteral("cDwName"), QStringLiteral("cDwCode"), false, ar ? 0 : 1},
        {dw + QStringLiteral("分类"), ar ? QStringLiteral("CustomerClass") : QStringLiteral("VendorClass"),
         ar ? QStringLiteral("cCCCode") : QStringLiteral("cVCCode"), ar ? QStringLiteral("cCCName") : QStringLiteral("cVCName"),
         QStringLiteral("cDwCCode"), false, ar ? 3 : 4},
        {dw + QStringLiteral("总公司"), ar ? QStringLiteral("Customer") : QStringLiteral("Vendor"),
         ar ? QStringLiteral("cCusCode") : QStringLiteral("cVenCode"),
         ar ? QStringLiteral("cCusAbbName") : QStringLiteral("cVenAbbName"), QStringLiteral("cHDwCode"), false, ar ? 0 : 1},
        {QStringLiteral("地区分类"), QStringLiteral("DistrictClass"), QStringLiteral("cDCCode"), QStringLiteral("cDCName"),
         QStringLiteral("cDwDCode"), false, 5},
        {QStringLiteral("部门"), {}, QStringLiteral("cDeptCode"), QStringLiteral("cDepName"), QStringLiteral("cDeptCode"), false, 9},
        {QStringLiteral("主管部门"), QStringLiteral("Department"), QStringLiteral("cDepCode"), QStringLiteral("cDepName"),
         QStringLiteral("cHDptCode"), false, 9},
        {QStringLiteral("业务员"), {}, QStringLiteral("cPerson"), QStringLiteral("cPersonName"), QStringLiteral("cPerson"), false, 10},
        {QStringLiteral("主管业务员"), QStringLiteral("Person"), QStringLiteral("cPersonCode"), QStringLiteral("cPersonName"),
         QStringLiteral("cHPsnCode"), false, 10},
        {QStringLiteral("存货"), {}, QStringLiteral("cInvCode"), QStringLiteral("cInvName"), QStringLiteral("cInvCode"), true, 2},
        {QStringLiteral("存货分类"), QStringLiteral("InventoryClass"), QStringLiteral("cInvCCode"), QStringLiteral("cInvCName"),
         QStringLiteral("cInvCCode"), true, 6},
    };
}

QString lookupObject(EngineContext &ctx, const QString &side, int dimension, const QString &text)
{
    // An index outside the list gives a default Dimension, so its empty caption is passed on.
    return Aging::objectCode(ctx, dimensions(side).value(dimension).caption, text.trimmed());
}

std::optional<Money> boundOf(const QString &text)
{
    const QString t = text.trimmed();
    // An empty text, a lone minus sign or a lone point means no bound rather than an error.
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("."))
        return std::nullopt;
    bool ok = false;
    const Money value = Money::fromString(t, &ok);
    if (!ok)
        throw KdError(QStringLiteral("余额必须是数字，请重新输入！"));
    return value;
}

QVector<Row> computeRows(EngineContext &ctx, const Conditions &c)
{
    const QString side = ctx.values().cFlag;
    const QVector<Dimension> dims = dimensions(side);
    // The index is checked before use, because every source query depends on the chosen dimension.
    if (c.dimension < 0 || c.dimension >= dims.size())
        throw KdError(QStringLiteral("分析对象不正确。"));
    const Dimension &dim = dims.at(c.dimension);
    QVector<SourceQuery> queries{sourceQuery(ledgerSource(side, dim, c), dim, c)};
    // Unaudited sources are added only when asked for, and each one only when its part is chosen.
    if (c.unaudited) {
        if (c.hk)
            queries << sourceQuery(invoiceSource(side, c), dim, c);
        // Documents and settlements carry no inventory.
        if (!dim.inventory && !(c.mx && c.qh)) {
            if (c.ysk)
                queries << sourceQuery(documentSource(side, c), dim, c);
            if (c.skd)
                queries << sourceQuery(settlementSource(side, c), dim, c);
        }
    }
    QStringList selects;
    QVariantList params;
    // Parameters are appended in the order of the selects, which matches the placeholders of the
    // union.
    for (const SourceQuery &p : queries) {
        selects << p.sql;
        params += p.params;
    }
    // The sums carry money columns' names so that both engines read them as amounts.
    const QString sql = QStringLiteral("SELECT FL, MAX(FL1) AS FL1, MX, MAX(MX1) AS MX1, SUM(qk) AS iAmount,"
                                       " SUM(hk) AS iDAmount, SUM(ysk) AS iCAmount, SUM(skd) AS iRAmount,"
                                       " MAX(cre) AS iCreLine FROM (%1) u GROUP BY FL, MX"
                                       " HAVING SUM(qk) <> 0 OR SUM(hk) <> 0 OR SUM(ysk) <> 0 OR SUM(skd) <> 0"
                                       " ORDER BY SUM(qk)%2, FL, MX")
                            .arg(selects.join(QStringLiteral(" UNION ALL ")),
                                 c.highest ? QStringLiteral(" DESC") : QString());
    // A group is dropped when all four of its sums are 0. The order is by arrears ascending, or
    // descending when highest is set, then by FL and MX; the credit line is the largest among an
    // object's rows.
    QVector<Row> rows;
    for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
        Row row{r.Text(QStringLiteral("FL")), r.Text(QStringLiteral("FL1")), r.Text(QStringLiteral("MX")),
                r.Text(QStringLiteral("MX1")), r.Amount(QStringLiteral("iAmount")), r.Amount(QStringLiteral("iDAmount")),
                r.Amount(QStringLiteral("iCAmount")), r.Amount(QStringLiteral("iRAmount")),
                Money::fromDouble(r.Double(QStringLiteral("iCreLine")))};
        // The range and the credit line test an object's whole figure.
        if (!passes(row, c))
            continue;
        rows.append(row);
        // count limits the rows that pass the tests, not the rows read; 0 or less means no limit.
        if (c.count > 0 && rows.size() >= c.count)
            break;
    }
    return rows;
}

// Finds a counterparty's latest invoice date and latest settlement date, each with an amount. A
// date stays invalid, and its amount untouched, when nothing is found.
LastBusiness GetLastBusiness(EngineContext &ctx, const QString &dwCode, const QString &currency, bool unaudited)
{
    const bool ar = ctx.isReceivables();
    LastBusiness last;
    QString exch;
    QVariantList withExch;
    if (!currency.isEmpty()) {
        exch = QStringLiteral(" AND cexch_name = ?");
        withExch << currency;
    }
    const QString invoiceWhere = ar
        ? QStringLiteral("COALESCE(bReturnFlag, 0) = 0 AND cCusCode = ?%1%2 AND COALESCE(cInvalider, '') = ''")
              .arg(exch, unaudited ? QString() : QStringLiteral(" AND cVerifier IS NOT NULL"))
        : QStringLiteral("COALESCE(bNegative, 0) = 0 AND (cVenCode = ? OR cUnitCode = ?)%1%2")
              .arg(exch, unaudited ? QString() : QStringLiteral(" AND cPBVVerifier IS NOT NULL"));
    QVariantList params{dwCode};
    // A payables invoice matches the code as vendor or as unit, so the code is bound twice before
    // the currency.
    if (!ar)
        params << dwCode;
    params += withExch;
    const QString dateColumn = ar ? QStringLiteral("dDate") : QStringLiteral("dPBVDate");
    const QString head = ar ? QStringLiteral("SaleBillVouch") : QStringLiteral("PurBillVouch");
    // Returns are left out on AR and negative invoices on AP; unless unaudited is set, only
    // verified invoices count.
    last.invoiceDate = KdValues::date(
        ctx.db.Scalar(QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %3").arg(dateColumn, head, invoiceWhere), params));
    if (last.invoiceDate.isValid()) {
        // The invoice of that date entered last.
        const QString id = ar ? QStringLiteral("SBVID") : QStringLiteral("PBVID");
        const QString sum = ar ? (currency.isEmpty() ? QStringLiteral("iNatSum") : QStringLiteral("iSum"))
                               : (currency.isEmpty() ? QStringLiteral("iSum") : QStringLiteral("iOriSum"));
        QVariantList p = params;
        p << last.invoiceDate;
        // The amount sums the line table, named as the head table plus s, for the head with the
        // highest ID on that date. AR reads iNatSum in local currency and iSum for a currency; AP
        // reads iSum and iOriSum.
        last.invoiceAmount = Money::fromVariant(ctx.db.Scalar(
            QStringLiteral("SELECT SUM(l.%1) AS iAmount FROM %2s l WHERE l.%3 = (SELECT MAX(%3) FROM %2 WHERE %4"
                           " AND %5 = ?)")
                .arg(sum, head, id, invoiceWhere, dateColumn),
            p));
    }
    const QString closeWhere =
        QStringLiteral("COALESCE(iPayForOther, 0) <> 1 AND cFlag = ? AND cVouchType = ? AND cDwCode = ?%1%2")
            .arg(exch, unaudited ? QString() : QStringLiteral(" AND cCancelMan IS NOT NULL"));
    // Settlements are the side's receipts (48) or payments (49); unless unaudited is set, only
    // written-off ones count.
    QVariantList closeParams{ctx.values().cFlag, ar ? QStringLiteral("48") : QStringLiteral("49"), dwCode};
    closeParams += withExch;
    last.settleDate = KdValues::date(
        ctx.db.Scalar(QStringLiteral("SELECT MAX(dVouchDate) FROM Ap_CloseBill WHERE ") + closeWhere, closeParams));
    if (last.settleDate.isValid()) {
        closeParams << last.settleDate;
        // When several settlements share the latest date, the one with the highest Auto_ID is
        // taken.
        last.settleAmount = Money::fromVariant(ctx.db.Scalar(
            QStringLiteral("SELECT %1 FROM Ap_CloseBill WHERE %2 AND dVouchDate = ? ORDER BY Auto_ID DESC LIMIT 1")
                .arg(currency.isEmpty() ? QStringLiteral("iAmount") : QStringLiteral("iAmount_f"), closeWhere),
            closeParams));
    }
    return last;
}

// Each row has 14 cells, or 20 with last business. Cells 0 to 3 hold FL, FL1, MX and MX1, 4 holds
// qk, 5 the credit line and 6 the remaining line. Cells 7 to 12 hold the three parts with their
// shares of qk, and 13 the alarm level, followed by the last invoice and settlement.
QVector<QStringList> gridRows(EngineContext &ctx, const Conditions &c, const QVector<Row> &rows)
{
    using Aging::amountText;
    using Aging::percentText;
    QVector<QStringList> out;
    Money qk, hk, ysk, skd;
    for (const Row &r : rows) {
        QStringList cells{r.fl, r.fl1, r.mx, r.mx1, amountText(r.qk)};
        cells << (c.credit ? amountText(r.creLine) : QString())
              << (c.credit && r.qk != r.creLine ? amountText(r.creLine - r.qk) : QString());
        cells << amountText(r.hk) << percentText(r.hk, r.qk) << amountText(r.ysk) << percentText(r.ysk, r.qk)
              << amountText(r.skd) << percentText(-r.skd, r.qk);
        // The alarm ratio is the arrears over the credit line, so 12000 over 10000 gives 1.2; a
        // zero line gives no level.
        cells << (c.alarm && !r.creLine.isZero() ? Alert::GetAlarmLevel(ctx, r.qk.toDouble() / r.creLine.toDouble())
                                                 : QString());
        if (c.lastBusiness) {
            // The row's FL is used as the counterparty code.
            const LastBusiness last = GetLastBusiness(ctx, r.fl, c.currency, c.unaudited);
            cells << dateText(last.invoiceDate) << amountText(last.invoiceAmount)
                  << percentText(last.invoiceAmount, r.qk) << dateText(last.settleDate)
                  << amountText(last.settleAmount) << percentText(-last.settleAmount, r.qk);
        }
        out.append(cells);
        qk += r.qk;
        hk += r.hk;
        ysk += r.ysk;
        skd += r.skd;
    }
    if (!rows.isEmpty()) {
        // Totals sit at the same indexes as the row cells they sum, and the other cells stay
        // empty.
        QStringList total(c.lastBusiness ? 20 : 14);
        total[0] = QStringLiteral("总计");
        total[4] = amountText(qk);
        total[7] = amountText(hk);
        total[8] = percentText(hk, qk);
        total[9] = amountText(ysk);
        total[10] = percentText(ysk, qk);
        total[11] = amountText(skd);
        total[12] = percentText(-skd, qk);
        out.append(total);
    }
    return out;
}

} // namespace Arrears
