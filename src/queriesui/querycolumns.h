#pragma once

#include "platform/controls/kdcolset.h"

// The columns a query view shows until its user sets them up: what the
// row commands, the totals and the write-off history read, in a reading
// order, sorted by number. What a reader seldom needs is hidden, so that
// the printed list fits its page; the set-up shows it again.
QList<KdColumn> QueryDefaultColumns(const QString &viewName);
