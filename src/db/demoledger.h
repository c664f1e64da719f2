#pragma once

// The demo account's business beyond its documents: payments written off
// against invoices, a prepayment, a note, and the vouchers of its first
// month, each made through the engine a user's commands run.

#include <QDate>

class KdBillNoDb;
struct EngineContext;

namespace DemoLedger {

// A payment of `vendor` in local currency, saved as the settlement form
// saves one; its number.
QString addPayment(EngineContext &ctx, KdBillNoDb &numbers, const QDate &date, const QString &vendor,
                   const char *amount, const QString &settleStyle, const QString &digest);

// Writes `amount` of the payment off against a purchase invoice; without an
// invoice the whole payment is booked as a prepayment. Throws KdError when
// the engine refuses.
void writeOff(EngineContext &ctx, const QString &payment, const QDate &date, const QString &vendor,
              const QString &invoice = {}, const QDate &invoiceDate = {}, const char *amount = nullptr);

// A bank acceptance note given to `vendor`, with its payment document.
void addNote(EngineContext &ctx, const QDate &date, const QString &vendor, const char *amount,
             const QString &number);

// Makes and saves the vouchers of every operation of `month` that has
// none, dated on the month's last day. Throws KdError when one fails.
void voucherMonth(EngineContext &ctx, int year, int month);

} // namespace DemoLedger
