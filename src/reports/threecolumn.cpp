/*
 * Builds the three-column balance ledger of one counterparty on one subject. Sql groups Ap_Detail
 * rows up to M2 by period (iSignSeq) and detail object, with the sums from SubjSql::valueList.
 * BuildThreeColLedger first reads all rows to total the opening balance, then walks them in period
 * order, adding up running balances and cumulative debits and credits. It writes tab-separated
 * lines through LineWriter into the ReportSink. A KdError anywhere discards what the sink holds
 * and leaves a warning in the context's messages.
 */
#include "reports/threecolumn.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/zzledger.h"
#include "reports/queryitems.h"
#include "reports/subjectsql.h"

#include <QVector>

namespace {

using namespace SubjSql;

// One grouped row: one period of one detail object. Amounts are Money, quantities double.
struct PeriodRow
{
    int period = 0;
    Money mbb, mdd, mcc, mbb_f, mdd_f, mcc_f;
    double nbb_s = 0, ndd_s = 0, ncc_s = 0;

    bool hasMovement() const
    {
        // Only debit and credit of the period count. A row with only an opening amount writes no
        // lines, though its mbb still goes into the opening.
        return !mdd.isZero() || !mcc.isZero() || !mdd_f.isZero() || !mcc_f.isZero() || ndd_s != 0 || ncc_s != 0;
    }
};

QString word(const EngineContext &ctx, const QString &caption)
{
    // For any language other than "CN", the caption gets an 'E' appended.
    return ctx.values().cLanguage == QLatin1String("CN") ? caption : caption + QLatin1Char('E');
}

class LineWriter
{
public:
    // The quantity format is built once from the session's quantity decimals.
    LineWriter(const EngineContext &ctx, bool debitSubject, ReportSink &sink)
        : m_debitSubject(debitSubject), m_sink(sink),
          m_quantityFormat(GetNumFormat(ctx.values().iQuanDecDgt, true))
    {
    }

    QString qty(double v) const { return FormatNumber(v, m_quantityFormat); }
    // A zero amount prints as an empty cell rather than 0.00.
    static QString amount(Money m) { return m.isZero() ? QString() : m.toGroupedString(2); }

    // Direction and the three balances; the quantity and foreign balance
    // read in the direction of the amount, on a level balance as credit
    // less debit unless the subject keeps a debit balance.
    QStringList balanceCells(Money local, Money foreign, double quantity) const
    {
        const QString dir = debitDirection(local);
        // Example: a local balance of -500 gives the credit direction and 500; a foreign -20 shows
        // 20 and a quantity -3 shows 3. On a level balance, the values are negated unless the
        // subject is a debit subject.
        const bool negate = dir == QStringLiteral("贷") || (dir == QStringLiteral("平") && !m_debitSubject);
        return {dir, qty(negate ? -quantity : quantity), amount(negate ? -foreign : foreign), amount(local.abs())};
    }

    // The cells are tab-joined into one sink row, in ThreeColumnCol order.
    void add(const QStringList &cells) { m_sink.addRow(cells.join(QLatin1Char('\t'))); }

private:
    bool m_debitSubject;
    ReportSink &m_sink;
    QString m_quantityFormat;
};

} // namespace

namespace ThreeColumn {

QString GetMonthSumCaption(const EngineContext &ctx, int period)
{
    // Passes the session's raw last closed period; 13 is not mapped to 0 here.
    return word(ctx, ZzLedger::MonthSumLabel(period, ctx.values().iLastClosedPeriod));
}

QString GetYearSumCaption(const EngineContext &ctx, int period, int lastMonth, bool leaf)
{
    return word(ctx, ZzLedger::CumSumLabel(period, ctx.values().iLastClosedPeriod, lastMonth, leaf));
}

QString Sql(const EngineContext &ctx, const SubjQuery &q, const QString &counterparty, const QString &subject,
            QVariantList &params)
{
    const SessionContext &s = ctx.values();
    // The detail column goes through ledgerColumn, so the general ledger's names read the
    // subsidiary ledger's column.
    const QString mxColumn = ledgerColumn(q.StrMXXM);
    const bool codeTable = isCodeTable(q.MXTable);
    const QString mx = codeTable ? QStringLiteral("code") : QStringLiteral("mx");
    // The subjects' table is already joined as `code`. Any other detail archive is joined per
    // ledger row on its code column equal to the ledger column.
    const QString join = codeTable ? QString()
                                   : QStringLiteral(" INNER JOIN %1 mx ON mx.%2 = t.%3")
                                         .arg(checkedName(q.MXTable), checkedName(q.MXCode), mxColumn);
    const QString mxCode = mx + QLatin1Char('.') + checkedName(q.MXCode);
    // Name2 uses MAX because rows are grouped by the detail code, not by name. valueList's
    // parameters go in first because its marks come before the WHERE clause.
    QString sql = QStringLiteral("SELECT t.iSignSeq AS Naco1, %1 AS NaCo2, MAX(%2.%3) AS Name2, %4"
                                 " FROM Ap_Detail t INNER JOIN code ON code.ccode = t.cCode%5")
                      .arg(mxCode, mx, checkedName(q.MXName), valueList(s.cLocalExchName, params, q.IntMonth1), join);
    // The M2 bound keeps later periods out of every sum. Rows without a detail object or subject
    // are dropped, and only subjects whose cOther equals the session flag are kept.
    sql += QStringLiteral(" WHERE t.iFlag < 5 AND t.iSignSeq <= ? AND t.%1 IS NOT NULL AND t.cCode IS NOT NULL"
                          " AND code.cOther = ?")
               .arg(mxColumn);
    // M2 and the flag follow valueList's 14 values. The condition builders below then append
    // theirs in their own order.
    params << q.IntMonth2 << s.cFlag;
    sql += strcodeCondition(q.strcode);
    sql += queryObjectCondition(ledgerColumn(q.StrCXXM), counterparty, params);
    sql += subjectCondition(ctx, subject, params);
    // Ordering by period gives the running balance its sequence. A period with several detail
    // objects yields several rows.
    sql += QStringLiteral(" GROUP BY t.iSignSeq, %1 ORDER BY t.iSignSeq, %1").arg(mxCode);
    return sql;
}

bool BuildThreeColLedger(EngineContext &ctx, const SubjQuery &q, const QString &counterparty,
                         const QString &subject, ReportSink &sink)
{
    try {
        const QString code = subject.trimmed();
        // A blank subject counts as neither leaf nor debit subject, and no lookup is made.
        const bool leaf = !code.isEmpty() && isLeafSubject(ctx, code);
        const bool debitSubject = !code.isEmpty() && isDebitSubject(ctx, code);
        QVariantList params;
        const QString sql = Sql(ctx, q, counterparty, subject, params);
        QVector<PeriodRow> rows;
        // The opening is the balance of every row before the first month,
        // whichever period or detail object it lies in.
        Money balance, balance_f;
        double balance_s = 0;
        // All rows are read before any line is written, because the opening line needs every row's
        // mbb first.
        for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
            PeriodRow row;
            row.period = r.Int(QStringLiteral("Naco1"));
            row.mbb = units(r, QStringLiteral("mbb"));
            row.mdd = units(r, QStringLiteral("mdd"));
            row.mcc = units(r, QStringLiteral("mcc"));
            row.mbb_f = units(r, QStringLiteral("mbb_f"));
            row.mdd_f = units(r, QStringLiteral("mdd_f"));
            row.mcc_f = units(r, QStringLiteral("mcc_f"));
            row.nbb_s = r.Double(QStringLiteral("nbb_s"));
            row.ndd_s = r.Double(QStringLiteral("ndd_s"));
            row.ncc_s = r.Double(QStringLiteral("ncc_s"));
            // Every row's mbb is added, whether or not the row has movement.
            balance = balance + row.mbb;
            balance_f = balance_f + row.mbb_f;
            balance_s += row.nbb_s;
            rows << row;
        }
        LineWriter w(ctx, debitSubject, sink);
        const QString none;
        // Ten leading cells, four balance cells and the period-number cell make the fifteen
        // columns.
        w.add(QStringList{none, none, none, QStringLiteral("期初余额"), none, none, none, none, none, none}
              + w.balanceCells(balance, balance_f, balance_s) + QStringList{none});
        Money sumD, sumC, sumD_f, sumC_f;
        double sumD_s = 0, sumC_s = 0;
        // Each row with movement writes a period line and a cumulative line, so a period with
        // several detail objects gets several pairs.
        for (const PeriodRow &row : std::as_const(rows)) {
            if (!row.hasMovement())
                continue;
            sumD = sumD + row.mdd;
            sumC = sumC + row.mcc;
            sumD_f = sumD_f + row.mdd_f;
            sumC_f = sumC_f + row.mcc_f;
            sumD_s += row.ndd_s;
            sumC_s += row.ncc_s;
            // Example: opening 1000 debit, then debit 300 and credit 100 give 1200, shown in the
            // debit direction as 1,200.00.
            balance = balance + row.mdd - row.mcc;
            balance_f = balance_f + row.mdd_f - row.mcc_f;
            balance_s += row.ndd_s - row.ncc_s;
            // The first column is zero-padded to two digits, so 3 becomes "03". The last column
            // holds the plain "3".
            const QString period = QStringLiteral("%1").arg(row.period, 2, 10, QLatin1Char('0'));
            const QString number = QString::number(row.period);
            w.add(QStringList{period, none, none, GetMonthSumCaption(ctx, row.period), w.qty(row.ndd_s),
                              w.amount(row.mdd_f), w.amount(row.mdd), w.qty(row.ncc_s), w.amount(row.mcc_f),
                              w.amount(row.mcc)}
                  + w.balanceCells(balance, balance_f, balance_s) + QStringList{number});
            // The cumulative line leaves direction and all three balances empty.
            w.add(QStringList{period, none, none, GetYearSumCaption(ctx, row.period, q.IntMonth2, leaf),
                              w.qty(sumD_s), w.amount(sumD_f), w.amount(sumD), w.qty(sumC_s), w.amount(sumC_f),
                              w.amount(sumC), none, none, none, none, number});
        }
    } catch (const KdError &e) {
        // Only KdError is caught. The sink's lines are dropped so that no partial ledger remains.
        sink.discard();
        ctx.messages.add(e.description(), MsgStyle::Warning);
        return false;
    }
    return true;
}

} // namespace ThreeColumn
