#include "ledger/writeoffposting.h"

#include "ledger/conversion.h"
#include "ledger/cutinvoices.h"
#include "ledger/ledgervalues.h"
#include "ledger/openitems.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "ledger/writeoffsession.h"

#include "common/enginecontext.h"
#include "common/locklease.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QHash>
#include <QMap>
#include <QSet>

using LedgerValues::fail;

namespace {

Money r4(Money m) { return m.rounded(4); }

// The settlement record (or a pay-for bucket's split row) as the rows need it.
struct WriteOffSettlement
{
    QString type, id;
    QDate date;
    QString digest, dept, person, ssCode, noteNo, itemCode;
    bool digestNull = true;
    Money amount, amount_f, remain, remain_f;
};

bool readSettlement(EngineContext &ctx, const QString &sql, const QVariantList &params, WriteOffSettlement &s)
{
    KdReader r = ctx.db.Query(sql, params);
    if (!r.Next())
        return false;
    s.type = r.Text(QStringLiteral("cVouchType"));
    s.id = r.Text(QStringLiteral("cVouchID"));
    s.date = r.Date(QStringLiteral("dVouchDate"));
    s.digestNull = r.Value(QStringLiteral("cDigest")).isNull();
    s.digest = r.Text(QStringLiteral("cDigest"));
    s.dept = r.Text(QStringLiteral("cDeptCode"));
    s.person = r.Text(QStringLiteral("cPerson"));
    s.ssCode = r.Text(QStringLiteral("cSSCode"));
    s.noteNo = r.Text(QStringLiteral("cNoteNo"));
    s.itemCode = r.Text(QStringLiteral("csItemCode"));
    s.amount = r.Amount(QStringLiteral("iAmount"));
    s.amount_f = r.Amount(QStringLiteral("iAmount_f"));
    s.remain = r.Amount(QStringLiteral("iRAmount"));
    s.remain_f = r.Amount(QStringLiteral("iRAmount_f"));
    return true;
}

const QString kCloseBillCols = QStringLiteral(
    "SELECT cVouchType, cVouchID, dVouchDate, cDigest, cDeptCode, cPerson, cSSCode, cNoteNo, csItemCode, cexch_name,"
    " iAmount, iAmount_f, iRAmount, iRAmount_f FROM Ap_CloseBill");

// One counterparty's part of a write-off: the whole session, or one
// pay-for bucket.
struct Block
{
    QString dw;
    const Vouchs *vouchs;
    const PreBills *preBills;
    Money jsSum, jsSum_f, hx, hx_f, prePay_f;
    Money *convertDiff;
};

class Builder
{
public:
    Builder(EngineContext &ctx, cLsCancel &o, const QString &cancelNo, clsBillList &list, bool mid,
            CutInvoices &invoices)
        : m_ctx(ctx), m_o(o), m_cancelNo(cancelNo), m_list(list), m_mid(mid), m_invoices(invoices)
    {
        m_side = ctx.values().cFlag;
        m_reverse = (o.cRPFlag == QLatin1String("48") && m_side == QLatin1String("AP"))
                    || (o.cRPFlag == QLatin1String("49") && m_side == QLatin1String("AR"));
        m_docSide = m_side != QLatin1String("AR");
        m_period = PeriodOf(ctx, o.dJSDDate);
    }

    QString run()
    {
        if (!m_o.bPayFor) {
            WriteOffSettlement s;
            if (!readSettlement(m_ctx, kCloseBillCols + QStringLiteral(" WHERE cVouchType = ? AND cVouchID = ?"
                                                                       " AND cDwCode = ? AND cFlag = ? ORDER BY Auto_ID"),
                                {m_o.cRPFlag, m_o.cJSDNum, m_o.cDwCode, m_side}, s)) {
                fail(m_ctx, WriteOffText::NoSettlement);
                return {};
            }
            Block b{m_o.cDwCode, &m_o.Vouchs, &m_o.PreBills, m_o.iJsSum(), m_o.iJsSum_f(), m_o.iJsdHxAmount,
                    m_o.iJsdHxAmount_f, m_o.iPrePayAmount_f, &m_o.iConvertDiff};
            return block(b, s, false) ? m_cancelNo : QString();
        }
        for (Customer &c : m_o.Customers) {
            // Only this side's split row: the same number may exist on the other side.
            WriteOffSettlement s;
            if (!readSettlement(m_ctx, kCloseBillCols + QStringLiteral(" WHERE cVouchType = ? AND cVouchID = ?"
                                                                       " AND cDwCode = ? AND cFlag = ?"
                                                                       " AND iPayForOther = 2 ORDER BY Auto_ID"),
                                {m_o.cRPFlag, m_o.cJSDNum, c.Key, m_side}, s)) {
                fail(m_ctx, WriteOffText::NoSettlement);
                return {};
            }
            Block b{c.Key, &c.Vouchs, &c.PreBills, c.iJsSum().rounded(2), c.iJsSum_f().rounded(2), c.iJsdHxAmount,
                    c.iJsdHxAmount_f, c.iPrePayAmount_f, &c.iConvertDiff};
            if (!block(b, s, true))
                return {};
        }
        return m_cancelNo;
    }

private:
    Money sgn(Money m) const { return m_reverse ? -m : m; }

    clsBill base(const Block &b, const WriteOffSettlement &s) const
    {
        clsBill bill;
        bill.iPeriod = m_period;
        bill.cFlag = m_side;
        bill.cProcStyle = QStringLiteral("9P");
        bill.cCancelNo = m_cancelNo;
        bill.cDwCode = b.dw;
        bill.cVouchType = s.type;
        bill.cVouchID = s.id;
        bill.dVouchDate = s.date;
        bill.dRegDate = s.date;
        bill.cDigest = s.digest;
        bill.cDeptCode = s.dept;
        bill.cPerson = s.person;
        bill.cSSCode = s.ssCode;
        bill.cOrderNo = s.noteNo;
        bill.cexch_name = m_o.cExchname.isEmpty() ? m_ctx.values().cLocalExchName : m_o.cExchname;
        bill.iexchrate = m_o.iexchrate;
        return bill;
    }

    void add(const clsBill &bill)
    {
        clsBill copy;
        CopyBill(m_ctx, bill, copy);
        m_list.Add(copy);
    }

    bool block(const Block &b, const WriteOffSettlement &s, bool payFor)
    {
        if (b.vouchs->Count() == 0 && b.preBills->Count() == 0)
            return bookPrepay(b, s, payFor);

        prefetchInvoices(*b.vouchs);
        Money dis, dis_f;
        const Vouch *last = nullptr;
        const int n = b.vouchs->Count();
        for (int i = 1; i <= n; ++i) {
            // A session cleared as dead meanwhile must not go on booking.
            m_lease.check();
            const Vouch &v = *b.vouchs->item(i);
            if (!documentRow(b, s, v))
                return false;
            dis += r4(v.iDisAmount);
            dis_f += r4(v.iDisAmount_f);
            last = &v;
            const Vouch *next = i < n ? b.vouchs->item(i + 1) : nullptr;
            const bool runEnds = !next || next->cVouchType != v.cVouchType || next->cVouchCode != v.cVouchCode;
            if (m_mid && runEnds) {
                if (!dis_f.isZero())
                    discountRow(b, s, dis, dis_f, &v);
                dis = dis_f = Money();
            }
        }
        if (!m_mid && !dis_f.isZero())
            discountRow(b, s, dis, dis_f, payFor ? last : nullptr);

        if (m_mid) {
            const Money d = b.hx - b.jsSum;
            *b.convertDiff = d;
            if (!d.isZero()) {
                clsBill q = base(b, s);
                q.cVouchType = QStringLiteral("9Q");
                q.cVouchID = GetCancelNo(m_ctx, QStringLiteral("CY"));
                q.cDigest = QStringLiteral("币种兑换差异");
                q.cexch_name = m_ctx.values().cLocalExchName;
                q.iexchrate = 1;
                q.iAmount = sgn(r4(d.abs()));
                q.iAmount_f = Money();
                const bool credit = (m_side == QLatin1String("AR") && d > Money())
                                    || (m_side == QLatin1String("AP") && d < Money());
                q.bd_c = !credit;
                q.iFlag = 4;
                add(q);
            }
        }

        // The settlement row: its whole remaining amount before this write-off.
        clsBill st = base(b, s);
        st.bd_c = !m_docSide;
        st.iAmount = sgn(m_mid && payFor ? s.amount : s.remain);
        st.iAmount_f = sgn(s.remain_f);
        st.iFlag = 6;
        add(st);

        // What the write-off uses must fit in the settlement; an overdrawn
        // settlement would be cut below 0 with no row booking the excess.
        const Money used_f = m_mid ? b.hx_f : b.jsSum_f;
        if (used_f.abs() > s.remain_f.abs())
            return fail(m_ctx, WriteOffText::OverSettlement);

        Money left, left_f;
        if (m_mid) {
            left_f = b.prePay_f;
            left = s.remain.abs() - b.hx.abs();
        } else {
            left_f = s.remain_f - b.jsSum_f;
            left = s.remain.abs() - b.jsSum.abs();
        }
        if (!left_f.isZero()) {
            clsBill lo = base(b, s);
            lo.dRegDate = payFor ? s.date : m_o.dJSDDate;
            lo.bd_c = m_docSide;
            lo.iAmount = sgn(r4(left));
            lo.iAmount_f = sgn(r4(left_f));
            lo.bPrepay = true;
            add(lo);
        }

        for (const PreBill &p : *b.preBills) {
            WriteOffSettlement pre;
            if (!readSettlement(m_ctx, kCloseBillCols + QStringLiteral(" WHERE cVouchType = ? AND cVouchID = ?"
                                                                       " AND COALESCE(iPayForOther, 0) < 2"
                                                                       " AND cFlag = ? ORDER BY Auto_ID"),
                                {m_o.cRPFlag, p.cJSDNum, m_side}, pre))
                return fail(m_ctx, PostText::NotFound);
            // Read under the lock: another session may have used the advance
            // since the window offered it; one paid for several
            // counterparties is this one's only up to its own share.
            clsDJ advance(m_side, m_o.cRPFlag, p.cJSDNum);
            advance.cDwCode = b.dw;
            Money open, open_f = pre.remain_f.abs();
            OpenAmountOf(m_ctx, advance, open, open_f);
            if (r4(p.iUsedAmount_f).abs() > open_f)
                return fail(m_ctx, WriteOffText::TooMuch);
            clsBill u = base(b, pre);
            u.cexch_name = m_ctx.db.Scalar(QStringLiteral("SELECT cexch_name FROM Ap_CloseBill WHERE cVouchType = ?"
                                                          " AND cVouchID = ? AND cFlag = ?"),
                                           {m_o.cRPFlag, p.cJSDNum, m_side})
                               .toString();
            u.cOrderNo = s.noteNo;
            u.dRegDate = m_o.dJSDDate;
            u.bd_c = m_docSide;
            u.iAmount = sgn(-r4(p.iUsedAmount));
            u.iAmount_f = sgn(-r4(p.iUsedAmount_f));
            u.bPrepay = true;
            add(u);
        }
        return true;
    }

    bool bookPrepay(const Block &b, const WriteOffSettlement &s, bool payFor)
    {
        clsBill p = base(b, s);
        if (payFor) {
            // The split row's own amounts: its local one was made to add up
            // with the other rows to the settlement's.
            p.iAmount_f = sgn(r4(s.amount_f));
            p.iAmount = sgn(r4(s.amount));
        } else {
            // The remaining amount: a settlement partly used before would
            // otherwise be booked open twice.
            p.iAmount = sgn(s.remain);
            p.iAmount_f = sgn(s.remain_f);
        }
        p.bPrepay = true;
        if (!m_mid)
            p.cItemCode = s.itemCode;
        p.bd_c = m_docSide;
        add(p);
        p.bd_c = !m_docSide;
        p.iFlag = 6;
        add(p);
        return true;
    }

    void discountRow(const Block &b, const WriteOffSettlement &s, Money dis, Money dis_f, const Vouch *of)
    {
        clsBill d = base(b, s);
        d.cVouchType = QStringLiteral("9O");
        d.cVouchID = GetCancelNo(m_ctx, QStringLiteral("ZK"));
        d.cDigest = QStringLiteral("现金折扣");
        // A discount is no settlement's: it names neither note nor style.
        d.cOrderNo.clear();
        d.cSSCode.clear();
        if (of) {
            d.dVouchDate = of->dVouchDate;
            if (m_mid) {
                d.cDeptCode = of->cDeptCode;
                d.cPerson = of->cPerson;
                d.cexch_name = of->cExchname;
                d.iexchrate = of->iexchrate;
            }
        }
        d.bd_c = !m_docSide;
        d.iAmount = sgn(dis);
        d.iAmount_f = sgn(dis_f);
        d.iFlag = 7;
        add(d);
    }

    // The lines of every whole invoice of the write-off, a chunk of codes
    // per statement, instead of one statement per invoice. The balance cut
    // settles the same lines without reading them again.
    void prefetchInvoices(const Vouchs &vouchs)
    {
        QMap<QString, QStringList> codes;   // by type
        QSet<QString> seen;
        for (const Vouch &v : vouchs) {
            const int kind = GetVouchKind(v.cVouchType);
            const QString key = CutInvoiceKey(v.cVouchType, v.cVouchCode);
            if (v.cInvCode.isEmpty() && (kind == VouchKind::SaleInvoice || kind == VouchKind::PurInvoice)
                && !m_invoices.contains(key) && !seen.contains(key)) {
                seen.insert(key);
                codes[v.cVouchType] << v.cVouchCode;
            }
        }
        for (auto it = codes.cbegin(); it != codes.cend(); ++it)
            ReadCutInvoices(m_ctx, it.key(), it.value(), m_invoices);
    }

    void readDefines(clsBill &bill, const QString &sql, const QVariantList &params)
    {
        KdReader r = m_ctx.db.Query(sql, params);
        if (!r.Next())
            return;
        for (int i = 0; i < 10; ++i)
            bill.cDefine[i] = r.Text(QStringLiteral("cDefine%1").arg(i + 1));
    }

    bool documentRow(const Block &b, const WriteOffSettlement &s, const Vouch &v)
    {
        clsBill d = base(b, s);
        // Only the document rows say which way the write-off ran. A
        // settlement settled (an advance returned by a refund) keeps the
        // sign its advance rows have, so that both fall in one open item.
        const int docKind = GetVouchKind(v.cVouchType);
        if (docKind != VouchKind::Receipt && docKind != VouchKind::Payment)
            d.cSign = m_reverse ? QStringLiteral("F") : QStringLiteral("Z");
        d.cCovouchType = v.cVouchType;
        d.cCoVouchID = v.cVouchCode;
        // The item's own kind: a tax item written off whole closes itself,
        // not the amount beside it.
        d.iFlag = v.iFlag;
        d.dVouchDate = v.dVouchDate;
        if (s.digestNull)
            d.cDigest = QStringLiteral("核销");
        d.cDeptCode = v.cDeptCode;
        d.cPerson = v.cPerson;
        if (m_mid) {
            d.cexch_name = v.cExchname;
            d.iexchrate = v.iexchrate;
        }
        d.bd_c = m_docSide;
        const Money pool = r4(v.iCancelAmount + v.iDisAmount), pool_f = r4(v.iCancelAmount_f + v.iDisAmount_f);
        d.iAmount = sgn(pool);
        d.iAmount_f = sgn(pool_f);
        d.InvList = std::make_shared<clsBillInvList>();

        const int kind = GetVouchKind(v.cVouchType);
        if (kind != VouchKind::SaleInvoice && kind != VouchKind::PurInvoice) {
            KdReader r = m_ctx.db.Query(QStringLiteral("SELECT iRAmount_f, iRAmount_s, cDefine1, cDefine2, cDefine3,"
                                                       " cDefine4, cDefine5, cDefine6, cDefine7, cDefine8, cDefine9,"
                                                       " cDefine10 FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"
                                                       " AND cFlag = ?"),
                                        {v.cVouchType, v.cVouchCode, m_side});
            if (r.Next()) {
                for (int i = 0; i < 10; ++i)
                    d.cDefine[i] = r.Text(QStringLiteral("cDefine%1").arg(i + 1));
                const Money remain_f = r.Amount(QStringLiteral("iRAmount_f"));
                // Whatever currency the session converts through, the
                // document cannot give more than it has open.
                if (pool_f.abs() > remain_f.abs())
                    return fail(m_ctx, WriteOffText::TooMuch);
                if (!remain_f.isZero())
                    d.iAmount_s = r.Double(QStringLiteral("iRAmount_s")) * pool_f.toDouble() / remain_f.toDouble();
            }
            add(d);
            return true;
        }

        // A single line is read on its own: the shared sets hold whole invoices.
        CutInvoices own;
        const CutInvoice *read = nullptr;
        if (v.cInvCode.isEmpty()) {
            const auto found = m_invoices.constFind(CutInvoiceKey(v.cVouchType, v.cVouchCode));
            if (found != m_invoices.cend())
                read = &found.value();
        }
        if (!read) {
            ReadCutInvoices(m_ctx, v.cVouchType, {v.cVouchCode}, own, v.cInvCode.isEmpty() ? 0 : qlonglong(v.iInvID));
            static const CutInvoice none;
            read = own.isEmpty() ? &none : &own.begin().value();
        }
        const QVector<CutLine> &lines = read->lines;
        const bool red = read->red;
        if (!lines.isEmpty()) {
            for (int i = 0; i < 10; ++i)
                d.cDefine[i] = read->cDefine[i];
            d.cPayCode = read->payCode;   // spares the copy its own look-up
        }
        using Line = CutLine;
        auto quantity = [&](const Line &l, Money take_f) {
            if (v.iFlag != 0 || l.total_f.isZero() || l.total_f == l.settled_f)
                return 0.0;
            const double open_s = l.qty * (1 - l.settled_f.toDouble() / l.total_f.toDouble());
            return open_s * take_f.toDouble() / (l.total_f - l.settled_f).toDouble();
        };
        auto addLine = [&](const Line &l, Money take, Money take_f) {
            clsBillInv inv;
            inv.cInvCode = l.invCode;
            inv.iInvID = l.id;
            inv.iAmount = take;
            inv.iAmount_f = take_f;
            inv.iAmount_s = quantity(l, take_f);
            inv.iPrice = l.price;
            inv.iFlag = v.iFlag;
            d.InvList->Add(inv);
        };

        if (!v.cInvCode.isEmpty()) {
            // The balance cut will move this line: a row must book it.
            if (lines.isEmpty())
                return fail(m_ctx, PostText::NotFound);
            addLine(lines.first(), d.iAmount, d.iAmount_f);
            add(d);
            return true;
        }
        if (v.iFlag != 0 || lines.isEmpty()) {
            add(d);
            return true;
        }

        // The whole invoice: spread over its open lines exactly as the
        // balance cut settles them, so that rows and balances agree. A line
        // taken whole is worth its part at the write-off's rate; the part of
        // a line the pool runs out in takes what is left of the local pool.
        const auto local = [&](Money take_f) { return convertAt(m_ctx, take_f, d.cexch_name, d.iexchrate).rounded(2); };
        Money u = red ? -pool_f : pool_f, vv = red ? -pool : pool;
        for (const Line &l : lines) {
            const bool opposite = red ? l.total_f > Money() : l.total_f < Money();
            if (!opposite || l.settled_f == l.total_f)
                continue;
            const Money take_f = l.total_f - l.settled_f, take = local(take_f);
            addLine(l, take, take_f);
            u -= take_f;
            vv -= take;
        }
        for (const Line &l : lines) {
            const bool own = red ? l.total_f <= Money() : l.total_f >= Money();
            if (!own)
                continue;
            if (u.isZero())
                break;
            if (l.settled_f != l.total_f) {
                const Money openF = l.total_f - l.settled_f;
                Money take_f = u, take = vv;
                if (openF.abs() <= u.abs()) {
                    take_f = openF;
                    take = local(openF);
                }
                addLine(l, take, take_f);
                u -= take_f;
                vv -= take;
            }
        }
        if (!u.isZero())
            return fail(m_ctx, WriteOffText::TooMuch);
        if (!vv.isZero() && d.InvList->Count() > 0 && IsRoundingRemainder(vv, d.InvList->Count()))
            d.InvList->item(1).iAmount += vv;
        add(d);
        return true;
    }

    EngineContext &m_ctx;
    LockLease m_lease{m_ctx};
    cLsCancel &m_o;
    QString m_cancelNo;
    clsBillList &m_list;
    bool m_mid;
    QString m_side;
    bool m_reverse = false;
    bool m_docSide = true;
    int m_period = 0;
    CutInvoices &m_invoices;   // whole invoices read ahead
};

RemainRequest request(const QString &type, const QString &id, const QString &invCode, long invId, Money amount,
                      Money amount_f, bool prepay, bool cancel, const QString &dw)
{
    RemainRequest req;
    req.cVouchType = type;
    req.cVouchID = id;
    req.cInvCode = invCode;
    req.iInvID = invId;
    req.iAmount = r4(amount);
    req.iAmount_f = r4(amount_f);
    req.bPrepay = prepay;
    req.bCancel = cancel;
    req.cDwCode = dw;
    return req;
}

bool cut(EngineContext &ctx, const QString &type, const QString &id, const QString &invCode, long invId, Money amount,
         Money amount_f, bool prepay, bool cancel, const QString &dw)
{
    RemainRequest req = request(type, id, invCode, invId, amount, amount_f, prepay, cancel, dw);
    return UpdateRemain(ctx, req);
}

bool markBlock(EngineContext &ctx, const cLsCancel &o, const QString &dw, const Vouchs &vouchs,
               const PreBills &preBills, Money settle, Money settle_f, bool sameCurr, CutInvoices &lines)
{
    // Lines of a whole invoice get the date of the write-off's document
    // rows as their in-stock date; pay-for sessions set none.
    QDate inDate;
    if (!o.bPayFor)
        inDate = ctx.db.Scalar(QStringLiteral("SELECT dVouchDate FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ?"
                                              " AND cDwCode = ? AND cFlag = ? ORDER BY Auto_ID"),
                               {o.cRPFlag, o.cJSDNum, dw, ctx.values().cFlag})
                     .toDate();
    // Invoices are cut together (their lines read in a few statements);
    // each touches only its own lines, so the order against the others holds.
    QVector<RemainRequest> invoices;
    for (const Vouch &v : vouchs) {
        const Money amount = v.iCancelAmount + v.iDisAmount, amount_f = v.iCancelAmount_f + v.iDisAmount_f;
        const int kind = GetVouchKind(v.cVouchType);
        const bool settlementDoc = kind == VouchKind::Receipt || kind == VouchKind::Payment;
        if (kind == VouchKind::SaleInvoice || kind == VouchKind::PurInvoice) {
            // A whole invoice (no line code) is spread over its lines by the cut itself.
            RemainRequest req = request(v.cVouchType, v.cVouchCode, v.cInvCode, v.iInvID, amount, amount_f, false, false, {});
            if (v.cInvCode.isEmpty()) {
                req.iexchrate = sameCurr ? o.iexchrate : v.iexchrate;
                req.dInDate = inDate;
                req.bKeepInDate = o.bPayFor;
            }
            invoices.append(req);
        } else if (kind == VouchKind::Receivable || kind == VouchKind::Payable || settlementDoc) {
            if (!cut(ctx, v.cVouchType, v.cVouchCode, v.cInvCode, v.iInvID, amount, amount_f, false, settlementDoc,
                     settlementDoc ? dw : QString()))
                return false;
        }
    }
    if (!invoices.isEmpty() && !UpdateInvoiceRemains(ctx, invoices, lines))
        return false;
    // A cut of 0 would settle the whole settlement document: nothing of it
    // was used when the prepayments cover the documents.
    if (!settle.rounded(2).isZero() || !settle_f.rounded(2).isZero()) {
        if (!cut(ctx, o.cRPFlag, o.cJSDNum, {}, 0, settle, settle_f, false, true, dw))
            return false;
    }
    for (const PreBill &p : preBills)
        if (!cut(ctx, o.cRPFlag, p.cJSDNum, QStringLiteral("HXYS"), 0, p.iUsedAmount, p.iUsedAmount_f, true, true, dw))
            return false;
    return true;
}

// A sales order's deposit: the original amounts of the side's prepayment
// receipts bound to it by the order's customer.
void refreshOrderDeposit(EngineContext &ctx, const QString &order)
{
    if (order.isEmpty())
        return;
    ctx.db.Execute(QStringLiteral("UPDATE SO_SOMain SET iMoney = COALESCE((SELECT SUM(COALESCE(iAmount_f, 0))"
                                  " FROM Ap_CloseBill WHERE OrderNo = ? AND cFlag = ? AND cDwCode IN"
                                  " (SELECT cCusCode FROM SO_SOMain WHERE cSOCode = ?) AND bPrepay = 1"
                                  " AND cVouchType = '48' AND COALESCE(iPayForOther, 0) IN (0, 2)), 0)"
                                  " WHERE cSOCode = ?"),
                   {order, ctx.values().cFlag, order, order});
}

} // namespace

QString BuildCancelRows(EngineContext &ctx, cLsCancel &oCancel, const QString &cCancelNo, clsBillList &list,
                        CutInvoices *invoices)
{
    CutInvoices own;
    return Builder(ctx, oCancel, cCancelNo, list, false, invoices ? *invoices : own).run();
}

QString BuildCancelRowsMid(EngineContext &ctx, cLsCancel &oCancel, const QString &cCancelNo, clsBillList &list,
                           CutInvoices *invoices)
{
    CutInvoices own;
    return Builder(ctx, oCancel, cCancelNo, list, true, invoices ? *invoices : own).run();
}

bool SetCloseBillHx(EngineContext &ctx, const QString &cVouchType, const QString &cJSDNum, bool bPrepay, int kind,
                    const QString &cDwCode, const QString &cOrderNo)
{
    QString sql = QStringLiteral("SELECT Auto_ID, iRAmount, iRAmount_f, csItemCode FROM Ap_CloseBill"
                                 " WHERE cVouchType = ? AND cVouchID = ? AND cDwCode = ? AND cFlag = ?");
    if (kind == 1)
        sql += QStringLiteral(" AND iPayForOther = 1");
    else if (kind == 2)
        sql += QStringLiteral(" AND (iPayForOther = 2 OR iPayForOther = 0 OR iPayForOther IS NULL)");
    sql += QStringLiteral(" ORDER BY Auto_ID");
    KdReader r = ctx.db.Query(sql, {cVouchType, cJSDNum, cDwCode, ctx.values().cFlag});
    if (!r.Next())
        return false;
    const qlonglong id = r.Value(QStringLiteral("Auto_ID")).toLongLong();
    const bool used = r.Amount(QStringLiteral("iRAmount")).isZero() && r.Amount(QStringLiteral("iRAmount_f")).isZero();
    const QVariant item = r.Value(QStringLiteral("csItemCode"));
    r = KdReader();
    ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET bPrepay = ?, cItemCode = ?, cCancelMan = ? WHERE Auto_ID = ?"),
                   {(used ? false : bPrepay) ? 1 : 0, item, ctx.values().cUserName, id});
    if (bPrepay) {
        ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET OrderNo = ? WHERE Auto_ID = ?"),
                       {cOrderNo.isEmpty() ? QVariant() : QVariant(cOrderNo), id});
        // Inside the posting's transaction: a failure dooms it, so the
        // result adds nothing.
        if (!cOrderNo.isEmpty())
            AddSOPrepay(ctx, cVouchType, cJSDNum, cDwCode, cOrderNo);
    }
    return true;
}

bool MarkCloseBills(EngineContext &ctx, const cLsCancel &oCancel, bool bSameCurr, CutInvoices *invoices)
{
    CutInvoices own;
    CutInvoices &lines = invoices ? *invoices : own;
    if (!oCancel.bPayFor) {
        if (oCancel.Vouchs.Count() == 0 && oCancel.PreBills.Count() == 0)
            return SetCloseBillHx(ctx, oCancel.cRPFlag, oCancel.cJSDNum, true, 2, oCancel.cDwCode, oCancel.cOrderNo);
        return markBlock(ctx, oCancel, oCancel.cDwCode, oCancel.Vouchs, oCancel.PreBills,
                         bSameCurr ? oCancel.iJsSum() : oCancel.iJsdHxAmount,
                         bSameCurr ? oCancel.iJsSum_f() : oCancel.iJsdHxAmount_f, bSameCurr, lines);
    }
    for (const Customer &c : oCancel.Customers) {
        if (c.Vouchs.Count() == 0 && c.PreBills.Count() == 0) {
            if (!SetCloseBillHx(ctx, oCancel.cRPFlag, oCancel.cJSDNum, true, 2, c.Key, oCancel.cOrderNo))
                return fail(ctx, PostText::NotFound);
            continue;
        }
        if (!markBlock(ctx, oCancel, c.Key, c.Vouchs, c.PreBills, bSameCurr ? c.iJsSum() : c.iJsdHxAmount,
                       bSameCurr ? c.iJsSum_f() : c.iJsdHxAmount_f, bSameCurr, lines))
            return false;
    }
    // The parent row of this side only: the same type and number may be a
    // document of the other side.
    QString sql = QStringLiteral("UPDATE Ap_CloseBill SET bPrepay = 1, cCancelMan = ? WHERE cVouchType = ?"
                                 " AND cVouchID = ? AND cFlag = ? AND iPayForOther = 1");
    QVariantList params{ctx.values().cUserName, oCancel.cRPFlag, oCancel.cJSDNum, ctx.values().cFlag};
    if (!oCancel.cDwCode.isEmpty()) {
        sql += QStringLiteral(" AND cDwCode = ?");
        params << oCancel.cDwCode;
    }
    ctx.db.Execute(sql, params);
    return true;
}

namespace {

// A cut of nothing would be read as a cut of the whole document.
bool hasVanishingAmount(const Vouchs &vouchs, const PreBills &preBills)
{
    for (const Vouch &v : vouchs)
        if (LedgerValues::belowCent(v.iCancelAmount + v.iDisAmount, v.iCancelAmount_f + v.iDisAmount_f))
            return true;
    for (const PreBill &p : preBills)
        if (LedgerValues::belowCent(p.iUsedAmount, p.iUsedAmount_f))
            return true;
    return false;
}

bool hasVanishingAmount(const cLsCancel &o)
{
    if (hasVanishingAmount(o.Vouchs, o.PreBills))
        return true;
    for (const Customer &c : o.Customers)
        if (hasVanishingAmount(c.Vouchs, c.PreBills))
            return true;
    return false;
}

// The first refusal `block` gives for the session's own items, then for
// each counterparty's (with its code): "" when none.
QString firstRefusal(const cLsCancel &o,
                     const std::function<QString(const Vouchs &, const PreBills &, const QString &dwCode)> &block)
{
    QString refusal = block(o.Vouchs, o.PreBills, o.cDwCode);
    for (const Customer &c : o.Customers)
        if (refusal.isEmpty())
            refusal = block(c.Vouchs, c.PreBills, c.Key);
    return refusal;
}

// A document, line or prepayment named twice anywhere in the session, or
// the settlement named as its own prepayment: the refusal, "" when none.
QString repeatedItem(const cLsCancel &o)
{
    LedgerValues::NamedItems named;
    named.add(o.cRPFlag, o.cJSDNum);
    return firstRefusal(o, [&](const Vouchs &vouchs, const PreBills &preBills, const QString &) -> QString {
        for (const Vouch &v : vouchs) {
            // A document's amount and tax items are open items of their own.
            const QString item = v.cVouchCode + QLatin1Char('\t') + QString::number(v.iFlag);
            const QString line = LedgerValues::NamedItems::line(v.cInvCode, v.iInvID);
            if (!named.add(v.cVouchType, item, line))
                return PostText::Repeated.arg(v.cVouchType, v.cVouchCode);
        }
        for (const PreBill &p : preBills)
            if (!named.add(o.cRPFlag, p.cJSDNum))
                return PostText::Repeated.arg(o.cRPFlag, p.cJSDNum);
        return {};
    });
}

// The open balance of a write-off item as the settlement lists it: the
// document's (or line's) row kind, in the normal direction.
Money openItemBalance(EngineContext &ctx, const Vouch &v, const QString &dwCode)
{
    OpenItems::Filter f;
    f.side = ctx.values().cFlag;
    f.grain = v.cInvCode.isEmpty() ? OpenItems::Grain::Document : OpenItems::Grain::Line;
    f.dwCode = dwCode;
    f.vouchType = v.cVouchType;
    f.vouchId = v.cVouchCode;
    f.sign = QStringLiteral("Z");
    f.withNames = f.withLookups = f.withTypeName = false;
    Money balance;
    OpenItems::readItems(ctx.db, f, [&](OpenItems::Item &&item) {
        if (item.iFlag == v.iFlag && (v.cInvCode.isEmpty() || item.invId.toLongLong() == v.iInvID))
            balance = item.balance;
    });
    return balance;
}

// A cash discount is worked out on its item's balance: the refusal of the
// first item that carries the balance shown and holds another now.
QString movedDiscountBasis(EngineContext &ctx, const cLsCancel &o)
{
    return firstRefusal(o, [&](const Vouchs &vouchs, const PreBills &, const QString &dwCode) -> QString {
        for (const Vouch &v : vouchs)
            if (!v.iDisAmount_f.isZero() && v.shownBalance_f.isShown()
                && !v.shownBalance_f.stands(openItemBalance(ctx, v, dwCode)))
                return DocBalanceMovedText(v.cVouchCode);
        return {};
    });
}

} // namespace

QString PostCancel(EngineContext &ctx, cLsCancel &oCancel, bool bShowMsg, bool bSameCurr,
                   const std::function<bool()> &first)
{
    if (hasVanishingAmount(oCancel)) {
        ctx.messages.add(PostText::RoundsToNothing, MsgStyle::Stop);
        return {};
    }
    if (const QString refusal = repeatedItem(oCancel); !refusal.isEmpty()) {
        ctx.messages.add(refusal, MsgStyle::Stop);
        return {};
    }
    // A session whose rounding cannot be balanced is not booked at all.
    if (bSameCurr && !oCancel.RemoveRest(ctx)) {
        if (bShowMsg)
            ShowPostResult(ctx, false);
        return {};
    }
    return RunPosting(
        ctx, {},
        [&](QString &cancelNo) {
            if (first && !first())
                return false;
            if (const QString moved = movedDiscountBasis(ctx, oCancel); !moved.isEmpty())
                return fail(ctx, moved);
            cancelNo = GetCancelNo(ctx, QStringLiteral("HX"));
            clsBillList list;
            CutInvoices invoices;   // read for the rows, cut by the balance update
            const QString built = bSameCurr ? BuildCancelRows(ctx, oCancel, cancelNo, list, &invoices)
                                            : BuildCancelRowsMid(ctx, oCancel, cancelNo, list, &invoices);
            if (built.isEmpty())
                return false;
            if (!WriteBillList(ctx, list) || !MarkCloseBills(ctx, oCancel, bSameCurr, &invoices))
                return false;
            refreshOrderDeposit(ctx, oCancel.cOrderNo);
            return true;
        },
        nullptr, bShowMsg, nullptr,
        [&] {
            int period = 0;
            return OpenPeriodOf(ctx, oCancel.dJSDDate, period);
        });
}
