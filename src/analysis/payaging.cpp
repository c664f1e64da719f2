/*
 * Computes the payment-aging report for the side given by the context's cFlag. settlementRows
 * reads one group per analysis value, detail value, settled document and registration date.
 * lateDays turns a group into days past its due date, and intervalOf or monthOf picks its column
 * from the table buildColumns made. lineRows or documentRows then render the groups as text rows.
 * compute must get the columns built for the same Conditions, since every placement reads their
 * days and keys; prepaid groups never go to a column but to their own prepayment cell or section.
 */
#include "analysis/payaging.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"

#include <cmath>

namespace PayAging {

namespace {

bool isAr(const EngineContext &ctx)
{
    return ctx.values().cFlag == QLatin1String("AR");
}

// Column names go into the statement as text: only the view's own.
QString checkedColumn(const QString &column)
{
    static const QStringList known{QStringLiteral("cDwCode"),  QStringLiteral("cDwCCode"),  QStringLiteral("cHDwCode"),
                                   QStringLiteral("cDeptCode"), QStringLiteral("cPerson"),  QStringLiteral("cDwDCode"),
                                   QStringLiteral("cHDptCode"), QStringLiteral("cHPsnCode"), QStringLiteral("cInvCode"),
                                   QStringLiteral("cInvCCode")};
    // This list is the only guard for names put into SELECT, WHERE, GROUP BY and ORDER BY as text,
    // while every value is bound as a parameter. Matching is case-sensitive.
    if (!known.contains(column))
        throw KdError(QStringLiteral("分析对象“%1”在该数据来源中不存在。").arg(column));
    return column;
}

bool wantsCurrency(const Conditions &c)
{
    return !c.currency.trimmed().isEmpty() && c.currency != QStringLiteral("所有币种");
}

double round4(double v)
{
    return std::round(v * 10000.0) / 10000.0;
}

QString shareText(double share)
{
    return QString::number(share, 'f', 2);
}

// The amount and share cells of a row: total, prepayment and its share, then
// per entry the amount and its share, the last share making the row's shown
// shares add up to 100.
QStringList amountCells(const QString &code, const QString &name, Money total, Money prepay,
                        const QVector<Money> &amounts)
{
    QStringList cells{code, name, Aging::amountText(total), Aging::amountText(prepay)};
    // Shares come from unrounded amounts, and `running` adds each at four decimals; the last
    // column shows 100 minus that sum. Example: total 300, prepay 0, amounts 100, 100, 100 give
    // shares 33.3333 twice, so running is 66.6666 and the last shows 33.3334 as "33.33". A zero
    // total or a zero amount leaves its share cell empty, and then a zero last amount takes no
    // remainder.
    double running = 0;
    if (!prepay.isZero() && !total.isZero()) {
        const double share = 100.0 * prepay.toDouble() / total.toDouble();
        cells << shareText(share);
        running = round4(share);
    } else {
        cells << QString();
    }
    const qsizetype last = amounts.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        cells << Aging::amountText(amounts.at(i));
        if (total.isZero() || amounts.at(i).isZero()) {
            cells << QString();
            continue;
        }
        const double share = 100.0 * amounts.at(i).toDouble() / total.toDouble();
        cells << shareText(i == last ? 100.0 - running : share);
        running += round4(share);
    }
    return cells;
}

QStringList countCells(const QVector<int> &counts)
{
    int sum = 0;
    for (int n : counts)
        sum += n;
    // Five leading cells put the count sum under the total column of amountCells rows, with the
    // two after it left empty under prepayment and its share.
    QStringList cells{QStringLiteral("合计： "), QStringLiteral("数量"), sum ? QString::number(sum) : QString(),
                      QString(), QString()};
    double running = 0;
    const qsizetype last = counts.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        cells << (counts.at(i) ? QString::number(counts.at(i)) : QString());
        if (!sum || !counts.at(i)) {
            cells << QString();
            continue;
        }
        const double share = 100.0 * counts.at(i) / sum;
        cells << shareText(i == last ? 100.0 - running : share);
        running += round4(share);
    }
    return cells;
}

QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

QVector<QStringList> lineRows(EngineContext &ctx, const Conditions &c, const QVector<Column> &columns,
                              const QVector<SettlementRow> &rows, bool foreign)
{
    QVector<QStringList> out;
    const int n = int(columns.size());
    // With equal analysis and detail columns, each group holds one detail value. The subtotal is
    // then left out, and detail lines are shown whatever bMX says.
    const bool sameObject = c.strMXXM == c.strCXXM;
    QVector<Money> grand(n);
    QVector<int> counts(n);
    Money grandTotal, grandPrepay;
    qsizetype i = 0;
    while (i < rows.size()) {
        const QVariant xm = rows.at(i).xm;
        qsizetype end = i;
        // Rows come ordered by analysis value first, so a run of equal xm is one group.
        while (end < rows.size() && rows.at(end).xm == xm && rows.at(end).xm.isNull() == xm.isNull())
            ++end;
        if (xm.isNull()) {          // no analysis value: in no line and no total
            i = end;
            continue;
        }
        // The detail values of this analysis value, in order of first sight.
        QVector<QVariant> details;
        for (qsizetype k = i; k < end; ++k) {
            if (!details.contains(rows.at(k).enter))
                details << rows.at(k).enter;
        }
        QVector<Money> sub(n);
        Money subTotal, subPrepay;
        for (const QVariant &detail : details) {
            QVector<Money> line(n);
            Money prepay;
            // A Null detail value matches no row: its line stays empty.
            if (!detail.isNull()) {
                for (qsizetype k = i; k < end; ++k) {
                    const SettlementRow &r = rows.at(k);
                    if (r.enter.isNull() || r.enter != detail)
                        continue;
                    const Money amount = foreign ? r.money_f : r.money;
                    // A Null prepay flag is treated like a prepayment: only rows whose flag is a
                    // definite 0 are placed in a column.
                    if (r.prepay.isNull() || r.prepay.toInt() != 0) {
                        prepay += amount;
                        continue;
                    }
                    // Example with interval bounds 0, 30, 60, 90: a row 31 days late goes to entry
                    // 2.
                    const int e = c.output == Output::Months ? monthOf(columns, r.vDate)
                                                             : intervalOf(columns, lateDays(ctx, c, r));
                    // A document dated after the cut-off month has no column; it counts in the amount.
                    if (e >= 0)
                        line[e] += amount;
                }
            }
            Money total = prepay;
            for (int e = 0; e < n; ++e) {
                total += line.at(e);
                sub[e] += line.at(e);
                // counts[e] rises for each detail after which the group's running subtotal of
                // column e is non-zero. Details holding 10, then 0, in entry 0 add 2.
                if (!sub.at(e).isZero())
                    ++counts[e];
            }
            if (c.bMX || sameObject)
                out << amountCells(text(detail), GetMxItemName(ctx, c.strMXXM, text(detail)), total, prepay, line);
            subTotal += total;
            subPrepay += prepay;
            for (int e = 0; e < n; ++e)
                grand[e] += line.at(e);
        }
        if (!sameObject) {
            const QString value = xm.toString();
            // The analysis column's lookup gives the subtotal line's name.
            out << amountCells(c.bMX ? QStringLiteral("小计： ") + value : value, GetCxItemName(ctx, c.strCXXM, value),
                               subTotal, subPrepay, sub);
        }
        grandTotal += subTotal;
        grandPrepay += subPrepay;
        i = end;
    }
    // The count row and the amount row close the output once, after all groups.
    out << countCells(counts);
    QStringList amounts = amountCells(QStringLiteral("合计： "), QStringLiteral("金额"), grandTotal, grandPrepay, grand);
    out << amounts;
    return out;
}

QVector<QStringList> documentRows(EngineContext &ctx, const Conditions &c, const QVector<Column> &columns,
                                  const QVector<SettlementRow> &rows, bool foreign)
{
    QVector<QStringList> out;
    if (rows.isEmpty())
        return out;
    const QString prepayName = isAr(ctx) ? QStringLiteral("预收款") : QStringLiteral("预付款");
    const auto totalRow = [](Money total) {
        return QStringList{QStringLiteral("本区间合计:"), QString(), QString(), QString(), Aging::amountText(total), QString()};
    };
    const auto line = [&](const SettlementRow &r, Money amount, const QString &days) {
        return QStringList{text(r.xm), GetMxItemName(ctx, c.strMXXM, text(r.enter)), GetVouchTypeName(ctx, r.vType, 0),
                           r.vID, Aging::amountText(amount), days};
    };
    // Section 0 lists prepayments, and section e+1 lists the non-prepaid rows in interval e; each
    // section ends with a 本区间合计 row. Each line has six cells: analysis value, detail name, voucher
    // type name, document ID, amount and days.
    out << QStringList{QStringLiteral("区间0"), prepayName, QString(), QString(), QString(), QString()};
    // Prepayments: following rows of one settled document make one line.
    Money section, sum;
    // Points into `rows`, which outlives the loop. The statement orders by analysis value,
    // document type and ID before detail value, so rows of one document are adjacent. A change in
    // any of the three closes the open document, and a document whose prepaid rows sum to zero is
    // left out.
    const SettlementRow *open = nullptr;
    const auto finish = [&]() {
        if (open && !sum.isZero()) {
            out << line(*open, sum, QStringLiteral("0"));
            section += sum;
        }
        open = nullptr;
        sum = Money();
    };
    for (const SettlementRow &r : rows) {
        if (r.prepay.isNull() || r.prepay.toInt() == 0)
            continue;
        if (open && (open->xm != r.xm || open->vType != r.vType || open->vID != r.vID))
            finish();
        sum += foreign ? r.money_f : r.money;
        open = &r;
    }
    finish();
    out << totalRow(section);
    QVector<int> days(rows.size());
    for (qsizetype k = 0; k < rows.size(); ++k) {
        // Days are worked out once per non-prepaid row. Other rows keep 0, which no section reads.
        if (!rows.at(k).prepay.isNull() && rows.at(k).prepay.toInt() == 0)
            days[k] = lateDays(ctx, c, rows.at(k));
    }
    for (int e = 0; e < columns.size(); ++e) {
        out << QStringList{QStringLiteral("区间%1").arg(e),
                           e == 0 ? QStringLiteral("账期内") : QStringLiteral("天数范围：") + columns.at(e).caption, QString(),
                           QString(), QString(), QString()};
        section = Money();
        for (qsizetype k = 0; k < rows.size(); ++k) {
            const SettlementRow &r = rows.at(k);
            if (r.prepay.isNull() || r.prepay.toInt() != 0 || intervalOf(columns, days.at(k)) != e)
                continue;
            const Money amount = foreign ? r.money_f : r.money;
            out << line(r, amount, QString::number(days.at(k)));
            section += amount;
        }
        out << totalRow(section);
    }
    return out;
}

} // namespace

QVector<Column> buildColumns(EngineContext &ctx, const Conditions &c)
{
    QVector<Column> columns;
    if (c.output == Output::Months) {
        const QDate month(c.cutOff.year(), c.cutOff.month(), 1);
        // An invalid cut-off gives no columns, and compute then returns no rows. Keys run newest
        // first, from the cut-off month back iCols - 1 months.
        for (int i = 0; c.cutOff.isValid() && i < c.iCols; ++i) {
            const QDate m = month.addMonths(-i);
            Column col;
            col.num = i;
            col.key = m.toString(QStringLiteral("yyyyMM"));
            col.caption = QStringLiteral("%1年%2月").arg(m.year()).arg(m.month());
            if (i == c.iCols - 1)
                col.caption += QStringLiteral("以前");
            columns << col;
        }
        return columns;
    }
    IntervalTable table;
    Analysis::GetAgeIntervals(ctx, table);
    // Each key is the entry's day bound written as text.
    for (int i = 0; i < table.upper(); ++i) {
        Column col;
        col.num = i;
        col.days = table.at(i).days;
        col.key = QString::number(col.days);
        col.caption = table.at(i).caption;
        columns << col;
    }
    return columns;
}

QVector<SettlementRow> settlementRows(EngineContext &ctx, const Conditions &c)
{
    const bool ar = isAr(ctx);
    const QString view = ar ? QStringLiteral("Ap_DetailCust") : QStringLiteral("Ap_DetailVend");
    const QString cx = checkedColumn(c.strCXXM);
    const QString mx = checkedColumn(c.strMXXM);
    const QString amount = ar ? QStringLiteral("iCAmount") : QStringLiteral("iDAmount");
    // Groups by analysis column, detail column, document type and ID, and registration date. MAX
    // over the grouped analysis column only renames it. MAX of the 0/1 flag makes a group prepaid
    // when any row in it is. The amount column is iCAmount on AR and iDAmount on AP, and its _f
    // twin holds the foreign amount.
    QString sql = QStringLiteral("SELECT MAX(%1) AS iXM_id, %2 AS ienter_id, MAX(cDwCode) AS cDwCode, cCoVouchType AS cVType,"
                                 " cCoVouchID AS cVID, MAX(dVouchDate) AS dVDate, dRegDate AS dRDate, SUM(%3) AS FMoney,"
                                 " SUM(%3_f) AS FMoney_f, MAX(cPayCode) AS PayCode, MAX(CAST(bPrePay AS INTEGER)) AS Prepay"
                                 " FROM %4 WHERE iPeriod > 0 AND dRegDate >= ? AND dRegDate <= ? AND cVouchType LIKE '4%'")
                      .arg(cx, mx, amount, view);
    // Parameters are positional, so they are appended in the order of their ? marks: dates,
    // currency, codes, then cFlag, whose mark sits in the closing clause.
    QVariantList params{c.dateFrom, c.dateTo};
    if (wantsCurrency(c)) {
        sql += QStringLiteral(" AND cexch_name = ?");
        params << c.currency.trimmed();
    }
    const Aging::CodeRange codes = Aging::splitCodes(c.strCX, c.range);
    const bool classCoded = Aging::isClassColumn(cx);
    // A range compares codes as text. A single class code matches by prefix, and a single other
    // code must match exactly.
    if (!codes.lower.isEmpty()) {
        if (c.range) {
            sql += QStringLiteral(" AND %1 >= ?").arg(cx);
            params << codes.lower;
        } else if (classCoded) {
            // A class code takes the classes below it.
            sql += QStringLiteral(" AND %1 LIKE ?").arg(cx);
            params << codes.lower + QLatin1Char('%');
        } else {
            sql += QStringLiteral(" AND %1 = ?").arg(cx);
            params << codes.lower;
        }
    }
    if (!codes.upper.isEmpty()) {
        sql += QStringLiteral(" AND %1 <= ?").arg(cx);
        params << codes.upper;
    }
    sql += QStringLiteral(" AND iFlag < 3 AND cFlag = ? AND cProcStyle <> '9L' AND cProcStyle <> '9K'"
                          " GROUP BY %1, %2, cCoVouchType, cCoVouchID, dRegDate HAVING SUM(%3) <> 0"
                          " ORDER BY 1, 4, 5, 2, 7")
               .arg(cx, mx, amount);
    params << ctx.values().cFlag;
    QVector<SettlementRow> rows;
    for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
        SettlementRow row;
        row.xm = r.IsNull(QStringLiteral("iXM_id")) ? QVariant() : QVariant(r.Text(QStringLiteral("iXM_id")));
        row.enter = r.IsNull(QStringLiteral("ienter_id")) ? QVariant() : QVariant(r.Text(QStringLiteral("ienter_id")));
        row.dwCode = r.Text(QStringLiteral("cDwCode"));
        row.vType = r.Text(QStringLiteral("cVType"));
        row.vID = r.Text(QStringLiteral("cVID"));
        row.vDate = r.Date(QStringLiteral("dVDate"));
        row.rDate = r.Date(QStringLiteral("dRDate"));
        row.money = Money::fromUnits(KdValues::whole(r.Value(QStringLiteral("FMoney"))));
        row.money_f = Money::fromUnits(KdValues::whole(r.Value(QStringLiteral("FMoney_f"))));
        row.payCode = r.Text(QStringLiteral("PayCode"));
        // Prepay stays Null only when every bPrePay in the group was Null.
        row.prepay = r.IsNull(QStringLiteral("Prepay")) ? QVariant() : QVariant(r.Int(QStringLiteral("Prepay")));
        rows << row;
    }
    return rows;
}

int lateDays(EngineContext &ctx, const Conditions &c, const SettlementRow &row)
{
    int credit = 0;
    if (c.ownTerms) {
        // A document with no payment code keeps 0 credit days, so it falls due on its own date.
        if (!row.payCode.isEmpty())
            credit = GetPayCondDays(ctx, row.payCode);
    } else {
        // The settled document's own counterparty, whatever the detail object is.
        credit = isAr(ctx) ? GetCusCreDays(ctx, row.dwCode) : GetVenCreDays(ctx, row.dwCode);
    }
    const QDate end = c.toSettlement ? row.rDate : c.cutOff;
    // Example: 30 credit days and settlement 45 days after the document date give 15, which is
    // late. Settlement 10 days after gives -20.
    return int(row.vDate.addDays(credit).daysTo(end));
}

int intervalOf(const QVector<Column> &columns, int days)
{
    // The last entry is never tested and takes every count above the other bounds; with no columns
    // the result is -1.
    for (int i = 0; i < columns.size() - 1; ++i) {
        if (columns.at(i).days >= days)
            return i;
    }
    return int(columns.size()) - 1;
}

int monthOf(const QVector<Column> &columns, const QDate &date)
{
    // yyyyMM keys compare as text in date order, and entry 0 is the cut-off month. A match with an
    // earlier entry gives that entry, and any older month goes to the last entry.
    const QString key = date.toString(QStringLiteral("yyyyMM"));
    if (!columns.isEmpty() && key > columns.first().key)
        return -1;
    for (int i = 0; i < columns.size() - 1; ++i) {
        if (columns.at(i).key == key)
            return i;
    }
    return int(columns.size()) - 1;
}

Result compute(EngineContext &ctx, const Conditions &c, const QVector<Column> &columns)
{
    Result result;
    // Only then do lineRows and documentRows read money_f.
    result.currencyForeign = wantsCurrency(c) && c.currency.trimmed() != ctx.values().cLocalExchName;
    if (columns.isEmpty())
        return result;
    const QVector<SettlementRow> rows = settlementRows(ctx, c);
    if (c.output == Output::Documents)
        result.rows = documentRows(ctx, c, columns, rows, result.currencyForeign);
    else if (!rows.isEmpty())
        result.rows = lineRows(ctx, c, columns, rows, result.currencyForeign);
    return result;
}

QString GetMxItemName(EngineContext &ctx, const QString &column, const QString &code)
{
    // The lowered column name is matched, with several names sharing one lookup.
    const QString col = column.toLower();
    if (col == QLatin1String("cdwcode") || col == QLatin1String("ccus_id") || col == QLatin1String("csup_id"))
        return GetDwNameEx(ctx, code, 0);
    if (col == QLatin1String("cdeptcode") || col == QLatin1String("cdept_id"))
        return GetDepName(ctx, code, 0);
    if (col == QLatin1String("cperson") || col == QLatin1String("cname"))
        return GetPersonName(ctx, code, 0);
    if (col == QLatin1String("cinvcode"))
        return GetInvName(ctx, code, 0);
    if (col == QLatin1String("ccode"))
        return GetSubjName(ctx, code);
    if (col == QLatin1String("citemcode"))
        return GetItemClassName(ctx, code, 0);
    return {};
}

QString GetCxItemName(EngineContext &ctx, const QString &column, const QString &code)
{
    const QString col = column.toLower();
    if (col == QLatin1String("chdwcode"))
        return GetDwNameEx(ctx, code, 0);
    if (col == QLatin1String("chdptcode"))
        return GetDepName(ctx, code, 0);
    if (col == QLatin1String("chpsncode"))
        return GetPersonName(ctx, code, 0);
    if (col == QLatin1String("cinvccode"))
        return GetInvClassName(ctx, code, 0);
    if (col == QLatin1String("cdwccode"))
        return GetDwClassName(ctx, code, 0);
    if (col == QLatin1String("cdwdcode"))
        return GetDistrictName(ctx, code, 0);
    return GetMxItemName(ctx, column, code);
}

} // namespace PayAging
