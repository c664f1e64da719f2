#pragma once

#include "kit/money.h"

#include <QString>
#include <QStringList>
#include <QList>

class KdDatabase;
struct EngineContext;

// How one document was settled: the write-offs, cash settlements,
// transfers, offsets and adjustments booked against it, one row each,
// with the balance left after every row.

// The document the history is asked for.
struct WriteOffHistoryDoc
{
    int indx = 1;           // 1 invoice, 2 payable or receivable document, 3 settlement document
    QString cVouchType;
    QString cVouchID;
    QString cDwCode;
    Money iZJe;             // the document's local amount
    Money iZJe_f;           // and its original amount
};

struct WriteOffHistoryRow
{
    // Kinds 1 and 2: date, method, settlement number, currency.
    // Kind 3: counterparty, method, document type, document number, currency.
    QStringList lead;
    Money amount_f, balance_f, amount, balance;
    QString invCode, invName, invStd;   // kind 3 with the inventory columns

    // The grid's tab text: lead, amounts and balances ("#,##0.00"), and
    // the inventory columns when `withInventory`.
    QString tabText(bool withInventory) const;
};

struct WriteOffHistory
{
    QList<WriteOffHistoryRow> rows;
    bool inventoryShown = false;    // a write-off by product was listed
    Money sum, sum_f;               // what was listed, local and original
};

WriteOffHistory LoadWriteOffHistory(const EngineContext &ctx, const WriteOffHistoryDoc &doc);

// The value of an account option (AccInformation cValue by system and
// number); "" when the option is not there.
QString GetAccOption(KdDatabase &db, const QString &module, const QString &option);
