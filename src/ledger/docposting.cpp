#include "ledger/posting.h"

#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"

QString OwnCancelNo(const QString &type, const QString &id)
{
    return QStringLiteral("JZ") + type + id;
}

namespace {

// Read under the posting lock: a document audited by another session since
// its window read it, or booked already, would otherwise be booked twice.
// Its stamp, or the rows of its own posting (a cash-settled invoice books
// them under "XJ").
bool alreadyPosted(EngineContext &ctx, int kind, const QString &type, const QString &id)
{
    QString stamp;
    switch (kind) {
    case VouchKind::SaleInvoice:
        stamp = QStringLiteral("SELECT 1 FROM SaleBillVouch WHERE cVouchType = ? AND cSBVCode = ?"
                               " AND COALESCE(cVerifier, '') <> ''");
        break;
    case VouchKind::PurInvoice:
        stamp = QStringLiteral("SELECT 1 FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?"
                               " AND COALESCE(cPBVVerifier, '') <> ''");
        break;
    default:
        stamp = QStringLiteral("SELECT 1 FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"
                               " AND COALESCE(cCheckMan, '') <> ''");
        break;
    }
    return ctx.db
        .Scalar(stamp + QStringLiteral(" UNION ALL SELECT 1 FROM Ap_Detail WHERE cCoVouchType = ? AND cCoVouchID = ?"
                                       " AND (cProcStyle = ? OR cProcStyle = 'XJ')"),
                {type, id, type, id, type})
        .isValid();
}

bool refuseAudited(EngineContext &ctx, QString *errText)
{
    if (errText)
        *errText = PostText::Audited;
    else
        ctx.messages.add(PostText::Audited, MsgStyle::Information);
    return false;
}

} // namespace

bool SetVerifier(EngineContext &ctx, const clsDJ &dj, bool set)
{
    QString sql;
    switch (GetVouchKind(dj.cVouchType)) {
    case VouchKind::SaleInvoice:
        sql = QStringLiteral("UPDATE SaleBillVouch SET cVerifier = ? WHERE cVouchType = ? AND cSBVCode = ?");
        break;
    case VouchKind::PurInvoice:
        sql = QStringLiteral("UPDATE PurBillVouch SET cPBVVerifier = ? WHERE cPBVBillType = ? AND cPBVCode = ?");
        break;
    case VouchKind::Receivable:
    case VouchKind::Payable:
        sql = QStringLiteral("UPDATE Ap_Vouch SET cCheckMan = ? WHERE cVouchType = ? AND cVouchID = ?");
        break;
    default:
        return false;
    }
    // A stamp that finds no document fails the posting.
    return ctx.db.Execute(sql, {set ? QVariant(ctx.values().cUserName) : QVariant(), dj.cVouchType, dj.cVouchID}) > 0;
}

QString LinkPurPz(EngineContext &ctx, const QString &type, const QString &id, const std::optional<QVariant> &knownClue)
{
    const QVariant clue = knownClue ? *knownClue
                                    : ctx.db.Scalar(QStringLiteral("SELECT COALESCE(a.cClue, b.cClue) AS cClue FROM PurBillVouch a"
                                                                   " INNER JOIN PurBillVouchs b ON a.PBVID = b.PBVID"
                                                                   " WHERE a.cPBVBillType = ? AND a.cPBVCode = ? ORDER BY b.ID"),
                                                    {type, id});
    if (clue.isNull() || clue.toString().isEmpty())
        return {};
    QString procStyle, cancelNo;
    {
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cProcStyle, cCancelNo FROM Ap_Detail"
                                                 " WHERE (cProcStyle = cVouchType OR cProcStyle = 'XJ')"
                                                 " AND cCoVouchType = ? AND cCoVouchID = ? ORDER BY Auto_ID"),
                                  {type, id});
        if (!r.Next())
            return QStringLiteral(" ");
        procStyle = r.Text(QStringLiteral("cProcStyle"));
        cancelNo = r.Text(QStringLiteral("cCancelNo"));
    }
    const QString side = ctx.values().cFlag;
    ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = ? WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = ?"),
                   {clue, procStyle, cancelNo, side});
    KdRecordsetPtr gl = ctx.db.OpenRecordset(QStringLiteral("SELECT a.cCode, a.iOutPeriod, a.cItem_Class, a.cItem_ID"
                                                            " FROM GL_accvouch a INNER JOIN Code b ON a.cCode = b.cCode"
                                                            " WHERE b.cOther = 'AP' AND a.coutno_id = ?"),
                                             {clue});
    if (!gl->IsEOF()) {
        auto orNull = [](const QVariant &v) { return v.isNull() ? QVariant() : QVariant(v.toString()); };
        ctx.db.Execute(QStringLiteral("UPDATE Ap_Detail SET cCode = ?, iSignSeq = ?, cItem_Class = ?, cItemCode = ?"
                                      " WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = ? AND iFlag = 0"),
                       {gl->Text(QStringLiteral("cCode")), gl->Int(QStringLiteral("iOutPeriod")),
                        orNull(gl->Value(QStringLiteral("cItem_Class"))), orNull(gl->Value(QStringLiteral("cItem_ID"))),
                        procStyle, cancelNo, side});
    }
    return QStringLiteral(" ");
}

bool PostInvoiceRows(EngineContext &ctx, const QString &type, const QString &id, bool setVerifier, QString &cancelNo,
                     QString *errText)
{
    const clsDJ dj(ctx.values().cFlag, type, id);
    clsBillList list;
    QString settleNo;
    std::optional<QVariant> clue;
    if (PostCashSale(ctx, type, id, list, settleNo, errText)) {
        cancelNo = settleNo;
    } else if (settleNo == QLatin1String("JZ")) {
        clsBill bill;
        if (!LoadBill(ctx, cancelNo, dj, bill, 0, type, errText))
            return false;
        clue = bill.cClue;
        list.Add(bill);
    } else {
        return false;
    }
    if (!WriteBillList(ctx, list))
        return false;
    if (setVerifier && !SetVerifier(ctx, dj, true))
        return false;
    if (!ctx.isReceivables() && LinkPurPz(ctx, type, id, clue) == QLatin1String(" "))
        cancelNo = QStringLiteral(" ");
    return true;
}

QString PostInvoice(EngineContext &ctx, const QString &type, const QString &id, bool setVerifier, QString *errText)
{
    const int kind = GetVouchKind(type);
    if (kind != VouchKind::SaleInvoice && kind != VouchKind::PurInvoice)
        return {};
    return RunPosting(
        ctx, OwnCancelNo(type, id),
        [&](QString &cancelNo) { return PostInvoiceRows(ctx, type, id, setVerifier, cancelNo, errText); }, errText,
        false, nullptr, [&] { return !alreadyPosted(ctx, kind, type, id) || refuseAudited(ctx, errText); });
}

bool PostApVouchRows(EngineContext &ctx, const QString &type, const QString &id, QString &cancelNo, QString *errText)
{
    const clsDJ dj(ctx.values().cFlag, type, id);
    clsBill bill;
    return LoadBill(ctx, cancelNo, dj, bill, 0, type, errText) && WriteBill(ctx, bill) && SetVerifier(ctx, dj, true);
}

QString PostApVouch(EngineContext &ctx, const QString &type, const QString &id, bool showMsg, QString *errText)
{
    const int kind = GetVouchKind(type);
    if (kind != VouchKind::Receivable && kind != VouchKind::Payable)
        return {};
    return RunPosting(
        ctx, OwnCancelNo(type, id),
        [&](QString &cancelNo) { return PostApVouchRows(ctx, type, id, cancelNo, errText); }, errText, showMsg,
        nullptr, [&] { return !alreadyPosted(ctx, kind, type, id) || refuseAudited(ctx, errText); });
}
