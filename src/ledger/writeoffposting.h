#pragma once

// The write-off posting: the ledger rows of one write-off (processing code
// "9P", cash discounts "9O", currency differences "9Q") under one "HX"
// process number, and the balance updates of the documents and settlement
// documents it touches. Both take the caller's EngineContext.

#include "ledger/cutinvoices.h"
#include "ledger/ledgertypes.h"

#include <QString>

#include <functional>

struct EngineContext;
class cLsCancel;

namespace WriteOffText {
inline const QString NoSettlement = QStringLiteral("无此结算单！");
inline const QString TooMuch = QStringLiteral("核销金额超过单据余额，不能记账。");
inline const QString OverSettlement = QStringLiteral("核销金额超过结算单余额，不能记账。");
}

// Books one write-off. With bSameCurr the documents are taken in the
// settlement's currency and rate (the session's rounding is balanced
// first: a refusal there books nothing); without it each document keeps
// its own currency and the settlement goes through an intermediate
// currency. Rows and balance cuts are written together or not at all.
// A line or prepayment whose amount is not 0 but rounds to nothing is
// refused (0 itself asks for the whole document).
// Gives the "HX" process number, "" when nothing was booked.
// `first`, when given, runs first inside the write-off's transaction: the
// caller's own writes that stand or fall with it (the payment written off).
// False from it books nothing.
QString PostCancel(EngineContext &ctx, cLsCancel &oCancel, bool bShowMsg = true, bool bSameCurr = true,
                   const std::function<bool()> &first = {});

// Append the write-off's entries to `list` and give cCancelNo; "" when the
// settlement or a document is missing or an amount does not fit (the
// reason in ctx.messages). They draw "ZK" and "CY" numbers. The invoice
// lines they read are kept in `invoices` when given, for MarkCloseBills.
QString BuildCancelRows(EngineContext &ctx, cLsCancel &oCancel, const QString &cCancelNo, clsBillList &list,
                        CutInvoices *invoices = nullptr);
QString BuildCancelRowsMid(EngineContext &ctx, cLsCancel &oCancel, const QString &cCancelNo, clsBillList &list,
                           CutInvoices *invoices = nullptr);

// Cuts the balances of the documents, lines, settlement and prepayments of
// the write-off and marks the settlement as written off. False when any
// cut fails; the posting must then roll back. `invoices`: lines read
// already by the row builder, unchanged since.
bool MarkCloseBills(EngineContext &ctx, const cLsCancel &oCancel, bool bSameCurr, CutInvoices *invoices = nullptr);

// Marks one settlement document booked as a prepayment. kind 1: the
// pay-for parent row only; kind 2: split or plain rows; 0: any. A
// prepayment is bound to the sales order cOrderNo and adds to its deposit.
// False when no row of this side is found.
bool SetCloseBillHx(EngineContext &ctx, const QString &cVouchType, const QString &cJSDNum, bool bPrepay, int kind,
                    const QString &cDwCode, const QString &cOrderNo = {});
