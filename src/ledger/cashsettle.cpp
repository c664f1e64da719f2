/*
 * Books an invoice settled in cash at audit. The settlement rows recorded for it in Ap_CloseBill
 * are reduced by what the invoice says was received or paid. Then each settlement, any remainder
 * left on it, and the invoice's unsettled lines become bills under one new cancel number.
 * PostCashSale reads the settlement rows and the invoice's received totals, spreads those totals
 * with applyReceived, and writes the new remainders back before calling BuildCashSaleBills.
 * BuildCashSaleBills reads the same rows again, so it sees the reduced remainders. Refusals return
 * false and set errText when one is given.
 */
#include "ledger/conversion.h"
#include "ledger/posting.h"

#include "common/enginecontext.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"
#include "ledger/ledgervalues.h"

using LedgerValues::money2;

namespace {

// One settlement row of the invoice: id is its Auto_ID, remain and remain_f are what is still open
// in local and document currency, and refund marks any type other than the side's ordinary
// settlement type.
struct Settlement
{
    qlonglong id;
    QString type, number;
    Money amount, amount_f, remain, remain_f;
    bool refund;
};

// Applies what the invoice records as received or paid to its settlement
// documents, refunds first. False when they hold less than that: the
// invoice's settled part would be booked by nobody.
bool applyReceived(QVector<Settlement> &rows, Money total, bool local)
{
    // v is what is still to be placed. An ordinary row that can hold all of v absorbs it and ends
    // the walk. A refund row adds its open amount to v, and an ordinary row too small for v uses
    // up all its open amount; either way that row's open amount drops to zero. Example: total 100
    // over a refund open 20, then ordinary rows open 50 and 80: v becomes 120, then 70, and the
    // last row keeps 10.
    Money v = total;
    for (Settlement &s : rows) {
        Money &remain = local ? s.remain : s.remain_f;
        if (!s.refund && remain >= v) {
            remain -= v;
            return true;
        }
        v = s.refund ? v + remain : v - remain;
        remain = Money();
    }
    // Reached only when no ordinary row could take the rest, so the result depends on what is left
    // of v.
    return v <= Money();
}

} // namespace

bool BuildCashSaleBills(EngineContext &ctx, const QString &type, const QString &id, clsBillList &list,
                        QString &cancelNo, QString *errText)
{
    const bool sale = GetVouchKind(type) == VouchKind::SaleInvoice;
    const QString side = ctx.values().cFlag;
    // A fresh number is drawn on every call, even when the posting is refused afterwards for a
    // closed month.
    cancelNo = GetCancelNo(ctx, QStringLiteral("HX"));
    KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM Ap_CloseBill WHERE cFlag = ? AND cCoVouchType = ?"
                                             " AND cCoVouchID = ? ORDER BY Auto_ID"),
                              {side, type, id});
    int period = 0;
    QDate reg;
    bool first = true;
    while (r.Next()) {
        if (first) {
            first = false;
            // The first settlement row fixes the period and registration date for every bill built
            // here. A nonzero iRegDateStyle takes the login month and date; zero takes that row's
            // own period and document date.
            if (ctx.options().iRegDateStyle != 0) {
                period = ctx.values().iLoginMonth;
                reg = ctx.values().dLoginDate;
            } else {
                period = r.Int(QStringLiteral("iPeriod"));
                reg = r.Date(QStringLiteral("dVouchDate"));
            }
            if (!IsPeriodOpen(ctx, period)) {
                if (errText)
                    *errText = period > 0 ? QString::number(period) + PostText::MonthClosed : PostText::NextYear;
                return false;
            }
        }
        const QString settleType = r.Text(QStringLiteral("cVouchType"));
        clsBill a;
        a.cVouchType = settleType;
        a.cVouchID = r.Text(QStringLiteral("cVouchID"));
        a.dVouchDate = r.Date(QStringLiteral("dVouchDate"));
        a.cDwCode = r.Text(QStringLiteral("cDwCode"));
        a.cDeptCode = r.Text(QStringLiteral("cDeptCode"));
        a.cPerson = r.Text(QStringLiteral("cPerson"));
        a.cDigest = r.Text(QStringLiteral("cDigest"));
        a.cSSCode = r.Text(QStringLiteral("cSSCode"));
        a.cexch_name = r.Text(QStringLiteral("cexch_name"));
        a.iexchrate = r.Double(QStringLiteral("iExchRate"));
        a.dRegDate = reg;
        a.iPeriod = period;
        // The ordinary settlement type (48 for sales, 49 for purchases) books as it stands with
        // sign Z; any other type is a refund, signed F, with its amounts negated.
        const bool ordinary = settleType == (sale ? QLatin1String("48") : QLatin1String("49"));
        a.cSign = ordinary ? QStringLiteral("Z") : QStringLiteral("F");
        auto signed_ = [&](Money x) { return ordinary ? x : -x; };
        a.iAmount = signed_(r.Amount(QStringLiteral("iAmount")));
        a.iAmount_f = signed_(r.Amount(QStringLiteral("iAmount_f")));
        // Settlements sit on the opposite side from the invoice: bd_c here is the inverse of the
        // invoice bill's setting below.
        a.bd_c = !sale;
        a.cOrderNo = r.Text(QStringLiteral("cNoteNo"));
        a.cProcStyle = QStringLiteral("XJ");
        a.cCancelNo = cancelNo;
        a.iFlag = 5;
        a.cCovouchType = type;
        a.cCoVouchID = id;
        a.cFlag = side;
        list.Add(a);
        const Money remain = r.Amount(QStringLiteral("iRAmount")), remain_f = r.Amount(QStringLiteral("iRAmount_f"));
        // A settlement with money still open gets a second bill for that remainder. It is a copy
        // of the first with its own empty line list, flagged as prepayment with iFlag 0, and names
        // itself as co-document.
        if (!remain.isZero() || !remain_f.isZero()) {
            clsBill b = a;
            b.InvList = std::make_shared<clsBillInvList>();
            b.iAmount = signed_(remain);
            b.iAmount_f = signed_(remain_f);
            b.bPrepay = true;
            b.iFlag = 0;
            b.cCovouchType = b.cVouchType;
            b.cCoVouchID = b.cVouchID;
            list.Add(b);
        }
    }

    clsBill c;
    c.cVouchType = type;
    c.cVouchID = id;
    c.dRegDate = reg;
    c.iPeriod = period;
    c.bd_c = sale;
    c.cProcStyle = QStringLiteral("XJ");
    c.cCancelNo = cancelNo;
    c.cFlag = side;
    // Only lines whose received amount differs from their total are read, so a fully settled line
    // adds nothing to the invoice bill.
    const QString sql =
        sale ? QStringLiteral("SELECT h.dDate AS dDate, h.cCusCode AS cDwCode, h.iExchRate, h.cMemo AS cDigest,"
                              " h.bReturnFlag AS bRed, h.cSOCode AS cOrderNo, h.cDepCode, h.cPersonCode, h.cexch_name,"
                              " h.cPayCode, h.cDefine1, h.cDefine2, h.cDefine3, h.cDefine4, h.cDefine5, h.cDefine6,"
                              " h.cDefine7, h.cDefine8, h.cDefine9, h.cDefine10, l.cInvCode, l.AutoID AS iLineID,"
                              " l.iSum AS iAmount_f, l.iNatSum AS iAmount, COALESCE(l.iExchSum, 0) AS iRAmount_f,"
                              " COALESCE(l.iMoneySum, 0) AS iRAmount, l.iQuantity AS iQty, l.iTaxUnitPrice AS iPrice,"
                              " 0 AS iTaxRate_1"
                              " FROM SaleBillVouch h INNER JOIN SaleBillVouchs l ON h.SBVID = l.SBVID"
                              " WHERE h.cVouchType = ? AND h.cSBVCode = ?"
                              " AND (COALESCE(l.iExchSum, 0) <> l.iSum OR COALESCE(l.iMoneySum, 0) <> l.iNatSum)"
                              " ORDER BY l.AutoID")
             : QStringLiteral("SELECT h.dPBVDate AS dDate, h.cUnitCode AS cDwCode, h.cExchRate AS iExchRate,"
                              " h.cPBVMemo AS cDigest, h.bNegative AS bRed, h.cOrderCode AS cOrderNo, h.cDepCode,"
                              " h.cPersonCode, h.cexch_name, h.cPayCode, h.cDefine1, h.cDefine2, h.cDefine3, h.cDefine4,"
                              " h.cDefine5, h.cDefine6, h.cDefine7, h.cDefine8, h.cDefine9, h.cDefine10, l.cInvCode,"
                              " l.ID AS iLineID, l.iOriSum AS iAmount_f, l.iSum AS iAmount,"
                              " COALESCE(l.iOriTotal, 0) AS iRAmount_f, COALESCE(l.iTotal, 0) AS iRAmount,"
                              " l.iPBVQuantity AS iQty, l.iOriCost AS iPrice,"
                              " COALESCE(l.iTaxRate, h.iPBVTaxRate, 0) AS iTaxRate_1"
                              " FROM PurBillVouch h INNER JOIN PurBillVouchs l ON h.PBVID = l.PBVID"
                              " WHERE h.cPBVBillType = ? AND h.cPBVCode = ?"
                              " AND (COALESCE(l.iOriTotal, 0) <> l.iOriSum OR COALESCE(l.iTotal, 0) <> l.iSum)"
                              " ORDER BY l.ID");
    for (KdReader l = ctx.db.Query(sql, {type, id}); l.Next();) {
        // Head fields are reassigned on every line; they come from the same head row, so the last
        // values written stand for the bill.
        c.dVouchDate = l.Date(QStringLiteral("dDate"));
        c.cDwCode = l.Text(QStringLiteral("cDwCode"));
        c.iexchrate = l.Double(QStringLiteral("iExchRate"));
        c.cDigest = l.Text(QStringLiteral("cDigest"));
        c.cSign = l.Bool(QStringLiteral("bRed")) ? QStringLiteral("F") : QStringLiteral("Z");
        c.cOrderNo = l.Text(QStringLiteral("cOrderNo"));
        c.cDeptCode = l.Text(QStringLiteral("cDepCode"));
        c.cPerson = l.Text(QStringLiteral("cPersonCode"));
        c.cexch_name = l.Text(QStringLiteral("cexch_name"));
        c.cPayCode = l.Text(QStringLiteral("cPayCode"));
        for (int i = 0; i < 10; ++i)
            c.cDefine[i] = l.Text(QStringLiteral("cDefine%1").arg(i + 1));
        clsBillInv inv;
        inv.cInvCode = l.Text(QStringLiteral("cInvCode"));
        inv.iInvID = long(l.Int(QStringLiteral("iLineID")));
        const Money total_f = l.Amount(QStringLiteral("iAmount_f"));
        // Each line books only its unsettled part, and its quantity is scaled by the same share of
        // the document-currency total: quantity 10, total 100 and 40 received give amount 60 and
        // quantity 6. A zero total gives quantity 0.
        inv.iAmount_f = total_f - l.Amount(QStringLiteral("iRAmount_f"));
        inv.iAmount = l.Amount(QStringLiteral("iAmount")) - l.Amount(QStringLiteral("iRAmount"));
        inv.iAmount_s = total_f.isZero() ? 0 : l.Double(QStringLiteral("iQty")) * inv.iAmount_f.toDouble() / total_f.toDouble();
        inv.iPrice = InvoiceLinePrice(sale, type, l.Amount(QStringLiteral("iPrice")), l.Double(QStringLiteral("iTaxRate_1")));
        c.InvList->Add(inv);
    }
    // The invoice bill is added even when no line was read.
    list.Add(c);

    // Each settlement row of this invoice on the side is flagged as prepayment while a
    // document-currency remainder is left, and is stamped with the user.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET bPrepay = CASE WHEN iRAmount_f = 0 THEN 0 ELSE 1 END,"
                                  " cCancelMan = ? WHERE cCoVouchType = ? AND cCoVouchID = ? AND cFlag = ?"),
                   {ctx.values().cUserName, type, id, side});
    return true;
}

bool PostCashSale(EngineContext &ctx, const QString &type, const QString &id, clsBillList &list, QString &cancelNo,
                  QString *errText)
{
    const bool sale = GetVouchKind(type) == VouchKind::SaleInvoice;
    // Here the side comes from the invoice kind, not from the session as in BuildCashSaleBills.
    const QString side = sale ? QStringLiteral("AR") : QStringLiteral("AP");
    QVector<Settlement> rows;
    // Refund rows sort before ordinary ones, then by Auto_ID, which is the order applyReceived
    // walks.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT Auto_ID, cVouchType, cVouchID, iAmount, iAmount_f, iRAmount,"
                                                  " iRAmount_f FROM Ap_CloseBill WHERE cFlag = ? AND cCoVouchType = ?"
                                                  " AND cCoVouchID = ? ORDER BY CASE WHEN cVouchType = ? THEN 1 ELSE 0"
                                                  " END, Auto_ID"),
                                   {side, type, id, sale ? QStringLiteral("48") : QStringLiteral("49")});
         r.Next();) {
        const QString settleType = r.Text(QStringLiteral("cVouchType"));
        rows.append({r.Value(QStringLiteral("Auto_ID")).toLongLong(), settleType, r.Text(QStringLiteral("cVouchID")),
                     r.Amount(QStringLiteral("iAmount")), r.Amount(QStringLiteral("iAmount_f")),
                     r.Amount(QStringLiteral("iRAmount")), r.Amount(QStringLiteral("iRAmount_f")),
                     settleType != (sale ? QLatin1String("48") : QLatin1String("49"))});
    }
    // JZ in the cancel number tells the caller there were no settlement rows, so it posts the
    // invoice the ordinary way.
    if (rows.isEmpty()) {
        cancelNo = QStringLiteral("JZ");
        return false;
    }
    KdReader received =
        sale ? ctx.db.Query(QStringLiteral("SELECT SUM(COALESCE(l.iExchSum, 0)) AS iAmount_f,"
                                           " SUM(COALESCE(l.iMoneySum, 0)) AS iAmount, MAX(h.cChecker) AS cChecker"
                                           " FROM SaleBillVouch h INNER JOIN SaleBillVouchs l ON h.SBVID = l.SBVID"
                                           " WHERE h.cVouchType = ? AND h.cSBVCode = ?"),
                            {type, id})
             : ctx.db.Query(QStringLiteral("SELECT SUM(COALESCE(l.iOriTotal, 0)) AS iAmount_f,"
                                           " SUM(COALESCE(l.iTotal, 0)) AS iAmount, 'x' AS cChecker"
                                           " FROM PurBillVouch h INNER JOIN PurBillVouchs l ON h.PBVID = l.PBVID"
                                           " WHERE h.cPBVBillType = ? AND h.cPBVCode = ?"),
                            {type, id});
    // A sale invoice with no checker on its head is refused as not reviewed; the purchase query
    // returns a constant checker, so it can fail here only when no row comes back.
    if (!received.Next() || received.Value(QStringLiteral("cChecker")).isNull()) {
        if (errText)
            *errText = PostText::NotReviewed;
        return false;
    }
    // Magnitudes are applied, whatever sign the invoice stores.
    const Money f = received.Amount(QStringLiteral("iAmount_f")).abs();
    const Money l = received.Amount(QStringLiteral("iAmount")).abs();
    // Document currency is applied first, then local; each call changes only its own remainder
    // field, and a refusal writes nothing because the update below has not run yet.
    if (!applyReceived(rows, f, false) || !applyReceived(rows, l, true)) {
        if (errText)
            *errText = QStringLiteral("发票已收付金额超过其结算单的余额，不能审核。");
        return false;
    }
    // The remainders are rounded and written before BuildCashSaleBills rereads the rows, so its
    // prepayment bills and bPrepay flags use the reduced amounts.
    KdStatement update = ctx.db.Prepare(QStringLiteral("UPDATE Ap_CloseBill SET iRAmount = ?, iRAmount_f = ? WHERE Auto_ID = ?"));
    for (const Settlement &s : rows)
        update.Execute({money2(s.remain), money2(s.remain_f), s.id});
    return BuildCashSaleBills(ctx, type, id, list, cancelNo, errText);
}
