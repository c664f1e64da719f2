#pragma once

#include "schematable.h"

namespace Schema {

// Every table of an account database: the module's own and the suite's
// tables the module reads or writes, with the columns it uses.
const QList<Table> &accountTables();

} // namespace Schema
