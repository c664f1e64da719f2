/*
 * Builds the SQL fragments that the subject ledgers splice into their statements over ledger rows
 * `t` joined with `code`: the fifteen sum columns, the conditions on the query object, the subject
 * and a range, and the archive joins that name grouped rows. Every builder appends its bound
 * values to the caller's `params` in the same order as its `?` marks, so fragments must be
 * concatenated in the order they were built. Any name written into SQL text first goes through
 * checkedName. archivesOf decides once which archives are joined and under which aliases, and
 * keyColumns, groupKeys, orderKeys, archiveRangeCondition and objectColumns all read that result,
 * so grouping, ordering, range and naming agree.
 */
#include "reports/subjectsql.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/zzledger.h"
#include "reports/subjectbalance.h"
#include "kit/kdlike.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace SubjSql {

namespace {

// Amount sums are cast to BIGINT so that they come back as whole integer units, which units() then
// reads with Long.
QString sumOf(const QString &expr, const QString &as)
{
    return QStringLiteral("CAST(SUM(%1) AS BIGINT) AS %2").arg(expr, as);
}
// Quantity sums are not cast, so fractional quantities keep their decimals; callers read them with
// Double.
QString quantitySumOf(const QString &expr, const QString &as)
{
    return QStringLiteral("SUM(%1) AS %2").arg(expr, as);
}

} // namespace

QString checkedName(const QString &name)
{
    // Accepts a letter or underscore followed by up to 62 letters, digits or underscores, so 1 to
    // 63 characters. An empty name, or one with a dot, space or quote, throws, because the name is
    // spliced into SQL text rather than bound.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!valid.match(name).hasMatch())
        throw KdError(QStringLiteral("账表对象“%1”无效。").arg(name));
    return name;
}

// The ledger column of a dimension. The general ledger's own column names
// (kept when the general ledger holds the counterparty accounts) are
// columns of the voucher lines, not of the subsidiary ledger: they read the
// ledger's column of the same object.
QString ledgerColumn(const QString &column)
{
    static const QHash<QString, QString> glColumns{
        {QStringLiteral("csup_id"), QStringLiteral("cDwCode")},  {QStringLiteral("ccus_id"), QStringLiteral("cDwCode")},
        {QStringLiteral("cdept_id"), QStringLiteral("cDeptCode")}, {QStringLiteral("citem_id"), QStringLiteral("cItemCode")},
        {QStringLiteral("cName"), QStringLiteral("cPerson")}};
    // A name missing from the map passes through unchanged. Both counterparty columns map to the
    // same ledger column. The mapped name is still checked before it is returned.
    return checkedName(glColumns.value(column, column));
}

// Case-insensitive, so "code" and "CODE" both name the subjects' table.
bool isCodeTable(const QString &table) { return table.compare(QLatin1String("Code"), Qt::CaseInsensitive) == 0; }

// The fifteen sums: opening before M1, period M1..M2, year 1..M2 (the
// statement keeps periods up to M2 only). Foreign amounts leave out the
// home currency, quantities the subjects without a measure unit.
QString valueList(const QString &local, QVariantList &params, int m1)
{
    QStringList v;
    // Wraps a value in a CASE that yields 0 outside the window, so one SUM over all rows gives
    // each window's total in a single pass.
    const auto period = [&](const QString &when, const QString &then) {
        return QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(when, then);
    };
    const QString before = QStringLiteral("t.iSignSeq < ?");
    const QString within = QStringLiteral("t.iSignSeq >= ?");
    // Rows with an iSignSeq of 0 or less are left out of the year sums. When m1 is above 0, they
    // still count toward mbb.
    const QString year = QStringLiteral("t.iSignSeq > 0");
    v << sumOf(period(before, QStringLiteral("t.iDAmount - t.iCAmount")), QStringLiteral("mbb"))
      << sumOf(period(within, QStringLiteral("t.iDAmount")), QStringLiteral("mdd"))
      << sumOf(period(within, QStringLiteral("t.iCAmount")), QStringLiteral("mcc"))
      << sumOf(period(year, QStringLiteral("t.iDAmount")), QStringLiteral("Sumd"))
      << sumOf(period(year, QStringLiteral("t.iCAmount")), QStringLiteral("Sumc"));
    // One m1 for each `?` in the first five columns: mbb's before, and mdd's and mcc's within.
    // Sumd and Sumc have no placeholder.
    params << m1 << m1 << m1;
    const QString foreign = QStringLiteral("t.cexch_name = ?");
    // The foreign test comes first in the generated CASE, so each column binds the local currency
    // before its m1. With m1 = 4 and local L, the full list is 4,4,4, L,4, L,4, L,4, L, L, 4,4,4,
    // which is 14 values.
    const auto f = [&](const QString &when, const QString &then, const QString &as) {
        params << local;
        // Only the before and within windows carry a `?`. The year test has none, so no m1 is
        // bound for it.
        if (when == before || when == within)
            params << m1;
        return sumOf(QStringLiteral("CASE WHEN %1 THEN 0 ELSE %2 END").arg(foreign, period(when, then)), as);
    };
    v << f(before, QStringLiteral("t.iDAmount_f - t.iCAmount_f"), QStringLiteral("mbb_f"))
      << f(within, QStringLiteral("t.iDAmount_f"), QStringLiteral("mdd_f"))
      << f(within, QStringLiteral("t.iCAmount_f"), QStringLiteral("mcc_f"))
      << f(year, QStringLiteral("t.iDAmount_f"), QStringLiteral("Sumd_f"))
      << f(year, QStringLiteral("t.iCAmount_f"), QStringLiteral("Sumc_f"));
    const auto s = [&](const QString &when, const QString &then, const QString &as) {
        if (when == before || when == within)
            params << m1;
        // Rows whose subject has a NULL cmeasure add 0. This needs the statement to join the
        // subjects' table as `code`.
        return quantitySumOf(QStringLiteral("CASE WHEN code.cmeasure IS NULL THEN 0 ELSE %1 END").arg(period(when, then)),
                             as);
    };
    v << s(before, QStringLiteral("t.iDAmount_s - t.iCAmount_s"), QStringLiteral("nbb_s"))
      << s(within, QStringLiteral("t.iDAmount_s"), QStringLiteral("ndd_s"))
      << s(within, QStringLiteral("t.iCAmount_s"), QStringLiteral("ncc_s"))
      << s(year, QStringLiteral("t.iDAmount_s"), QStringLiteral("Sumd_s"))
      << s(year, QStringLiteral("t.iCAmount_s"), QStringLiteral("Sumc_s"));
    return v.join(QStringLiteral(", "));
}

bool isLeafSubject(const EngineContext &ctx, const QString &code)
{
    // Reads the subject's bend flag as a bool. The caller uses it to pick an exact match over a
    // prefix match.
    return ctx.db.Scalar(QStringLiteral("SELECT bend FROM code WHERE ccode = ?"), {code}).toBool();
}


bool isDebitSubject(const EngineContext &ctx, const QString &code)
{
    // The subject's bproperty flag as a bool. The three-column ledger uses it to sign quantity and
    // foreign balances on a level balance.
    return ctx.db.Scalar(QStringLiteral("SELECT bproperty FROM code WHERE ccode = ?"), {code}).toBool();
}

Money units(const KdReader &r, const QString &field)
{
    // A column named after a money column reads as Money; a cast sum as units.
    const QVariant value = r.Value(field);
    // An uncast column already arrives as Money. A BIGINT sum is read as a 64-bit count of units.
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    return Money::fromUnits(r.Long(field));
}

QString queryObjectCondition(const QString &column, const QString &code, QVariantList &params)
{
    const QString x = code.trimmed();
    // A blank code adds neither a condition nor a parameter.
    if (x.isEmpty())
        return {};
    static const QStringList prefixed{QStringLiteral("cDwCCode"), QStringLiteral("cDwDCode"), QStringLiteral("cDeptCode")};
    // For class, district and department columns, KdLikePrefix's value is bound to a LIKE with '!'
    // as escape, so a code also matches its sub-codes. Any other column is compared for equality.
    if (prefixed.contains(column)) {
        params << KdLikePrefix(x);
        return QStringLiteral(" AND t.%1 LIKE ? ESCAPE '!'").arg(column);
    }
    params << x;
    return QStringLiteral(" AND t.%1 = ?").arg(column);
}

QString subjectCondition(const EngineContext &ctx, const QString &subject, QVariantList &params)
{
    const QString s = subject.trimmed();
    if (s.isEmpty())
        return {};
    // A leaf is matched exactly. A parent binds a prefix LIKE, so its sub-subjects are included.
    // Each call costs one lookup in the subjects' table.
    if (isLeafSubject(ctx, s)) {
        params << s;
        return QStringLiteral(" AND t.cCode = ?");
    }
    params << KdLikePrefix(s);
    return QStringLiteral(" AND t.cCode LIKE ? ESCAPE '!'");
}

QString strcodeCondition(const QString &strcode)
{
    // Only the two known condition strings map to flag tests on `code`. Blank text adds nothing,
    // and any other text throws.
    if (strcode == kSubjDeptCondition)
        return QStringLiteral(" AND code.bdept <> 0");
    if (strcode == kSubjItemCondition)
        return QStringLiteral(" AND code.bitem <> 0");
    if (!strcode.trimmed().isEmpty())
        throw KdError(QStringLiteral("科目条件无效。"));
    return {};
}

int lastClosedPeriod(const EngineContext &ctx)
{
    const int c = ctx.values().iLastClosedPeriod;
    // Period 13 maps to 0, so with a closed year every period after 0 counts as open.
    return c == 13 ? 0 : c;
}

// Example: with period 3 last closed, periods 1 to 3 are closed and 4 on are open. Period 0 is
// always open.
bool isPeriodOpen(const EngineContext &ctx, int period) { return period == 0 || period > lastClosedPeriod(ctx); }

QString debitDirection(Money balance)
{
    if (balance > Money())
        return QStringLiteral("借");
    // Money() serves as zero: positive is debit, negative is credit, and zero is level.
    return balance < Money() ? QStringLiteral("贷") : QStringLiteral("平");
}

bool isCounterparty(const QString &table, const QString &name)
{
    // Only the abbreviated-name columns of Customer and Vendor count. A full-name column is not
    // treated as a counterparty.
    return (table == QLatin1String("Customer") && name == QLatin1String("cCusAbbName"))
        || (table == QLatin1String("Vendor") && name == QLatin1String("cVenAbbName"));
}

QString fullNameExpr(const QString &alias, const QString &table)
{
    // Any table other than Customer takes the Vendor columns. The CASE falls back to the
    // abbreviated name when the full name is empty or NULL.
    const QString full = table == QLatin1String("Customer") ? QStringLiteral("cCusName") : QStringLiteral("cVenName");
    const QString abbr = table == QLatin1String("Customer") ? QStringLiteral("cCusAbbName") : QStringLiteral("cVenAbbName");
    return QStringLiteral("CASE WHEN %1.%2 <> '' THEN %1.%2 ELSE %1.%3 END").arg(alias, full, abbr);
}

QString groupKey(const QString &column)
{
    return QStringLiteral("lower(t.%1)").arg(column);
}

Archives archivesOf(const SubjQuery &q, const QString &flColumn, const QString &mxColumn)
{
    Archives a;
    const auto join = [&](const QString &table, const QString &alias, const QString &code, const QString &key) {
        // Archives join the grouped rows `gr` by their key columns, once per group. The table and
        // code names are checked, and the alias is always one of the fixed literals below.
        a.joins += QStringLiteral(" INNER JOIN %1 %2 ON %2.%3 = NoCase(gr.%4)").arg(checkedName(table), alias, checkedName(code), key);
    };
    const QString subjectKey = groupKey(QStringLiteral("cCode"));
    // For the subjects' table, the key is the ledger's subject column rather than flColumn.
    if (isCodeTable(q.FLTable)) {
        a.fl = QStringLiteral("code");
        a.flKey = subjectKey;
        join(QStringLiteral("code"), a.fl, QStringLiteral("ccode"), QStringLiteral("FLKey"));
    } else {
        a.fl = QStringLiteral("fl");
        a.flKey = groupKey(flColumn);
        join(q.FLTable, a.fl, q.FLCode, QStringLiteral("FLKey"));
    }
    if (isCodeTable(q.MXTable)) {
        a.mx = QStringLiteral("code");
        a.mxKey = subjectKey;
        // When both objects are the subjects' table, both aliases are "code", so it is joined once
        // and both keys are lower(t.cCode).
        if (a.fl != a.mx)
            join(QStringLiteral("code"), a.mx, QStringLiteral("ccode"), QStringLiteral("MXKey"));
    } else if (q.MXTable.compare(q.FLTable, Qt::CaseInsensitive) == 0 && q.MXCode == q.FLCode && mxColumn == flColumn) {
        a.mx = a.fl;
        a.mxKey = a.flKey;
    } else {
        a.mx = QStringLiteral("mx");
        a.mxKey = groupKey(mxColumn);
        join(q.MXTable, a.mx, q.MXCode, QStringLiteral("MXKey"));
    }
    // The code columns are qualified with the alias chosen above, so they name whichever archive
    // row was joined.
    a.flCode = a.fl + QLatin1Char('.') + checkedName(q.FLCode);
    a.mxCode = a.mx + QLatin1Char('.') + checkedName(q.MXCode);
    return a;
}

QString keyColumns(const Archives &a)
{
    return QStringLiteral("%1 AS FLKey, %2 AS MXKey").arg(a.flKey, a.mxKey);
}

// The same key twice sorts and compares every row twice over.
QString groupKeys(const Archives &a)
{
    return a.flKey == a.mxKey ? a.flKey : a.flKey + QStringLiteral(", ") + a.mxKey;
}

QString orderKeys(const Archives &a)
{
    // Orders by the grouped rows' column aliases, which keyColumns defines, rather than by the
    // expressions.
    return a.flKey == a.mxKey ? QStringLiteral("FLKey") : QStringLiteral("FLKey, MXKey");
}

namespace {

// The codes of a range as bound values.
QString rangeIn(const SubjQuery &q, const QString &table, QVariantList &params)
{
    QStringList marks;
    // Adds one mark and one bound value for each code, in the range's order.
    for (const QString &code : q.StrIn.codes) {
        marks << QStringLiteral("?");
        params << code;
    }
    return QStringLiteral(" AND %1.%2 IN (%3)").arg(table, checkedName(q.StrIn.column), marks.join(QLatin1Char(',')));
}

} // namespace

QString rangeCondition(const SubjQuery &q, QVariantList &params)
{
    if (q.StrIn.isEmpty())
        return {};
    QString sql;
    // The item class is tested on ledger rows before grouping.
    if (!q.StrIn.itemClass.isEmpty()) {
        sql += QStringLiteral(" AND t.cItem_class = ?");
        params << q.StrIn.itemClass;
    }
    // Only a range of subjects is tested here, since `code` is joined to the ledger rows. A range
    // over another archive is applied after grouping by archiveRangeCondition.
    if (isCodeTable(q.StrIn.table))
        sql += rangeIn(q, QStringLiteral("code"), params);
    return sql;
}

QString archiveRangeCondition(const SubjQuery &q, const Archives &a, QVariantList &params)
{
    if (q.StrIn.isEmpty() || isCodeTable(q.StrIn.table))
        return {};
    // A range on the grouping object's table (ignoring case) tests the fl alias; any other range
    // tests the mx alias.
    return rangeIn(q, q.StrIn.table.compare(q.FLTable, Qt::CaseInsensitive) == 0 ? a.fl : a.mx, params);
}

QString objectColumns(const SubjQuery &q, const Archives &a, bool fullNames)
{
    const QString flName = a.fl + QLatin1Char('.') + checkedName(q.FLName);
    const QString mxName = a.mx + QLatin1Char('.') + checkedName(q.MXName);
    const QString name1 = fullNames && isCounterparty(q.FLTable, q.FLName) ? fullNameExpr(a.fl, q.FLTable) : flName;
    // The full-name expression is used in at most one of the two name columns. When the grouping
    // object is a counterparty, the detail column keeps its plain name.
    const QString name2 = fullNames && !isCounterparty(q.FLTable, q.FLName) && isCounterparty(q.MXTable, q.MXName)
        ? fullNameExpr(a.mx, q.MXTable)
        : mxName;
    return QStringLiteral("%1 AS NaCo1, %2 AS Name1, %3 AS NaCo2, %4 AS Name2").arg(a.flCode, name1, a.mxCode, name2);
}


} // namespace SubjSql
