#pragma once

// Opening balances in the subsidiary ledger: the rows of a document that
// was open before the side's start month (period 0, sign sequence 0,
// process number "JZ" + type + number), written and removed by reading the
// stored document, and the small look-ups the opening card and list use
// around them.
//
// None of these routines takes a lock or opens a transaction: the caller
// takes "SYSLOCK2", begins one transaction around its own write or delete
// of the document and the posting, and commits or rolls back. The removal
// reads the stored document to find its rows, so it runs before the
// document is changed or deleted.

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <optional>

struct EngineContext;

// One opening row of Ap_Detail; every field is named after its column.
// Empty texts are written as Null.
struct OpeningDetailRow
{
    QString cVouchType, cVouchSType, cVouchID;
    QDate dVouchDate, dRegDate;
    QString cDwCode, cDeptCode, cPerson, cInvCode;
    qint64 iBVid = 0;
    QString cCode, cItem_Class, cItemCode, cSign, cDigest;
    Money iPrice;
    QString cexch_name;
    double iExchRate = 1;
    Money iDAmount, iCAmount, iDAmount_f, iCAmount_f;
    double iDAmount_s = 0, iCAmount_s = 0;
    QString cOrderNo, cSSCode, cPayCode, cProcStyle, cCancelNo;
    int iFlag = 0;                  // 0 document row, 1 tax row, 3 note row
    QString cCoVouchType, cCoVouchID;
    QString cFlag;
};

// Writes (bDelete false) or removes (true) the opening rows of a document:
// purchase invoices 01-06 and sales invoices 26-29 one row per line (and a
// tax row after it when price and tax are kept apart), other documents
// P0-P9 and R0-R9, receipts 48 and payments 49, notes 50 and 51 one row
// each. Any other type (the estimate "80" among them), a document or
// invoice line that is not there, a value a row cannot go without and a
// database failure give false; rows handled before stay inside the
// caller's transaction, which it rolls back. The reason goes to *errText.
bool PostBeginVouch(EngineContext &ctx, const QString &cVouchType, const QString &cVouchID, bool bDelete,
                    QString *errText = nullptr);

// One row: its INSERT, or the removal of every row sharing its key (period
// 0, type, number, inventory, line id and the session's side: a line's tax
// row goes with its main row). Removing a row that is not there is no
// error. A database failure throws KdError.
void WriteBeginDetail(EngineContext &ctx, const OpeningDetailRow &row, bool bDelete, bool bPrePay);

// The id of a receipt or payment of the session's side, 0 when none.
// Without `excludeParents` the split rows of a payment made for other units
// (iPayForOther 2) are passed over, with it their parent (1) instead;
// `iPayForOther`, when given, asks for that value only.
qint64 GetCloseBillAutoID(const EngineContext &ctx, const QString &cVouchType, const QString &cVouchID,
                          std::optional<int> iPayForOther = {}, bool excludeParents = false);

// The id of the note with that link (side + type + number), 0 when none.
qint64 GetNoteAutoID(const EngineContext &ctx, const QString &cLink);

// What the processing steps of a note have taken from it: each step's
// amount ("TP" steps count negative) plus its expense less its interest; 0
// when the note or its steps are missing.
Money GetNoteBalance(const EngineContext &ctx, qint64 autoId);

// Has the note with that link any processing step?
bool IsNoteProcessed(const EngineContext &ctx, const QString &cLink);
