#pragma once

class KdDatabase;

// The items of the voucher summary, per side and voucher-making kind, that
// the digest settings order and choose from. A new account has every item
// unchosen, so its summaries are the operation's type name until a user
// chooses items.
namespace DigestSeeds {
void insertMissing(KdDatabase &db);
}
