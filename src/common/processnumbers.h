#pragma once

#include <QString>
#include <QStringList>

class KdBillNo;
class KdDatabase;
class VouchNumberControl;
struct EngineContext;

// Process numbers (cCancelNo) and the numbers of documents the module makes
// by itself, drawn from the counters of Ap_CancelNo (one row per kind and
// side), and the document numbers of entry forms.

// A new number of `kind` for the side `flag` (default the session's side):
// the kind, the station's remote id, then ten digits of the kind's counter,
// e.g. "HX0000000042". The counter moves on in one statement, so no two
// callers ever get the same number; inside the caller's transaction the
// drawing is part of it. Never "": when no number can be drawn after a few
// tries (or at once inside a transaction, which a failure dooms) it throws
// KdError saying so.
QString GetCancelNo(EngineContext &ctx, const QString &kind, const QString &flag = {});
// `count` (at least 1) new numbers of `kind` in a row, drawn in one statement.
QStringList GetCancelNos(EngineContext &ctx, const QString &kind, int count, const QString &flag = {});

// Records a used document number: a number of exactly ten digits raises the
// counter of `kind` and the side (default the session's, given back in
// `flag`) to its value when that is higher; any other number is ignored.
// Failures are swallowed, as the number is only a high-water mark (inside
// the caller's transaction a failed statement still dooms it, as any does).
void SaveCancelNo(EngineContext &ctx, const QString &number, const QString &kind, QString &flag);

// Whether a document number counts in Ap_CancelNo: exactly ten digits.
bool IsTenDigitNumber(const QString &number);

// Raises the counter of a kind and side to `value` when that is higher,
// creating the row when there is none; one statement. Throws KdError.
void RaiseCancelNo(EngineContext &ctx, qint64 value, const QString &kind, const QString &flag);

// Hands the card's document number from the numbering service to the
// control's number field (the card's number field + "T") and returns the
// field's text. While the control adds or changes a document the field is
// editable in numbering modes 1 and 2 and locked otherwise, gets the
// previewed number first when `preview` is non-zero, then the number the
// service gives for the document. `db` defaults to the context's database.
// A browsing control is left as it is.
QString SetVouchNumber(EngineContext &ctx, KdBillNo &service, const QString &card, VouchNumberControl &control,
                       int preview, KdDatabase *db = nullptr);
