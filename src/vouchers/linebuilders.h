#pragma once

#include "zdtypes.h"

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

// The subject of a settlement document for a write-off line: its origin
// letter ("A" entered, "C" made by a note, "" unknown) followed by the
// subject. `prepay` asks for the prepayment subject; `side` is filled with
// the side of the document (the session's when given empty) and `payer`
// with the note's payer for a note-made settlement.
QString GetJsdCode(EngineContext &ctx, const QString &type, const QString &id, const QString &dwCode,
                   bool prepay, QString &side, QString *payer = nullptr);

// The item class a subject keeps item accounting under; "" when none.
QString SubjItemClass(const EngineContext &ctx, const QString &code);
// The line's rate: 0 for the local currency, else the row's rate.
double LineRate(const EngineContext &ctx, const QString &currency, double rate);
