#pragma once

// The side's account options a settings page fills by, read from the
// database as the page fills rather than from the session's copy of its
// login, with the rows they came from: a write the page makes by them takes
// those rows and is refused when another user changed them since, so a
// manager's change after the clerk logged in is neither missed nor undone.

#include "common/sessioncontext.h"
#include "kit/kdrowlocks.h"
#include "kit/shownrows.h"

#include <QStringList>

struct EngineContext;

struct ShownOptions
{
    AccPara options;   // the side's options as stored when read
    ShownRows rows;    // their rows, by (cSysID, cName)

    // KdError on a database failure.
    static ShownOptions read(const EngineContext &ctx);
    // Inside the write's transaction: takes the rows of the side's options
    // `names` and tells whether another user changed any since they were read.
    // Shared, saves by the same option go on side by side and only its writer
    // waits; for update, they also wait for each other, as a write that has
    // no key of its own to keep two first saves apart needs.
    bool changedSince(const EngineContext &ctx, const QStringList &names, KdRowLock lock) const;
};

// The side's names of the options the subject grids and the bad-debt page fill by.
namespace ShownOptionNames {
QString controlBasis(const EngineContext &ctx);   // AccPara::iSetBasis
QString productBasis(const EngineContext &ctx);   // AccPara::iSetProdBasis
inline const QString badDebtMethod = QStringLiteral("iBadAccDeal");
} // namespace ShownOptionNames
