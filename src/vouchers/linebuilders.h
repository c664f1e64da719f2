#pragma once

#include "zdtypes.h"
#include "common/subjectcodes.h"

struct EngineContext;

// Builds the voucher lines of one request by the kind of its processing
// code, appending them to `lines`. Codes without a builder ("48", "49",
// "50", "51", "80", "9O", "9Q", ...) give no lines. True in every case: a
// builder that stops half-way leaves the lines it made. Database failures
// throw KdError.
bool BuildVoucherLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);

// Purchase invoices ("01"-"06"): a goods line and, when taxed, a tax line
// per invoice line, then the payable line of the whole invoice.
void BuildPurInvoiceLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
// Receivable and payable documents ("R0"-"R9", "P0"-"P9"): the header on
// the counterparty's subject, then one line per document line.
void BuildApVouchLines(EngineContext &ctx, const clsZD &request, clsFLList &lines);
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

// The line's rate: 0 for the local currency, else the row's rate.
double LineRate(const EngineContext &ctx, const QString &currency, double rate);
