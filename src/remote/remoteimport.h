#pragma once

#include "kit/kddatabase.h"
#include "remote/remoteexport.h"
#include "remote/transferfile.h"

#include <QString>
#include <QVector>
#include <functional>

struct EngineContext;

// One subject as the import compares it between the file and the account.
struct TransferSubject
{
    QString cCode, cCodeName, cClass, cExchName, cMeasure, cItemClass, cCtrlSys;
    bool bDept = false, bPerson = false, bCusSubj = false, bVenSubj = false, bEnd = false;

    bool sameAs(const TransferSubject &o) const;
};

// The subject `code` of a database's Code table (the account's or the
// file's); an empty record when there is none.
TransferSubject GetFileSubject(KdDatabase &db, const QString &code);

// Whether the file's option `name` (system "AA") equals the account's;
// "cBaseExch" against the session's local currency. `name` comes back as
// the file row's caption. KdError when the file lacks the option.
bool CheckAccOption(EngineContext &ctx, KdDatabase &file, QString &name);

// Moves this side's counters past an imported receipt's or payment's
// number: the counter of "R" or "P" in Ap_CancelNo to a ten-digit number's
// whole value (any other number leaves it alone), and the settlement
// card's numbering records the number as used and passes over it. In the
// caller's transaction; a failure throws KdError.
void RaiseCancelNo(EngineContext &ctx, const QString &cVouchType, const QString &cVouchID);

// Writes a document of the file (its row as TransferFile::receivedBillsSql
// reads it) into Ap_CloseBill, as a new row or over the received one:
// received, not written off, its whole amount open. False, with nothing
// written, when the row to overwrite is no longer a received document
// that nothing has used.
bool WriteCloseBill(EngineContext &ctx, const TransferFile::Row &fileRow, bool bNew);

// Checks and writes the marked documents of a received file, after the
// coding options were compared and the base data merged. The documents go
// in batches, each in one transaction of the account under the posting
// lock, which is free between batches; the base data goes with the first.
// Each list row names its file row (or, without one, the file's first row
// of its number); a file row repeating an earlier row's number (in any
// letter case) is refused, as is a type other than a receipt or a
// payment, an empty number, a text that is none or too long for its
// column, a subject of another currency, a date that is not exactly one,
// and amounts and a rate the settlement card would not take (a local
// document's rate is 1). What is written is what was checked: texts
// trimmed. A new document whose number begins with this station's id
// moves the counters past it (RaiseCancelNo), so no card here issues it. The outcome of each processed row ("追加", "覆盖" or why it was
// refused) is written into the file after its batch's commit, so a file
// never claims what a rolled-back batch did not keep. False with a
// message in the context on a differing option, a file of the other side,
// a busy posting lock or any error (saying how many documents earlier
// batches kept); refused documents do not make it false.
bool ImportBills(EngineContext &ctx, KdDatabase &file, const QVector<TransferListRow> &rows,
                 const std::function<void(int)> &progress = {}, const std::function<void()> &documentsBegin = {});
