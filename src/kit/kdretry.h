#pragma once

#include "kit/kddatabase.h"
#include "kit/kderror.h"

namespace KdFailures {

// Whether another try may get past it: a conflict with another user's
// transaction, or a key another user took meanwhile (the next try draws
// afresh). A busy file, a full disk or a server gone would only wait again.
bool mayPassOnRetry(KdFailure kind);

// How many times in all a transaction is tried that others' keep ending.
inline constexpr int kTries = 5;

} // namespace KdFailures

// Runs `attempt`, one whole transaction of its own, again while it fails in
// a way another try may pass, at most `tries` times in all, and throws the
// last failure on. Inside a caller's transaction a failure dooms that one
// too, so there it is tried once.
template<typename Attempt>
decltype(auto) KdRetried(KdDatabase &db, Attempt &&attempt, int tries = KdFailures::kTries)
{
    const int bound = db.TransLevel() == 0 ? tries : 1;
    for (int n = 1;; ++n) {
        try {
            return attempt();
        } catch (const KdError &e) {
            if (n >= bound || !KdFailures::mayPassOnRetry(e.kind()))
                throw;
        }
    }
}
