#pragma once

// The document loader in two halves: reading invoices and other payable or
// receivable documents as the loader's query gives them, one at a time or
// a batch of one type in one statement, and turning what was read into a
// ledger entry. A batch's entries are built by the same code as a single
// document's, so they book the same rows.

#include "ledger/ledgertypes.h"

#include <QHash>
#include <QStringList>
#include <QVector>

struct EngineContext;

// An invoice line as both invoice kinds share it.
struct InvoiceLine
{
    QString cInvCode;
    long id = 0;
    Money total, total_f, settled, settled_f;
    double quantity = 0;
    Money price;
};

// What a document's own posting checks before it books, read along with
// the document.
struct OwnPostingState
{
    QVariant id;                // the head's id: the key of its row lock
    bool audited = false;       // its verifier is set, or rows of its own posting exist
    bool cashSettled = false;   // an invoice with receipts or payments entered with it
};

// One invoice (head and lines) or other document as read.
struct BillSource
{
    int kind = 0;               // VouchKind
    QString type, number;
    QDate date;
    QString typeClass, digest, dwCode, dept, person, exch, flag, orderNo, payCode, itemClass, itemCode;
    QString define[10];
    double rate = 0;
    bool red = false;           // a red invoice
    bool reviewed = true;       // a sales invoice reviewed in sales
    std::optional<QVariant> clue;   // a whole purchase invoice: its purchasing voucher
    QVector<InvoiceLine> lines;
    // An other document: its direction and amounts.
    bool debit = false;
    Money amount, amount_f, remain_f;
    double amount_s = 0, remain_s = 0;
    OwnPostingState own;
};

namespace BillLoader {

// Reads one invoice, or only its line `lineId` when given; false when there
// is no such invoice or line.
bool ReadInvoice(EngineContext &ctx, const QString &type, const QString &number, std::optional<long> lineId,
                 BillSource &source);
// Reads one other payable or receivable document; false when missing.
bool ReadApVouch(EngineContext &ctx, const QString &type, const QString &number, BillSource &source);

// The documents numbered `numbers` of one invoice or other-document type,
// as their own posting reads them, with its checks: one statement. Keyed by
// KeyOf(number); a number not found has no entry.
QHash<QString, BillSource> ReadOwnPostings(EngineContext &ctx, const QString &type, const QStringList &numbers);
// Numbers compare without regard to case, in the database and here.
QString KeyOf(const QString &number);

// A document or line that is not there: "内部错误：NO Find!" into
// ctx.messages (stop) and into errText when given. False.
bool NotFound(EngineContext &ctx, QString *errText = nullptr);

// The entry of what was read, by the rules of LoadBill (posting.h).
bool BuildBill(EngineContext &ctx, const BillSource &source, const QString &cancelNo, const clsDJ &dj, clsBill &bill,
               double rate, const QString &procStyle, QString *errText);

} // namespace BillLoader
