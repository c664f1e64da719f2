/*
 * Shared services of the ledger reports over EngineContext. They cover side-dependent names,
 * allow-lists that gate column names before they enter SQL text, period texts of the account year,
 * subject lookups in Code, book formats, and per-key column widths kept in gl_myoutput. Each
 * function reads the context or runs its own query; the only state kept between calls is the two
 * static column lists.
 */
#include "reports/reportservices.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/zzpubfun.h"

namespace {

// The allow-list handed to KdDatabase::checkedName by CheckedDimension, built once on first use.
const QStringList &dimensionColumns()
{
    static const QStringList columns{
        QStringLiteral("cDwCode"),  QStringLiteral("cDwCCode"), QStringLiteral("cHDwCode"),
        QStringLiteral("cDwDCode"), QStringLiteral("cDeptCode"), QStringLiteral("cHDptCode"),
        QStringLiteral("cPerson"),  QStringLiteral("cHPsnCode"), QStringLiteral("cInvCode"),
        QStringLiteral("cInvCCode")};
    return columns;
}

// Allow-list for CheckedNameColumn, in the same order as the dimension columns.
const QStringList &nameColumns()
{
    static const QStringList columns{
        QStringLiteral("cDwName"),     QStringLiteral("cDWCName"),    QStringLiteral("cHDwName"),
        QStringLiteral("cDCName"),     QStringLiteral("cDepName"),    QStringLiteral("cHDepName"),
        QStringLiteral("cPersonName"), QStringLiteral("cHPersonName"), QStringLiteral("cInvName"),
        QStringLiteral("cInvCName")};
    return columns;
}

} // namespace

QString LedgerView(const EngineContext &ctx)
{
    return ctx.isReceivables() ? QStringLiteral("Ap_DetailCust") : QStringLiteral("Ap_DetailVend");
}

QString CounterpartyWord(const EngineContext &ctx)
{
    return ctx.isReceivables() ? QStringLiteral("客户") : QStringLiteral("供应商");
}

QString CheckedDimension(const QString &column)
{
    return KdDatabase::checkedName(column, dimensionColumns());
}

QString CheckedNameColumn(const QString &column)
{
    return KdDatabase::checkedName(column, nameColumns());
}

QString PeriodText(const EngineContext &ctx, int monthIndex)
{
    // The period count is pubFun's period count when it has any, else 12. Any index outside
    // 0..count-1 gives "". Example: index 2 gives the account year + ".03".
    const int count = ctx.pubFun && ctx.pubFun->Periods().Count() > 0 ? ctx.pubFun->Periods().Count() : 12;
    if (monthIndex < 0 || monthIndex >= count)
        return {};
    return QStringLiteral("%1.%2").arg(ctx.values().iYear).arg(monthIndex + 1, 2, 10, QLatin1Char('0'));
}

QStringList PeriodTexts(const EngineContext &ctx)
{
    const int count = ctx.pubFun && ctx.pubFun->Periods().Count() > 0 ? ctx.pubFun->Periods().Count() : 12;
    QStringList texts;
    // Each entry comes from PeriodText, so the list has exactly that period count.
    for (int i = 0; i < count; ++i)
        texts << PeriodText(ctx, i);
    return texts;
}

QString SubjName(const EngineContext &ctx, const QString &code)
{
    const QVariant name = ctx.db.Scalar(QStringLiteral("SELECT ccode_name FROM Code WHERE ccode = ?"), {code});
    // No row or a NULL name gives "" rather than a null text.
    return name.isValid() && !name.isNull() ? name.toString().trimmed() : QString();
}

QStringList SubjListEntries(const EngineContext &ctx, int kind)
{
    // Kind 15 selects the subjects whose cother is AR; every other kind selects AP.
    const QString side = kind == 15 ? QStringLiteral("AR") : QStringLiteral("AP");
    QStringList entries;
    KdReader r = ctx.db.Query(QStringLiteral("SELECT ccode, ccode_name FROM Code WHERE cother = ? ORDER BY ccode"),
                              {side});
    while (r.Next())
        entries << r.Text(QStringLiteral("ccode")).trimmed() + QLatin1Char(' ')
                       + r.Text(QStringLiteral("ccode_name")).trimmed();
    return entries;
}

QStringList BookFormats(const EngineContext &ctx, const QString &subject)
{
    QStringList formats{QStringLiteral("金额式")};
    bool foreign = true, quantity = true;
    if (!subject.isEmpty()) {
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cexch_name, cmeasure FROM Code WHERE ccode = ?"), {subject});
        // With a subject, both flags start false, so an unknown code offers only 金额式. A non-blank
        // currency or measure column turns on its format, and both together add the fourth.
        foreign = quantity = false;
        if (r.Next()) {
            foreign = !r.Text(QStringLiteral("cexch_name")).trimmed().isEmpty();
            quantity = !r.Text(QStringLiteral("cmeasure")).trimmed().isEmpty();
        }
    }
    if (foreign)
        formats << QStringLiteral("外币金额式");
    if (quantity)
        formats << QStringLiteral("数量金额式");
    if (foreign && quantity)
        formats << QStringLiteral("数量外币式");
    return formats;
}

QMap<int, int> ReadColWidths(const EngineContext &ctx, const QString &key, int formatIndex)
{
    QMap<int, int> widths;
    KdReader r = ctx.db.Query(
        QStringLiteral("SELECT cFieldNum, ilength FROM gl_myoutput WHERE cauth = ? AND csqrmode = ?"),
        {key, formatIndex});
    while (r.Next()) {
        bool ok = false;
        // cFieldNum is stored as text. Rows whose text is not a non-negative integer are skipped,
        // and a later row for the same column replaces an earlier one.
        const int column = r.Text(QStringLiteral("cFieldNum")).trimmed().toInt(&ok);
        if (ok && column >= 0)
            widths.insert(column, int(r.Long(QStringLiteral("ilength"))));
    }
    return widths;
}

void SaveColWidths(const EngineContext &ctx, const QString &key, int formatIndex, const QVector<int> &widths)
{
    // An empty list leaves the stored widths as they are instead of deleting them.
    if (widths.isEmpty())
        return;
    KdTransaction tx(ctx.db);
    // Old rows are deleted before the insert in the same transaction, so the key and format end
    // with exactly one row per column 0..n-1.
    ctx.db.Execute(QStringLiteral("DELETE FROM gl_myoutput WHERE cauth = ? AND csqrmode = ?"), {key, formatIndex});
    KdStatement insert =
        ctx.db.Prepare(QStringLiteral("INSERT INTO gl_myoutput (cauth, csqrmode, cFieldNum, ilength) VALUES (?, ?, ?, ?)"));
    for (int col = 0; col < widths.size(); ++col)
        insert.Execute({key, formatIndex, QString::number(col), widths.at(col)});
    tx.commit();
}

ZzLedgerStyle LedgerStyle(const EngineContext &ctx)
{
    return ZzLedger::ReadLedgerStyle(ctx.db);
}

ZzBookOptions BookOptions(const EngineContext &ctx)
{
    return ZzLedger::ReadBookOptions(ctx.db);
}

QString LedgerDayText(int n)
{
    // 0..99 are built from two digits directly, so 7 gives "07". Other values are zero-padded to
    // width 2 by arg, so 123 stays "123".
    if (n >= 0 && n < 100) {
        const QChar digits[] = {QChar(char16_t(u'0' + n / 10)), QChar(char16_t(u'0' + n % 10))};
        return QString(digits, 2);
    }
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
