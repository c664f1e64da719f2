/*
 * Reads, names, adds and deletes the side's document types in Ap_VouchType. The side is the last
 * letter of the context's cFlag. Load fills a ShownRows with every type of the side before listing
 * them. Add, Rename and Remove each run in a KdTransaction; Rename and Remove first compare the
 * type against that snapshot through changedSinceShown. Each of the three rereads the changed code
 * into `shown` before committing, so a later change compares with what this session wrote rather
 * than with the first read.
 */
#include "settings/vouchtypes.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/shownrows.h"
#include "kit/kddatabase.h"

namespace {

QString sideLetter(const EngineContext &ctx)
{
    // The side's letter, for example "P" for a cFlag ending in "P". It both filters the side's
    // rows and prefixes the codes Add makes.
    return ctx.values().cFlag.right(1);
}

// Invoice types shown only once the module that makes them is started.
bool hiddenInvoiceType(const EngineContext &ctx, const QString &name)
{
    static const QStringList purchase{QStringLiteral("运费发票"), QStringLiteral("废旧物资收购凭证"),
                                      QStringLiteral("费旧物资收购凭证"), QStringLiteral("农副产品收购凭证"),
                                      QStringLiteral("其他收据")};
    static const QStringList sales{QStringLiteral("销售调拨单"), QStringLiteral("销售日报")};
    // Names are trimmed before the lookup, so a stored name with trailing blanks still matches.
    // The receivables side checks only the sales list against bSAStarted, the payables side only
    // the purchase list against bPUStarted.
    if (ctx.isReceivables())
        return !ctx.values().bSAStarted && sales.contains(name.trimmed());
    return !ctx.values().bPUStarted && purchase.contains(name.trimmed());
}

// Takes the type's row and compares it with the one shown: the refusal
// naming it by its name as read, "" when it is as shown.
QString changedSinceShown(const EngineContext &ctx, const QString &code, const ShownRows &shown)
{
    // The row is written to itself inside the caller's transaction before the comparison, so the
    // comparison and the caller's write that follows happen in the same transaction as this write.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_VouchType SET cTypeName = cTypeName WHERE cTypeCode = ?"), {code});
    if (shown.changedSince(ctx.db, {code}).isEmpty())
        return {};
    // The name comes from the snapshot rather than the database, so a type deleted since it was
    // read is still named in the refusal.
    return ShownRows::changedText(QStringLiteral("单据类型") + shown.value(code, QStringLiteral("cTypeName")).toString());
}

} // namespace

namespace VouchTypes {

QString OwnKind(const EngineContext &ctx)
{
    return ctx.isReceivables() ? QStringLiteral("应收单") : QStringLiteral("应付单");
}

bool IsFixed(const VouchTypeRow &row)
{
    return row.kind == QStringLiteral("发票") || row.code == QLatin1String("P0") || row.code == QLatin1String("R0");
}

QVector<VouchTypeRow> Load(const EngineContext &ctx, ShownRows &shown)
{
    QVector<VouchTypeRow> rows;
    const QString letter = sideLetter(ctx);
    // Read before the rows shown: a change between the two is refused at
    // the write rather than written over.
    shown.read(ctx.db, QStringLiteral("SELECT cTypeCode, cTypeName, cTypeClass FROM Ap_VouchType WHERE cFlag = ?"),
               {letter});
    // Invoice types are class '1'. Hidden ones are left out of the list here but stay in `shown`.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cTypeCode, cTypeName FROM Ap_VouchType WHERE cTypeClass = '1'"
                                                  " AND cFlag = ? AND cTypeCode <> 'ZZ' ORDER BY cTypeCode"),
                                   {letter});
         r.Next();) {
        const QString name = r.Text(QStringLiteral("cTypeName"));
        if (!hiddenInvoiceType(ctx, name))
            rows.append({r.Text(QStringLiteral("cTypeCode")), QStringLiteral("发票"), name});
    }
    // `own` counts only the class '2' rows read. The entry row is added while fewer than 10 exist,
    // so reading 10 such rows leaves no entry row.
    int own = 0;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cTypeCode, cTypeName FROM Ap_VouchType WHERE cTypeClass = '2'"
                                                  " AND cFlag = ? AND cTypeCode <> 'ZZ' ORDER BY cTypeCode"),
                                   {letter});
         r.Next(); ++own)
        rows.append({r.Text(QStringLiteral("cTypeCode")), OwnKind(ctx), r.Text(QStringLiteral("cTypeName"))});
    if (own < 10)
        rows.append(VouchTypeRow{});
    return rows;
}

QString NameRefusal(const EngineContext &ctx, const QString &name, const QString &ownCode)
{
    // The lookup's result is compared with ownCode, so with an empty ownCode (a new type) any
    // match is refused.
    const QString found = GetVouchTypeName(ctx, name, 2);
    // Retyping a type's own name is no duplicate.
    if (found.isEmpty() || (!ownCode.isEmpty() && found == ownCode))
        return {};
    return Duplicate;
}

bool IsUsed(const EngineContext &ctx, const QString &code)
{
    // Any document of this type yields a row; none yields an invalid value, so the result is
    // false.
    return ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_Vouch WHERE cVouchType = ? LIMIT 1"), {code}).isValid();
}

QString DeleteRefusal(const EngineContext &ctx, const QString &code)
{
    // Only on the receivables side with sales started. The 'ZZ' row's cTypeClass is compared with
    // the code's last character, and an empty value never refuses.
    if (ctx.isReceivables() && ctx.values().bSAStarted) {
        const QString expense =
            ctx.db.Scalar(QStringLiteral("SELECT cTypeClass FROM Ap_VouchType WHERE cTypeCode = 'ZZ'")).toString();
        if (!expense.isEmpty() && expense == code.right(1))
            return QStringLiteral("此单据类型已被设定为费用单据，不能删除");
    }
    return IsUsed(ctx, code) ? Used : QString();
}

QString Add(const EngineContext &ctx, const QString &name, ShownRows &shown)
{
    const QString letter = sideLetter(ctx);
    KdTransaction trans(ctx.db);
    QString code;
    // Candidates are tried in order from letter+"1" to letter+"9", and the first code stored in no
    // row of the table, of either side, is taken. For example, with "P1" and "P2" stored, "P3"
    // results.
    for (int n = 1; n <= 9 && code.isEmpty(); ++n) {
        const QString candidate = letter + QString::number(n);
        if (!ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_VouchType WHERE cTypeCode = ?"), {candidate}).isValid())
            code = candidate;
    }
    // All nine codes are taken: "" is returned before any insert or commit.
    if (code.isEmpty())
        return {};
    ctx.db.Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag) VALUES (?, ?, '2', ?)"),
                   {code, name.trimmed(), letter});
    // The reread happens inside the transaction, so `shown` holds the new row by the time of the
    // commit.
    shown.reread(ctx.db, {code});
    trans.commit();
    return code;
}

QString Rename(const EngineContext &ctx, const QString &code, const QString &name, ShownRows &shown)
{
    KdTransaction trans(ctx.db);
    // On a refusal the function returns before the update and the commit, so nothing is written.
    if (QString refusal = changedSinceShown(ctx, code, shown); !refusal.isEmpty())
        return refusal;
    ctx.db.Execute(QStringLiteral("UPDATE Ap_VouchType SET cTypeName = ? WHERE cTypeCode = ?"), {name.trimmed(), code});
    shown.reread(ctx.db, {code});
    trans.commit();
    return {};
}

QString Remove(const EngineContext &ctx, const QString &code, ShownRows &shown)
{
    KdTransaction trans(ctx.db);
    if (QString refusal = changedSinceShown(ctx, code, shown); !refusal.isEmpty())
        return refusal;
    // This is checked inside the transaction after the comparison; a used type returns Used before
    // any delete.
    if (IsUsed(ctx, code))
        return Used;
    // The class condition limits the delete to own types, so an invoice type's code deletes
    // nothing.
    ctx.db.Execute(QStringLiteral("DELETE FROM Ap_VouchType WHERE cTypeCode = ? AND cTypeClass = '2'"), {code});
    // After the delete, the reread leaves `shown` matching the code's row as the database now
    // holds it.
    shown.reread(ctx.db, {code});
    trans.commit();
    return {};
}

} // namespace VouchTypes
