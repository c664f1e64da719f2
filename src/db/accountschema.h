#pragma once

class KdDatabase;

// The tables, indexes and portable SQL helpers of an account database.
namespace AccountSchema {

// Creates whatever is missing (tables, columns added by later versions,
// helper functions) and the views afresh; an existing account keeps its
// data. One transaction.
void create(KdDatabase &db);

} // namespace AccountSchema
