/*
 * Undoes one write-off from its ledger rows: the '9P' rows of the current side carrying the
 * process number are read in Auto_ID order, the settlement row among them is found and reopened,
 * and each written-off document and each prepayment used gets back what its row shows was cut.
 * CanUndoWriteOff is the check to run first and refuses when the settlement appears in other
 * operations. UndoWriteOffRows stops at the first give-back that fails, leaving the writes made
 * before it in place.
 */
#include "ledger/writeoffundo.h"

#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "ledger/posting.h"
#include "ledger/undo.h"
#include "kit/kddatabase.h"

namespace {

// One Ap_Detail row of the write-off: type and id name the row's own document, coType and coId the
// document it was set against.
struct WriteOffRow
{
    QString type, id, coType, coId, invCode, sign, dw;
    qlonglong lineId = 0;
    Money amount, amount_f;     // debit plus credit: one of them is set
    double quantity = 0;
    bool prepay = false;
    int flag = 0;
};

QVector<WriteOffRow> rowsOf(EngineContext &ctx, const QString &cancelNo)
{
    QVector<WriteOffRow> rows;
    // Only rows of the context's side (cFlag) are read; a process number without rows gives an
    // empty list.
    for (KdReader r = ctx.db.Query(
             QStringLiteral("SELECT cVouchType, cVouchID, cCoVouchType, cCoVouchID, cInvCode, iBVid, cSign, cDwCode,"
                            " bPrepay, iFlag, COALESCE(iDAmount, 0) + COALESCE(iCAmount, 0) AS iAmount,"
                            " COALESCE(iDAmount_f, 0) + COALESCE(iCAmount_f, 0) AS iAmount_f,"
                            " COALESCE(iDAmount_s, 0) + COALESCE(iCAmount_s, 0) AS iQuantity FROM Ap_Detail"
                            " WHERE cProcStyle = '9P' AND cCancelNo = ? AND cFlag = ? ORDER BY Auto_ID"),
             {cancelNo, ctx.values().cFlag});
         r.Next();) {
        WriteOffRow w;
        w.type = r.Text(QStringLiteral("cVouchType"));
        w.id = r.Text(QStringLiteral("cVouchID"));
        w.coType = r.Text(QStringLiteral("cCoVouchType"));
        w.coId = r.Text(QStringLiteral("cCoVouchID"));
        w.invCode = r.Text(QStringLiteral("cInvCode"));
        w.lineId = r.Value(QStringLiteral("iBVid")).toLongLong();
        w.sign = r.Text(QStringLiteral("cSign"));
        w.dw = r.Text(QStringLiteral("cDwCode"));
        w.prepay = r.Bool(QStringLiteral("bPrepay"));
        w.flag = r.Int(QStringLiteral("iFlag"));
        w.amount = r.Amount(QStringLiteral("iAmount"));
        w.amount_f = r.Amount(QStringLiteral("iAmount_f"));
        w.quantity = r.Double(QStringLiteral("iQuantity"));
        rows.append(w);
    }
    return rows;
}

bool isSettlementType(const QString &type)
{
    const int kind = GetVouchKind(type);
    return kind == VouchKind::Receipt || kind == VouchKind::Payment;
}

// The settlement row is the first with iFlag 6 whose document kind is a receipt or payment; the
// pointer points into rows and lives only as long as that vector.
const WriteOffRow *settlementRow(const QVector<WriteOffRow> &rows)
{
    for (const WriteOffRow &w : rows)
        if (w.flag == 6 && isSettlementType(w.type))
            return &w;
    return nullptr;
}

bool giveBack(EngineContext &ctx, RemainRequest req, int mode)
{
    // Nothing to give back: 0 in both currencies would settle in full.
    if (req.iAmount.rounded(2).isZero() && req.iAmount_f.rounded(2).isZero())
        return true;
    return UpdateRemain(ctx, req, mode);
}

// Sign of an invoice line's own total: what a write-off settles of it.
int invoiceLineSign(EngineContext &ctx, const QString &type, qlonglong lineId)
{
    // Sales lines are read by AutoID from iSum, purchase lines by ID from iOriSum; a total of 0
    // counts as positive.
    const bool sale = GetVouchKind(type) == VouchKind::SaleInvoice;
    const Money total = ctx.db
                            .Scalar(sale ? QStringLiteral("SELECT iSum FROM SaleBillVouchs WHERE AutoID = ?")
                                         : QStringLiteral("SELECT iOriSum FROM PurBillVouchs WHERE ID = ?"),
                                    {lineId})
                            .value<Money>();
    return total < Money() ? -1 : 1;
}

// A written-off document or line gets back what the write-off cut of it.
bool giveBackDocument(EngineContext &ctx, const WriteOffRow &w)
{
    RemainRequest req;
    req.cVouchType = w.coType;
    req.cVouchID = w.coId;
    req.cInvCode = w.invCode;
    req.iInvID = long(w.lineId);
    req.bPrepay = w.prepay;
    const int kind = GetVouchKind(w.coType);
    if (kind == VouchKind::SaleInvoice || kind == VouchKind::PurInvoice) {
        // A line row holds what the line was settled by, in the line's own
        // sign or in the settlement's: its size and the line's sign decide.
        const int sign = invoiceLineSign(ctx, w.coType, w.lineId);
        // Example: a line totalling 500 with a row of 200 or -200 is sent -200; a credit line
        // totalling -500 is sent +200.
        req.iAmount = sign > 0 ? -w.amount.abs() : w.amount.abs();
        req.iAmount_f = sign > 0 ? -w.amount_f.abs() : w.amount_f.abs();
        return giveBack(ctx, req, 1);
    }
    if (isSettlementType(w.coType)) {
        // A settlement written off against this one is handled as a prepayment and sent the row's
        // amount negated, under the UnHx line code.
        req.cInvCode = QStringLiteral("UnHx");
        req.cDwCode = w.dw;
        req.bPrepay = true;
        req.iAmount = -w.amount;
        req.iAmount_f = -w.amount_f;
        return giveBack(ctx, req, 1);
    }
    // Other documents were cut by the amount before the settlement's sign.
    const bool reversed = w.sign == QLatin1String("F");
    req.iAmount = reversed ? w.amount : -w.amount;
    req.iAmount_f = reversed ? w.amount_f : -w.amount_f;
    // The row's quantity is what the cut took, whichever way it ran.
    req.iAmount_s = -w.quantity;
    // Invoices and settlements go through mode 1; every other document is sent with mode 0.
    return giveBack(ctx, req, 0);
}

// A prepayment used in the write-off is open again by what was used.
bool giveBackPrepayment(EngineContext &ctx, const WriteOffRow &w)
{
    RemainRequest req;
    req.cVouchType = w.type;
    req.cVouchID = w.id;
    req.cInvCode = QStringLiteral("UnHxYs");
    req.bPrepay = true;
    req.bCancel = true;
    req.cDwCode = w.dw;
    // The used amount is made negative whatever its sign in the row, for the row's own document
    // rather than its co-document, with bCancel set.
    req.iAmount = -w.amount.abs();
    req.iAmount_f = -w.amount_f.abs();
    return giveBack(ctx, req, 0);
}

void reopenSettlement(EngineContext &ctx, const WriteOffRow &s)
{
    const QString side = ctx.values().cFlag;
    // The deposit digest is cleared first because it matches only while bPrepay is 1, which the
    // next statement sets to 0; the sales-order deposits are summed last, so this settlement has
    // already left them.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cDigest = NULL WHERE COALESCE(OrderNo, '') <> ''"
                                  " AND bPrepay = 1 AND cDigest = '预收订金' AND cVouchType = ? AND cVouchID = ?"
                                  " AND cFlag = ?"),
                   {s.type, s.id, side});
    // The check let no other operation use it: its full amount is open.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cCancelMan = NULL, bPrepay = 0, iRAmount = iAmount,"
                                  " iRAmount_f = iAmount_f WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"),
                   {s.type, s.id, side});
    // Sales orders hold the deposits still open on them.
    ctx.db.Execute(QStringLiteral("UPDATE SO_SOMain SET iMoney = COALESCE((SELECT SUM(c.iRAmount) FROM Ap_CloseBill c"
                                  " WHERE c.OrderNo = SO_SOMain.cSOCode AND c.cFlag = ? AND c.cDwCode = SO_SOMain.cCusCode"
                                  " AND c.bPrepay = 1 AND c.cVouchType = '48' AND COALESCE(c.iPayForOther, 0) IN (0, 2)), 0)"
                                  " WHERE cSOCode IN (SELECT OrderNo FROM Ap_CloseBill WHERE cVouchType = ?"
                                  " AND cVouchID = ? AND cFlag = ? AND COALESCE(OrderNo, '') <> '')"),
                   {side, s.type, s.id, side});
}

} // namespace

bool CanUndoWriteOff(EngineContext &ctx, const QString &cancelNo)
{
    const QVector<WriteOffRow> rows = rowsOf(ctx, cancelNo);
    const WriteOffRow *s = settlementRow(rows);
    // Without a settlement row there is nothing to undo, and no message is added.
    if (!s)
        return false;
    // Any row of this side that cites the settlement as its co-document but belongs to another
    // process or another write-off number blocks the undo.
    const bool usedElsewhere =
        ctx.db
            .Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cCoVouchType = ? AND cCoVouchID = ? AND cFlag = ?"
                                   " AND (cProcStyle <> '9P' OR cCancelNo <> ?)"),
                    {s->type, s->id, ctx.values().cFlag, cancelNo})
            .toInt()
        > 0;
    if (!usedElsewhere)
        return true;
    ctx.messages.add(ctx.isReceivables() ? UndoText::AdvanceUsedAr : UndoText::AdvanceUsedAp, MsgStyle::Stop);
    return false;
}

bool UndoWriteOffRows(EngineContext &ctx, const QString &cancelNo)
{
    const QVector<WriteOffRow> rows = rowsOf(ctx, cancelNo);
    const WriteOffRow *s = settlementRow(rows);
    // Without a settlement row only the reopening is skipped; documents and prepayments are still
    // given back.
    if (s)
        reopenSettlement(ctx, *s);
    // Rows whose type equals their co-type are skipped; every other row returns its co-document's
    // cut.
    for (const WriteOffRow &w : rows)
        if (w.type != w.coType && !giveBackDocument(ctx, w))
            return false;
    // A prepayment is given back only when its row is not flag 6 and not the settlement's own,
    // which the reopening already restored to its full amount.
    for (const WriteOffRow &w : rows)
        if (w.prepay && w.flag != 6 && (!s || w.id != s->id) && !giveBackPrepayment(ctx, w))
            return false;
    return true;
}
