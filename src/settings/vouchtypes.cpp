#include "settings/vouchtypes.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"

namespace {

QString sideLetter(const EngineContext &ctx)
{
    return ctx.values().cFlag.right(1);
}

// Invoice types shown only once the module that makes them is started.
bool hiddenInvoiceType(const EngineContext &ctx, const QString &name)
{
    static const QStringList purchase{QStringLiteral("运费发票"), QStringLiteral("废旧物资收购凭证"),
                                      QStringLiteral("费旧物资收购凭证"), QStringLiteral("农副产品收购凭证"),
                                      QStringLiteral("其他收据")};
    static const QStringList sales{QStringLiteral("销售调拨单"), QStringLiteral("销售日报")};
    if (ctx.isReceivables())
        return !ctx.values().bSAStarted && sales.contains(name.trimmed());
    return !ctx.values().bPUStarted && purchase.contains(name.trimmed());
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

QVector<VouchTypeRow> Load(const EngineContext &ctx)
{
    QVector<VouchTypeRow> rows;
    const QString letter = sideLetter(ctx);
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cTypeCode, cTypeName FROM Ap_VouchType WHERE cTypeClass = '1'"
                                                  " AND cFlag = ? AND cTypeCode <> 'ZZ' ORDER BY cTypeCode"),
                                   {letter});
         r.Next();) {
        const QString name = r.Text(QStringLiteral("cTypeName"));
        if (!hiddenInvoiceType(ctx, name))
            rows.append({r.Text(QStringLiteral("cTypeCode")), QStringLiteral("发票"), name});
    }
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
    const QString found = GetVouchTypeName(ctx, name, 2);
    // Retyping a type's own name is no duplicate.
    if (found.isEmpty() || (!ownCode.isEmpty() && found == ownCode))
        return {};
    return Duplicate;
}

bool IsUsed(const EngineContext &ctx, const QString &code)
{
    return ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_Vouch WHERE cVouchType = ? LIMIT 1"), {code}).isValid();
}

QString DeleteRefusal(const EngineContext &ctx, const QString &code)
{
    if (ctx.isReceivables() && ctx.values().bSAStarted) {
        const QString expense =
            ctx.db.Scalar(QStringLiteral("SELECT cTypeClass FROM Ap_VouchType WHERE cTypeCode = 'ZZ'")).toString();
        if (!expense.isEmpty() && expense == code.right(1))
            return QStringLiteral("此单据类型已被设定为费用单据，不能删除");
    }
    return IsUsed(ctx, code) ? Used : QString();
}

QString Add(const EngineContext &ctx, const QString &name)
{
    const QString letter = sideLetter(ctx);
    KdTransaction trans(ctx.db);
    QString code;
    for (int n = 1; n <= 9 && code.isEmpty(); ++n) {
        const QString candidate = letter + QString::number(n);
        if (!ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_VouchType WHERE cTypeCode = ?"), {candidate}).isValid())
            code = candidate;
    }
    if (code.isEmpty())
        return {};
    ctx.db.Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag) VALUES (?, ?, '2', ?)"),
                   {code, name.trimmed(), letter});
    trans.commit();
    return code;
}

void Rename(const EngineContext &ctx, const QString &code, const QString &name)
{
    ctx.db.Execute(QStringLiteral("UPDATE Ap_VouchType SET cTypeName = ? WHERE cTypeCode = ?"), {name.trimmed(), code});
}

bool Remove(const EngineContext &ctx, const QString &code)
{
    KdTransaction trans(ctx.db);
    if (IsUsed(ctx, code))
        return false;
    ctx.db.Execute(QStringLiteral("DELETE FROM Ap_VouchType WHERE cTypeCode = ? AND cTypeClass = '2'"), {code});
    trans.commit();
    return true;
}

} // namespace VouchTypes
