#pragma once

// Every road that writes an invoice's head and its lines takes the heads
// first, in key order. A statement on the lines moves its heads' kept sums
// after it; a writer holding lines would otherwise wait for a head another
// holds, while that one waits for the lines.

#include <QList>
#include <QString>
#include <QVariantList>

class KdDatabase;

// The heads of the sale (or purchase) invoices whose keys `keys` selects (a
// SELECT of one column, or placeholders).
void TakeInvoiceHeads(KdDatabase &db, bool sale, const QString &keys, const QVariantList &params = {});
// The heads `heads` and those of the lines `lines` (by line id), however many.
void TakeInvoiceHeadsOf(KdDatabase &db, bool sale, const QList<qlonglong> &heads, const QList<qlonglong> &lines);
