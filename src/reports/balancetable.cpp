/*
 * Builds the business balance table. BalanceTableSql writes one grouped statement. For each pair
 * of query object (FL) and detail object (MX) it sums the side's balance before the first period,
 * and the debits and credits from that period to the last, in local, foreign and quantity columns.
 * On the receivables side it can union in unsettled dispatch lines and unaudited sales invoices,
 * then sum again. BuildBalanceTable reads the result in FL, MX order, turns each row into a
 * BalanceRow, drops rows outside the closing-balance bounds and writes detail lines, per-object
 * subtotals and a grand total to the sink. Placeholder values are appended in the order their '?'
 * marks appear in the text.
 */
#include "reports/balancetable.h"

#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "reports/queryitems.h"

void BalanceRow::computeClosing()
{
    // Each of the three measures closes the same way. For example, open 100, inc 30 and dec 50
    // give close 80. Call this after inc and dec are set: add() does not recompute the closing.
    close = open + inc - dec;
    close_f = open_f + inc_f - dec_f;
    close_s = open_s + inc_s - dec_s;
}

void BalanceRow::add(const BalanceRow &o)
{
    // Every field is summed, the closing ones too. A subtotal's closing is therefore the sum of
    // its lines' closings, with no need to call computeClosing on it.
    open += o.open;
    open_f += o.open_f;
    open_s += o.open_s;
    inc += o.inc;
    inc_f += o.inc_f;
    inc_s += o.inc_s;
    dec += o.dec;
    dec_f += o.dec_f;
    dec_s += o.dec_s;
    close += o.close;
    close_f += o.close_f;
    close_s += o.close_s;
}

bool BalanceRow::isQuiet() const
{
    // Quantities, the closing and the foreign opening are not tested. A row whose only values are
    // a foreign opening balance or quantities counts as quiet.
    return open.isZero() && inc.isZero() && inc_f.isZero() && dec.isZero() && dec_f.isZero();
}

void ClearBalanceRow(BalanceRow &row)
{
    // Resets all twelve values to their defaults: Money values to zero and the quantities to 0.
    row = BalanceRow{};
}

namespace {

QString amountCell(Money m)
{
    // A zero amount becomes an empty cell; any other amount is grouped with two decimals.
    return m.isZero() ? QString() : m.toGroupedString(2);
}

// A money sum read from a computed column: whole ten-thousandths.
Money sumOf(const KdReader &r, const QString &field)
{
    // The column is read as an integer count of units and turned into Money without passing
    // through a double.
    return Money::fromUnits(r.Long(field));
}

// The balance bounds as numbers; a bound that is empty (or no number)
// does not count.
struct Bound
{
    // While set is false the bound takes no part in the filtering.
    bool set = false;
    Money value;
};

Bound boundOf(const QString &text)
{
    Bound b;
    double v = 0;
    // Surrounding blanks are ignored. For example, " 500 " gives a set bound of 500, while "" or
    // text that is not a number leaves the bound unset.
    if (!text.trimmed().isEmpty() && ReadNumber(text.trimmed(), &v)) {
        b.set = true;
        b.value = Money::fromDouble(v);
    }
    return b;
}

} // namespace

QString BalanceRowText(const BalanceRow &row, int quantityDecimals)
{
    // One format serves all four quantity cells. Amounts use amountCell, so a zero amount shows as
    // an empty cell.
    const QString format = GetNumFormat(quantityDecimals, true);
    const QStringList cells{amountCell(row.open_f),  FormatNumber(row.open_s, format),  amountCell(row.open),
                            amountCell(row.inc_f),   FormatNumber(row.inc_s, format),   amountCell(row.inc),
                            amountCell(row.dec_f),   FormatNumber(row.dec_s, format),   amountCell(row.dec),
                            amountCell(row.close_f), FormatNumber(row.close_s, format), amountCell(row.close)};
    // The twelve cells run as open, inc, dec, close, each written as foreign, quantity, local.
    return cells.join(QLatin1Char('\t'));
}

namespace {

} // namespace

QDate LedgerPeriodDay(const EngineContext &ctx, int month, bool begin)
{
    // The session calendar's day comes first. An invalid date means there is no calendar entry for
    // that month.
    const QDate day = GetPeriodDate(ctx, month, begin);
    if (day.isValid())
        return day;
    // The month is clamped to 1..12 within the account year. For month 2 the last day is found as
    // the first of March minus one day, so February's length comes out right.
    const QDate first(ctx.values().iYear, qBound(1, month, 12), 1);
    return begin ? first : first.addMonths(1).addDays(-1);
}

namespace {

// The unsettled part of a dispatch line, of its amount column `amount` (or,
// `quantity` true, of its quantity): the base quantity is TBQuantity for a
// line with iTB 1, else iQuantity; while less is settled than the base, the
// unsettled share of the amount (base - settled of the quantity); a line of
// base 0 counts whole, without quantity.
QString unsettled(const QString &amount, bool quantity)
{
    // Builds the CASE for one base quantity column. Settled quantity that is NULL counts as 0.
    const auto part = [&](const QString &base) {
        const QString settled = QStringLiteral("COALESCE(l.iSettleQuantity, 0)");
        // For example, base 10, settled 4 and amount 1000 give (1 - 4/10) * 1000 = 600 as the
        // amount, and 10 - 4 = 6 as the quantity.
        const QString open = quantity ? QStringLiteral("l.%1 - %2").arg(base, settled)
                                      : QStringLiteral("(1 - %2 / l.%1) * l.%3").arg(base, settled, amount);
        // With a nonzero base, a line whose settled quantity has reached the base in absolute size
        // adds 0. With a NULL or zero base, the whole amount counts, and the quantity counts as 0.
        return QStringLiteral("CASE WHEN COALESCE(l.%1, 0) <> 0 THEN (CASE WHEN ABS(%2) - ABS(COALESCE(l.%1, 0)) < 0"
                              " THEN %3 ELSE 0 END) ELSE %4 END")
            .arg(base, settled, open, quantity ? QStringLiteral("0") : QStringLiteral("l.") + amount);
    };
    // The base column is picked per line: TBQuantity when iTB is 1, else iQuantity.
    const QString value = QStringLiteral("(CASE WHEN COALESCE(l.iTB, 0) = 1 THEN %1 ELSE %2 END)")
                              .arg(part(QStringLiteral("TBQuantity")), part(QStringLiteral("iQuantity")));
    // amounts stay whole ten-thousandths
    return quantity ? value : QStringLiteral("CAST(ROUND(%1) AS BIGINT)").arg(value);
}

} // namespace

QString UnsettledDispatchLines()
{
    // Only lines of notes with a verifier and bSettleAll = 0 are taken, dated up to the one bound
    // value. Every archive is a LEFT JOIN, so a missing customer, department or person leaves its
    // name NULL instead of dropping the line. The aliases repeat the ledger view's column names,
    // so the query dimensions can be named the same way over this result. U comes from iNatSum,
    // U_f from iSum, and U_s is the unsettled quantity.
    return QStringLiteral(
               "SELECT h.dDate AS dDate, h.cexch_name AS cexch_name, %1 AS U, %2 AS U_f, %3 AS U_s,"
               " h.cDLCode AS cDlcode, h.iExchRate AS iExchRate, l.iTaxUnitPrice AS iTaxUnitPrice,"
               " h.cCusCode AS cDwCode, h.cDepCode AS cDeptCode, h.cPersonCode AS cPerson,"
               " c.cCCCode AS cDwCCode, cc.cCCName AS cDWCName, c.cDCCode AS cDwDCode, dc.cDCName AS cDCName,"
               " c.cCusAbbName AS cDwName,"
               " c.cCusPPerson AS cHPsnCode, p1.cPersonName AS cHPersonName, c.cCusDepart AS cHDptCode,"
               " d1.cDepName AS cHDepName, c.cCusHeadCode AS cHDwCode,"
               " c1.cCusAbbName AS cHDwName,"
               " d.cDepName AS cDepName, p.cPersonName AS cPersonName, i.cInvCode AS cInvCode, i.cInvName AS cInvName,"
               " i.cInvCCode AS cInvCCode, ic.cInvCName AS cInvCName"
               " FROM DispatchLists l INNER JOIN DispatchList h ON h.DLID = l.DLID"
               " LEFT JOIN Customer c ON h.cCusCode = c.cCusCode"
               " LEFT JOIN Department d ON h.cDepCode = d.cDepCode"
               " LEFT JOIN CustomerClass cc ON c.cCCCode = cc.cCCCode"
               " LEFT JOIN DistrictClass dc ON c.cDCCode = dc.cDCCode"
               " LEFT JOIN Person p ON h.cPersonCode = p.cPersonCode"
               " LEFT JOIN Person p1 ON c.cCusPPerson = p1.cPersonCode"
               " LEFT JOIN Inventory i ON l.cInvCode = i.cInvCode"
               " LEFT JOIN InventoryClass ic ON i.cInvCCode = ic.cInvCCode"
               " LEFT JOIN Customer c1 ON c.cCusHeadCode = c1.cCusCode"
               " LEFT JOIN Department d1 ON c.cCusDepart = d1.cDepCode"
               " WHERE COALESCE(h.cVerifier, '') <> '' AND l.bSettleAll = 0 AND h.dDate <= ?")
        .arg(unsettled(QStringLiteral("iNatSum"), false), unsettled(QStringLiteral("iSum"), false),
             unsettled(QString(), true));
}

namespace {

// The archive that names a dimension which is a column of the ledger
// itself, when the query names it by the ledger view's own name column;
// empty otherwise (the query then reads the view).
struct Archive
{
    // table is the archive, code its key column matched against the group's code, and name the
    // column shown as the name.
    QString table, code, name;
};

Archive directArchive(const EngineContext &ctx, const QString &dimension, const QString &nameColumn)
{
    // Both names are compared case-insensitively. Only four pairs qualify, and cDwCode maps to
    // Customer or Vendor by side.
    const auto is = [](const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; };
    if (is(dimension, "cDwCode") && is(nameColumn, "cDwName"))
        return ctx.isReceivables() ? Archive{QStringLiteral("Customer"), QStringLiteral("cCusCode"), QStringLiteral("cCusAbbName")}
                                   : Archive{QStringLiteral("Vendor"), QStringLiteral("cVenCode"), QStringLiteral("cVenAbbName")};
    if (is(dimension, "cDeptCode") && is(nameColumn, "cDepName"))
        return {QStringLiteral("Department"), QStringLiteral("cDepCode"), QStringLiteral("cDepName")};
    if (is(dimension, "cPerson") && is(nameColumn, "cPersonName"))
        return {QStringLiteral("Person"), QStringLiteral("cPersonCode"), QStringLiteral("cPersonName")};
    if (is(dimension, "cInvCode") && is(nameColumn, "cInvName"))
        return {QStringLiteral("Inventory"), QStringLiteral("cInvCode"), QStringLiteral("cInvName")};
    return {};
}

} // namespace

// cx and mx are the checked dimension columns, and flName and mxName the checked name columns.
// bal's %1 takes the suffix "", "_f" or "_s", so one pattern gives the local, foreign and quantity
// balances.
BalanceStatement BalanceTableSql(const EngineContext &ctx, const LedgerQuery &q, const BalanceOptions &options)
{
    const QString cx = CheckedDimension(q.StrCXXM);
    const QString mx = CheckedDimension(q.StrMXXM);
    const QString flName = CheckedNameColumn(q.FLName);
    const QString mxName = CheckedNameColumn(q.MXName);
    const bool ar = ctx.isReceivables();
    const QString local = ctx.values().cLocalExchName;
    const int m1 = q.IntMonth1;
    // The side's balance: credit - debit on the payables side.
    const QString bal = ar ? QStringLiteral("iDAmount%1 - iCAmount%1") : QStringLiteral("iCAmount%1 - iDAmount%1");
    // Only the query object's bounds include the chosen item.
    const SqlCondition objects = BoundsWhere(cx, ItemBounds(q.strCX, q.bCXFW, cx, q.chosenItem));
    const SqlCondition details = BoundsWhere(mx, ItemBounds(q.strMX, q.bMXFW, mx));
    SqlCondition currency;
    // An empty currency, or the all-currencies choice, adds no condition.
    if (!q.strExch.isEmpty() && q.strExch != kAllCurrencies)
        currency = {QStringLiteral("cexch_name = ?"), {q.strExch}};
    // Each part calls this after its own values, so the condition text and its values land in
    // matching order.
    const auto filters = [&](BalanceStatement &st) {
        st.sql += objects.andClause() + details.andClause() + currency.andClause();
        st.values += objects.values;
        st.values += details.values;
        st.values += currency.values;
    };

    // The opening is everything before period m1. The movements are from m1 on, with the upper
    // period bound in each part's WHERE. Foreign sums skip rows in the local currency.
    const QString sums = QStringLiteral(
                             " SUM(CASE WHEN iPeriod < ? THEN %1 ELSE 0 END) AS BA,"
                             " SUM(CASE WHEN iPeriod >= ? THEN iDAmount ELSE 0 END) AS DA,"
                             " SUM(CASE WHEN iPeriod >= ? THEN iCAmount ELSE 0 END) AS CA,"
                             " SUM(CASE WHEN iPeriod < ? AND cexch_name <> ? THEN %2 ELSE 0 END) AS BA_f,"
                             " SUM(CASE WHEN iPeriod >= ? AND cexch_name <> ? THEN iDAmount_f ELSE 0 END) AS DA_f,"
                             " SUM(CASE WHEN iPeriod >= ? AND cexch_name <> ? THEN iCAmount_f ELSE 0 END) AS CA_f,"
                             " SUM(CASE WHEN iPeriod < ? THEN %3 ELSE 0 END) AS BA_s,"
                             " SUM(CASE WHEN iPeriod >= ? THEN iDAmount_s ELSE 0 END) AS DA_s,"
                             " SUM(CASE WHEN iPeriod >= ? THEN iCAmount_s ELSE 0 END) AS CA_s")
                             .arg(bal.arg(QString()), bal.arg(QStringLiteral("_f")), bal.arg(QStringLiteral("_s")));
    // Twelve values, one per '?' in sums, in text order. Each foreign column needs m1 followed by
    // the local currency name.
    const QVariantList sumValues{m1, m1, m1, m1, local, m1, local, m1, local, m1, m1, m1};
    const Archive flArchive = directArchive(ctx, cx, flName);
    const Archive mxArchive = directArchive(ctx, mx, mxName);
    // The bare-ledger form needs both dimensions to be direct; otherwise the view is read and its
    // name columns are grouped with MAX.
    const bool direct = !flArchive.table.isEmpty() && !mxArchive.table.isEmpty();

    BalanceStatement st;
    if (direct) {
        // Both dimensions are columns of the ledger itself: it is summed
        // bare, and the names join the groups, not every row.
        st.sql = QStringLiteral("SELECT %1 AS FL, %2 AS MX,").arg(cx, mx) + sums
                 + QStringLiteral(" FROM Ap_Detail WHERE cFlag = ? AND iPeriod <= ? AND iFlag < 3 AND %1 <> '' AND %2 <> ''")
                       .arg(cx, mx);
        st.values = sumValues;
        // After the sums' values come the WHERE's cFlag and last period, in that order.
        st.values << ctx.values().cFlag << q.IntMonth2;
    } else {
        st.sql = QStringLiteral("SELECT %1 AS FL, MAX(%2) AS FL1, %3 AS MX, MAX(%4) AS MX1,").arg(cx, flName, mx, mxName)
                 + sums
                 + QStringLiteral(" FROM %1 WHERE iPeriod <= ? AND iFlag < 3 AND %2 <> '' AND %3 <> ''")
                       .arg(LedgerView(ctx), cx, mx);
        st.values = sumValues;
        st.values << q.IntMonth2;
    }
    // The shared filters go after the part's own WHERE and before its GROUP BY.
    filters(st);
    st.sql += QStringLiteral(" GROUP BY %1, %2").arg(cx, mx);
    if (direct) {
        // The grouped ledger becomes subquery g, and the names are joined once per group. A code
        // with no archive row gives a NULL name, which BuildBalanceTable shows as "已被删除".
        st.sql = QStringLiteral("SELECT g.FL, n1.%1 AS FL1, g.MX, n2.%2 AS MX1, g.BA, g.DA, g.CA, g.BA_f, g.DA_f, g.CA_f,"
                                " g.BA_s, g.DA_s, g.CA_s FROM (%3) g LEFT JOIN %4 n1 ON n1.%5 = g.FL"
                                " LEFT JOIN %6 n2 ON n2.%7 = g.MX")
                     .arg(flArchive.name, mxArchive.name, st.sql, flArchive.table, flArchive.code, mxArchive.table,
                          mxArchive.code);
    }

    // The include options take effect only on the receivables side.
    const bool union_ = ar && (options.includeDispatch || options.includeUnaudited);
    if (!union_) {
        // BuildBalanceTable detects a new object when FL changes from one row to the next, so rows
        // must be ordered by FL.
        st.sql += direct ? QStringLiteral(" ORDER BY g.FL, g.MX") : QStringLiteral(" ORDER BY %1, %2").arg(cx, mx);
        return st;
    }

    // The receivables side with its include options: the ledger's groups,
    // the unsettled dispatch lines and the unaudited sales invoices, grouped
    // again by the objects' codes (objects sharing a name stay apart).
    const QDate first = LedgerPeriodDay(ctx, m1, true);
    // The outside business is placed by date, so the first and last periods are turned into days.
    const QDate last = LedgerPeriodDay(ctx, q.IntMonth2, false);
    const QString head = QStringLiteral("SELECT %1 AS FL, MAX(%2) AS FL1, %3 AS MX, MAX(%4) AS MX1,").arg(cx, flName, mx, mxName);
    // Drops source rows whose object or detail code is NULL or empty, as the ledger part does.
    const QString keep = QStringLiteral(" WHERE COALESCE(%1, '') <> '' AND COALESCE(%2, '') <> ''").arg(cx, mx);
    QStringList parts{st.sql};
    QVariantList values = st.values;
    if (options.includeDispatch) {
        BalanceStatement d;
        d.sql = head
                + QStringLiteral(
                    " SUM(CASE WHEN dDate < ? THEN U ELSE 0 END) AS BA, SUM(CASE WHEN dDate >= ? THEN U ELSE 0 END) AS DA,"
                    " 0 AS CA,"
                    " SUM(CASE WHEN dDate < ? AND cexch_name <> ? THEN U_f ELSE 0 END) AS BA_f,"
                    " SUM(CASE WHEN dDate >= ? AND cexch_name <> ? THEN U_f ELSE 0 END) AS DA_f, 0 AS CA_f,"
                    " SUM(CASE WHEN dDate < ? THEN U_s ELSE 0 END) AS BA_s,"
                    " SUM(CASE WHEN dDate >= ? THEN U_s ELSE 0 END) AS DA_s, 0 AS CA_s"
                    " FROM (%1) dl")
                      .arg(UnsettledDispatchLines())
                + keep;
        // The dispatch SUMs take six dates and two currency names in text order. The last day then
        // binds the date bound inside UnsettledDispatchLines, whose text follows the SUMs.
        d.values = {first, first, first, local, first, local, first, first, last};
        filters(d);
        d.sql += QStringLiteral(" GROUP BY %1, %2").arg(cx, mx);
        parts << d.sql;
        values += d.values;
    }
    if (options.includeUnaudited) {
        // Sales invoices not yet audited nor invalidated, as debits.
        BalanceStatement v;
        // The parts of a UNION ALL match by position, so the column order repeats the ledger
        // part's: FL, FL1, MX, MX1, then the nine sums.
        v.sql = head
                + QStringLiteral(
                    " SUM(CASE WHEN dVouchDate < ? THEN iAmount ELSE 0 END) AS BA,"
                    " SUM(CASE WHEN dVouchDate >= ? THEN iAmount ELSE 0 END) AS DA, 0 AS CA,"
                    " SUM(CASE WHEN dVouchDate < ? AND cexch_name <> ? THEN iAmount_f ELSE 0 END) AS BA_f,"
                    " SUM(CASE WHEN dVouchDate >= ? AND cexch_name <> ? THEN iAmount_f ELSE 0 END) AS DA_f, 0 AS CA_f,"
                    " SUM(CASE WHEN dVouchDate < ? THEN iAmount_s ELSE 0 END) AS BA_s,"
                    " SUM(CASE WHEN dVouchDate >= ? THEN iAmount_s ELSE 0 END) AS DA_s, 0 AS CA_s"
                    " FROM Ap_SalBillCust")
                + keep
                + QStringLiteral(" AND COALESCE(cCheckMan, '') = '' AND COALESCE(cInvalider, '') = '' AND dVouchDate <= ?");
        // Same order as the dispatch part; here the last day binds the trailing dVouchDate bound.
        v.values = {first, first, first, local, first, local, first, first, last};
        filters(v);
        v.sql += QStringLiteral(" GROUP BY %1, %2").arg(cx, mx);
        parts << v.sql;
        values += v.values;
    }
    BalanceStatement u;
    // Rows of the same pair from different sources merge into one. MAX keeps a non-NULL name when
    // any source has one.
    u.sql = QStringLiteral("SELECT FL, MAX(FL1) AS FL1, MX, MAX(MX1) AS MX1, SUM(BA) AS BA, SUM(DA) AS DA, SUM(CA) AS CA,"
                           " SUM(BA_f) AS BA_f, SUM(DA_f) AS DA_f, SUM(CA_f) AS CA_f, SUM(BA_s) AS BA_s,"
                           " SUM(DA_s) AS DA_s, SUM(CA_s) AS CA_s FROM (")
            + parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") u GROUP BY FL, MX ORDER BY FL, MX");
    u.values = values;
    return u;
}

// Each result row becomes one BalanceRow. Rows of one FL are summed into a subtotal, and subtotals
// into the total.
bool BuildBalanceTable(EngineContext &ctx, const LedgerQuery &q, ReportSink &sink, const BalanceOptions &options)
{
    const bool ar = ctx.isReceivables();
    // When both dimensions are the same column, every non-quiet row is shown as a detail line and
    // no subtotal is written.
    const bool sameDimension = q.StrCXXM.compare(q.StrMXXM, Qt::CaseInsensitive) == 0;
    const Bound low = boundOf(q.StrYE1);
    const Bound high = boundOf(q.StrYE2);
    const int quantityDecimals = ctx.values().iQuanDecDgt;
    // Shown in place of a name the archive no longer has (a NULL name column).
    const QString deleted = QStringLiteral("已被删除");
    try {
        sink.progress(QStringLiteral("正在准备数据信息,请稍候..."));
        const BalanceStatement st = BalanceTableSql(ctx, q, options);
        KdReader r = ctx.db.Query(st.sql, st.values);

        BalanceRow subtotal, total;
        QString groupCode, groupName;
        bool inGroup = false;
        // Ends the current object. Its subtotal line is written only when the dimensions differ
        // and it is not quiet, but it is always added to the total before being cleared.
        const auto closeGroup = [&] {
            if (!inGroup)
                return;
            if (!sameDimension && !subtotal.isQuiet()) {
                QString first = groupCode;
                if (q.bMX)
                    first = groupCode.isEmpty() ? QString() : QStringLiteral("小计: ") + groupCode;
                sink.addRow(first + QLatin1Char('\t') + groupName + QLatin1Char('\t')
                            + BalanceRowText(subtotal, quantityDecimals));
            }
            total.add(subtotal);
            ClearBalanceRow(subtotal);
        };
        while (r.Next()) {
            const QString objectCode = r.Text(QStringLiteral("FL"));
            // Rows come sorted by FL, so a different code, compared case-insensitively, starts a
            // new object. The object's name is taken from its first row.
            if (!inGroup || objectCode.compare(groupCode, Qt::CaseInsensitive) != 0) {
                closeGroup();
                inGroup = true;
                groupCode = objectCode;
                groupName = r.IsNull(QStringLiteral("FL1")) ? deleted : r.Text(QStringLiteral("FL1"));
            }
            const QString code = r.Text(QStringLiteral("MX"));
            const QString name = r.IsNull(QStringLiteral("MX1")) ? deleted : r.Text(QStringLiteral("MX1"));
            sink.progress(QStringLiteral("正在处理(") + groupName + QStringLiteral("分类下") + name
                          + QStringLiteral(")的数据"));
            BalanceRow row;
            // BA is already the side's balance, because the SQL applied bal.
            row.open = sumOf(r, QStringLiteral("BA"));
            row.open_f = sumOf(r, QStringLiteral("BA_f"));
            row.open_s = r.Double(QStringLiteral("BA_s"));
            // The increase is the debit on the receivables side and the credit on the payables
            // side. For payables with BA 200, CA 50 and DA 80 the closing is 200 + 50 - 80 = 170.
            const QString incName = ar ? QStringLiteral("DA") : QStringLiteral("CA");
            const QString decName = ar ? QStringLiteral("CA") : QStringLiteral("DA");
            row.inc = sumOf(r, incName);
            row.inc_f = sumOf(r, incName + QStringLiteral("_f"));
            row.inc_s = r.Double(incName + QStringLiteral("_s"));
            row.dec = sumOf(r, decName);
            row.dec_f = sumOf(r, decName + QStringLiteral("_f"));
            row.dec_s = r.Double(decName + QStringLiteral("_s"));
            row.computeClosing();
            // The bounds test the local closing balance. A row outside them is left out of both
            // the detail lines and the subtotal.
            if ((low.set && row.close < low.value) || (high.set && row.close > high.value))
                continue;
            if ((q.bMX || sameDimension) && !row.isQuiet())
                sink.addRow(code + QLatin1Char('\t') + name + QLatin1Char('\t') + BalanceRowText(row, quantityDecimals));
            // Quiet rows are added too, so the subtotal still counts their quantities.
            subtotal.add(row);
        }
        // Closes the last object, whose code change was never seen inside the loop.
        closeGroup();
        sink.progress(QStringLiteral("正在处理(合计)的数据"));
        if (!total.isQuiet())
            sink.addRow(QStringLiteral(" 合计: \t\t") + BalanceRowText(total, quantityDecimals));
        // An empty message clears the progress text.
        sink.progress(QString());
        return true;
    } catch (const KdError &error) {
        // Rows written before the failure are dropped from the sink. Errors other than KdError are
        // not caught here.
        sink.discard();
        sink.progress(QString());
        ctx.messages.add(QStringLiteral("查询失败，请重新查询\n") + error.description(), MsgStyle::Warning);
        return false;
    }
}
