#pragma once

class KdDatabase;

// The document card templates an account starts with (ApPurZ, ApPurP,
// ApSaleZ, ApSaleP, ApVouch) and those of the opening documents (BApPurZ,
// BApPurP, StartArVouch, StartPreMoney, StartNote).
namespace VoucherTemplates {

// Writes each template that the account does not have yet; a template
// already there (perhaps changed by template design) is left as it is.
void insertMissing(KdDatabase &db);

} // namespace VoucherTemplates
