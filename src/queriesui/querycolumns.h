#pragma once

#include "platform/controls/kdcolset.h"

// The columns a query view shows until its user sets them up: what the
// row commands, the totals and the write-off history read, in a reading
// order, sorted by date and number.
QList<KdColumn> QueryDefaultColumns(const QString &viewName);
