#pragma once

// Write-offs for the voucher benchmarks: every generated invoice of an
// account (its ledger rows written as the posting floor writes them) paid
// by a payment of its own, and each payment written off against its
// invoice by the write-off engine, so that the account holds one booked
// "9P" operation per invoice, each without a voucher.

#include "benchsession.h"

#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QVector>

namespace WriteOffGenerator {

struct Invoice
{
    QString type, code, vendor;
    QDate date;
    Money sum;
};

// One payment per invoice ("BP" + its number), worth the invoice, on the
// bank subject 1002, bulk-inserted in one transaction.
inline QVector<Invoice> addPayments(KdDatabase &db)
{
    QVector<Invoice> invoices;
    for (KdReader r = db.Query(QStringLiteral(
             "SELECT h.cPBVBillType, h.cPBVCode, h.cVenCode, h.dPBVDate, SUM(l.iSum) AS iSum FROM PurBillVouch h"
             " INNER JOIN PurBillVouchs l ON l.PBVID = h.PBVID GROUP BY h.PBVID, h.cPBVBillType, h.cPBVCode, h.cVenCode,"
             " h.dPBVDate ORDER BY h.PBVID"));
         r.Next();)
        invoices.append({r.Text(QStringLiteral("cPBVBillType")), r.Text(QStringLiteral("cPBVCode")),
                         r.Text(QStringLiteral("cVenCode")), r.Date(QStringLiteral("dPBVDate")),
                         r.Amount(QStringLiteral("iSum"))});
    KdTransaction transaction(db);
    KdStatement insert = db.Prepare(QStringLiteral(
        "INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cDigest, cSSCode, cCode,"
        " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag, iPayForOther, cSrcFlag)"
        " VALUES ('49', ?, 'AP', ?, 12, ?, '付款', '1', '1002', '人民币', 1, ?, ?, ?, ?, 0, 0, 0, 'A')"));
    for (const Invoice &i : invoices) {
        const QVariant amount = QVariant::fromValue(i.sum);
        insert.Execute({QStringLiteral("BP") + i.code, QDate(2026, 12, 31), i.vendor, amount, amount, amount, amount});
    }
    transaction.commit();
    return invoices;
}

// Writes each invoice off against its payment through the engine, one
// write-off each; gives their process numbers. The invoices must be in
// local currency, their ledger rows written.
inline QStringList writeOff(BenchSession &session, const QVector<Invoice> &invoices)
{
    QStringList cancelNos;
    for (const Invoice &i : invoices) {
        cLsCancel o;
        o.cRPFlag = QStringLiteral("49");
        o.cJSDNum = QStringLiteral("BP") + i.code;
        o.dJSDDate = QDate(2026, 12, 31);
        o.cDwCode = i.vendor;
        o.cExchname = QStringLiteral("人民币");
        o.iexchrate = 1;
        Vouch &v = o.Vouchs.Add(i.type + i.code);
        v.cVouchType = i.type;
        v.cVouchCode = i.code;
        v.dVouchDate = i.date;
        v.iCancelAmount = v.iCancelAmount_f = i.sum;
        v.cExchname = o.cExchname;
        v.iexchrate = 1;
        const QString cancelNo = PostCancel(session.ctx, o, false);
        if (cancelNo.isEmpty())
            throw KdError(QStringLiteral("write-off of %1 failed: %2").arg(i.code, session.ctx.messages.lastText()));
        cancelNos << cancelNo;
    }
    return cancelNos;
}

} // namespace WriteOffGenerator
