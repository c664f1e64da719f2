#include "reports/balancetable.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "reports/queryitems.h"

void BalanceRow::computeClosing()
{
    close = open + inc - dec;
    close_f = open_f + inc_f - dec_f;
    close_s = open_s + inc_s - dec_s;
}

void BalanceRow::add(const BalanceRow &o)
{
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
    return open.isZero() && inc.isZero() && inc_f.isZero() && dec.isZero() && dec_f.isZero();
}

void ClearBalanceRow(BalanceRow &row)
{
    row = BalanceRow{};
}

namespace {

QString amountCell(Money m)
{
    return m.isZero() ? QString() : m.toGroupedString(2);
}

// A money sum read from a computed column: whole ten-thousandths.
Money sumOf(const KdReader &r, const QString &field)
{
    return Money::fromUnits(r.Long(field));
}

// The balance bounds as numbers; a bound that is empty (or no number)
// does not count.
struct Bound
{
    bool set = false;
    Money value;
};

Bound boundOf(const QString &text)
{
    Bound b;
    double v = 0;
    if (!text.trimmed().isEmpty() && ReadNumber(text.trimmed(), &v)) {
        b.set = true;
        b.value = Money::fromDouble(v);
    }
    return b;
}

} // namespace

QString BalanceRowText(const BalanceRow &row, int quantityDecimals)
{
    const QString format = GetNumFormat(quantityDecimals, true);
    const QStringList cells{amountCell(row.open_f),  FormatNumber(row.open_s, format),  amountCell(row.open),
                            amountCell(row.inc_f),   FormatNumber(row.inc_s, format),   amountCell(row.inc),
                            amountCell(row.dec_f),   FormatNumber(row.dec_s, format),   amountCell(row.dec),
                            amountCell(row.close_f), FormatNumber(row.close_s, format), amountCell(row.close)};
    return cells.join(QLatin1Char('\t'));
}

BalanceStatement BalanceTableSql(const EngineContext &ctx, const LedgerQuery &q, const BalanceOptions &options)
{
    Q_UNUSED(options)
    const QString cx = CheckedDimension(q.StrCXXM);
    const QString mx = CheckedDimension(q.StrMXXM);
    const QString flName = CheckedNameColumn(q.FLName);
    const QString mxName = CheckedNameColumn(q.MXName);
    const bool ar = ctx.isReceivables();
    const QString local = ctx.values().cLocalExchName;
    const int m1 = q.IntMonth1;
    // The side's balance: credit - debit on the payables side.
    const QString bal = ar ? QStringLiteral("iDAmount%1 - iCAmount%1") : QStringLiteral("iCAmount%1 - iDAmount%1");

    BalanceStatement st;
    st.sql = QStringLiteral(
                 "SELECT %1 AS FL, MAX(%2) AS FL1, %3 AS MX, MAX(%4) AS MX1,"
                 " SUM(CASE WHEN iPeriod < ? THEN %5 ELSE 0 END) AS BA,"
                 " SUM(CASE WHEN iPeriod >= ? THEN iDAmount ELSE 0 END) AS DA,"
                 " SUM(CASE WHEN iPeriod >= ? THEN iCAmount ELSE 0 END) AS CA,"
                 " SUM(CASE WHEN iPeriod < ? AND cexch_name <> ? THEN %6 ELSE 0 END) AS BA_f,"
                 " SUM(CASE WHEN iPeriod >= ? AND cexch_name <> ? THEN iDAmount_f ELSE 0 END) AS DA_f,"
                 " SUM(CASE WHEN iPeriod >= ? AND cexch_name <> ? THEN iCAmount_f ELSE 0 END) AS CA_f,"
                 " SUM(CASE WHEN iPeriod < ? THEN %7 ELSE 0 END) AS BA_s,"
                 " SUM(CASE WHEN iPeriod >= ? THEN iDAmount_s ELSE 0 END) AS DA_s,"
                 " SUM(CASE WHEN iPeriod >= ? THEN iCAmount_s ELSE 0 END) AS CA_s"
                 " FROM %8 WHERE iPeriod <= ? AND iFlag < 3 AND %1 <> '' AND %3 <> ''")
                 .arg(cx, flName, mx, mxName, bal.arg(QString()), bal.arg(QStringLiteral("_f")),
                      bal.arg(QStringLiteral("_s")), LedgerView(ctx));
    st.values = {m1, m1, m1, m1, local, m1, local, m1, local, m1, m1, m1, q.IntMonth2};
    const SqlCondition objects = BoundsWhere(cx, ItemBounds(q.strCX, q.bCXFW, cx, q.chosenItem));
    const SqlCondition details = BoundsWhere(mx, ItemBounds(q.strMX, q.bMXFW, mx));
    st.sql += objects.andClause() + details.andClause();
    st.values += objects.values;
    st.values += details.values;
    if (!q.strExch.isEmpty() && q.strExch != kAllCurrencies) {
        st.sql += QStringLiteral(" AND cexch_name = ?");
        st.values << q.strExch;
    }
    st.sql += QStringLiteral(" GROUP BY %1, %2 ORDER BY %1").arg(cx, mx);
    if (cx.compare(mx, Qt::CaseInsensitive) != 0)
        st.sql += QStringLiteral(", ") + mx;
    return st;
}

bool BuildBalanceTable(EngineContext &ctx, const LedgerQuery &q, ReportSink &sink, const BalanceOptions &options)
{
    const bool ar = ctx.isReceivables();
    const bool sameDimension = q.StrCXXM.compare(q.StrMXXM, Qt::CaseInsensitive) == 0;
    const Bound low = boundOf(q.StrYE1);
    const Bound high = boundOf(q.StrYE2);
    const int quantityDecimals = ctx.values().iQuanDecDgt;
    const QString deleted = QStringLiteral("已被删除");
    try {
        sink.progress(QStringLiteral("正在准备数据信息,请稍候..."));
        const BalanceStatement st = BalanceTableSql(ctx, q, options);
        KdReader r = ctx.db.Query(st.sql, st.values);

        BalanceRow subtotal, total;
        QString groupCode, groupName;
        bool inGroup = false;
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
            row.open = sumOf(r, QStringLiteral("BA"));
            row.open_f = sumOf(r, QStringLiteral("BA_f"));
            row.open_s = r.Double(QStringLiteral("BA_s"));
            const QString incName = ar ? QStringLiteral("DA") : QStringLiteral("CA");
            const QString decName = ar ? QStringLiteral("CA") : QStringLiteral("DA");
            row.inc = sumOf(r, incName);
            row.inc_f = sumOf(r, incName + QStringLiteral("_f"));
            row.inc_s = r.Double(incName + QStringLiteral("_s"));
            row.dec = sumOf(r, decName);
            row.dec_f = sumOf(r, decName + QStringLiteral("_f"));
            row.dec_s = r.Double(decName + QStringLiteral("_s"));
            row.computeClosing();
            if ((low.set && row.close < low.value) || (high.set && row.close > high.value))
                continue;
            if ((q.bMX || sameDimension) && !row.isQuiet())
                sink.addRow(code + QLatin1Char('\t') + name + QLatin1Char('\t') + BalanceRowText(row, quantityDecimals));
            subtotal.add(row);
        }
        closeGroup();
        sink.progress(QStringLiteral("正在处理(合计)的数据"));
        if (!total.isQuiet())
            sink.addRow(QStringLiteral(" 合计: \t\t") + BalanceRowText(total, quantityDecimals));
        sink.progress(QString());
        return true;
    } catch (const KdError &error) {
        sink.discard();
        sink.progress(QString());
        ctx.messages.add(QStringLiteral("查询失败，请重新查询\n") + error.description(), MsgStyle::Warning);
        return false;
    }
}
