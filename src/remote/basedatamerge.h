#pragma once

#include "kit/kddatabase.h"

struct EngineContext;

// Adds the base data of a received transfer file that the account lacks,
// inside the caller's transaction: a row whose key the account holds is
// left as it is; the ancestors of an added entry of a coded tree stop
// being leaves, but a subject under a leaf that carries documents, ledger
// rows, vouchers or balances is skipped with a message in the context's
// messages; a class of items new here gets its two tables (tables of
// that name that exist already are kept, with their rows). Every name the
// file brings into SQL is checked first: a table's column must be one of
// the account table's own, an item class code and a user column name must
// be plain names. Throws KdError; the caller rolls back.
void MergeBaseData(EngineContext &ctx, KdDatabase &file);
