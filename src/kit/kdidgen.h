#pragma once

#include <QString>
#include <QtGlobal>

class KdDatabase;

// Ids of document rows that the documents do not number themselves:
// "PurBill" (PurBillVouch.PBVID), "PurBills" (PurBillVouchs.ID),
// "BillVouch" (SaleBillVouch.SBVID) and "BillVouchs" (SaleBillVouchs.AutoID).
//
// The last id given out is kept per key in the account's KdIdGen table and
// raised in one statement, so sessions drawing at the same time never get
// the same id; it never falls below the largest id the table already
// holds. Inside a caller's transaction the draw is part of it (a rolled
// back save gives its ids back), and other sessions drawing the same key
// wait until that transaction ends.
class KdIdGen
{
public:
    // Reserves `count` ids (0 or 1: one) and gives the first in `id`.
    // Throws KdError for an unknown key or a failed statement.
    static void GetId(KdDatabase &db, const QString &tableKey, int count, qint64 &id);
};
