#pragma once

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QTypeInfo>
#include <QVector>

struct EngineContext;

// The voucher-making kinds of the workbench, in list order: 0 invoices, 1
// payable (receivable) documents, 2 write-offs, 3 exchange gain or loss, 4
// transfers, 5 account merges, 6 cash settlements, 7 note steps.
namespace VoucherKindCodes {
constexpr int Count = 8;
constexpr int Exchange = 3;
QString code(int entry, bool receivables);          // "PU"/"SA", "AP"/"AR", "HX", "SY", "ZZ", "BZ", "XJ", "PJ"
QString caption(int entry, bool receivables);       // "发票制单", ...
int entryOf(const QString &code);                   // -1 for an unknown code
// The workbench title of one kind, or of invoices with documents.
QString title(int entry, bool receivables);
QString invoicesAndDocumentsTitle(bool receivables);
} // namespace VoucherKindCodes

// What the condition dialog narrows the operations by; empty means any.
struct ZdConditions
{
    QString cDwCode, cDeptCode, cPerson, cExchName, cSSCode;
    QString number1, number2;       // document numbers; process numbers for "SY" and "ZZ"
    QDate date1, date2;             // posting dates; a note step's date
    QString amount1, amount2;       // the operation's amount, as typed
};

// One booked operation without a voucher, one workbench row.
struct ZdCandidate
{
    QString kind;                   // the kind code the row was listed under
    QString cProcStyle;
    QString cProcStyle1;            // the operation's type name
    QString cCancelNo;
    QString cVouchType;             // document type (account merges) or the processing code
    QString cVouchID;
    QDate dVouchDate;
    QString cDwName, cDepName, cPersonName;
    Money amount;
    QString cCoVouchType, cCoVouchID;   // cash settlements: the settled document
};
// Plain values: a growing list moves its rows as bytes.
Q_DECLARE_TYPEINFO(ZdCandidate, Q_RELOCATABLE_TYPE);

// The operations of one kind that still have no voucher, in booking order.
// Transfers that need no voucher (every document on one control account)
// are left out.
QVector<ZdCandidate> LoadZdCandidates(EngineContext &ctx, const QString &kind, const ZdConditions &conditions);



