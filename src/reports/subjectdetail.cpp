/*
 * Builds and writes the detail ledger of the counterparty control subjects. Sql puts together one
 * statement: an opening row per object over the periods before the first month, a UNION ALL of
 * movement lines per voucher, and an outer select that adds names and sets the order. fill runs it
 * inside a report transaction. DetailColumns turns each result row into a DetailRow, and
 * DetailWriter takes the rows in order, keeping running month, year, group and grand LedgerSumRec
 * totals and writing lines to the sink. The writer finds breaks by comparing each row with the one
 * before, so it depends on the statement's ORDER BY.
 */
#include "reports/subjectdetail.h"

#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdreporttransaction.h"
#include "reports/detailledger.h"
#include "reports/queryitems.h"
#include "reports/reportservices.h"
#include "reports/subjectsql.h"

#include <optional>

namespace {

using namespace SubjSql;

const QString kGroupTotal = QStringLiteral("合    计");
const QString kGroupCumulative = QStringLiteral("累    计");

// The query of the single ledger: the detail object is its grouping object.
SubjQuery singleQuery(const SubjQuery &q)
{
    // The detail object also becomes the grouping object, so the grouping and detail columns hold
    // the same object, and the range is emptied.
    SubjQuery single = q;
    single.FLTable = q.MXTable;
    single.FLCode = q.MXCode;
    single.FLName = q.MXName;
    single.StrFLXM = q.StrMXXM;
    single.StrIn = {};
    return single;
}

// The rows of one query row the writer needs.
struct DetailRow
{
    bool opening = false;
    int period = 0;
    QString naco1, name1, naco2, name2, digest, pzid, csign, outSign, exch, outSys;
    int noId = 0;
    QDate date;
    LedgerSumRec figures;   // debit and credit triples, rate and price
    Money qc, qc_f;
    double qc_s = 0;
};

// The columns of a query row, found once for all rows.
class DetailColumns
{
public:
    // The indices are kept in kNames order, and at() looks them up by Field value, so kNames and
    // Field must list the columns in the same order.
    explicit DetailColumns(const KdReader &r)
    {
        for (const char *name : kNames)
            m_index << r.FieldIndex(QLatin1String(name));
    }

    DetailRow read(const KdReader &r) const
    {
        DetailRow d;
        // The opening part selects 0 AS kind and the movement part selects 1, so kind 0 marks the
        // single opening row of an object.
        d.opening = r.Int(at(Kind)) == 0;
        d.period = r.Int(at(Period));
        d.naco1 = r.Text(at(NaCo1));
        d.name1 = r.Text(at(Name1));
        d.naco2 = r.Text(at(NaCo2));
        d.name2 = r.Text(at(Name2));
        d.digest = r.Text(at(Digest));
        d.pzid = r.Text(at(Pzid));
        d.csign = r.Text(at(Sign));
        d.noId = r.Int(at(NoId));
        d.date = r.Date(at(BillDate));
        d.exch = r.Text(at(Exch));
        d.outSign = r.Text(at(OutSign));
        d.outSys = r.Text(at(OutSys));
        LedgerSumRec &f = d.figures;
        f.iDebitAmount = units(r, Md);
        f.iCreditAmount = units(r, Mc);
        f.iDebitAmount_f = units(r, MdF);
        f.iCreditAmount_f = units(r, McF);
        f.iDebitQuantity = number(r, Nd);
        f.iCreditQuantity = number(r, Nc);
        f.iExchRate = number(r, Rate);
        // The movement part casts MAX(iPrice) to BIGINT, so price arrives in units. The opening
        // part selects 0.
        f.iPrice = units(r, Price).toDouble();
        d.qc = units(r, Qc);
        d.qc_f = units(r, QcF);
        d.qc_s = number(r, QcS);
        return d;
    }

private:
    // The order must match kNames: Kind is column "kind", QcS is "Qc_s".
    enum Field { Kind, Period, NaCo1, Name1, NaCo2, Name2, Digest, Pzid, Sign, NoId, BillDate, Exch, OutSign, OutSys,
                 Md, Mc, MdF, McF, Nd, Nc, Rate, Price, Qc, QcF, QcS };
    static constexpr const char *kNames[] = {"kind", "iperiod", "NaCo1", "Name1", "NaCo2", "Name2", "Dgst", "PZID",
                                             "csign", "ino_id", "dbill_date", "Exch", "coutsign", "coutsysname",
                                             "md", "mc", "md_f", "mc_f", "nd_s", "nc_s", "nfrat", "Price", "Qc",
                                             "Qc_f", "Qc_s"};

    int at(Field f) const { return m_index.at(f); }
    double number(const KdReader &r, Field f) const { return KdValues::number(r.Value(at(f))); }
    // A column named after a money column reads as Money; a cast sum as units.
    Money units(const KdReader &r, Field f) const
    {
        // The SQL casts sums to BIGINT, so they come back as whole units and are rebuilt with
        // fromUnits. A value that already is Money is taken as it is.
        const QVariant value = r.Value(at(f));
        if (value.metaType() == QMetaType::fromType<Money>())
            return value.value<Money>();
        return Money::fromUnits(KdValues::whole(value));
    }

    QList<int> m_index;
};

// The number formats of a line's cells, made once per report.
struct LineFormats
{
    QString rate, price, quantity;

    LineFormats(const EngineContext &ctx, int rateDecimals)
        : rate(GetNumFormat(rateDecimals, true)), price(GetNumFormat(ctx.values().iPriceDecDgt, true)),
          quantity(GetNumFormat(ctx.values().iQuanDecDgt, true))
    {
    }
};

// Appends the figure cells of a line, each after a tab.
void appendCells(QString &line, const LineFormats &formats, const LedgerSumRec &rec)
{
    // Every cell, the first one included, is written after a tab. lineCells cuts the first tab off
    // again.
    const auto cell = [&](const QString &text) {
        line += QLatin1Char('\t');
        line += text;
    };
    const auto qty = [&](double v) { cell(FormatNumber(v, formats.quantity)); };
    // A zero amount shows as an empty cell, not as 0.00.
    const auto amount = [&](Money m) { cell(m.isZero() ? QString() : m.toGroupedString(2)); };
    // On a credit balance the quantity and foreign balance change sign so they read positive in
    // the credit direction. The local balance is always shown without sign.
    const bool credit = rec.cDirection == QStringLiteral("贷");
    cell(FormatNumber(rec.iExchRate, formats.rate));
    cell(FormatNumber(rec.iPrice, formats.price));
    qty(rec.iDebitQuantity);
    amount(rec.iDebitAmount_f);
    amount(rec.iDebitAmount);
    qty(rec.iCreditQuantity);
    amount(rec.iCreditAmount_f);
    amount(rec.iCreditAmount);
    cell(rec.cDirection);
    qty(credit ? -rec.iBalQuantity : rec.iBalQuantity);
    amount(credit ? -rec.iBalance_f : rec.iBalance_f);
    amount(rec.iBalance.abs());
}

QString lineCells(const LineFormats &formats, const LedgerSumRec &rec)
{
    QString line;
    appendCells(line, formats, rec);
    return line.mid(1);
}

// Writes the lines of the query rows with their month, year, group and
// grand totals.
class DetailWriter
{
public:
    DetailWriter(EngineContext &ctx, const SubjQuery &q, const QString &subject, bool noTotals, ReportSink &sink)
        : m_ctx(ctx), m_q(q), m_noTotals(noTotals), m_sink(sink)
    {
        // With an empty subject there is no currency to look up, and the rate then uses 2
        // decimals. Total lines always use 0 rate decimals (m_totalFormats).
        const QString currency = subject.trimmed().isEmpty()
            ? QString()
            : ctx.db.Scalar(QStringLiteral("SELECT cexch_name FROM code WHERE ccode = ?"), {subject.trimmed()}).toString();
        const int rateDecimals = currency.trimmed().isEmpty() ? 2 : GetExchPrecision(ctx, currency.trimmed());
        m_lineFormats.emplace(ctx, rateDecimals);
        m_totalFormats.emplace(ctx, 0);
    }

    // False when the user stopped the fill.
    bool add(const DetailRow &row)
    {
        // A break happens when either object code or the period changes. On any break the month
        // lines are written and the month is added into the group total. On an object change the
        // year also goes into the group cumulative, and the running line balance is reset so the
        // next object starts from its own opening.
        const bool objectChanged = m_started && (row.naco1 != m_prev.naco1 || row.naco2 != m_prev.naco2);
        if (m_started && (objectChanged || row.period != m_prev.period)) {
            closeMonth();
            AddSumRec(m_groupTotal, m_month);
            ClearSumRec(m_month);
            if (objectChanged) {
                AddSumRec(m_groupCum, m_year, false);
                m_groupTotal.iBalance += m_month.iBalance;
                m_groupTotal.iBalance_f += m_month.iBalance_f;
                m_groupTotal.iBalQuantity += m_month.iBalQuantity;
                // The group pair is written only when the grouping code changes. A change of the
                // detail code alone only resets the year and the running balance.
                if (row.naco1 != m_prev.naco1)
                    closeGroup();
                ClearSumRec(m_year);
                ClearPeriodSum(m_line);
            }
            m_sink.progress(QStringLiteral("正在处理%1及%2的数据!").arg(row.name1, row.name2));
            if (m_sink.stopRequested())
                return false;
            // m_lines counts movement lines in the new month. writeMonthLines writes nothing while
            // it is 0.
            m_lines = 0;
        }
        m_started = true;
        takeRow(row);
        return true;
    }

    void finish()
    {
        if (!m_started)
            return;
        // Closes the last month and last group the same way add does at a break. Nothing is
        // written when no row arrived.
        AddSumRec(m_year, m_month, true);
        writeMonthLines();
        AddSumRec(m_groupTotal, m_month, false);
        AddSumRec(m_groupCum, m_year, false);
        m_groupTotal.cDirection = m_groupCum.cDirection = debitDirection(m_groupTotal.iBalance);
        // m_dataLines counts every line written, month lines included. For example, one opening
        // line alone (1 line) gets no group or grand totals, but one movement with its two month
        // lines (3 lines) does.
        const bool totals = !m_noTotals && m_dataLines >= 2;
        if (totals)
            writeGroupLines();
        AddSumRec(m_grandTotal, m_groupTotal, false);
        AddSumRec(m_grandCum, m_groupCum, false);
        if (totals) {
            m_grandTotal.cDirection = m_grandCum.cDirection = debitDirection(m_grandTotal.iBalance);
            write({{}, {}, {}, {}, {}, {}, {}, {}, kGroupTotal}, m_grandTotal, false);
            write({{}, {}, {}, {}, {}, {}, {}, {}, kGroupCumulative}, m_grandCum, false);
        }
    }

private:
    void takeRow(const DetailRow &row)
    {
        LedgerSumRec &line = m_line;
        const LedgerSumRec &f = row.figures;
        line.iDebitAmount = f.iDebitAmount;
        line.iDebitAmount_f = f.iDebitAmount_f;
        line.iDebitQuantity = f.iDebitQuantity;
        line.iCreditAmount = f.iCreditAmount;
        line.iCreditAmount_f = f.iCreditAmount_f;
        line.iCreditQuantity = f.iCreditQuantity;
        // The running balance goes up by debit minus credit plus the opening Qc. Movement rows
        // carry 0 in Qc, so only the opening row adds an opening balance.
        line.iBalance += f.iDebitAmount - f.iCreditAmount + row.qc;
        line.iBalance_f += f.iDebitAmount_f - f.iCreditAmount_f + row.qc_f;
        line.iBalQuantity += f.iDebitQuantity - f.iCreditQuantity + row.qc_s;
        line.iExchRate = f.iExchRate;
        line.iPrice = f.iPrice;
        line.cDirection = debitDirection(line.iBalance);
        // Opening rows add the debits and credits of the months before the first month into the
        // year totals only. Movement rows add into the month.
        AddSumRec(row.opening ? m_year : m_month, line);
        m_month.cDirection = line.cDirection;
        m_month.iBalance = line.iBalance;
        m_month.iBalance_f = line.iBalance_f;
        m_month.iBalQuantity = line.iBalQuantity;
        // The rate is cleared after it has been added into the totals, so a local-currency line
        // shows an empty rate cell while the sums still hold it.
        if (row.exch == m_ctx.values().cLocalExchName)
            line.iExchRate = 0;
        m_prev = row;
        // An opening row with a zero balance writes no line, but its earlier months are still in
        // m_year. The figures of a written opening line are cleared so that only the balance
        // shows.
        if (row.opening) {
            if (line.iBalance.isZero())
                return;
            ClearSumRec(line);
            const SessionContext &s = m_ctx.values();
            // The label is "上年结转" only when the query starts at the start month and the year is
            // not the year the accounts began.
            const bool carried = m_q.IntMonth1 == s.iStartMonth && s.iYear != s.iAccStartYear;
            write({{}, {}, row.naco1, row.name1, row.naco2, row.name2, {}, {},
                   carried ? QStringLiteral("上年结转") : QStringLiteral("期初余额")},
                  line, true);
            return;
        }
        m_lastDate = row.date;
        // The voucher number is the sign, a dash and the id padded to four digits: sign "记" with
        // id 7 gives "记-0007".
        const QString number = row.csign + QLatin1Char('-') + QStringLiteral("%1").arg(row.noId, 4, 10, QLatin1Char('0'));
        // With no out-system name, the system is "AR" when the voucher id contains "AR", and "AP"
        // otherwise.
        const QString system = !row.outSys.trimmed().isEmpty()
            ? row.outSys.trimmed()
            : (row.pzid.contains(QLatin1String("AR")) ? QStringLiteral("AR") : QStringLiteral("AP"));
        // ParseVoucherKey splits this key. It joins every part from the fourth one on, so a
        // voucher id that contains commas comes back whole.
        const QString key = QStringList{system, QString::number(row.period), row.outSign, row.pzid}.join(QLatin1Char(','));
        write({row.date.isValid() ? LedgerDayText(row.date.month()) : QString(),
               row.date.isValid() ? LedgerDayText(row.date.day()) : QString(), row.naco1, row.name1, row.naco2,
               row.name2, number, key, row.digest},
              line, true);
        ++m_lines;
    }

    void closeMonth()
    {
        AddSumRec(m_year, m_month, true);
        writeMonthLines();
    }

    void writeMonthLines()
    {
        if (m_lines < 1)
            return;
        // An open period gets "当前" labels instead of "本月"/"本年". The month cell comes from the date
        // of the month's last movement line.
        const bool open = isPeriodOpen(m_ctx, m_prev.period);
        const QString month = m_lastDate.isValid() ? LedgerDayText(m_lastDate.month()) : QString();
        const DetailRow &p = m_prev;
        write({month, {}, p.naco1, p.name1, p.naco2, p.name2, {}, {},
               open ? QStringLiteral("当前合计") : QStringLiteral("本月合计")},
              m_month, false);
        write({month, {}, p.naco1, p.name1, p.naco2, p.name2, {}, {},
               open ? QStringLiteral("当前累计") : QStringLiteral("本年累计")},
              m_year, false);
    }

    void closeGroup()
    {
        // The group's direction follows its local balance, and the cumulative line shares that
        // direction.
        m_groupTotal.cDirection = m_groupCum.cDirection = debitDirection(m_groupTotal.iBalance);
        writeGroupLines();
        AddSumRec(m_grandTotal, m_groupTotal, false);
        AddSumRec(m_grandCum, m_groupCum, false);
        // Both group records are fully reset so the next grouping object starts from zero.
        for (LedgerSumRec *rec : {&m_groupTotal, &m_groupCum}) {
            ClearSumRec(*rec);
            ClearPeriodSum(*rec);
        }
    }

    void writeGroupLines()
    {
        write({{}, {}, m_prev.naco1, m_prev.name1, {}, {}, {}, {}, kGroupTotal}, m_groupTotal, false);
        write({{}, {}, m_prev.naco1, m_prev.name1, {}, {}, {}, {}, kGroupCumulative}, m_groupCum, false);
    }

    // A movement or opening line shows its rate in the subject's currency's
    // decimals; a total line shows none. The line is put together in one
    // buffer kept for every line and handed over at its own size.
    void write(std::initializer_list<QStringView> head, const LedgerSumRec &rec, bool movement)
    {
        // resize(0) empties the buffer but keeps its capacity for the next line. The head cells
        // are joined by tabs, and appendCells adds the twelve figure cells.
        m_text.resize(0);
        for (const QStringView &cell : head) {
            if (&cell != head.begin())
                m_text += QLatin1Char('\t');
            m_text += cell;
        }
        appendCells(m_text, movement ? *m_lineFormats : *m_totalFormats, rec);
        // The sink gets a new string of the line's own size, not the buffer and its spare
        // capacity.
        m_sink.addRow(QString(m_text.constData(), m_text.size()));
        ++m_dataLines;
    }

    EngineContext &m_ctx;
    const SubjQuery &m_q;
    bool m_noTotals;
    ReportSink &m_sink;
    std::optional<LineFormats> m_lineFormats, m_totalFormats;
    QString m_text;     // the line being written
    bool m_started = false;
    DetailRow m_prev;
    QDate m_lastDate;
    int m_lines = 0;        // movement lines of the current month
    int m_dataLines = 0;    // lines written
    LedgerSumRec m_line, m_month, m_year, m_groupTotal, m_groupCum, m_grandTotal, m_grandCum;
};

bool fill(EngineContext &ctx, const SubjQuery &q, const QString &queryCode, const QString &subject, bool grouped,
          ReportSink &sink)
{
    try {
        QVariantList params;
        const QString sql = SubjectDetail::Sql(ctx, q, queryCode, subject, grouped, params);
        sink.progress(QStringLiteral("正在组织数据，请稍侯..."));
        // Only the grouped form writes group and grand totals.
        DetailWriter writer(ctx, q, subject, !grouped, sink);
        KdReportTransaction transaction(ctx.db);
        bool stopped = false;
        KdReader r = ctx.db.Query(sql, params);
        const DetailColumns columns(r);
        // Rows are read one by one while the statement is open. A stop request from the sink ends
        // the loop.
        while (!stopped && r.Next())
            stopped = !writer.add(columns.read(r));
        transaction.commit();
        // After a stop the last month and all totals are left unwritten, but the lines already
        // written stay in the sink and true is returned.
        if (!stopped)
            writer.finish();
    } catch (const KdError &e) {
        // A database error removes the rows already written and leaves the error as a warning in
        // the context. The result is then false.
        sink.discard();
        ctx.messages.add(e.description(), MsgStyle::Warning);
        return false;
    }
    return true;
}

} // namespace

namespace SubjectDetail {

QString KmMxRowText(const EngineContext &ctx, const LedgerSumRec &rec, int rateDecimals)
{
    // Returns the twelve figure cells without a leading tab, in the same formats as a movement
    // line.
    return lineCells(LineFormats(ctx, rateDecimals), rec);
}

QString Sql(const EngineContext &ctx, const SubjQuery &query, const QString &queryCode, const QString &subject,
            bool grouped, QVariantList &params)
{
    const SessionContext &s = ctx.values();
    const SubjQuery q = grouped ? query : singleQuery(query);
    // Grouping by cDwCCode or cDwDCode reads from LedgerView instead of Ap_Detail.
    const bool viaView = grouped && (q.StrFLXM == QLatin1String("cDwCCode") || q.StrFLXM == QLatin1String("cDwDCode"));
    const QString source = viaView ? LedgerView(ctx) : QStringLiteral("Ap_Detail");
    const QString flColumn = ledgerColumn(q.StrFLXM);
    const QString mxColumn = ledgerColumn(q.StrMXXM);
    const Archives a = archivesOf(q, flColumn, mxColumn);
    const QString keys = keyColumns(a);
    const QString local = s.cLocalExchName;

    // The filter is applied to both parts of the statement, each time with its own parameter list,
    // because placeholders are bound by position and each part needs its own copy of the values.
    const auto filter = [&](QVariantList &p) {
        QString w = QStringLiteral(" AND t.iFlag < 5 AND t.%1 IS NOT NULL AND t.%2 IS NOT NULL AND code.cOther = ?")
                        .arg(flColumn, mxColumn);
        p << s.cFlag;
        w += strcodeCondition(q.strcode);
        w += queryObjectCondition(ledgerColumn(q.StrCXXM), queryCode, p);
        w += subjectCondition(ctx, subject, p);
        if (grouped)
            w += rangeCondition(q, p);
        return w;
    };
    const QString from = QStringLiteral(" FROM %1 t INNER JOIN code ON code.ccode = t.cCode").arg(source);

    // The opening part: the year's opening (period 0) in Qc, the months
    // before the first one as debit and credit. An object whose opening is
    // level but that moved in those months still brings them to its year
    // lines.
    QString sql = QStringLiteral(
        "SELECT 0 AS kind, CAST(? AS INTEGER) AS iperiod, %1, '期初余额' AS Dgst, '' AS csign, '' AS PZID, 0 AS ino_id,"
        " CAST(NULL AS DATE) AS dbill_date, '' AS Exch,"
        " CAST(SUM(CASE WHEN t.iSignSeq = 0 THEN 0 ELSE t.iDAmount END) AS BIGINT) AS md,"
        " CAST(SUM(CASE WHEN t.iSignSeq = 0 THEN 0 ELSE t.iCAmount END) AS BIGINT) AS mc,"
        " CAST(SUM(CASE WHEN t.iSignSeq = 0 OR t.cexch_name = ? THEN 0 ELSE t.iDAmount_f END) AS BIGINT) AS md_f,"
        " CAST(SUM(CASE WHEN t.iSignSeq = 0 OR t.cexch_name = ? THEN 0 ELSE t.iCAmount_f END) AS BIGINT) AS mc_f,"
        " 1.0 AS nfrat, 0 AS Price,"
        " SUM(CASE WHEN t.iSignSeq = 0 THEN 0 ELSE t.iDAmount_s END) AS nd_s,"
        " SUM(CASE WHEN t.iSignSeq = 0 THEN 0 ELSE t.iCAmount_s END) AS nc_s,"
        " CAST(SUM(CASE WHEN t.iSignSeq = 0 THEN t.iDAmount - t.iCAmount ELSE 0 END) AS BIGINT) AS Qc,"
        " CAST(SUM(CASE WHEN t.iSignSeq = 0 AND t.cexch_name <> ? THEN t.iDAmount_f - t.iCAmount_f ELSE 0 END)"
        " AS BIGINT) AS Qc_f,"
        " SUM(CASE WHEN t.iSignSeq = 0 THEN t.iDAmount_s - t.iCAmount_s ELSE 0 END) AS Qc_s,"
        " '' AS coutsign, '' AS coutsysname%2 WHERE t.iSignSeq < ?")
                      .arg(keys, from);
    // The order follows the placeholders in the text: iperiod, the local currency three times
    // (md_f, mc_f, Qc_f), then the first month for iSignSeq < ?. The opening row carries the first
    // month as its period, so it sorts just before that month's movements.
    params << query.IntMonth1 << local << local << local << query.IntMonth1;
    sql += filter(params);
    // An object is kept when its net amount is not zero, or when it had debits or credits in the
    // months before the first one even though its net is zero.
    sql += QStringLiteral(" GROUP BY %1 HAVING SUM(t.iDAmount - t.iCAmount) <> 0"
                          " OR SUM(CASE WHEN t.iSignSeq = 0 THEN 0 ELSE t.iDAmount END) <> 0"
                          " OR SUM(CASE WHEN t.iSignSeq = 0 THEN 0 ELSE t.iCAmount END) <> 0")
               .arg(groupKeys(a));

    // The movements: a line per voucher, each ledger row joined with the
    // voucher's first line. Every row of a line joins the same first lines,
    // so their columns are read once per line: from the one first line, or
    // as the largest of each column where a voucher id has more than one
    // (whose amounts the join counts once per first line).
    QString moved = QStringLiteral(
        "SELECT t.iSignSeq, %1, MAX(t.cDigest) AS Dgst, MAX(t.cPZID) AS PZID, MIN(g.i_id) AS g1, MAX(g.i_id) AS gn,"
        " MAX(t.cexch_name) AS Exch, CAST(SUM(t.iDAmount) AS BIGINT) AS md, CAST(SUM(t.iCAmount) AS BIGINT) AS mc,"
        " CAST(SUM(CASE WHEN t.cexch_name = ? THEN 0 ELSE t.iDAmount_f END) AS BIGINT) AS md_f,"
        " CAST(SUM(CASE WHEN t.cexch_name = ? THEN 0 ELSE t.iCAmount_f END) AS BIGINT) AS mc_f,"
        " MAX(t.iExchRate) AS nfrat, CAST(MAX(t.iPrice) AS BIGINT) AS Price, SUM(t.iDAmount_s) AS nd_s,"
        " SUM(t.iCAmount_s) AS nc_s%2"
        " INNER JOIN GL_accvouch g ON g.coutno_id = t.cPZID AND g.inid = 1"
        " WHERE t.iSignSeq >= ? AND t.iSignSeq <= ?")
                        .arg(keys, from);
    // The order is md_f, mc_f, the first month and the last month, followed by the filter's own
    // values.
    QVariantList movedParams{local, local, query.IntMonth1, query.IntMonth2};
    moved += filter(movedParams);
    // The grouped form also groups by whether the debit is zero, which splits a voucher's debit
    // and credit rows into two lines.
    moved += QStringLiteral(" GROUP BY %1, %2, t.iSignSeq%3").arg(groupKeys(a), groupKey(QStringLiteral("cPZID")),
        grouped ? QStringLiteral(", CASE WHEN t.iDAmount <> 0 THEN 0 ELSE 1 END") : QString());
    // If only one first line matched, its column comes from the joined f row. Otherwise the column
    // is the largest value over all first lines of that voucher id.
    const auto firstLine = [](const char *column) {
        return QStringLiteral("CASE WHEN m.g1 = m.gn THEN f.%1 ELSE (SELECT MAX(x.%1) FROM GL_accvouch x"
                              " WHERE x.coutno_id = m.PZID AND x.inid = 1) END")
            .arg(QLatin1String(column));
    };
    // UNION ALL matches columns by position, so this list follows the opening part's column order.
    // The three zeros are Qc, Qc_f and Qc_s.
    sql += QStringLiteral(
        " UNION ALL SELECT 1, m.iSignSeq, m.FLKey, m.MXKey, m.Dgst, %1, m.PZID, %2, %3, m.Exch, m.md, m.mc, m.md_f,"
        " m.mc_f, m.nfrat, m.Price, m.nd_s, m.nc_s, 0, 0, 0, %4, %5 FROM (%6) m"
        " INNER JOIN GL_accvouch f ON f.i_id = m.g1")
               .arg(firstLine("csign"), firstLine("ino_id"), firstLine("dbill_date"), firstLine("coutsign"),
                    firstLine("coutsysname"), moved);
    // The movement values come after the opening values, matching their place in the text.
    params << movedParams;
    // The names once per grouped line, not once per ledger row.
    QString outer = QStringLiteral("SELECT %1, gr.* FROM (%2) gr%3 WHERE 1 = 1")
                        .arg(objectColumns(q, a, grouped), sql, a.joins);
    if (grouped)
        outer += archiveRangeCondition(q, a, params);
    // The writer needs this order: object keys first, then period, with the opening row (kind 0)
    // before the movements.
    return outer + QStringLiteral(" ORDER BY %1, iperiod, kind, dbill_date, csign, ino_id").arg(orderKeys(a));
}

bool FillKmMxGrid(EngineContext &ctx, const SubjQuery &q, const QString &queryCode, const QString &subject,
                  ReportSink &sink)
{
    return fill(ctx, q, queryCode, subject, false, sink);
}

bool FillKmMxGridByDw(EngineContext &ctx, const SubjQuery &q, const QString &queryCode, const QString &subject,
                      ReportSink &sink)
{
    return fill(ctx, q, queryCode, subject, true, sink);
}

VoucherKey ParseVoucherKey(const QString &key)
{
    // A key with fewer than four parts gives a default key whose valid is false.
    VoucherKey k;
    const QStringList parts = key.split(QLatin1Char(','));
    if (parts.size() < 4)
        return k;
    bool ok = false;
    k.system = parts.at(0);
    k.period = parts.at(1).toInt(&ok);
    k.outSign = parts.at(2);
    k.outNoId = parts.mid(3).join(QLatin1Char(','));
    // The key is valid only if the period is a whole number and a voucher id is present. For
    // example, "AR,3,X,P1" gives system AR, period 3, outSign X and id P1.
    k.valid = ok && !k.outNoId.isEmpty();
    return k;
}

} // namespace SubjectDetail
