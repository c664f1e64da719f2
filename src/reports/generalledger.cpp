/*
 * Builds the general ledger of one dimension member: a row per accounting period with its
 * increase, decrease and running balance, plus that period's and the range's recovery rates.
 * GeneralLedgerSql sums ledger rows per period up to the query's last month. On the receivables
 * side, with options set, it unions in unsettled dispatch notes and unaudited invoices as debits
 * of the period their date falls in. BuildGeneralLedger reads those sums in period order and
 * carries the balance through the months before the range, so the first row in range starts from
 * the right opening. It ends with a 合计 row. Bound values are always appended in the order their
 * placeholders appear in the text.
 */
#include "reports/generalledger.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "reports/balancetable.h"
#include "reports/queryitems.h"

namespace {

// The accounting period of a date column, from the period calendar: 0
// before the first period, 13 after the last.
GeneralLedgerStatement periodOf(const EngineContext &ctx, const QString &column)
{
    GeneralLedgerStatement p;
    p.sql = QStringLiteral("CASE WHEN %1 < ? THEN 0").arg(column);
    // The first bound value marks the start of the first period, so earlier dates read 0; the
    // twelve after it are month-end days, bound in placeholder order.
    p.values << LedgerPeriodDay(ctx, 1, true);
    // The WHENs are tried in order, so a date falls in the first month whose end it does not pass.
    // A date after month 3's end but on or before month 4's reads 4. Thirteen values are bound in
    // all.
    for (int month = 1; month <= 12; ++month) {
        p.sql += QStringLiteral(" WHEN %1 <= ? THEN %2").arg(column).arg(month);
        p.values << LedgerPeriodDay(ctx, month, false);
    }
    p.sql += QStringLiteral(" ELSE 13 END");
    return p;
}

// The recovery rate in percent, two decimals; 0 without an increase.
double rate(Money decrease, Money increase)
{
    if (increase.isZero())
        return 0;
    // Dividing the units cancels their scale: a decrease of 3,000.00 against an increase of
    // 12,000.00 gives 25.00.
    return Money::fromDouble(double(decrease.units()) / double(increase.units()) * 100).rounded(2).toDouble();
}

QString rateCell(double value)
{
    // Zero prints as an empty cell, so a month without an increase shows no rate.
    return value == 0 ? QString() : QString::number(value, 'f', 2);
}

// Cells 1 to 9 (increase, decrease, balance; each foreign, quantity,
// local) of a row whose closing triple is the balance.
QString movementCells(const BalanceRow &row, int quantityDecimals)
{
    // section(tab, 3) keeps the fields from the fourth on, dropping the first three fields of
    // BalanceRowText.
    return BalanceRowText(row, quantityDecimals).section(QLatin1Char('\t'), 3);
}

} // namespace

GeneralLedgerStatement GeneralLedgerSql(const EngineContext &ctx, const LedgerQuery &q,
                                        const GeneralLedgerOptions &options)
{
    // cx is pasted into the SQL text as a column name, so it passes through CheckedDimension
    // first.
    const QString cx = CheckedDimension(q.StrCXXM);
    const QString local = ctx.values().cLocalExchName;
    const SqlCondition member = BoundsWhere(cx, ItemBounds(q.strCX, q.bCXFW, cx, q.chosenItem));
    SqlCondition currency;
    // An empty currency or kAllCurrencies leaves the currency filter off.
    if (!q.strExch.isEmpty() && q.strExch != kAllCurrencies)
        currency = {QStringLiteral("cexch_name = ?"), {q.strExch}};
    // Appends both conditions and then their values. It must follow at once the text whose
    // placeholders precede them, or values and placeholders drift apart.
    const auto filters = [&](GeneralLedgerStatement &st) {
        st.sql += member.andClause() + currency.andClause();
        st.values += member.values;
        st.values += currency.values;
    };

    GeneralLedgerStatement st;
    // Every period up to IntMonth2 is summed, including those before IntMonth1, because the build
    // needs them for the opening balance. The foreign sums skip home-currency rows.
    st.sql = QStringLiteral(
                 "SELECT iPeriod AS period, SUM(iDAmount) AS da, SUM(iCAmount) AS ca,"
                 " SUM(CASE WHEN cexch_name <> ? THEN iDAmount_f ELSE 0 END) AS da_f,"
                 " SUM(CASE WHEN cexch_name <> ? THEN iCAmount_f ELSE 0 END) AS ca_f,"
                 " SUM(iDAmount_s) AS da_s, SUM(iCAmount_s) AS ca_s"
                 " FROM %1 WHERE iPeriod <= ? AND iFlag < 3 AND %2 <> ''")
                 .arg(LedgerView(ctx), cx);
    // local twice for the two CASE tests, then the month bound, then the filter values.
    st.values = {local, local, q.IntMonth2};
    filters(st);
    st.sql += QStringLiteral(" GROUP BY iPeriod");

    const bool union_ = ctx.isReceivables() && (options.includeDispatch || options.includeUnaudited);
    if (!union_) {
        st.sql += QStringLiteral(" ORDER BY iPeriod");
        return st;
    }

    // The receivables side with its options: the unsettled part of audited
    // dispatch notes and the unaudited sales invoices count as debits of
    // the period their date falls in.
    const QDate last = LedgerPeriodDay(ctx, q.IntMonth2, false);
    QStringList parts{st.sql};
    QVariantList values = st.values;
    const auto addPart = [&](const QString &from, const QString &date, const QString &amount,
                             const QVariantList &fromValues, const QString &where) {
        // The period CASE sits in the SELECT list, ahead of the FROM and WHERE placeholders. So
        // its thirteen values come first, then fromValues, then the filters.
        const GeneralLedgerStatement period = periodOf(ctx, date);
        GeneralLedgerStatement d;
        // grouped outside: a bound expression is no GROUP BY term on PostgreSQL
        d.sql = QStringLiteral("SELECT %1 AS period, %2 AS a, %2_f AS a_f, %2_s AS a_s, cexch_name FROM %3"
                               " WHERE COALESCE(%4, '') <> ''%5")
                    .arg(period.sql, amount, from, cx, where);
        d.values = period.values;
        d.values += fromValues;
        filters(d);
        // Outside business only adds to the debit side; its credit columns are 0.
        d.sql = QStringLiteral("SELECT period, SUM(a) AS da, 0 AS ca, SUM(CASE WHEN cexch_name <> ? THEN a_f ELSE 0 END)"
                               " AS da_f, 0 AS ca_f, SUM(a_s) AS da_s, 0 AS ca_s FROM (%1) p GROUP BY period")
                    .arg(d.sql);
        // Prepended because the wrapper's cexch_name test is the first placeholder of the wrapped
        // text.
        d.values.prepend(local);
        parts << d.sql;
        values += d.values;
    };
    if (options.includeDispatch)
        addPart(QStringLiteral("(%1) dl").arg(UnsettledDispatchLines()), QStringLiteral("dDate"), QStringLiteral("U"),
                {last}, QString());
    if (options.includeUnaudited)
        addPart(QStringLiteral("Ap_SalBillCust"), QStringLiteral("dVouchDate"), QStringLiteral("iAmount"), {last},
                QStringLiteral(" AND COALESCE(cCheckMan, '') = '' AND COALESCE(cInvalider, '') = '' AND dVouchDate <= ?"));
    GeneralLedgerStatement u;
    // The union is summed per period again, so each period comes back once with ledger and outside
    // amounts together.
    u.sql = QStringLiteral("SELECT period, SUM(da) AS da, SUM(ca) AS ca, SUM(da_f) AS da_f, SUM(ca_f) AS ca_f,"
                           " SUM(da_s) AS da_s, SUM(ca_s) AS ca_s FROM (")
            + parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") u GROUP BY period ORDER BY period");
    u.values = values;
    return u;
}

bool BuildGeneralLedger(EngineContext &ctx, const LedgerQuery &q, ReportSink &sink, const GeneralLedgerOptions &options)
{
    const bool ar = ctx.isReceivables();
    // On the receivables side debits increase the balance; on the payables side credits do.
    const QString incName = ar ? QStringLiteral("da") : QStringLiteral("ca");
    const QString decName = ar ? QStringLiteral("ca") : QStringLiteral("da");
    const int quantityDecimals = ctx.values().iQuanDecDgt;
    // Amounts are read as integer units into Money; the _s quantities are read as doubles.
    const auto money = [](const KdReader &r, const QString &field) { return Money::fromUnits(r.Long(field)); };
    try {
        sink.progress(QStringLiteral("正在组织数据，请稍侯..."));
        const GeneralLedgerStatement st = GeneralLedgerSql(ctx, q, options);
        KdReader r = ctx.db.Query(st.sql, st.values);
        // `running` carries the month's movement and the running balance
        // (as its closing triple); `range` sums the months of the range.
        BalanceRow running, range;
        bool openingShown = false, anyRow = false;
        int lines = 0;
        const auto openingLine = [&](const BalanceRow &balance) {
            BalanceRow row;
            row.close = balance.close;
            row.close_f = balance.close_f;
            row.close_s = balance.close_s;
            sink.addRow(QStringLiteral("期初\t") + movementCells(row, quantityDecimals) + QStringLiteral("\t\t"));
            ++lines;
        };
        while (r.Next()) {
            const int period = r.Int(QStringLiteral("period"));
            anyRow = true;
            sink.progress(QStringLiteral("正在处理(%1月)的数据").arg(period));
            running.inc = money(r, incName);
            running.inc_f = money(r, incName + QStringLiteral("_f"));
            running.inc_s = r.Double(incName + QStringLiteral("_s"));
            running.dec = money(r, decName);
            running.dec_f = money(r, decName + QStringLiteral("_f"));
            running.dec_s = r.Double(decName + QStringLiteral("_s"));
            // before keeps the balance at the end of the previous period, which is the opening of
            // the first period in range.
            const BalanceRow before = running;
            running.open = running.close;
            running.open_f = running.close_f;
            running.open_s = running.close_s;
            running.computeClosing();
            // Periods before IntMonth1 only carry the balance forward.
            if (period < q.IntMonth1)
                continue;
            if (!openingShown) {
                openingShown = true;
                // The opening row shows only when the local or foreign balance is not zero; a
                // quantity balance alone does not bring it.
                if (!before.close.isZero() || !before.close_f.isZero())
                    openingLine(before);
            }
            range.inc += running.inc;
            range.inc_f += running.inc_f;
            range.inc_s += running.inc_s;
            range.dec += running.dec;
            range.dec_f += running.dec_f;
            range.dec_s += running.dec_s;
            // A period with no movement and a zero balance gets no row; its all-zero sums still
            // went into range.
            const bool moved = !running.close.isZero() || !running.close_f.isZero() || !running.inc.isZero()
                               || !running.inc_f.isZero() || !running.dec.isZero() || !running.dec_f.isZero();
            if (!moved)
                continue;
            // The last two cells are the month's rate and the range's cumulative rate. For
            // example, month 1 with increase 100 and decrease 20 shows 20.00 and 20.00. Month 2
            // with increase 100 and decrease 60 then shows 60.00 and 40.00 (80 of 200).
            sink.addRow(QString::number(period) + QLatin1Char('\t') + movementCells(running, quantityDecimals)
                        + QLatin1Char('\t') + rateCell(rate(running.dec, running.inc)) + QLatin1Char('\t')
                        + rateCell(rate(range.dec, range.inc)));
            ++lines;
        }
        // Every row before the range, or nothing moved in it: the balance
        // as the opening.
        if (anyRow && lines == 0)
            openingLine(running);
        // range summed only the movements; its closing triple is taken from the final running
        // balance. The total row repeats the range rate in both rate cells.
        if (lines > 0) {
            range.close = running.close;
            range.close_f = running.close_f;
            range.close_s = running.close_s;
            const QString total = rateCell(rate(range.dec, range.inc));
            sink.addRow(QStringLiteral("合计\t") + movementCells(range, quantityDecimals) + QLatin1Char('\t') + total
                        + QLatin1Char('\t') + total);
        }
        sink.progress(QString());
        return true;
    } catch (const KdError &error) {
        // On a database error the sink is discarded, the progress text is cleared, and the failure
        // goes to the context's messages with the error's description.
        sink.discard();
        sink.progress(QString());
        ctx.messages.add(QStringLiteral("查询失败，请重新查询\n") + error.description(), MsgStyle::Warning);
        return false;
    }
}
