#pragma once

#include "kit/money.h"

#include <QDate>
#include <QString>

class KdDatabase;

// Fills an account (tables made by AccountSchema::create) with generated
// archives and audited, not yet posted purchase invoices, for benchmarks and
// tests of the posting engine. The same options and seed give the same rows.
namespace AccountGenerator {

struct Options
{
    int vendors = 10;
    int invoices = 100;
    int linesPerInvoice = 3;
    bool oneVendor = false;         // every invoice on the first vendor
    double foreignShare = 0.0;      // share of invoices in the foreign currency, 0 to 1
    QDate from;                     // invoice dates, spread evenly at random; invalid:
    QDate to;                       //   January 1 to December 31 of this year
    quint32 seed = 1;
    QString localCurrency = QStringLiteral("人民币");
    QString foreignCurrency = QStringLiteral("美元");
    QString verifier = QStringLiteral("demo");
};

struct Totals
{
    int vendors = 0;
    int invoices = 0;
    int lines = 0;
    int foreignInvoices = 0;
    Money sum;       // Σ iSum of the lines, local currency
    Money oriSum;    // Σ iOriSum of the lines, document currency
};

// Archives (vendor classes, vendors, departments, persons, payment terms,
// inventories, the foreign currency with a rate per month) and the invoices,
// heads and lines, in one transaction with bulk inserts. Codes start with
// "G" and ids follow those the tables hold; a second run on the same
// account meets its own codes and fails whole. Throws KdError.
Totals generate(KdDatabase &db, const Options &options);

// The floor of posting: the ledger rows of every audited purchase invoice
// (one credit row per line, as the document's own posting books it),
// written by plain prepared INSERTs in one transaction, the invoices read
// `pageInvoices` at a time. Returns the rows written.
qint64 writeLedgerRows(KdDatabase &db, int pageInvoices = 2000);

} // namespace AccountGenerator
