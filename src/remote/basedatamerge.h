#pragma once

#include "kit/kddatabase.h"

struct EngineContext;

// Adds the base data of a received transfer file that the account lacks,
// inside the caller's transaction: a row whose key the account holds is
// left as it is; every other row is checked as the archive's editor
// checks it (required fields, texts and their widths, numbers and dates
// its columns hold, the coding scheme and grade, an existing parent that
// is no leaf in use, classes and departments that are leaves here) and
// the local currency is never added as a foreign one. A refused row is
// left out, and one message in the context's messages names each with its
// reason. The ancestors of an added entry of a coded tree stop being
// leaves; a class of items new here gets its two tables (tables of that
// name that exist already are kept, with their rows). Every name the file
// brings into SQL is checked first: a table's column must be one of the
// account table's own, an item class code and a user column name must be
// plain names. Throws KdError; the caller rolls back.
void MergeBaseData(EngineContext &ctx, KdDatabase &file);
