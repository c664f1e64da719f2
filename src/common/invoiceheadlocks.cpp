#include "common/invoiceheadlocks.h"

#include "common/invoicelines.h"
#include "kit/kddatabase.h"
#include "kit/kdrowlocks.h"

#include <QStringList>

void TakeInvoiceHeads(KdDatabase &db, bool sale, const QString &keys, const QVariantList &params)
{
    const InvoiceLineColumns &t = InvoiceLineColumnsOf(sale);
    KdTakeRowsInKeyOrder(db, QLatin1String(t.head), QLatin1String(t.key), keys, params);
}

namespace {

// A PostgreSQL array of ids as one value: a write-off may cut thousands of lines.
QString idArray(const QList<qlonglong> &ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (const qlonglong id : ids)
        texts << QString::number(id);
    return QLatin1Char('{') + texts.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

// Each form is kept by the connection. One head, the common case, is
// looked up by a plain value: the server plans that statement once, where
// a statement of arrays is planned again for each run.
void TakeInvoiceHeadsOf(KdDatabase &db, bool sale, const QList<qlonglong> &heads, const QList<qlonglong> &lines)
{
    if ((heads.isEmpty() && lines.isEmpty()) || db.Engine() != SqlEngine::PostgreSQL)
        return;
    const InvoiceLineColumns &t = InvoiceLineColumnsOf(sale);
    if (lines.isEmpty() && heads.size() == 1) {
        TakeInvoiceHeads(db, sale, QStringLiteral("?"), {heads.first()});
        return;
    }
    const QString ofLines = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ANY(CAST(? AS BIGINT[]))")
                                .arg(QLatin1String(t.key), QLatin1String(t.lines), QLatin1String(sale ? "AutoID" : "ID"));
    if (lines.isEmpty())
        TakeInvoiceHeads(db, sale, QStringLiteral("SELECT unnest(CAST(? AS BIGINT[]))"), {idArray(heads)});
    else if (heads.isEmpty())
        TakeInvoiceHeads(db, sale, ofLines, {idArray(lines)});
    else
        TakeInvoiceHeads(db, sale, QStringLiteral("SELECT unnest(CAST(? AS BIGINT[])) UNION ") + ofLines,
                         {idArray(heads), idArray(lines)});
}
