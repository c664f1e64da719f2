#include "ledger/redblueposting.h"

#include "ledger/conversion.h"
#include "ledger/ledgervalues.h"
#include "ledger/posting.h"
#include "ledger/transferposting.h"
#include "ledger/undo.h"

#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/invoiceheadlocks.h"
#include "common/launchchecks.h"
#include "common/locklease.h"
#include "common/msgstyle.h"
#include "common/processnumbers.h"
#include "common/progress.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

using LedgerValues::fail;
using LedgerValues::money;

namespace {


bool negligible(Money amount, Money amount_f)
{
    return amount.rounded(2).isZero() && amount_f.rounded(2).isZero();
}

bool isInvoice(int kind) { return kind == VouchKind::SaleInvoice || kind == VouchKind::PurInvoice; }
bool isVouch(int kind) { return kind == VouchKind::Receivable || kind == VouchKind::Payable; }
bool isSettlement(int kind) { return kind == VouchKind::Receipt || kind == VouchKind::Payment; }

// The balance update takes an empty line code for the whole invoice.
QString lineKey(const QString &code) { return code.isEmpty() ? QStringLiteral("hbx") : code; }

// The loader, with its refusal text in the messages.
bool load(EngineContext &ctx, const QString &cancelNo, const clsDJ &dj, clsBill &bill, double rate,
          const QString &procStyle)
{
    QString err;
    if (LoadBill(ctx, cancelNo, dj, bill, rate, procStyle, &err))
        return true;
    if (!err.isEmpty() && err != PostText::NotFound)
        ctx.messages.add(err, MsgStyle::Stop);
    else if (err.isEmpty())
        ctx.messages.add(BalanceOpText::WrongKind, MsgStyle::Stop);
    return false;
}

// Cuts one document, or one line of an invoice, by an amount. An amount of
// nothing is skipped: the balance update reads 0 as "the whole document".
bool cut(EngineContext &ctx, const clsBill &bill, const clsBillInv *line, Money amount, Money amount_f, int iMode,
         bool settlement = false)
{
    if (negligible(amount, amount_f))
        return true;
    RemainRequest req;
    req.cVouchType = bill.cVouchType;
    req.cVouchID = bill.cVouchID;
    req.iAmount = amount;
    req.iAmount_f = amount_f;
    req.cFlag = bill.cFlag;
    if (line) {
        req.cInvCode = lineKey(line->cInvCode);
        req.iInvID = line->iInvID;
    }
    if (settlement) {
        req.bCancel = true;
        req.cDwCode = bill.cDwCode;
        req.bPrepay = bill.bPrepay;
    }
    return UpdateRemain(ctx, req, iMode, 0);
}

// An item of no amount takes what its document still holds open (the
// loader would take the document's whole amount, settled parts included);
// an item of an amount may ask no more than that. False when nothing is
// open or too little.
bool withOpenAmount(EngineContext &ctx, clsDJ &dj)
{
    Money open, open_f;
    if (!OpenAmountOf(ctx, dj, open, open_f))
        return fail(ctx, PostText::NotFound);
    if (open.isZero() && open_f.isZero())
        return fail(ctx, BalanceOpText::NothingOpen);
    if (dj.iAmount.isZero() && dj.iAmount_f.isZero()) {
        dj.iAmount = open;
        dj.iAmount_f = open_f;
        return true;
    }
    return CheckOpenAmount(ctx, dj);
}

// An item of a red-blue offset or a bad debt: an invoice or other document,
// with what it still holds open when no amount was asked, loaded for its entry.
bool loadOpenItem(EngineContext &ctx, const QString &cancelNo, clsDJ &dj, clsBill &loaded, double rate,
                  const QString &procStyle)
{
    const int kind = GetVouchKind(dj.cVouchType);
    if (!isInvoice(kind) && !isVouch(kind))
        return fail(ctx, BalanceOpText::WrongKind);
    return withOpenAmount(ctx, dj) && load(ctx, cancelNo, dj, loaded, rate, procStyle);
}

// The entry an operation writes for a loaded document: its own line list,
// so that changing it leaves the loader's alone.
clsBill entryOf(EngineContext &ctx, const clsBill &loaded, const QString &procStyle, int period, const QDate &regDate,
                const QString &dwCode, const QString &defaultDigest)
{
    clsBill e;
    CopyBill(ctx, loaded, e);
    e.InvList = std::make_shared<clsBillInvList>();
    e.iPeriod = period;
    e.dRegDate = regDate;
    e.cProcStyle = procStyle;
    if (!dwCode.isEmpty())
        e.cDwCode = dwCode;
    if (e.cDigest.isEmpty())
        e.cDigest = defaultDigest;
    return e;
}

// The provision balance moves with bad debts unless they are written off
// directly; an account without a provision row has nothing to move.
void moveProvision(EngineContext &ctx, Money delta)
{
    if (ctx.options().iBadAccDeal == 4 || delta.isZero())
        return;
    ctx.db.Execute(QStringLiteral("UPDATE Ar_BadPara SET iRemainAmount = COALESCE(iRemainAmount, 0) + ?"), {money(delta)});
}

struct InvoiceLines
{
    QString lines, settled, id;
};

InvoiceLines invoiceLines(int kind)
{
    if (kind == VouchKind::SaleInvoice)
        return {QStringLiteral("SaleBillVouchs"), QStringLiteral("iMoneySum"), QStringLiteral("AutoID")};
    return {QStringLiteral("PurBillVouchs"), QStringLiteral("iTotal"), QStringLiteral("ID")};
}

// Moves the settled local sum of one invoice line; false when the line is
// gone.
bool moveLineSettled(EngineContext &ctx, int kind, long lineId, Money delta)
{
    const InvoiceLines t = invoiceLines(kind);
    TakeInvoiceHeadsOf(ctx.db, kind == VouchKind::SaleInvoice, {}, {qlonglong(lineId)});
    const int n = ctx.db.Execute(QStringLiteral("UPDATE %1 SET %2 = COALESCE(%2, 0) + ? WHERE %3 = ?")
                                     .arg(t.lines, t.settled, t.id),
                                 {money(delta.rounded(2)), qlonglong(lineId)});
    return n == 1 || fail(ctx, PostText::NotFound);
}

// An item with a difference left to book stands on the balance the trial
// showed, when it carries one: `stored` holds the balance read now.
bool standsAsShown(EngineContext &ctx, const clsHdsy &item, const clsHdsy &stored)
{
    if (!item.shownBalance.isShown())
        return true;
    if (item.shownBalance.stands(stored.iRAmount) && item.shownBalance_f.stands(stored.iRAmount_f))
        return true;
    return fail(ctx, DocBalanceMovedText(item.cVouchID));
}

// The open lines of an invoice item, each revalued at the item's rate.
bool expandInvoice(EngineContext &ctx, const clsHdsy &item, clsHdsyList &work)
{
    const int kind = GetVouchKind(item.cVouchType);
    const bool sale = kind == VouchKind::SaleInvoice;
    const bool allLines = ctx.options().iExchgeStyle == 1;
    // A missing rate would revalue every line to nothing.
    const bool local = item.cexch_name.isEmpty() || item.cexch_name == ctx.values().cLocalExchName;
    if (!allLines && !local && !IsUsableRate(item.iexchrate))
        return fail(ctx, RateRefusal(item.iexchrate));
    const QString dir = sale ? QStringLiteral("COALESCE(iDAmount%1, 0) - COALESCE(iCAmount%1, 0)")
                             : QStringLiteral("COALESCE(iCAmount%1, 0) - COALESCE(iDAmount%1, 0)");
    QString sql = QStringLiteral("SELECT cInvCode, iBVid, SUM(%1) AS iRAmount_f, SUM(%2) AS iRAmount FROM Ap_Detail"
                                 " WHERE cCoVouchType = ? AND cCoVouchID = ? AND cDwCode = ? AND dRegDate <= ?"
                                 " AND iFlag < 3 AND iBVid IS NOT NULL")
                      .arg(dir.arg(QStringLiteral("_f")), dir.arg(QString()));
    QVariantList params{item.cVouchType, item.cVouchID, item.cDwCode, item.dDate};
    if (!allLines && item.iInvID != 0) {
        sql += QStringLiteral(" AND iBVid = ?");
        params << qlonglong(item.iInvID);
    }
    sql += QStringLiteral(" GROUP BY cInvCode, iBVid ORDER BY iBVid");
    bool any = false;
    clsHdsy whole = item;    // what the lines read hold open together
    whole.iRAmount = whole.iRAmount_f = Money();
    const long before = work.Count();
    for (KdReader r = ctx.db.Query(sql, params); r.Next();) {
        any = true;
        clsHdsy line = item;
        line.cInvCode = r.Text(QStringLiteral("cInvCode"));
        line.iInvID = long(r.Int(QStringLiteral("iBVid")));
        line.iRAmount_f = r.Amount(QStringLiteral("iRAmount_f"));
        line.iRAmount = r.Amount(QStringLiteral("iRAmount"));
        whole.iRAmount += line.iRAmount;
        whole.iRAmount_f += line.iRAmount_f;
        line.iAdjRAmount = allLines ? Money() : convertAt(ctx, line.iRAmount_f, item.cexch_name, item.iexchrate).rounded(2);
        line.iDiffAmount = line.iAdjRAmount - line.iRAmount;
        if (line.iDiffAmount.rounded(2).isZero())
            continue;
        // The line's settled sum moves so that its open local amount is the
        // revalued one.
        if (!moveLineSettled(ctx, kind, line.iInvID, -line.iDiffAmount))
            return false;
        work.Add(line);
    }
    // An invoice the ledger has never booked cannot be revalued.
    if (!any)
        return fail(ctx, PostText::NotFound);
    return work.Count() == before || standsAsShown(ctx, item, whole);
}

// A document's open balance read again under the lock, as the trial shows
// it (settlements negated), and the difference still to book: the balance
// revalued at the item's rate (month end), or the whole local balance once
// the foreign one is cleared. False when the ledger holds no row of it.
bool refreshItem(EngineContext &ctx, clsHdsy &item)
{
    const QString dir = ctx.isReceivables() ? QStringLiteral("COALESCE(iDAmount%1, 0) - COALESCE(iCAmount%1, 0)")
                                            : QStringLiteral("COALESCE(iCAmount%1, 0) - COALESCE(iDAmount%1, 0)");
    KdReader r = ctx.db.Query(QStringLiteral("SELECT COUNT(*) AS nRows, SUM(%1) AS iRAmount_f, SUM(%2) AS iRAmount"
                                             " FROM Ap_Detail"
                                             " WHERE cCoVouchType = ? AND cCoVouchID = ? AND cDwCode = ? AND cFlag = ?"
                                             " AND dRegDate <= ? AND iFlag < 3")
                                  .arg(dir.arg(QStringLiteral("_f")), dir.arg(QString())),
                              {item.cVouchType, item.cVouchID, item.cDwCode, ctx.values().cFlag, item.dDate});
    if (!r.Next() || r.Int(QStringLiteral("nRows")) == 0)
        return false;
    const bool turnedBalance = isSettlement(GetVouchKind(item.cVouchType));
    const Money local = turnedBalance ? -r.Amount(QStringLiteral("iRAmount")) : r.Amount(QStringLiteral("iRAmount"));
    const Money foreign =
        turnedBalance ? -r.Amount(QStringLiteral("iRAmount_f")) : r.Amount(QStringLiteral("iRAmount_f"));
    r = KdReader();
    item.iRAmount = local;
    item.iRAmount_f = foreign;
    if (ctx.options().iExchgeStyle == 1) {
        item.iDiffAmount = foreign.rounded(2).isZero() ? local : Money();
    } else {
        item.iAdjRAmount = convertAt(ctx, foreign, item.cexch_name, item.iexchrate).rounded(2);
        const Money diff = item.iAdjRAmount - local;
        item.iDiffAmount = ExchDiffTurned(ctx.values().cFlag, item.cVouchType) ? -diff : diff;
    }
    return true;
}

struct OpRow
{
    qlonglong autoId = 0;
    QString type, id, invCode, flag, dwCode;
    long lineId = 0;
    Money sum, sum_f, credit, credit_f;
    bool prepay = false;
    int iFlag = 0;
};

QVector<OpRow> rowsOf(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    QVector<OpRow> rows;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT Auto_ID, cVouchType, cVouchID, cInvCode, iBVid, cFlag, cDwCode,"
                                                  " bPrepay, iFlag, iDAmount, iDAmount_f, iCAmount, iCAmount_f"
                                                  " FROM Ap_Detail WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = ?"
                                                  " ORDER BY Auto_ID"),
                                   {procStyle, cancelNo, ctx.values().cFlag});
         r.Next();) {
        OpRow row;
        row.autoId = r.Value(QStringLiteral("Auto_ID")).toLongLong();
        row.type = r.Text(QStringLiteral("cVouchType"));
        row.id = r.Text(QStringLiteral("cVouchID"));
        row.invCode = r.Text(QStringLiteral("cInvCode"));
        row.lineId = r.Value(QStringLiteral("iBVid")).isNull() ? 0 : long(r.Int(QStringLiteral("iBVid")));
        row.flag = r.Text(QStringLiteral("cFlag"));
        row.dwCode = r.Text(QStringLiteral("cDwCode"));
        row.prepay = r.Bool(QStringLiteral("bPrepay"));
        row.iFlag = r.Int(QStringLiteral("iFlag"));
        row.credit = r.Amount(QStringLiteral("iCAmount"));
        row.credit_f = r.Amount(QStringLiteral("iCAmount_f"));
        row.sum = r.Amount(QStringLiteral("iDAmount")) + row.credit;
        row.sum_f = r.Amount(QStringLiteral("iDAmount_f")) + row.credit_f;
        rows.append(row);
    }
    return rows;
}

// The undo's request for one row: the row's document or line.
bool giveBack(EngineContext &ctx, const OpRow &row, Money amount, Money amount_f)
{
    if (negligible(amount, amount_f))
        return true;
    const int kind = GetVouchKind(row.type);
    RemainRequest req;
    req.cVouchType = row.type;
    req.cVouchID = row.id;
    req.iAmount = amount;
    req.iAmount_f = amount_f;
    req.cFlag = row.flag;
    req.cDwCode = row.dwCode;
    req.bPrepay = row.prepay;
    if (isInvoice(kind)) {
        req.cInvCode = lineKey(row.invCode);
        req.iInvID = row.lineId;
    }
    if (isSettlement(kind)) {
        req.bCancel = true;
        return UpdateRemain(ctx, req, 0, 0);
    }
    return UpdateRemain(ctx, req, 1, 0);
}

// A recovery used the receipt's balance up to its amount: it is open for it
// again, and unsettled once it is whole.
bool reopenReceipt(EngineContext &ctx, const OpRow &row)
{
    const QVariantList key{row.type, row.id, row.flag};
    const QString where = QStringLiteral(" WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"
                                         " AND COALESCE(iPayForOther, 0) <> 1");
    const int n = ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET iRAmount = iRAmount + ?,"
                                                " iRAmount_f = iRAmount_f + ?")
                                     + where,
                                 QVariantList{money(row.credit), money(row.credit_f)} + key);
    if (n == 0)
        return fail(ctx, PostText::NotFound);
    ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cCancelMan = NULL, bPrepay = bStartFlag") + where
                       + QStringLiteral(" AND iRAmount = iAmount AND iRAmount_f = iAmount_f"),
                   key);
    return true;
}

// What one counterparty holds open of a settlement document in the
// ledger, as positive amounts: its share of a payment made for several.
void shareOpen(EngineContext &ctx, const clsDJ &dj, Money &open, Money &open_f)
{
    const QString side = LedgerValues::sideOf(ctx, dj.cFlag);
    const QString dir = side == QLatin1String("AR") ? QStringLiteral("COALESCE(iDAmount%1, 0) - COALESCE(iCAmount%1, 0)")
                                                    : QStringLiteral("COALESCE(iCAmount%1, 0) - COALESCE(iDAmount%1, 0)");
    KdReader r = ctx.db.Query(QStringLiteral("SELECT SUM(%1) AS iAmount_f, SUM(%2) AS iAmount FROM Ap_Detail"
                                             " WHERE cCoVouchType = ? AND cCoVouchID = ? AND cDwCode = ? AND cFlag = ?"
                                             " AND iFlag < 3")
                                  .arg(dir.arg(QStringLiteral("_f")), dir.arg(QString())),
                              {dj.cVouchType, dj.cVouchID, dj.cDwCode, side});
    const bool found = r.Next();
    open = found ? r.Amount(QStringLiteral("iAmount")).abs() : Money();
    open_f = found ? r.Amount(QStringLiteral("iAmount_f")).abs() : Money();
}

} // namespace

bool OpenAmountOf(EngineContext &ctx, const clsDJ &dj, Money &open, Money &open_f)
{
    QString sql;
    const int kind = GetVouchKind(dj.cVouchType);
    const bool line = isInvoice(kind) && !dj.cInvCode.isEmpty() && dj.iInvID != 0;
    QVariantList params{dj.cVouchType, dj.cVouchID};
    if (line)
        params << qlonglong(dj.iInvID);
    switch (kind) {
    case VouchKind::SaleInvoice:
        sql = QStringLiteral("SELECT SUM(l.iSum - COALESCE(l.iExchSum, 0)) AS iAmount_f,"
                             " SUM(l.iNatSum - COALESCE(l.iMoneySum, 0)) AS iAmount FROM SaleBillVouch h"
                             " INNER JOIN SaleBillVouchs l ON l.SBVID = h.SBVID WHERE h.cVouchType = ? AND h.cSBVCode = ?")
              + (line ? QStringLiteral(" AND l.AutoID = ?") : QString());
        break;
    case VouchKind::PurInvoice:
        sql = QStringLiteral("SELECT SUM(l.iOriSum - COALESCE(l.iOriTotal, 0)) AS iAmount_f,"
                             " SUM(l.iSum - COALESCE(l.iTotal, 0)) AS iAmount FROM PurBillVouch h"
                             " INNER JOIN PurBillVouchs l ON l.PBVID = h.PBVID WHERE h.cPBVBillType = ? AND h.cPBVCode = ?")
              + (line ? QStringLiteral(" AND l.ID = ?") : QString());
        break;
    case VouchKind::Receivable:
    case VouchKind::Payable:
        sql = QStringLiteral("SELECT iRAmount_f AS iAmount_f, iRAmount AS iAmount FROM Ap_Vouch"
                             " WHERE cVouchType = ? AND cVouchID = ?");
        break;
    case VouchKind::Receipt:
    case VouchKind::Payment:
        // An advance: the side's receipt or payment, not a pay-for split row.
        sql = QStringLiteral("SELECT iRAmount_f AS iAmount_f, iRAmount AS iAmount, COALESCE(iPayForOther, 0) AS iPayFor"
                             " FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"
                             " AND COALESCE(iPayForOther, 0) < 2 ORDER BY Auto_ID");
        params << LedgerValues::sideOf(ctx, dj.cFlag);
        break;
    default:
        return false;
    }
    KdReader r = ctx.db.Query(sql, params);
    if (!r.Next() || r.Value(QStringLiteral("iAmount_f")).isNull())
        return false;
    open = r.Amount(QStringLiteral("iAmount")).abs();
    open_f = r.Amount(QStringLiteral("iAmount_f")).abs();
    const bool payFor = isSettlement(kind) && r.Int(QStringLiteral("iPayFor")) == 1;
    r = KdReader();
    if (payFor && !dj.cDwCode.isEmpty()) {
        // Paid for several counterparties: each may use no more than its
        // own share still open, not what is left of the whole payment.
        Money share, share_f;
        shareOpen(ctx, dj, share, share_f);
        open = qMin(open, share);
        open_f = qMin(open_f, share_f);
    }
    return true;
}

bool CheckOpenAmount(EngineContext &ctx, const clsDJ &dj)
{
    Money open, open_f;
    if (!OpenAmountOf(ctx, dj, open, open_f))
        return true;   // not a kind with a balance to compare
    // In the document's currency: the local amount may be taken at another rate.
    if (dj.iAmount_f.abs() <= open_f + Money::fromString(QStringLiteral("0.005")))
        return true;
    return fail(ctx, PostText::MoreThanOpen);
}

namespace {

// An item asking for an amount below a cent: booked, it would leave no row.
bool anyBelowCent(const clsDJList &items)
{
    for (long i = 1; i <= items.Count(); ++i) {
        const clsDJ &dj = items.item(i);
        if (LedgerValues::belowCent(dj.iAmount, dj.iAmount_f))
            return true;
    }
    return false;
}

} // namespace

QString PostRedBlue(EngineContext &ctx, const clsHpdc &request)
{
    // 0 asks for no rate of its own: the documents are booked at 1.
    if (request.iexchrate != 0 && !IsUsableRate(request.iexchrate)) {
        fail(ctx, RateRefusal(request.iexchrate));
        return {};
    }
    if (anyBelowCent(request.CRedVouch) || anyBelowCent(request.CBlueVouchs)) {
        fail(ctx, PostText::BelowCent);
        return {};
    }
    return RunPosting(ctx, {}, [&](QString &cancelNo) {
        cancelNo = GetCancelNo(ctx, ctx.isReceivables() ? QStringLiteral("HR") : QStringLiteral("HP"));
        int period = 0;
        if (!OpenPeriodOf(ctx, request.dDate, period))
            return false;
        const double rate = request.iexchrate != 0 ? request.iexchrate : 1;
        LockLease lease(ctx);
        ProgressRun progress(ctx, int(request.CRedVouch.Count() + request.CBlueVouchs.Count()), BalanceOpText::RedBlue);
        int done = 0;
        QString counterparty;
        Money net_f;
        // Red and blue entries fall in the loader's column and cancel each
        // other by sign: each takes the negation of what its document holds
        // open, line by line, and cuts the same amounts off the document.
        auto book = [&](const clsDJList &items, const QString &digest) {
            for (long i = 1; i <= items.Count(); ++i) {
                lease.check();
                if (!progress.step(done++))
                    return false;
                clsDJ dj = items.item(i);
                clsBill loaded;
                // An item that carries its local amount keeps it: the caller
                // spread the side's rounding over its items, so that the red
                // and the blue side agree in local currency.
                const double loadRate = dj.iAmount.isZero() ? request.iexchrate : 0;
                if (!loadOpenItem(ctx, cancelNo, dj, loaded, loadRate, QStringLiteral("9N")))
                    return false;
                clsBill e = entryOf(ctx, loaded, QStringLiteral("9N"), period, request.dDate, dj.cDwCode, digest);
                if (counterparty.isEmpty())
                    counterparty = e.cDwCode;
                else if (e.cDwCode != counterparty)
                    return fail(ctx, BalanceOpText::OtherCounterparty);
                e.iexchrate = rate;
                // Each item of the document cut in its own row kind.
                loaded.cDwCode = e.cDwCode;
                SplitLinesByKind(ctx, loaded);
                if (loaded.InvList->Count() == 0) {
                    e.iAmount = -loaded.iAmount;
                    e.iAmount_f = -loaded.iAmount_f;
                    e.iAmount_s = -loaded.iAmount_s;
                } else {
                    e.iAmount = e.iAmount_f = Money();
                    e.iAmount_s = 0;
                    for (long l = 1; l <= loaded.InvList->Count(); ++l) {
                        clsBillInv line = loaded.InvList->item(l);
                        line.iAmount = -line.iAmount;
                        line.iAmount_f = -line.iAmount_f;
                        line.iAmount_s = -line.iAmount_s;
                        e.iAmount += line.iAmount;
                        e.iAmount_f += line.iAmount_f;
                        e.iAmount_s += line.iAmount_s;
                        e.InvList->Add(line);
                    }
                }
                net_f += e.iAmount_f;
                if (!WriteBill(ctx, e))
                    return false;
                if (e.InvList->Count() == 0) {
                    if (!cut(ctx, e, nullptr, -e.iAmount, -e.iAmount_f, 1))
                        return false;
                    continue;
                }
                for (long l = 1; l <= e.InvList->Count(); ++l) {
                    const clsBillInv &line = e.InvList->item(l);
                    if (!cut(ctx, e, &line, -line.iAmount, -line.iAmount_f, 1))
                        return false;
                }
            }
            return true;
        };
        if (!book(request.CRedVouch, BalanceOpText::RedBlue) || !book(request.CBlueVouchs, BalanceOpText::RedBlueBlue))
            return false;
        // The offset moves no balance of the counterparty as a whole.
        return net_f.rounded(2).isZero() || fail(ctx, BalanceOpText::Unequal);
    });
}

bool ExchDiffTurned(const QString &side, const QString &type)
{
    return type.startsWith(QLatin1Char('R')) || type.startsWith(QLatin1Char('P'))
           || (side == QLatin1String("AR") && type == QLatin1String("48"))
           || (side == QLatin1String("AP") && type == QLatin1String("49"));
}

QString PostExchGainLoss(EngineContext &ctx, const clsHdsyList &request, bool showMsg)
{
    if (request.Count() == 0)
        return {};
    return RunPosting(
        ctx, {},
        [&](QString &cancelNo) {
            cancelNo = GetCancelNo(ctx, ctx.isReceivables() ? QStringLiteral("SYR") : QStringLiteral("SYP"));
            int period = 0;
            if (!OpenPeriodOf(ctx, request.item(1).dDate, period))
                return false;
            LockLease lease(ctx);
            // Every invoice item is revalued line by line: a difference
            // booked on a whole invoice would move no line.
            clsHdsyList work;
            const bool monthEnd = ctx.options().iExchgeStyle != 1;
            for (long i = 1; i <= request.Count(); ++i) {
                const clsHdsy &item = request.item(i);
                if (isInvoice(GetVouchKind(item.cVouchType))) {
                    if (!expandInvoice(ctx, item, work))
                        return false;
                    continue;
                }
                if (monthEnd && !IsUsableRate(item.iexchrate))
                    return fail(ctx, RateRefusal(item.iexchrate));
                clsHdsy fresh = item;
                if (!refreshItem(ctx, fresh))
                    return fail(ctx, PostText::NotFound);
                // Revalued already (another session, a second post): nothing to book.
                if (fresh.iDiffAmount.rounded(2).isZero())
                    continue;
                if (!standsAsShown(ctx, item, fresh))
                    return false;
                work.Add(fresh);
            }
            if (work.Count() == 0)
                return fail(ctx, BalanceOpText::NothingToRevalue);
            clsBillList list;
            ProgressRun progress(ctx, int(work.Count()), BalanceOpText::Exchange);
            for (long i = 1; i <= work.Count(); ++i) {
                lease.check();
                if (!progress.step(int(i - 1)))
                    return false;
                const clsHdsy &item = work.item(i);
                const int kind = GetVouchKind(item.cVouchType);
                if (!isInvoice(kind) && !isVouch(kind) && !isSettlement(kind))
                    return fail(ctx, BalanceOpText::WrongKind);
                clsDJ dj(ctx.values().cFlag, item.cVouchType, item.cVouchID);
                dj.cDwCode = item.cDwCode;
                if (isInvoice(kind)) {
                    dj.cInvCode = lineKey(item.cInvCode);
                    dj.iInvID = item.iInvID;
                }
                clsBill loaded;
                if (!load(ctx, cancelNo, dj, loaded, 0, QStringLiteral("9M")))
                    return false;
                clsBill e = entryOf(ctx, loaded, QStringLiteral("9M"), period, item.dDate, item.cDwCode, {});
                e.cDigest = BalanceOpText::Exchange;
                if (!item.cexch_name.isEmpty())
                    e.cexch_name = item.cexch_name;
                e.iexchrate = 0;
                // An invoice line's difference is new minus old and its settled
                // sum has already moved by it: the row lowers the balance by
                // the same amount. Other documents carry old minus new.
                const Money amount = isInvoice(kind) ? item.iDiffAmount : -item.iDiffAmount;
                e.iAmount = amount;
                e.iAmount_f = Money();
                e.iAmount_s = 0;
                if (isInvoice(kind)) {
                    clsBillInv line;
                    line.cInvCode = item.cInvCode;
                    line.iInvID = item.iInvID;
                    line.iAmount = amount;
                    e.InvList->Add(line);
                }
                e.bd_c = kind == VouchKind::SaleInvoice || kind == VouchKind::Receivable
                         || item.cVouchType == QLatin1String("49");
                for (int d = 0; d < 10; ++d)
                    if (item.cDefine[d].isValid())
                        e.cDefine[d] = item.cDefine[d];
                list.Add(e);
            }
            if (!WriteBillList(ctx, list))
                return false;
            for (long i = 1; i <= work.Count(); ++i) {
                const clsHdsy &item = work.item(i);
                const int kind = GetVouchKind(item.cVouchType);
                if (isInvoice(kind))
                    continue;
                clsBill doc;
                doc.cVouchType = item.cVouchType;
                doc.cVouchID = item.cVouchID;
                doc.cDwCode = item.cDwCode;
                doc.cFlag = ctx.values().cFlag;
                if (isSettlement(kind)) {
                    doc.bPrepay = true;
                    if (!cut(ctx, doc, nullptr, item.iDiffAmount, Money(), 0, true))
                        return false;
                } else if (!cut(ctx, doc, nullptr, item.iDiffAmount, Money(), 1)) {
                    return false;
                }
            }
            return true;
        },
        nullptr, showMsg);
}

namespace {

QString badDebtOccur(EngineContext &ctx, const clsHzfs &request)
{
    return RunPosting(ctx, {}, [&](QString &cancelNo) {
        cancelNo = GetCancelNo(ctx, QStringLiteral("HZ"));
        int period = 0;
        if (!OpenPeriodOf(ctx, request.dDate, period))
            return false;
        LockLease lease(ctx);
        Money total;
        ProgressRun progress(ctx, int(request.CDJs.Count()), BalanceOpText::BadDebt);
        for (long i = 1; i <= request.CDJs.Count(); ++i) {
            lease.check();
            if (!progress.step(int(i - 1)))
                return false;
            clsDJ dj = request.CDJs.item(i);
            clsBill loaded;
            if (!loadOpenItem(ctx, cancelNo, dj, loaded, request.iexchrate, QStringLiteral("9G")))
                return false;
            clsBill e = entryOf(ctx, loaded, QStringLiteral("9G"), period, request.dDate, request.cCustCode,
                                BalanceOpText::BadDebt);
            e.InvList = loaded.InvList;
            if (request.iexchrate != 0)
                e.iexchrate = request.iexchrate;
            // The credit column lowers what a receivable holds open; the
            // loader's entry keeps its column for the balance cuts.
            e.bd_c = false;
            if (!WriteBill(ctx, e))
                return false;
            if (e.InvList->Count() == 0) {
                if (!cut(ctx, e, nullptr, e.iAmount, e.iAmount_f, 1))
                    return false;
                total += e.iAmount;
                continue;
            }
            for (long l = 1; l <= e.InvList->Count(); ++l) {
                const clsBillInv &line = e.InvList->item(l);
                if (!cut(ctx, e, &line, line.iAmount, line.iAmount_f, 1))
                    return false;
                total += line.iAmount.rounded(2);
            }
        }
        moveProvision(ctx, -total);
        return true;
    });
}

QString badDebtBack(EngineContext &ctx, const clsHzsh &request)
{
    return RunPosting(ctx, {}, [&](QString &cancelNo) {
        cancelNo = GetCancelNo(ctx, QStringLiteral("HZ"));
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cDeptCode, cPerson, cNoteNo, cSSCode, iRAmount_f FROM Ap_CloseBill"
                                                 " WHERE cVouchType = ? AND cVouchID = ?"
                                                 " AND COALESCE(iPayForOther, 0) <> 1 AND cFlag = 'AR'"),
                                  {request.CJsd.cVouchType, request.CJsd.cVouchID});
        if (!r.Next())
            return fail(ctx, BalanceOpText::ReceiptMissing);
        // The receipt may have been used since the dialog read it.
        if (request.iAmount_f.abs() > r.Amount(QStringLiteral("iRAmount_f")).abs() + Money::fromString(QStringLiteral("0.005")))
            return fail(ctx, PostText::MoreThanOpen);
        int period = 0;
        if (!OpenPeriodOf(ctx, request.dDate, period))
            return false;
        clsBill e;
        e.cVouchType = request.CJsd.cVouchType;
        e.cVouchID = request.CJsd.cVouchID;
        e.dVouchDate = ctx.values().dLoginDate;
        e.dRegDate = request.dDate;
        e.iPeriod = period;
        e.cDigest = BalanceOpText::BadDebtBack;
        e.cDwCode = request.cCustCode;
        e.cDeptCode = r.Text(QStringLiteral("cDeptCode"));
        e.cPerson = r.Text(QStringLiteral("cPerson"));
        e.cexch_name = request.cexch_name;
        e.iexchrate = request.iexchrate;
        e.iAmount = request.iAmount;
        e.iAmount_f = request.iAmount_f;
        e.cFlag = QStringLiteral("AR");
        e.cProcStyle = QStringLiteral("9H");
        e.cCancelNo = cancelNo;
        e.cOrderNo = r.Text(QStringLiteral("cNoteNo"));
        e.cSSCode = r.Text(QStringLiteral("cSSCode"));
        clsBill debit = e;
        e.bd_c = false;
        debit.bd_c = true;
        if (!WriteBill(ctx, e) || !WriteBill(ctx, debit))
            return false;
        if (negligible(request.iAmount, request.iAmount_f))
            return fail(ctx, PostText::Failed);
        RemainRequest req;
        req.cVouchType = e.cVouchType;
        req.cVouchID = e.cVouchID;
        req.iAmount = request.iAmount;
        req.iAmount_f = request.iAmount_f;
        req.bCancel = true;
        req.cFlag = QStringLiteral("AR");
        req.cDwCode = request.cCustCode;
        if (!UpdateRemain(ctx, req, 0, 0))
            return false;
        moveProvision(ctx, request.iAmount.rounded(2));
        return true;
    });
}

} // namespace

bool OnReceivablesSide(EngineContext &ctx, const std::function<bool(EngineContext &)> &run)
{
    if (ctx.isReceivables())
        return run(ctx);
    // The session's values hold a connection and cannot be copied: its side
    // and closed month are switched for the call and put back on every way
    // out. One thread runs a session's calls, and nothing else reads them.
    auto &s = const_cast<SessionContext &>(ctx.values());
    struct Restore
    {
        SessionContext &s;
        QString flag;
        int closed;
        ~Restore()
        {
            s.cFlag = flag;
            s.iLastClosedPeriod = closed;
        }
    } restore{s, s.cFlag, s.iLastClosedPeriod};
    s.cFlag = QStringLiteral("AR");
    s.iLastClosedPeriod = SessionLastClosedPeriod(ctx);
    return run(ctx);
}

bool IsBadDebtCode(const QString &procStyle)
{
    return procStyle == QLatin1String("9G") || procStyle == QLatin1String("9H");
}

namespace {

template <typename Request>
QString postOnReceivablesSide(EngineContext &ctx, QString (*post)(EngineContext &, const Request &), const Request &request)
{
    QString result;
    OnReceivablesSide(ctx, [&](EngineContext &ar) { return !(result = post(ar, request)).isEmpty(); });
    return result;
}

} // namespace

QString PostBadDebtOccur(EngineContext &ctx, const clsHzfs &request)
{
    return postOnReceivablesSide(ctx, badDebtOccur, request);
}

QString PostBadDebtBack(EngineContext &ctx, const clsHzsh &request)
{
    return postOnReceivablesSide(ctx, badDebtBack, request);
}

QString PostBadDebtProvision(EngineContext &ctx, Money amount, bool showMsg)
{
    // The record has one row; the provision dialogs keep it themselves.
    const int n = ctx.db.Execute(QStringLiteral("UPDATE Ar_BadPara SET dJtDate = ?, iJtAmount = ?, cProcStyle = '9F'"),
                                 {ctx.values().dLoginDate, money(amount)});
    if (n == 0) {
        ctx.messages.add(BalanceOpText::ProvisionMissing, MsgStyle::Stop);
        return {};
    }
    if (showMsg)
        ShowPostResult(ctx, true);
    return QStringLiteral("1");
}

std::optional<ProvisionRecord> RecordedBadDebtProvision(EngineContext &ctx)
{
    KdReader r = ctx.db.Query(QStringLiteral("SELECT cCancelNo, dJtDate, iJtAmount, cPZID FROM Ar_BadPara"
                                             " WHERE dJtDate IS NOT NULL"));
    if (!r.Next())
        return std::nullopt;
    return ProvisionRecord{r.Text(QStringLiteral("cCancelNo")), r.Value(QStringLiteral("dJtDate")).toDate(),
                           r.Amount(QStringLiteral("iJtAmount")), !r.Text(QStringLiteral("cPZID")).isEmpty()};
}

bool UndoBadDebtProvision(EngineContext &ctx, const QString &cancelNo)
{
    return ctx.db.Execute(QStringLiteral("UPDATE Ar_BadPara SET iRemainAmount = COALESCE(iRemainAmount, 0)"
                                         " - COALESCE(iJtAmount, 0), iJtAmount = NULL, dJtDate = NULL"
                                         " WHERE cCancelNo = ? AND dJtDate IS NOT NULL AND COALESCE(cPZID, '') = ''"),
                          {cancelNo})
           == 1;
}

bool IsBalanceOperation(const QString &procStyle)
{
    return procStyle == QLatin1String("9N") || procStyle == QLatin1String("9M") || procStyle == QLatin1String("9G")
           || procStyle == QLatin1String("9H");
}

bool UndoBalanceOperation(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    const QVector<OpRow> rows = rowsOf(ctx, procStyle, cancelNo);
    if (rows.isEmpty())
        return fail(ctx, PostText::NotFound);
    Money provision;
    bool receiptDone = false;
    for (const OpRow &row : rows) {
        // These operations make no remainder document: a row of kind 1 is a
        // tax item's cut and is given back as any other.
        if (row.iFlag >= 3)
            continue;
        const int kind = GetVouchKind(row.type);
        if (procStyle == QLatin1String("9H")) {
            // Both rows name the receipt; it was cut once.
            if (!receiptDone && !row.credit.isZero()) {
                if (!reopenReceipt(ctx, row))
                    return false;
                receiptDone = true;
                provision -= row.credit.rounded(2);
            }
            continue;
        }
        if (procStyle == QLatin1String("9M") && isInvoice(kind)) {
            // The posting moved the line's settled sum itself.
            if (!moveLineSettled(ctx, kind, row.lineId, row.sum))
                return false;
            continue;
        }
        if (procStyle == QLatin1String("9G")) {
            if (!giveBack(ctx, row, -row.sum, -row.sum_f))
                return false;
            provision += row.sum.rounded(2);
            continue;
        }
        // Red-blue and exchange rows carry the negation of what they cut.
        if (!giveBack(ctx, row, row.sum, row.sum_f))
            return false;
    }
    if (procStyle == QLatin1String("9H") && !receiptDone)
        return fail(ctx, PostText::NotFound);
    moveProvision(ctx, provision);
    DeleteProcRows(ctx, procStyle, cancelNo);
    return true;
}
