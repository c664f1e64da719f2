#pragma once

#include "zdtypes.h"
#include "common/subjectcodes.h"

#include <QSet>
#include <QVariantList>

struct EngineContext;

// Builds the voucher lines of one request by the kind of its processing
// code, appending them to `lines`. Codes without a builder ("48", "49",
// "50", "51", "80", "9O", "9Q", ...) give no lines. A builder that cannot
// build the whole voucher (a database failure, an operation it cannot
// read) throws KdError, so that the run stages nothing rather than an
// incomplete voucher.
bool BuildVoucherLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// Inside a run (BuildZDLines), reads what the builders of `requests` would
// look up one request at a time in a few set-based statements, kept for the
// run; the builders then take it from there.
void ReadAheadRequests(EngineContext &ctx, const QList<const clsZD *> &requests);
// The write-offs' ledger rows and the documents and settlements they stand on.
void ReadAheadWriteOffs(EngineContext &ctx, const QList<const clsZD *> &requests);

// The parameters of a read-ahead statement, each text once (as spelled):
// a list scan per text is quadratic in a large run.
class DistinctTexts
{
public:
    void add(const QString &text)
    {
        if (!m_seen.contains(text)) {
            m_seen.insert(text);
            m_values << text;
        }
    }
    const QVariantList &values() const { return m_values; }

private:
    QSet<QString> m_seen;
    QVariantList m_values;
};

// Purchase invoices ("01"-"06"): a goods line and, when taxed, a tax line
// per invoice line, then the payable line of the whole invoice.
void BuildPurInvoiceLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// Receivable and payable documents ("R0"-"R9", "P0"-"P9"): the header on
// the counterparty's subject, then one line per document line.
void BuildApVouchLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// Sales invoices ("26"-"29"): an income (or return) line and, when taxed,
// an output-tax line per invoice line, then the receivable line.
void BuildSaleInvoiceLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// An inventory's model text (cInvStd); "" when none.
QString GetInvStd(EngineContext &ctx, const QString &invCode);
// Cash settlement ("XJ"): the invoice's rows on the counterparty's subject,
// the receipts or payments on their settle styles' subjects, the invoice's
// goods and tax lines.
void BuildCashSettleLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// The subject stored on a source document (an invoice, a payable/receivable
// document, or the prepayment subject of a receipt or payment) with its item
// class and item; an empty one falls back to the counterparty's control or
// prepayment subject for the document's currency. Nothing is set when the
// document is not found.
void GetCoDocCode(EngineContext &ctx, const QString &type, const QString &id, const QString &dwCode, QString &code,
                  QString &itemClass, QString &itemCode, const QString &side = {});
// A step on a commercial note ("9A" settle, "9B" interest, "9C" transfer out,
// "9D" discount, "9E" endorse): counter, note, interest and expense lines;
// an endorsement without a counter subject offsets the endorsee's payables.
void BuildNoteProcLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// A note return ("TP"): the endorsee's payable document credited, the note
// debited again.
void BuildNoteReturnLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// Transfers and offsets ("9I", "9J", "9K", "9L"): one line per ledger row
// on the subject of the document whose balance it changes, amount fixed.
void BuildTransferLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// Exchange gain/loss ("9M"): each revalued row on its document's subject,
// the totals onto the gain/loss subject.
void BuildExchangeLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// Account merge ("BZ"): the merged rows re-booked line by line.
void BuildMergeLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// Red-blue offset ("9N"): the red and the blue document on their subjects.
void BuildRedBlueLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// The subject stored on a source document with its item class and item; for
// a receipt or payment its prepayment subject. "" when none or not found.
QString GetDocKmCode(EngineContext &ctx, const QString &type, const QString &id, QString &itemClass, QString &itemCode);
// The subject stored on an invoice or a payable/receivable document, else
// the counterparty's control subject on the document's own side; "" for
// any other kind.
QString OwnSideDocumentSubject(EngineContext &ctx, const QString &type, const QString &id, const QString &dwCode,
                               const QString &currency);
// Write-off ("9P"): cash discount, settlement, document and currency
// difference rows of the write-off.
void BuildWriteOffLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);

// The subject of one ledger row of a write-off: the document it is booked
// for by its kind, the settlement's own or prepayment subject, the cash
// discount ("9O") or currency difference ("9Q") setting.
QString GetWriteOffRowCode(EngineContext &ctx, const QString &type, const QString &id, const QString &dwCode,
                           const QString &currency, bool prepay, const QString &jsdId, const QString &jsdType,
                           Money debit, Money credit, int flag, const QString &rowSide, QString &payer,
                           QString &itemClass, QString &itemCode);

// The subject stored on an invoice or a payable/receivable document with its
// item class and item; when the document is missing or holds none, the
// counterparty's control subject for the currency (a payable/receivable
// document: the subject of its type). Any other kind: the control subject.
// The control subject is the side's (default the session's).
QString DocumentSubject(EngineContext &ctx, const QString &type, const QString &id, const QString &dwCode,
                        const QString &currency, QString &itemClass, QString &itemCode, const QString &side = {});

// Bad-debt provision ("9F"): the last provision on the provision subject
// against its counter subject. KdError "未执行坏账计提！" without a recorded
// provision, and when the request names an earlier provision or the
// provision already has its voucher.
void BuildBadDebtProvisionLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// Bad-debt occurrence ("9G"): each written-off amount off its document's
// subject, the total onto the bad-debt subject.
void BuildBadDebtOccurrenceLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// Bad-debt recovery ("9H"): the receipt on its settlement subject, the debt
// back and paid on the control subject, the bad-debt subject credited.
// KdError when the operation has no receipt row.
void BuildBadDebtRecoveryLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);

// The line's rate: 0 for the local currency, else the row's rate.
double LineRate(const EngineContext &ctx, const QString &currency, double rate);
