#pragma once

class KdDatabase;

// The print templates an account starts with: a PrintEx row (system "AR",
// A4 portrait, printing) for every table number a window prints with, and
// the document templates of the other payable and receivable documents.
namespace PrintTemplates {

// Adds what the account lacks; rows already there (perhaps with a user's
// paper and margins) stay as they are.
void insertMissing(KdDatabase &db);

} // namespace PrintTemplates
