#include "ledger/undo.h"

#include "common/enginecontext.h"
#include "common/archivelookups.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "common/vouchlocks.h"
#include "ledger/noteposting.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "ledger/transferposting.h"
#include "ledger/writeoffundo.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QHash>

namespace {

const QString kVoucherLock = QStringLiteral("ZD");

// The document is unaudited again; a document that is gone fails the undo.
bool clearVerifier(EngineContext &ctx, const QString &type, const QString &id)
{
    if (SetVerifier(ctx, clsDJ(ctx.values().cFlag, type, id), false))
        return true;
    ctx.messages.add(PostText::NotFound, MsgStyle::Stop);
    return false;
}

bool isOwnPosting(const QString &procStyle)
{
    const int kind = GetVouchKind(procStyle);
    return kind >= VouchKind::SaleInvoice && kind <= VouchKind::Payable;
}

bool isCashSettlement(const QString &procStyle) { return procStyle == QLatin1String("XJ"); }

bool isWriteOff(const QString &procStyle) { return procStyle == QLatin1String("9P"); }

bool isMerge(const QString &procStyle) { return procStyle == QLatin1String("BZ"); }

// A bad-debt provision writes no ledger row: its record is Ar_BadPara's.
bool isProvision(const QString &procStyle) { return procStyle == QLatin1String("9F"); }

// The kinds whose undo is built.
bool undoable(const QString &procStyle)
{
    return isOwnPosting(procStyle) || isCashSettlement(procStyle) || isWriteOff(procStyle)
           || IsTransferCode(procStyle) || isMerge(procStyle) || IsBalanceOperation(procStyle)
           || isProvision(procStyle);
}

// An exchange gain or loss booked later on a document the operation
// touched rests on the operation's balances.
bool revaluedLater(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    if (procStyle == QLatin1String("9M"))
        return false;
    return ctx.db
               .Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail t1 INNER JOIN Ap_Detail t2"
                                      " ON t1.cCoVouchType = t2.cCoVouchType AND t1.cCoVouchID = t2.cCoVouchID"
                                      " AND t1.cDwCode = t2.cDwCode WHERE t1.cProcStyle = '9M' AND t2.cProcStyle = ?"
                                      " AND t2.cCancelNo = ? AND t1.cFlag = ? AND t2.cFlag = ? AND t1.Auto_ID > t2.Auto_ID"),
                       {procStyle, cancelNo, ctx.values().cFlag, ctx.values().cFlag})
               .toInt()
           > 0;
}

// The later operations with a refusal text of their own.
const QHash<QString, QString> &laterRefusals()
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("9I"), UndoText::Transferred}, {QStringLiteral("9J"), UndoText::Transferred},
        {QStringLiteral("9K"), UndoText::Transferred}, {QStringLiteral("9L"), UndoText::Transferred},
        {QStringLiteral("9N"), UndoText::Transferred}, {QStringLiteral("9P"), UndoText::WrittenOff},
        // A cash discount is booked as part of a write-off.
        {QStringLiteral("9O"), UndoText::WrittenOff},  {QStringLiteral("9G"), UndoText::BadDebt},
        {QStringLiteral("9E"), UndoText::Endorsed},    {QStringLiteral("9M"), UndoText::Revalued},
        {QStringLiteral("BZ"), UndoText::Merged}};
    return texts;
}

// The refusal of a later operation's code; "" when it lets the undo go.
QString laterRefusal(const EngineContext &ctx, const QString &later, const QString &ownType)
{
    if (later.isEmpty() || later == ownType)
        return {};
    if (const auto it = laterRefusals().constFind(later); it != laterRefusals().constEnd())
        return *it;
    // Any other operation resting on the document blocks it as well:
    // undoing under it would leave its rows pointing at nothing (a cash
    // settlement's "XJ" rows, for one). Named, so the user knows what to
    // undo first.
    const QString name = GetVouchTypeName(ctx, later, 0);
    return UndoText::LaterOperation.arg(name.isEmpty() || name == later ? UndoText::OtherOperation.arg(later) : name);
}

bool refusingCode(const QString &code) { return laterRefusals().contains(code); }

// The later operation on one document that decides the check: the
// earliest row of a code with its own refusal, else the earliest other
// row, by row number so that every engine answers alike.
QString laterOn(EngineContext &ctx, const QString &type, const QString &id, const QString &procStyle,
                const QString &cancelNo)
{
    QString first;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cProcStyle FROM Ap_Detail"
                                                  " WHERE ((cVouchType = ? AND cVouchID = ?)"
                                                  " OR (cCoVouchType = ? AND cCoVouchID = ?))"
                                                  " AND NOT (cProcStyle = ? AND cCancelNo = ?) ORDER BY Auto_ID"),
                                   {type, id, type, id, procStyle, cancelNo});
         r.Next();) {
        const QString code = r.Text(QStringLiteral("cProcStyle"));
        if (refusingCode(code))
            return code;
        if (first.isEmpty() && code != type)
            first = code;
    }
    return first;
}

// Takes the operation's voucher-making lock for the undo's transaction;
// false when a voucher run holds it: undone now, the voucher saved
// afterwards would stand for nothing. A run that asks for it meanwhile
// waits for the commit and then finds the operation gone.
bool holdAgainstVoucherRun(EngineContext &ctx, const QString &cancelNo)
{
    // A task no voucher run uses: a run of this session counts as well.
    return !LockVouchIDs(ctx, kVoucherLock, QStringLiteral("恢复"), ctx.values().cUserName, GetStationName(), {cancelNo})
                .isEmpty();
}

// The provision is recorded, without a voucher, in an open month; no
// word when it has been taken back meanwhile.
bool canUndoProvision(EngineContext &ctx, const QString &cancelNo)
{
    const std::optional<ProvisionRecord> p = RecordedBadDebtProvision(ctx);
    if (!p || p->cancelNo != cancelNo)
        return false;
    if (p->vouchered) {
        ctx.messages.add(UndoText::Transferred, MsgStyle::Stop);
        return false;
    }
    if (!IsPeriodOpen(ctx, PeriodOf(ctx, p->date))) {
        ctx.messages.add(UndoText::ArClosed, MsgStyle::Plain);
        return false;
    }
    return true;
}

struct OpSummary
{
    bool any = false;
    bool voucher = false;
    int minPeriod = 0;
};

OpSummary summarize(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    OpSummary s;
    KdReader r = ctx.db.Query(QStringLiteral("SELECT COUNT(*) AS n, MIN(iPeriod) AS iPeriod,"
                                             " SUM(CASE WHEN COALESCE(cPZID, '') <> '' THEN 1 ELSE 0 END) AS nPz"
                                             " FROM Ap_Detail WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = ?"),
                              {procStyle, cancelNo, ctx.values().cFlag});
    if (r.Next()) {
        s.any = r.Int(QStringLiteral("n")) > 0;
        s.voucher = r.Int(QStringLiteral("nPz")) > 0;
        s.minPeriod = r.Int(QStringLiteral("iPeriod"));
    }
    return s;
}

// Every document the operation's rows name, as "type\tid".
QStringList documentsOf(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    QStringList docs;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cVouchType, cVouchID, cCoVouchType, cCoVouchID FROM Ap_Detail"
                                                  " WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = ? ORDER BY Auto_ID"),
                                   {procStyle, cancelNo, ctx.values().cFlag});
         r.Next();) {
        for (const auto &[t, i] : {std::pair{"cVouchType", "cVouchID"}, std::pair{"cCoVouchType", "cCoVouchID"}}) {
            const QString key = r.Text(QLatin1String(t)) + QLatin1Char('\t') + r.Text(QLatin1String(i));
            if (!r.Text(QLatin1String(t)).isEmpty() && !docs.contains(key))
                docs << key;
        }
    }
    return docs;
}

// The invoice a cash settlement was booked for: the co-document of its rows.
bool cashSettledInvoice(EngineContext &ctx, const QString &cancelNo, QString &type, QString &id)
{
    KdReader r = ctx.db.Query(QStringLiteral("SELECT cCoVouchType, cCoVouchID FROM Ap_Detail WHERE cProcStyle = 'XJ'"
                                             " AND cCancelNo = ? AND cFlag = ? AND iFlag = 5 ORDER BY Auto_ID"),
                              {cancelNo, ctx.values().cFlag});
    if (!r.Next())
        return false;
    type = r.Text(QStringLiteral("cCoVouchType"));
    id = r.Text(QStringLiteral("cCoVouchID"));
    return true;
}

bool undoOwnPosting(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    QString type, id;
    {
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cVouchType, cVouchID FROM Ap_Detail WHERE cProcStyle = ?"
                                                 " AND cCancelNo = ? AND cFlag = ? ORDER BY Auto_ID"),
                                  {procStyle, cancelNo, ctx.values().cFlag});
        if (!r.Next())
            return true;
        type = r.Text(QStringLiteral("cVouchType"));
        id = r.Text(QStringLiteral("cVouchID"));
    }
    // A document's own posting cuts no balance: only its rows and its
    // verifier go.
    DeleteProcRows(ctx, procStyle, cancelNo);
    return clearVerifier(ctx, type, id);
}

// Also the way a cash-settled invoice's audit is cancelled.
bool UndoCashSettlement(EngineContext &ctx, const QString &cancelNo)
{
    QString type, id;
    if (!cashSettledInvoice(ctx, cancelNo, type, id))
        return false;
    const QString side = ctx.values().cFlag;
    // The posting took the settlements at their full amounts: they are open
    // for them again.
    ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET bPrepay = 0, cCancelMan = NULL, iRAmount_f = iAmount_f,"
                                  " iRAmount = iAmount WHERE cFlag = ? AND EXISTS (SELECT 1 FROM Ap_Detail d"
                                  " WHERE d.cProcStyle = 'XJ' AND d.cCancelNo = ? AND d.cFlag = ? AND d.iFlag = 5"
                                  " AND d.cVouchType = Ap_CloseBill.cVouchType AND d.cVouchID = Ap_CloseBill.cVouchID)"),
                   {side, cancelNo, side});
    DeleteProcRows(ctx, QStringLiteral("XJ"), cancelNo);
    return clearVerifier(ctx, type, id);
}

} // namespace

QString GetLaterProcStyle(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    QString type, id;
    {
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cVouchType, cVouchID FROM Ap_Detail WHERE cProcStyle = ?"
                                                 " AND cCancelNo = ? ORDER BY Auto_ID"),
                                  {procStyle, cancelNo});
        if (!r.Next())
            return {};
        type = r.Text(QStringLiteral("cVouchType"));
        id = r.Text(QStringLiteral("cVouchID"));
    }
    const QString later = laterOn(ctx, type, id, procStyle, cancelNo);
    return later.isEmpty() ? type : later;
}

bool IsDepositOrderClosed(EngineContext &ctx, const QString &cancelNo)
{
    return ctx.db
               .Scalar(QStringLiteral("SELECT COUNT(*) FROM SO_SOMain WHERE (COALESCE(cVerifier, '') <> ''"
                                      " OR COALESCE(cCloser, '') <> '') AND cSOCode IN (SELECT c.OrderNo"
                                      " FROM Ap_CloseBill c INNER JOIN Ap_Detail d ON d.cVouchID = c.cVouchID"
                                      " WHERE c.bPrepay = 1 AND c.cVouchType = '48' AND c.cFlag = 'AR'"
                                      " AND d.cProcStyle = '9P' AND d.cCancelNo = ? AND d.cFlag = 'AR')"),
                      {cancelNo})
               .toInt()
               > 0;
}

bool CanUndoProcess(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    auto refuse = [&](const QString &text, int style) {
        if (!text.isEmpty())
            ctx.messages.add(text, style);
        return false;
    };
    if (IsDepositOrderClosed(ctx, cancelNo))
        return refuse(UndoText::DepositOrderClosed, MsgStyle::Warning);
    if (!holdAgainstVoucherRun(ctx, cancelNo))
        return refuse(UndoText::VoucherBeingMade, MsgStyle::Warning);
    if (IsNoteStep(procStyle))
        return CanUndoNoteStep(ctx, procStyle, cancelNo);
    if (isProvision(procStyle))
        return canUndoProvision(ctx, cancelNo);
    const bool own = isOwnPosting(procStyle);
    if (!undoable(procStyle))
        return refuse(UndoText::ErrorType, MsgStyle::Stop);
    const OpSummary op = summarize(ctx, procStyle, cancelNo);
    if (!op.any)
        return false;   // undone by someone else meanwhile
    // A voucher made on the rows would be left pointing at nothing.
    if (op.voucher)
        return refuse(isWriteOff(procStyle) ? UndoText::Vouchered : UndoText::Transferred, MsgStyle::Stop);

    if (!IsPeriodOpen(ctx, op.minPeriod))
        return refuse(ctx.isReceivables() ? UndoText::ArClosed : UndoText::ApClosed, MsgStyle::Plain);
    if (own) {
        const QString text = laterRefusal(ctx, GetLaterProcStyle(ctx, procStyle, cancelNo), procStyle);
        return text.isEmpty() || refuse(text, MsgStyle::Stop);
    }
    if (revaluedLater(ctx, procStyle, cancelNo))
        return refuse(UndoText::RevaluedSince, MsgStyle::Warning);
    if (isWriteOff(procStyle))
        return CanUndoWriteOff(ctx, cancelNo);
    if (IsTransferCode(procStyle))
        return CanUndoTransfer(ctx, procStyle, cancelNo, op.minPeriod);
    if (isMerge(procStyle))
        return CanUndoMerge(ctx, cancelNo);
    if (IsBalanceOperation(procStyle))
        return true;
    // A cash settlement: nothing may rest on the invoice or on any of its
    // settlements (an advance left over may have been used since).
    for (const QString &doc : documentsOf(ctx, procStyle, cancelNo)) {
        const QString type = doc.section(QLatin1Char('\t'), 0, 0), id = doc.section(QLatin1Char('\t'), 1);
        const QString text = laterRefusal(ctx, laterOn(ctx, type, id, procStyle, cancelNo), type);
        if (!text.isEmpty())
            return refuse(text, MsgStyle::Stop);
    }
    return true;
}

bool UndoProcRows(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    if (isOwnPosting(procStyle))
        return undoOwnPosting(ctx, procStyle, cancelNo);
    if (isCashSettlement(procStyle))
        return UndoCashSettlement(ctx, cancelNo);
    if (isWriteOff(procStyle)) {
        if (!UndoWriteOffRows(ctx, cancelNo))
            return false;
        DeleteProcRows(ctx, procStyle, cancelNo);
        return true;
    }
    if (IsTransferCode(procStyle))
        return UndoTransferRows(ctx, procStyle, cancelNo);
    if (isMerge(procStyle))
        return UndoMergeRows(ctx, cancelNo);
    if (IsBalanceOperation(procStyle))
        return UndoBalanceOperation(ctx, procStyle, cancelNo);
    if (isProvision(procStyle))
        return UndoBadDebtProvision(ctx, cancelNo);
    if (IsNoteStep(procStyle))
        return UndoNoteProc(ctx, procStyle, cancelNo);
    ctx.messages.add(UndoText::ErrorType, MsgStyle::Stop);
    return false;
}

int DeleteProcRows(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    // An endorsement wrote rows on both sides; a note return books on the
    // payables side only.
    if (procStyle == QLatin1String("9E"))
        return ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cProcStyle = ? AND cCancelNo = ?"),
                              {procStyle, cancelNo});
    if (procStyle == QLatin1String("TP"))
        return ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = 'AP'"),
                              {procStyle, cancelNo});
    return ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = ?"),
                          {procStyle, cancelNo, ctx.values().cFlag});
}

bool UndoProcess(EngineContext &ctx, const QString &procStyle, const QString &cancelNo,
                 const std::function<QString()> &refusal)
{
    // Bad debts book on the receivables side whatever the session's.
    if ((IsBadDebtCode(procStyle) || isProvision(procStyle)) && !ctx.isReceivables())
        return OnReceivablesSide(ctx, [&](EngineContext &ar) { return UndoProcess(ar, procStyle, cancelNo, refusal); });
    // The checks run under the lock too, so that no posting can slip in
    // between them and the undo.
    return !RunPosting(ctx, cancelNo,
                       [&](QString &) {
                           if (const QString why = refusal ? refusal() : QString(); !why.isEmpty()) {
                               ctx.messages.add(why, MsgStyle::Information);
                               return false;
                           }
                           if (!CanUndoProcess(ctx, procStyle, cancelNo) || !UndoProcRows(ctx, procStyle, cancelNo))
                               return false;
                           // Let go with the commit: a refusal rolls it back.
                           UnLockVouchIDs(ctx, kVoucherLock, {cancelNo});
                           return true;
                       })
                .isEmpty();
}
