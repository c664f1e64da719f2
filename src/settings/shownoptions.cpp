#include "settings/shownoptions.h"

#include "common/enginecontext.h"
#include "common/sessionload.h"
#include "kit/kddatabase.h"

ShownOptions ShownOptions::read(const EngineContext &ctx)
{
    ShownOptions shown;
    // The rows compared at the write are read before the values used.
    shown.rows.read(ctx.db, QStringLiteral("SELECT cSysID, cName, cValue, cDefault FROM AccInformation WHERE cSysID = ?"),
                    {ctx.values().cFlag}, 2);
    // A fault in the stored options was told at the login.
    MessageLog ignored;
    SessionLoad::ReadAccPara(ctx.db, ctx.values().cFlag, shown.options, ignored);
    return shown;
}

bool ShownOptions::changedSince(const EngineContext &ctx, const QStringList &names, KdRowLock lock) const
{
    QStringList keys;
    for (const QString &name : names) {
        KdTakeRows(ctx.db, QStringLiteral("AccInformation"), QStringLiteral("cName = ? AND cSysID = ?"),
                   {name, ctx.values().cFlag}, lock);
        keys << ShownRows::keyOf({ctx.values().cFlag, name});
    }
    return !rows.changedSince(ctx.db, keys).isEmpty();
}

namespace ShownOptionNames {

QString controlBasis(const EngineContext &ctx)
{
    return ctx.isReceivables() ? QStringLiteral("iSetGatherConBasis") : QStringLiteral("iSetDealBasis");
}

QString productBasis(const EngineContext &ctx)
{
    return ctx.isReceivables() ? QStringLiteral("iSetProdSellBasis") : QStringLiteral("iSetPurBasis");
}

} // namespace ShownOptionNames
