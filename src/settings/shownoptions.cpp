#include "settings/shownoptions.h"

#include "common/enginecontext.h"
#include "common/sessionload.h"
#include "kit/kddatabase.h"

#include <algorithm>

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
    // Taken one by one, in the order given.
    return std::any_of(names.cbegin(), names.cend(), [&](const QString &name) {
        return rows.changedSinceTaking(ctx.db, ShownRows::keyOf({ctx.values().cFlag, name}), lock);
    });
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
