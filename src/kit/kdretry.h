#pragma once

#include "kit/kderror.h"

namespace KdFailures {

// Whether another try may get past it: a conflict with another user's
// transaction, or a key another user took meanwhile (the next try draws
// afresh). A busy file, a full disk or a server gone would only wait again.
bool mayPassOnRetry(KdFailure kind);

} // namespace KdFailures
