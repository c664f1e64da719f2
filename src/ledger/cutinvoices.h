#pragma once

// The lines of sale and purchase invoices as a write-off needs them: its
// rows spread over the open lines, and its balance cut settles the same
// lines. Read once, a chunk of invoices per statement, and shared by both.

#include "kit/money.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

struct EngineContext;

struct CutLine
{
    qlonglong id = 0;
    QString invCode;
    Money total, total_f, settled, settled_f;
    Money price;            // tax included
    double qty = 0;
    QDate inDate;           // purchase lines only
    bool changed = false;   // by the cut being applied
    bool dirty = false;     // to be written back
};

struct CutInvoice
{
    bool sale = false;
    bool red = false;
    QString currency, payCode;
    QString cDefine[10];
    QVector<CutLine> lines;
};

// Invoices by CutInvoiceKey.
using CutInvoices = QHash<QString, CutInvoice>;

// Codes compare without case in the database; so do the keys.
QString CutInvoiceKey(const QString &type, const QString &code);

// Reads the lines of the invoices `codes` of invoice type `type` (sale or
// purchase) into `sets`, in line order; an invoice without lines gets no
// entry. `onlyLine` other than 0 reads that line alone (of one invoice).
void ReadCutInvoices(EngineContext &ctx, const QString &type, const QStringList &codes, CutInvoices &sets,
                      qlonglong onlyLine = 0);

struct RemainRequest;

// UpdateInvoiceRemains over lines partly read already: invoices missing
// from `sets` are read into it, and the cut moves the lines held there.
bool UpdateInvoiceRemains(EngineContext &ctx, QVector<RemainRequest> &reqs, CutInvoices &sets, int iMode = 0,
                          double iexchrate = 0);
