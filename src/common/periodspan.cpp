/*
 * Counts the periods the side's Ap_Detail rows cover.
 */
#include "common/periodspan.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"

int LedgerPeriodSpan(KdDatabase &db, const QString &side)
{
    // Any side other than "AR" is treated as "AP".
    const QString flag = side == QLatin1String("AR") ? QStringLiteral("AR") : QStringLiteral("AP");
    try {
        // Period 0 rows are left out of the span.
        KdReader r = db.Query(QStringLiteral("SELECT MIN(iPeriod) AS MinPeriod, MAX(iPeriod) AS MaxPeriod"
                                             " FROM Ap_Detail WHERE cFlag = ? AND iPeriod > 0"),
                              {flag});
        // No rows make MIN NULL.
        if (!r.Next() || r.Value(QStringLiteral("MinPeriod")).isNull())
            return 0;
        // Min 3 and max 5 give 3.
        return r.Value(QStringLiteral("MaxPeriod")).toInt() - r.Value(QStringLiteral("MinPeriod")).toInt() + 1;
    } catch (const KdError &) {
        // A query error reads as an empty ledger.
        return 0;
    }
}
