#pragma once

// The invariant every ledger test checks after it ran: each booked
// document's open balance (local and document currency) equals the balance
// of the ledger rows that name it as their source, and no row is below half
// a cent.

#include "kit/kddatabase.h"
#include "kit/money.h"

#include <QList>
#include <QtTest>

namespace LedgerInvariant {

struct Document
{
    QString flag, type, id;
    Money open, open_f;     // in the payables direction: credit positive
};

// Audited or booked documents: purchase invoices, sales invoices (debit
// positive, so counted negated), other documents (negated when against the
// side), and settlement documents the ledger has booked (a payment lowers
// what is owed).
inline QList<Document> bookedDocuments(KdDatabase &db)
{
    QList<Document> docs;
    const QString booked = QStringLiteral(" EXISTS (SELECT 1 FROM Ap_Detail d WHERE d.cCoVouchType = %1"
                                          " AND d.cCoVouchID = %2)");
    for (KdReader r = db.Query(QStringLiteral(
             "SELECT h.cPBVBillType AS cVouchType, h.cPBVCode AS cVouchID,"
             " SUM(l.iSum - COALESCE(l.iTotal, 0)) AS iAmount, SUM(l.iOriSum - COALESCE(l.iOriTotal, 0)) AS iAmount_f"
             " FROM PurBillVouch h INNER JOIN PurBillVouchs l ON h.PBVID = l.PBVID"
             " WHERE h.cPBVVerifier IS NOT NULL OR %1 GROUP BY h.cPBVBillType, h.cPBVCode")
                                   .arg(booked.arg(QStringLiteral("h.cPBVBillType"), QStringLiteral("h.cPBVCode"))));
         r.Next();)
        docs.append({QStringLiteral("AP"), r.Text(QStringLiteral("cVouchType")), r.Text(QStringLiteral("cVouchID")),
                     r.Amount(QStringLiteral("iAmount")), r.Amount(QStringLiteral("iAmount_f"))});
    for (KdReader r = db.Query(QStringLiteral(
             "SELECT h.cVouchType, h.cSBVCode AS cVouchID, SUM(l.iNatSum - COALESCE(l.iMoneySum, 0)) AS iAmount,"
             " SUM(l.iSum - COALESCE(l.iExchSum, 0)) AS iAmount_f"
             " FROM SaleBillVouch h INNER JOIN SaleBillVouchs l ON h.SBVID = l.SBVID"
             " WHERE h.cVerifier IS NOT NULL GROUP BY h.cVouchType, h.cSBVCode"));
         r.Next();)
        docs.append({QStringLiteral("AR"), r.Text(QStringLiteral("cVouchType")), r.Text(QStringLiteral("cVouchID")),
                     -r.Amount(QStringLiteral("iAmount")), -r.Amount(QStringLiteral("iAmount_f"))});
    for (KdReader r = db.Query(QStringLiteral("SELECT cFlag, cVouchType, cVouchID, bD_C, iRAmount AS iAmount,"
                                              " iRAmount_f AS iAmount_f FROM Ap_Vouch WHERE cCheckMan IS NOT NULL"));
         r.Next();) {
        const bool against = r.Bool(QStringLiteral("bD_C"));
        const Money open = r.Amount(QStringLiteral("iAmount")), open_f = r.Amount(QStringLiteral("iAmount_f"));
        docs.append({r.Text(QStringLiteral("cFlag")), r.Text(QStringLiteral("cVouchType")),
                     r.Text(QStringLiteral("cVouchID")), against ? -open : open, against ? -open_f : open_f});
    }
    for (KdReader r = db.Query(QStringLiteral("SELECT cVouchType, cVouchID, iRAmount AS iAmount,"
                                              " iRAmount_f AS iAmount_f FROM Ap_CloseBill c WHERE cFlag = 'AP'"
                                              " AND COALESCE(iPayForOther, 0) < 2 AND EXISTS (SELECT 1 FROM Ap_Detail d"
                                              " WHERE d.cVouchType = c.cVouchType AND d.cVouchID = c.cVouchID)"));
         r.Next();) {
        const bool payment = r.Text(QStringLiteral("cVouchType")) == QLatin1String("49");
        const Money open = r.Amount(QStringLiteral("iAmount")), open_f = r.Amount(QStringLiteral("iAmount_f"));
        docs.append({QStringLiteral("AP"), r.Text(QStringLiteral("cVouchType")), r.Text(QStringLiteral("cVouchID")),
                     payment ? -open : open, payment ? -open_f : open_f});
    }
    return docs;
}

} // namespace LedgerInvariant

inline void checkLedgerBalances(KdDatabase &db)
{
    for (const LedgerInvariant::Document &d : LedgerInvariant::bookedDocuments(db)) {
        // Each row's amounts as stored: a row with a Null amount drops out
        // of the sum, as it drops out of the open-item views.
        KdReader r = db.Query(QStringLiteral("SELECT COALESCE(SUM(iCAmount - iDAmount), 0) AS iAmount,"
                                             " COALESCE(SUM(iCAmount_f - iDAmount_f), 0) AS iAmount_f"
                                             " FROM Ap_Detail WHERE cFlag = ? AND cCoVouchType = ? AND cCoVouchID = ?"
                                             " AND iFlag < 3"),
                              {d.flag, d.type, d.id});
        QVERIFY(r.Next());
        const QString what = d.flag + d.type + d.id;
        QVERIFY2(r.Amount(QStringLiteral("iAmount")) == d.open.rounded(2), qPrintable(what));
        QVERIFY2(r.Amount(QStringLiteral("iAmount_f")) == d.open_f.rounded(2), qPrintable(what));
    }
    QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE ABS(iCAmount) + ABS(iDAmount)"
                                      " + ABS(iCAmount_f) + ABS(iDAmount_f) < ?"),
                       {QVariant::fromValue(Money::fromString(QStringLiteral("0.005")))})
                 .toInt(),
             0);
}
