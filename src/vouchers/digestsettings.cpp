#include "digestsettings.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"

QVector<DigestSetting> LoadDigestSettings(EngineContext &ctx, int kind)
{
    QVector<DigestSetting> items;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cItem, bSelect FROM Ap_DigSet WHERE cFlag = ? AND iZdType = ?"
                                                  " ORDER BY Id"),
                                   {ctx.values().cFlag, kind});
         r.Next();)
        items.append({r.Text(QStringLiteral("cItem")), r.Bool(QStringLiteral("bSelect"))});
    return items;
}

void SaveDigestSettings(EngineContext &ctx, int kind, const QVector<DigestSetting> &items)
{
    KdTransaction transaction(ctx.db);
    for (int i = 0; i < items.size(); ++i)
        ctx.db.Execute(QStringLiteral("UPDATE Ap_DigSet SET Id = ?, bSelect = ? WHERE cFlag = ? AND iZdType = ? AND cItem = ?"),
                       {i + 1, items.at(i).selected, ctx.values().cFlag, kind, items.at(i).cItem});
    transaction.commit();
}
