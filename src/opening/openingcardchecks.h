#pragma once

#include "opening/openingcard.h"

#include <QString>

class KdBillNo;
class VoucherModel;
struct EngineContext;

// The field checks of the opening card, run when a header field or a body
// cell is left (and on the text a reference window returns): a typed code
// or name becomes the shown name and its hidden code, dependent fields are
// filled, fields are locked or shown by the document's subject and
// currency, and what may not be typed is refused with its message (in
// ctx.messages). Nothing is written to the database.
//
// `text` is the field's text in and the text it is to show out. The
// result: true accepted (text possibly replaced), false refused (the text
// replaced by an empty one or the previous value).
bool OpeningCellCheck(EngineContext &ctx, OpeningCard &card, VoucherModel &model, KdBillNo &billNo,
                      const QString &key, QString &text, int line);

// The bound of opening dates: the first day of the start month's period when
// the side starts in the session's year, else of period 1. Dates must lie
// before it.
QDate OpeningDateBound(const EngineContext &ctx, bool *startsThisYear = nullptr);

// A typed tax rate as the card shows it: the whole number (halves to the
// even one) with two decimals, "0.00" below 1; false for a negative rate
// (the text then "0.00").
bool OpeningTaxRateText(const QString &typed, QString *shown);

// A typed note rate: a number becomes "n.nn%", a text with "%" stays; the
// rate in *rate. The refusal of ReadNoteRate (the text emptied), "" when
// it reads.
QString OpeningNoteRateText(const QString &typed, QString *shown, double *rate);

// A sales invoice's copy of its customer's address, fax, phone, bank,
// account and registration code (empty for no customer).
void FillCusDetails(EngineContext &ctx, VoucherModel &model, const QString &customer);

// The defaults and locks a document takes while it is entered: the default
// date (the day before the bound), the local currency, the rate of a local
// invoice locked at 1, the local columns shown only for a foreign currency,
// the currency locked under a subject, the item only under an item class.
void ApplyOpeningFieldState(EngineContext &ctx, const OpeningCard &card, VoucherModel &model);
