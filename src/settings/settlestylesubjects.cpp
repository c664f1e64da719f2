/*
 * Reads, checks, writes and deletes this side's settlement-style subject rows in Ap_SStyleCode,
 * one per style, currency and side (cFlag). Load fills a ShownRows snapshot before it reads the
 * rows it returns. Write and Remove each open a transaction and take the row with a no-op update.
 * They compare it with the snapshot through changedSinceShown, and only then change it, reread the
 * snapshot for that id and commit. A refusal returns before the commit is reached.
 */
#include "settings/settlestylesubjects.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/shownrows.h"
#include "common/subjectcodes.h"
#include "documents/documentlookups.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "settings/subjectsettings.h"

namespace {

// Takes the written row and compares it with the one shown: the refusal
// naming it, "" when it is as shown.
QString changedSinceShown(const EngineContext &ctx, const SettleStyleRow &row, const ShownRows &shown)
{
    // Updating cCode to itself takes the row's write lock inside the caller's transaction, so the
    // row cannot change between this comparison and the write that follows it.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_SStyleCode SET cCode = cCode WHERE Auto_ID = ?"), {row.id.toLongLong()});
    if (shown.changedSince(ctx.db, {row.id}).isEmpty())
        return {};
    return ShownRows::changedText(QStringLiteral("%1 %2的科目").arg(row.style, row.currency));
}

} // namespace

namespace SettleStyleSubjects {

bool HasStyles(const EngineContext &ctx)
{
    // One row of SettleStyle is enough; isValid tells whether the query gave any value at all.
    return ctx.db.Scalar(QStringLiteral("SELECT 1 FROM SettleStyle LIMIT 1")).isValid();
}

QVector<SettleStyleRow> Load(const EngineContext &ctx, ShownRows &shown)
{
    // Read before the rows shown: a change between the two is refused at
    // the write rather than written over.
    shown.read(ctx.db, QStringLiteral("SELECT Auto_ID, cSettleStyle, cexch_name, cCode FROM Ap_SStyleCode WHERE cFlag = ?"),
               {ctx.values().cFlag});
    // The LEFT JOIN keeps rows whose style code has no SettleStyle row. The rows come in Auto_ID
    // order.
    QVector<SettleStyleRow> rows;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT a.Auto_ID, s.cSSName, a.cexch_name, a.cCode FROM Ap_SStyleCode a"
                                                  " LEFT JOIN SettleStyle s ON s.cSSCode = a.cSettleStyle"
                                                  " WHERE a.cFlag = ? ORDER BY a.Auto_ID"),
                                   {ctx.values().cFlag});
         r.Next();)
        rows.append({r.Text(QStringLiteral("Auto_ID")), r.Text(QStringLiteral("cSSName")).trimmed(),
                     r.Text(QStringLiteral("cexch_name")), r.Text(QStringLiteral("cCode"))});
    return rows;
}

QStringList StyleNames(const EngineContext &ctx)
{
    QStringList names;
    // Only rows with bSSEnd = 1 are listed. Names are trimmed, as Load trims the style name it
    // shows.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cSSName FROM SettleStyle WHERE bSSEnd = 1 ORDER BY cSSCode"));
         r.Next();)
        names << r.Text(QStringLiteral("cSSName")).trimmed();
    return names;
}

QStringList CurrencyNames(const EngineContext &ctx)
{
    // With no foreign currency rows the list is empty, not just the local currency.
    if (!ctx.db.Scalar(QStringLiteral("SELECT 1 FROM foreigncurrency LIMIT 1")).isValid())
        return {};
    // The local currency always comes first. A foreign name equal to it, or repeated, is skipped
    // by the contains check. Rows with iotherused -1 are left out, and NULL counts as in use.
    QStringList names{ctx.values().cLocalExchName};
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cexch_name FROM foreigncurrency WHERE iotherused <> -1"
                                                  " OR iotherused IS NULL ORDER BY cexch_name"));
         r.Next();)
        if (!names.contains(r.Text(QStringLiteral("cexch_name"))))
            names << r.Text(QStringLiteral("cexch_name"));
    return names;
}

QString CheckSubject(const EngineContext &ctx, const QString &text, QString *code)
{
    // An empty cell clears the code and is accepted. Any other text must be a leaf subject
    // controlled by neither AR nor AP.
    if (text.trimmed().isEmpty()) {
        code->clear();
        return {};
    }
    return CheckUncontrolledSubject(ctx, text, code);
}

QString IncompleteQuestion(const SettleStyleRow &row, int *col)
{
    // Columns are tested in the order 1, 2, 3, so *col gets the first empty one; *col is left
    // untouched for a complete row.
    if (row.style.trimmed().isEmpty()) {
        *col = 1;
        return QStringLiteral("结算方式不能为空，删除当前行吗");
    }
    if (row.currency.trimmed().isEmpty()) {
        *col = 2;
        return QStringLiteral("币种不能为空，删除当前行吗");
    }
    if (row.code.trimmed().isEmpty()) {
        *col = 3;
        return QStringLiteral("科目不能为空，删除当前行吗");
    }
    return {};
}

SettleStyleWrite Write(const EngineContext &ctx, const SettleStyleRow &row, ShownRows &shown)
{
    SettleStyleWrite result;
    const QString side = ctx.values().cFlag;
    // The style name is turned into its code before the transaction opens; the duplicate check,
    // the insert and the update all use that code.
    const QString style = GetSSCodeByName(ctx, row.style);
    KdTransaction trans(ctx.db);
    // Only a stored row (non-empty id) is compared with the snapshot; a new row has nothing shown
    // to compare.
    if (!row.id.isEmpty()) {
        result.refusal = changedSinceShown(ctx, row, shown);
        result.changedSince = !result.refusal.isEmpty();
        if (result.changedSince)
            return result;
    }
    // The row itself is excluded by its Auto_ID; a new row passes 0 in its place.
    const QVariant other = ctx.db.Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_SStyleCode WHERE cSettleStyle = ?"
                                                        " AND cexch_name = ? AND cFlag = ? AND Auto_ID <> ? LIMIT 1"),
                                         {style, row.currency, side, row.id.isEmpty() ? 0 : row.id.toLongLong()});
    if (other.isValid()) {
        result.refusal = Duplicate;
        result.col = 1;
        return result;
    }
    QString code;
    if (QString refusal = CheckUncontrolledSubject(ctx, row.code, &code); !refusal.isEmpty()) {
        result.refusal = refusal;
        result.col = 3;
        return result;
    }
    const ZzSubject subject = GetKmObj(ctx, code);
    // A subject with no currency of its own counts as the local currency. A row in the local
    // currency therefore passes with such a subject, and a foreign row needs a subject of exactly
    // that currency.
    const QString subjectCurrency = subject.cExchName.isEmpty() ? ctx.values().cLocalExchName : subject.cExchName;
    if (subjectCurrency != row.currency) {
        result.refusal = QStringLiteral("科目币种不相同");
        result.col = 3;
        return result;
    }
    if (row.id.isEmpty()) {
        ctx.db.Execute(QStringLiteral("INSERT INTO Ap_SStyleCode (cSettleStyle, cexch_name, cCode, cFlag) VALUES (?, ?, ?, ?)"),
                       {style, row.currency, code, side});
        // The new id is read back by style, currency and side, which the duplicate check above
        // found in no other row of this side.
        result.id = ctx.db.Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_SStyleCode WHERE cSettleStyle = ?"
                                                 " AND cexch_name = ? AND cFlag = ?"),
                                  {style, row.currency, side})
                        .toString();
    } else {
        // Zero rows updated means the row is gone. The refusal keeps col 1 and changedSince false.
        if (ctx.db.Execute(QStringLiteral("UPDATE Ap_SStyleCode SET cSettleStyle = ?, cexch_name = ?, cCode = ?"
                                          " WHERE Auto_ID = ?"),
                           {style, row.currency, code, row.id.toLongLong()})
            == 0) {
            result.refusal = QStringLiteral("数据库中无相关记录");
            return result;
        }
        result.id = row.id;
    }
    // The snapshot is brought up to the written row before the commit, so the next write of this
    // row compares against what this one wrote.
    shown.reread(ctx.db, {result.id});
    trans.commit();
    return result;
}

QString Remove(const EngineContext &ctx, const SettleStyleRow &row, ShownRows &shown)
{
    // Remove expects a stored row: the comparison locks and reads by row.id.
    KdTransaction trans(ctx.db);
    if (QString refusal = changedSinceShown(ctx, row, shown); !refusal.isEmpty())
        return refusal;
    ctx.db.Execute(QStringLiteral("DELETE FROM Ap_SStyleCode WHERE Auto_ID = ?"), {row.id.toLongLong()});
    shown.reread(ctx.db, {row.id});
    trans.commit();
    return {};
}

} // namespace SettleStyleSubjects
