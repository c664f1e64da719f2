#pragma once

#include <QString>
#include <QStringList>

// Makes the general-ledger voucher of one booked operation in the voucher
// window: refused when it has one already or the user has no right to make
// vouchers. Returns 0 in every case.
int MakeVoucherNowUi(const QString &procStyle, const QString &cancelNo);

// Makes the vouchers of several operations of one code in one run, all in
// voucher group "1" so that they merge as far as their lines allow.
int MakeVouchersUi(const QString &procStyle, const QStringList &cancelNos);

// Makes the red reversal of a posted voucher in the voucher window, under
// the right to make vouchers. True when the red voucher was saved.
bool MakeRedPzUi(const QString &voucherId);
