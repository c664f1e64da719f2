#pragma once

#include <QString>
#include <functional>

// Voucher making right after an audit. The voucher subsystem registers its
// maker here; until one is registered the card does not offer a voucher.
namespace VoucherMaking {

using Maker = std::function<void(const QString &procStyle, const QString &cancelNo)>;

void setMaker(Maker maker);
// Registers voucher making's own run in the general-ledger voucher window.
void useVoucherWindow();
bool available();

} // namespace VoucherMaking

// Makes the general-ledger voucher of one booking; 0 in every case.
int MakeVoucherNow(const QString &procStyle, const QString &cancelNo);
