/*
 * Builds the subject balance grid through a temporary work table. FillSubjBalance runs the grouped
 * query from Sql inside one report transaction. It turns each row's signed sums into an unsigned
 * opening and closing with a direction, stages the rows in bulk and adds a total row flagged
 * bTotal = 1. When a closing range or direction is asked for, filterWorkTable removes the rows
 * outside it and rebuilds the total. writeGrid then reads the table in code order and writes
 * detail rows, subtotals per first-level code and the total row; the table is dropped at the end,
 * after an error too.
 */
#include "reports/subjectbalance.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdreporttransaction.h"
#include "reports/queryitems.h"
#include "reports/subjectsql.h"

#include <QRegularExpression>

namespace {

using namespace SubjSql;

// Fills all four code and name columns of the total row. The row itself is found by bTotal = 1,
// which sorts after every other row.
const QString kTotal = QStringLiteral("zzzzzz");

// ---- the work table ---------------------------------------------------------

const QString kWorkColumns = QStringLiteral(
    "Naco1, Name1, Naco2, Name2, bTotal, cbegind_c, nbb_s, mbb_f, mbb, ndd_s, mdd_f, mdd, ncc_s, mcc_f, mcc,"
    " Sumd_s, Sumd_f, Sumd, Sumc_s, Sumc_f, Sumc, cendd_c, mend_s, mend_f, Mend");

// The table is dropped first so that one left over under the same name does not make CREATE fail.
// Money columns are BIGINT holding Money units, quantities are doubles, and the direction columns
// hold the text BalanceDirection returns.
void createWorkTable(EngineContext &ctx, const QString &name)
{
    try {
        ctx.db.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(name));
    } catch (const KdError &) {
    }
    // Codes and names as long as the archives keep them: nothing is cut.
    ctx.db.Execute(QStringLiteral(
        "CREATE TEMP TABLE %1 (Naco1 VARCHAR(60), Name1 VARCHAR(200), Naco2 VARCHAR(60), Name2 VARCHAR(200),"
        " bTotal INTEGER, cbegind_c VARCHAR(4), nbb_s DOUBLE PRECISION, mbb_f BIGINT, mbb BIGINT,"
        " ndd_s DOUBLE PRECISION, mdd_f BIGINT, mdd BIGINT, ncc_s DOUBLE PRECISION, mcc_f BIGINT, mcc BIGINT,"
        " Sumd_s DOUBLE PRECISION, Sumd_f BIGINT, Sumd BIGINT, Sumc_s DOUBLE PRECISION, Sumc_f BIGINT, Sumc BIGINT,"
        " cendd_c VARCHAR(4), mend_s DOUBLE PRECISION, mend_f BIGINT, Mend BIGINT)").arg(name));
    // The index follows the ORDER BY that writeGrid reads with.
    ctx.db.Execute(QStringLiteral("CREATE INDEX %1_key ON %1 (bTotal, Naco1, Naco2)").arg(name));
}

void dropWorkTable(EngineContext &ctx, const QString &name)
{
    try {
        ctx.db.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(name));
    } catch (const KdError &) {
    }
}

// Reads the figures only; writeGrid reads the codes and names itself.
SubjBalanceRec readRec(const KdReader &r)
{
    SubjBalanceRec rec;
    rec.cbegind_c = r.Text(QStringLiteral("cbegind_c"));
    rec.nbb_s = r.Double(QStringLiteral("nbb_s"));
    rec.mbb_f = units(r, QStringLiteral("mbb_f"));
    rec.mbb = units(r, QStringLiteral("mbb"));
    rec.ndd_s = r.Double(QStringLiteral("ndd_s"));
    rec.mdd_f = units(r, QStringLiteral("mdd_f"));
    rec.mdd = units(r, QStringLiteral("mdd"));
    rec.ncc_s = r.Double(QStringLiteral("ncc_s"));
    rec.mcc_f = units(r, QStringLiteral("mcc_f"));
    rec.mcc = units(r, QStringLiteral("mcc"));
    rec.Sumd_s = r.Double(QStringLiteral("Sumd_s"));
    rec.Sumd_f = units(r, QStringLiteral("Sumd_f"));
    rec.Sumd = units(r, QStringLiteral("Sumd"));
    rec.Sumc_s = r.Double(QStringLiteral("Sumc_s"));
    rec.Sumc_f = units(r, QStringLiteral("Sumc_f"));
    rec.Sumc = units(r, QStringLiteral("Sumc"));
    rec.cendd_c = r.Text(QStringLiteral("cendd_c"));
    rec.mend_s = r.Double(QStringLiteral("mend_s"));
    rec.mend_f = units(r, QStringLiteral("mend_f"));
    rec.Mend = units(r, QStringLiteral("Mend"));
    return rec;
}

// total becomes bTotal 1 in the table.
struct Names
{
    QString naco1, name1, naco2, name2;
    bool total = false;
};

QVariantList recValues(const Names &n, const SubjBalanceRec &r)
{
    // The order must match kWorkColumns one for one, 25 values. Money goes in as its units, so the
    // BIGINT columns hold it exactly.
    return {n.naco1, n.name1, n.naco2, n.name2, n.total ? 1 : 0, r.cbegind_c, r.nbb_s, qint64(r.mbb_f.units()),
            qint64(r.mbb.units()), r.ndd_s, qint64(r.mdd_f.units()), qint64(r.mdd.units()), r.ncc_s, qint64(r.mcc_f.units()), qint64(r.mcc.units()),
            r.Sumd_s, qint64(r.Sumd_f.units()), qint64(r.Sumd.units()), r.Sumc_s, qint64(r.Sumc_f.units()), qint64(r.Sumc.units()),
            r.cendd_c, r.mend_s, qint64(r.mend_f.units()), qint64(r.Mend.units())};
}

void insertRec(EngineContext &ctx, const QString &table, const Names &n, const SubjBalanceRec &r)
{
    // The placeholder count is the commas of kWorkColumns plus one, 25. A new column means
    // changing kWorkColumns, recValues and the CREATE together.
    ctx.db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, kWorkColumns, KdPlaceholders(kWorkColumns.count(QLatin1Char(',')) + 1)),
                   recValues(n, r));
}

// Signed sums of the statement's row (or of all of them): opening local
// debit minus credit, the rest as summed.
struct RawSums
{
    Money mbb, mdd, mcc, Sumd, Sumc, mbb_f, mdd_f, mcc_f, Sumd_f, Sumc_f;
    double nbb_s = 0, ndd_s = 0, ncc_s = 0, Sumd_s = 0, Sumc_s = 0;

    // Reads the column names that both the grouped query and the re-summing query in
    // filterWorkTable produce.
    static RawSums read(const KdReader &r)
    {
        RawSums s;
        s.mbb = units(r, QStringLiteral("mbb"));
        s.mdd = units(r, QStringLiteral("mdd"));
        s.mcc = units(r, QStringLiteral("mcc"));
        s.Sumd = units(r, QStringLiteral("Sumd"));
        s.Sumc = units(r, QStringLiteral("Sumc"));
        s.mbb_f = units(r, QStringLiteral("mbb_f"));
        s.mdd_f = units(r, QStringLiteral("mdd_f"));
        s.mcc_f = units(r, QStringLiteral("mcc_f"));
        s.Sumd_f = units(r, QStringLiteral("Sumd_f"));
        s.Sumc_f = units(r, QStringLiteral("Sumc_f"));
        s.nbb_s = r.Double(QStringLiteral("nbb_s"));
        s.ndd_s = r.Double(QStringLiteral("ndd_s"));
        s.ncc_s = r.Double(QStringLiteral("ncc_s"));
        s.Sumd_s = r.Double(QStringLiteral("Sumd_s"));
        s.Sumc_s = r.Double(QStringLiteral("Sumc_s"));
        return s;
    }
    // Sums signed values, so the grand total in FillSubjBalance nets debit and credit openings
    // against each other.
    void add(const RawSums &o)
    {
        mbb = mbb + o.mbb; mdd = mdd + o.mdd; mcc = mcc + o.mcc; Sumd = Sumd + o.Sumd; Sumc = Sumc + o.Sumc;
        mbb_f = mbb_f + o.mbb_f; mdd_f = mdd_f + o.mdd_f; mcc_f = mcc_f + o.mcc_f;
        Sumd_f = Sumd_f + o.Sumd_f; Sumc_f = Sumc_f + o.Sumc_f;
        nbb_s += o.nbb_s; ndd_s += o.ndd_s; ncc_s += o.ncc_s; Sumd_s += o.Sumd_s; Sumc_s += o.Sumc_s;
    }
};

// A row of the work table from the signed sums: the opening and closing
// local amounts without sign beside their direction, their quantity and
// foreign amount read in that direction.
SubjBalanceRec balanceRec(const RawSums &s, const QString &language)
{
    SubjBalanceRec r;
    Money opening = s.mbb;
    // Take mbb -100, mdd 30 and mcc 50. They give opening -100 and closing -120, which
    // BalanceDirection turns into 100 and 120, both credit, setting both flags.
    Money closing = s.mbb + s.mdd - s.mcc;
    bool openingCredit = false, closingCredit = false;
    r.cbegind_c = BalanceDirection(opening, openingCredit, language);
    r.cendd_c = BalanceDirection(closing, closingCredit, language);
    r.mbb = opening;
    r.Mend = closing;
    r.mdd = s.mdd; r.mcc = s.mcc; r.Sumd = s.Sumd; r.Sumc = s.Sumc;
    r.mdd_f = s.mdd_f; r.mcc_f = s.mcc_f; r.Sumd_f = s.Sumd_f; r.Sumc_f = s.Sumc_f;
    r.ndd_s = s.ndd_s; r.ncc_s = s.ncc_s; r.Sumd_s = s.Sumd_s; r.Sumc_s = s.Sumc_s;
    // Quantity and foreign amount take the direction of the local amount: with a credit opening,
    // nbb_s 5 is stored as -5.
    r.nbb_s = openingCredit ? -s.nbb_s : s.nbb_s;
    // Built from the raw signed sums, then turned to the closing direction as the opening ones
    // are.
    r.mend_s = s.nbb_s + s.ndd_s - s.ncc_s;
    r.mend_s = closingCredit ? -r.mend_s : r.mend_s;
    r.mbb_f = openingCredit ? -s.mbb_f : s.mbb_f;
    r.mend_f = s.mbb_f + s.mdd_f - s.mcc_f;
    r.mend_f = closingCredit ? -r.mend_f : r.mend_f;
    return r;
}

// Deletes the rows outside the closing range and direction with the total
// row, then inserts the total of the rows kept. True when rows are left.
bool filterWorkTable(EngineContext &ctx, const QString &table, const SubjQuery &q)
{
    QStringList keep;
    QVariantList params;
    // Bounds are read as Money and compared in units with Mend, which holds the closing without
    // sign. So a bound of 100 matches a debit 100 and a credit 100 alike.
    if (!q.StrYE1.trimmed().isEmpty()) {
        keep << QStringLiteral("Mend >= ?");
        params << qint64(Money::fromString(q.StrYE1.trimmed()).units());
    }
    if (!q.StrYE2.trimmed().isEmpty()) {
        keep << QStringLiteral("Mend <= ?");
        params << qint64(Money::fromString(q.StrYE2.trimmed()).units());
    }
    // IntDir 1 keeps debit closings and 2 keeps credit ones; any other value sets no direction.
    if (q.IntDir == 1 || q.IntDir == 2) {
        keep << QStringLiteral("cendd_c = ?");
        params << (q.IntDir == 1 ? QStringLiteral("借") : QStringLiteral("贷"));
    }
    // FillSubjBalance calls this only when a bound or direction is set, so keep is never empty
    // here. The total row is deleted in every case, since its figures stop matching once rows go.
    ctx.db.Execute(QStringLiteral("DELETE FROM %1 WHERE bTotal = 1 OR NOT (%2)").arg(table, keep.join(QStringLiteral(" AND "))),
                   params);
    // Each opening gets its sign back from cbegind_c, where only 贷 counts as credit. With signed
    // sums again, balanceRec can rebuild the total's directions.
    KdReader r = ctx.db.Query(QStringLiteral(
        "SELECT COUNT(*) AS n,"
        " SUM(CASE WHEN cbegind_c <> '贷' THEN nbb_s ELSE -nbb_s END) AS nbb_s,"
        " CAST(SUM(CASE WHEN cbegind_c <> '贷' THEN mbb_f ELSE -mbb_f END) AS BIGINT) AS mbb_f,"
        " CAST(SUM(CASE WHEN cbegind_c <> '贷' THEN mbb ELSE -mbb END) AS BIGINT) AS mbb,"
        " SUM(ndd_s) AS ndd_s, CAST(SUM(mdd_f) AS BIGINT) AS mdd_f, CAST(SUM(mdd) AS BIGINT) AS mdd,"
        " SUM(ncc_s) AS ncc_s, CAST(SUM(mcc_f) AS BIGINT) AS mcc_f, CAST(SUM(mcc) AS BIGINT) AS mcc,"
        " SUM(Sumd_s) AS Sumd_s, CAST(SUM(Sumd_f) AS BIGINT) AS Sumd_f, CAST(SUM(Sumd) AS BIGINT) AS Sumd,"
        " SUM(Sumc_s) AS Sumc_s, CAST(SUM(Sumc_f) AS BIGINT) AS Sumc_f, CAST(SUM(Sumc) AS BIGINT) AS Sumc"
        " FROM %1").arg(table));
    // When no row is kept, no total row is inserted and the caller writes no grid.
    if (!r.Next() || r.Long(QStringLiteral("n")) == 0)
        return false;
    // The kept rows' signed opening plus their movements is their closing.
    const RawSums total = RawSums::read(r);
    Names names{kTotal, kTotal, kTotal, kTotal, true};
    insertRec(ctx, table, names, balanceRec(total, ctx.values().cLanguage));
    return true;
}

// Gives 20 tab-separated fields: the opening direction, quantity, foreign amount and amount; four
// movement triples; then the same four for the closing. Local opening and closing always print
// without sign. The flags negate quantity and foreign amount for records that hold signed sums.
QString rowText(const EngineContext &ctx, const SubjBalanceRec &r, bool negateOpening, bool negateClosing)
{
    const QString format = GetNumFormat(ctx.values().iQuanDecDgt, true);
    const auto q = [&](double v) { return FormatNumber(v, format); };
    return QStringList{r.cbegind_c, q(negateOpening ? -r.nbb_s : r.nbb_s),
                       (negateOpening ? -r.mbb_f : r.mbb_f).toGroupedOrBlank(), r.mbb.abs().toGroupedOrBlank(),
                       q(r.ndd_s), r.mdd_f.toGroupedOrBlank(), r.mdd.toGroupedOrBlank(),
                       q(r.ncc_s), r.mcc_f.toGroupedOrBlank(), r.mcc.toGroupedOrBlank(),
                       q(r.Sumd_s), r.Sumd_f.toGroupedOrBlank(), r.Sumd.toGroupedOrBlank(),
                       q(r.Sumc_s), r.Sumc_f.toGroupedOrBlank(), r.Sumc.toGroupedOrBlank(),
                       r.cendd_c, q(negateClosing ? -r.mend_s : r.mend_s),
                       (negateClosing ? -r.mend_f : r.mend_f).toGroupedOrBlank(), r.Mend.abs().toGroupedOrBlank()}
        .join(QLatin1Char('\t'));
}

// Directions, codes and names are not checked, only the figures.
bool allZero(const SubjBalanceRec &r)
{
    return r.mbb.isZero() && r.mbb_f.isZero() && r.nbb_s == 0 && r.mdd.isZero() && r.mdd_f.isZero() && r.ndd_s == 0
        && r.mcc.isZero() && r.mcc_f.isZero() && r.ncc_s == 0 && r.Sumd.isZero() && r.Sumd_f.isZero()
        && r.Sumd_s == 0 && r.Sumc.isZero() && r.Sumc_f.isZero() && r.Sumc_s == 0 && r.mend_s == 0
        && r.mend_f.isZero() && r.Mend.isZero();
}

// Adds a row to a group record whose opening and closing are signed.
void addToGroup(SubjBalanceRec &group, const SubjBalanceRec &r)
{
    // A row marked 借 adds its opening and closing and any other row subtracts them. Row A with
    // opening 100 借 and row B with opening 40 贷 give group mbb 60.
    const bool openDebit = r.cbegind_c == QStringLiteral("借");
    const bool closeDebit = r.cendd_c == QStringLiteral("借");
    group.nbb_s += openDebit ? r.nbb_s : -r.nbb_s;
    group.mbb_f = group.mbb_f + (openDebit ? r.mbb_f : -r.mbb_f);
    group.mbb = group.mbb + (openDebit ? r.mbb : -r.mbb);
    group.mend_s += closeDebit ? r.mend_s : -r.mend_s;
    group.mend_f = group.mend_f + (closeDebit ? r.mend_f : -r.mend_f);
    group.Mend = group.Mend + (closeDebit ? r.Mend : -r.Mend);
    group.ndd_s += r.ndd_s; group.mdd_f = group.mdd_f + r.mdd_f; group.mdd = group.mdd + r.mdd;
    group.ncc_s += r.ncc_s; group.mcc_f = group.mcc_f + r.mcc_f; group.mcc = group.mcc + r.mcc;
    group.Sumd_s += r.Sumd_s; group.Sumd_f = group.Sumd_f + r.Sumd_f; group.Sumd = group.Sumd + r.Sumd;
    group.Sumc_s += r.Sumc_s; group.Sumc_f = group.Sumc_f + r.Sumc_f; group.Sumc = group.Sumc + r.Sumc;
}

// Rows come in bTotal, Naco1, Naco2 order, so one first-level code's rows are adjacent and the
// total row comes last. A subtotal is written when Naco1 changes and before the total row. With
// bMX each row also gets a detail line and the subtotal is headed by a label; without it only
// subtotals are written, headed by the group's code and name.
void writeGrid(EngineContext &ctx, const QString &table, const SubjQuery &q, bool bMX, ReportSink &sink)
{
    const QString tab = QStringLiteral("\t");
    KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM %1 ORDER BY bTotal, Naco1, Naco2").arg(table));
    SubjBalanceRec group;
    QString groupCode, groupName;
    bool anyRow = false;
    // An empty groupCode means no group is open, and clearing it after writing makes a second call
    // do nothing. The directions are named from the signs of the group's signed sums.
    const auto writeGroup = [&] {
        if (groupCode.isEmpty())
            return;
        group.cbegind_c = SideDirection(group.mbb);
        group.cendd_c = SideDirection(group.Mend);
        const QString head = bMX ? QStringLiteral("小计：") + tab + tab + tab + tab
                                 : groupCode + tab + groupName + tab + tab + tab;
        sink.addRow(head + SubjBalance::SubjSubtotalRowText(ctx, group));
        ClearSubjBalanceRec(group);
        groupCode.clear();
    };
    // The credit line column is filled only when IntInclude is 2 or more, with one GetDwCredit
    // lookup per detail row.
    const bool withCredit = q.IntInclude >= 2;
    while (r.Next()) {
        const SubjBalanceRec rec = readRec(r);
        if (r.Int(QStringLiteral("bTotal")) == 1) {
            writeGroup();
            sink.addRow(QStringLiteral("合计：") + tab + tab + tab + tab + SubjBalance::SubjBalanceRowText(ctx, rec));
            // The total row is last in the order, so leaving the loop here skips no row.
            break;
        }
        // All-zero rows neither print nor open a group.
        if (allZero(rec))
            continue;
        const QString naco1 = r.Text(QStringLiteral("Naco1"));
        // anyRow stops the first row from closing a group that was never opened.
        if (anyRow && naco1 != groupCode)
            writeGroup();
        anyRow = true;
        groupCode = naco1;
        groupName = r.Text(QStringLiteral("Name1"));
        addToGroup(group, rec);
        sink.progress(QStringLiteral("正在处理(%1,%2)的数据").arg(groupName, r.Text(QStringLiteral("Name2"))));
        if (bMX) {
            const QString naco2 = r.Text(QStringLiteral("Naco2"));
            const Money credit = withCredit ? GetDwCredit(ctx, naco2).iLine : Money();
            sink.addRow(QStringList{naco1, groupName, naco2, r.Text(QStringLiteral("Name2")),
                                    SubjBalance::SubjBalanceRowText(ctx, rec), credit.toGroupedOrBlank()}
                            .join(QLatin1Char('\t')));
        }
    }
}

} // namespace

void ClearSubjBalanceRec(SubjBalanceRec &rec) { rec = SubjBalanceRec(); }

// -250 gives 250, negated true and 贷, or Cr unless the language is exactly CN. Zero gives 平 or -,
// with negated false and the amount unchanged.
QString BalanceDirection(Money &amount, bool &negated, const QString &language)
{
    const bool cn = language == QLatin1String("CN");
    negated = false;
    if (amount > Money())
        return cn ? QStringLiteral("借") : QStringLiteral("Dr");
    if (amount < Money()) {
        amount = -amount;
        negated = true;
        return cn ? QStringLiteral("贷") : QStringLiteral("Cr");
    }
    return cn ? QStringLiteral("平") : QStringLiteral("-");
}

// An empty side counts as AR. For AR a positive value is 借, and for any other side it is 贷, so 500
// on a payables side gives 贷. Zero gives 平 whatever the language.
QString SideDirection(Money value, const QString &side)
{
    const bool ar = side.isEmpty() || side == QLatin1String("AR");
    if (value.isZero())
        return QStringLiteral("平");
    const bool positive = value > Money();
    return positive == ar ? QStringLiteral("借") : QStringLiteral("贷");
}

namespace SubjBalance {

QString SubjBalanceRowText(const EngineContext &ctx, const SubjBalanceRec &rec)
{
    return rowText(ctx, rec, false, false);
}

QString SubjSubtotalRowText(const EngineContext &ctx, const SubjBalanceRec &signedRec)
{
    // A group record holds signed sums, so quantity and foreign amount are flipped where the
    // direction is credit, to match the unsigned local amounts beside them.
    return rowText(ctx, signedRec, signedRec.cbegind_c == QStringLiteral("贷"), signedRec.cendd_c == QStringLiteral("贷"));
}

// Any character of gcTmpTag and gcRndNo outside letters, digits and underscore becomes an
// underscore. The whole name is cut to 63 characters, the identifier length PostgreSQL keeps.
QString WorkTableName(const EngineContext &ctx)
{
    QString tag = gcTmpTag + gcRndNo;
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    return QStringLiteral("XBalance01_%1_%2").arg(ctx.values().cFlag, tag).left(63);
}

QString Sql(const EngineContext &ctx, const SubjQuery &q, const QString &queryCode, const QString &subjectCode,
            QVariantList &params)
{
    const SessionContext &s = ctx.values();
    // Grouping by cDwCCode or cDwDCode reads from LedgerView instead of Ap_Detail.
    const bool viaView = q.StrFLXM == QLatin1String("cDwCCode") || q.StrFLXM == QLatin1String("cDwDCode");
    const QString source = viaView ? LedgerView(ctx) : QStringLiteral("Ap_Detail");
    const QString flColumn = ledgerColumn(q.StrFLXM);
    const QString mxColumn = ledgerColumn(q.StrMXXM);
    const QString cxColumn = ledgerColumn(q.StrCXXM);
    const Archives a = archivesOf(q, flColumn, mxColumn);
    // valueList appends its values first because its text comes first, followed by month2, cFlag
    // and each condition's values in the order their text is added. archiveRangeCondition sits
    // last in the outer text and appends last; objectColumns is not given params.
    QString grouped = QStringLiteral("SELECT %1, %2 FROM %3 t INNER JOIN code ON code.ccode = t.cCode")
                          .arg(keyColumns(a), valueList(s.cLocalExchName, params, q.IntMonth1), source);
    // Every row up to the end month counts, with iFlag below 5 and both grouping columns set, and
    // only for codes whose cOther equals cFlag.
    grouped += QStringLiteral(" WHERE t.iSignSeq <= ? AND t.iFlag < 5 AND t.%1 IS NOT NULL AND t.%2 IS NOT NULL"
                              " AND code.cOther = ?")
                   .arg(flColumn, mxColumn);
    params << q.IntMonth2 << s.cFlag;
    grouped += strcodeCondition(q.strcode);
    grouped += queryObjectCondition(cxColumn, queryCode, params);
    grouped += subjectCondition(ctx, subjectCode, params);
    grouped += rangeCondition(q, params);
    grouped += QStringLiteral(" GROUP BY %1").arg(groupKeys(a));
    return QStringLiteral("SELECT %1, gr.* FROM (%2) gr%3 WHERE 1 = 1%4 ORDER BY NaCo1, NaCo2")
        .arg(objectColumns(q, a), grouped, a.joins, archiveRangeCondition(q, a, params));
}

bool FillSubjBalance(EngineContext &ctx, const SubjQuery &q, const QString &queryCode, const QString &subjectCode,
                     bool bMX, ReportSink &sink)
{
    // Declared outside the try so the catch can drop a table that was already made.
    QString table;
    try {
        table = checkedName(WorkTableName(ctx));
        // commit is reached only when every step up to the grid has succeeded.
        KdReportTransaction transaction(ctx.db, KdPlan::HashGroups);
        QVariantList params;
        const QString sql = Sql(ctx, q, queryCode, subjectCode, params);
        createWorkTable(ctx, table);
        const QString language = ctx.values().cLanguage;
        // The grand total comes from the signed raw sums, not from the stored unsigned rows:
        // openings of +100 and -40 give a total opening of 60 debit.
        RawSums total;
        int rows = 0;
        {
            // One COPY (one prepared insert on SQLite), not a round trip per row.
            KdBulkInsert staged(ctx.db, table, kWorkColumns.split(QStringLiteral(", ")));
            for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
                const RawSums sums = RawSums::read(r);
                total.add(sums);
                const Names names{r.Text(QStringLiteral("NaCo1")), r.Text(QStringLiteral("Name1")),
                                  r.Text(QStringLiteral("NaCo2")), r.Text(QStringLiteral("Name2"))};
                staged.AddRow(recValues(names, balanceRec(sums, language)));
                ++rows;
            }
            // Finish runs inside the block, so every staged row is in the table before the total
            // row is inserted and the table is read.
            staged.Finish();
        }
        // With no rows there is no total row and no grid, but the transaction still commits and
        // the table is dropped.
        if (rows > 0) {
            insertRec(ctx, table, Names{kTotal, kTotal, kTotal, kTotal, true}, balanceRec(total, language));
            sink.progress(QStringLiteral("正在处理(合计)的数据"));
            // filterWorkTable rebuilds the total itself; without a filter, the total inserted
            // above stands.
            const bool filtered = !q.StrYE1.trimmed().isEmpty() || !q.StrYE2.trimmed().isEmpty() || q.IntDir == 1
                || q.IntDir == 2;
            if (!filtered || filterWorkTable(ctx, table, q))
                writeGrid(ctx, table, q, bMX, sink);
        }
        transaction.commit();
    } catch (const KdError &e) {
        // The sink is told to discard what it was given, and the error's text goes to the messages
        // as a warning.
        sink.discard();
        ctx.messages.add(e.description(), MsgStyle::Warning);
        if (!table.isEmpty())
            dropWorkTable(ctx, table);
        return false;
    }
    // On success the work table is dropped after the commit.
    dropWorkTable(ctx, table);
    return true;
}

} // namespace SubjBalance
