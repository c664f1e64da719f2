/*
 * Cancels the audit of a payable or receivable document by undoing the posting it booked for
 * itself, once a chain of checks passes. CancelAuditVouch takes a rights task and then the
 * counterparty's row lock; both are small guards whose destructors release what they took on
 * whichever path returns. CanCancelNoteProc decides whether one note processing step may be
 * undone, given the steps recorded after it. GetProcAmount sums what one processing booked on the
 * current side.
 */
#include "ledger/cancelaudit.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "ledger/posting.h"
#include "ledger/undo.h"
#include "kit/kddatabase.h"
#include "kit/taskservice.h"

namespace {

// The rights task of the cancel audit, held for the life of the object.
class RightsTask
{
public:
    // With no task service the right counts as granted, but nothing is taken, so the destructor
    // releases nothing.
    RightsTask(EngineContext &ctx, const QString &id) : m_ctx(ctx), m_id(id)
    {
        if (!ctx.tasks) {
            m_granted = true;
            return;
        }
        bool granted = false;
        // The right holds only when the call both ran and granted it. Only then is the task marked
        // taken, to be released later by the same id with 0.
        const bool ran = ctx.tasks->TaskExec(id, -1, 0, granted);
        m_granted = ran && granted;
        m_taken = m_granted;
        // A refusal with an empty error text is silent here; the caller gets false either way.
        if (!m_granted && !ctx.tasks->ErrMsg().isEmpty())
            ctx.messages.add(ctx.tasks->ErrMsg(), MsgStyle::Stop);
    }
    ~RightsTask()
    {
        bool granted = false;
        if (m_taken)
            m_ctx.tasks->TaskExec(m_id, 0, 0, granted);
    }
    bool granted() const { return m_granted; }

private:
    EngineContext &m_ctx;
    QString m_id;
    bool m_granted = false;
    bool m_taken = false;
};

// The counterparty's row lock, freed on every path once taken.
class CounterpartyLock
{
public:
    CounterpartyLock(EngineContext &ctx, const QString &type, const QString &dw)
        : m_ctx(ctx), m_type(type), m_dw(dw)
    {
        m_locked = LockVouchID(ctx, type, QStringLiteral("单据弃审"), ctx.values().cUserName, GetStationName(), dw);
    }
    ~CounterpartyLock()
    {
        if (m_locked)
            UnLockVouchID(m_ctx, m_type, m_dw);
    }
    bool locked() const { return m_locked; }

private:
    EngineContext &m_ctx;
    QString m_type, m_dw;
    bool m_locked = false;
};

} // namespace

bool CancelAuditVouch(EngineContext &ctx, const QString &type, const QString &id, const QString &prompt,
                      const std::function<QString()> &refusal)
{
    const QString side = ctx.values().cFlag;
    // The side flag prefixes the task code, so each side checks its own right.
    RightsTask task(ctx, side + QStringLiteral("0807"));
    if (!task.granted())
        return false;
    // With a prompt, the prompt plus the short text is shown instead of the long text. Each
    // refusal becomes the function's false.
    auto refuse = [&](const QString &longText, const QString &shortText) {
        ctx.messages.add(prompt.isEmpty() ? longText : prompt + shortText, MsgStyle::Information);
        return false;
    };
    struct Row
    {
        QString type, id, procStyle, cancelNo, pz, dw;
        int period;
    };
    QList<Row> rows;
    // Rows this document booked on this side: rows of its own process style, or cash-settlement
    // rows (XJ) whose voucher type starts with 4. Ordered by Auto_ID, so the first row is the
    // earliest.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cVouchType, cVouchID, iPeriod, cProcStyle, cCancelNo, cPZID,"
                                                  " cDwCode FROM Ap_Detail WHERE cCoVouchType = ? AND cCoVouchID = ?"
                                                  " AND cFlag = ? AND (cProcStyle = ? OR (cProcStyle = 'XJ'"
                                                  " AND cVouchType LIKE '4%')) ORDER BY Auto_ID"),
                                   {type, id, side, type});
         r.Next();)
        rows.append({r.Text(QStringLiteral("cVouchType")), r.Text(QStringLiteral("cVouchID")),
                     r.Text(QStringLiteral("cProcStyle")), r.Text(QStringLiteral("cCancelNo")),
                     r.Text(QStringLiteral("cPZID")), r.Text(QStringLiteral("cDwCode")), r.Int(QStringLiteral("iPeriod"))});
    if (rows.isEmpty())
        return refuse(CancelAuditText::NotAudited, CancelAuditText::NotAuditedShort);
    // The earliest row alone decides the voucher check, the period, the counterparty to lock and
    // the cancel number to undo.
    const Row &first = rows.first();
    if (!first.pz.trimmed().isEmpty())
        return refuse(CancelAuditText::HasVoucher, CancelAuditText::HasVoucherShort);
    if (IsVouchProcessed(ctx, type, id))
        return refuse(CancelAuditText::Processed, CancelAuditText::ProcessedShort);
    if (!IsPeriodOpen(ctx, first.period))
        return refuse(CancelAuditText::MonthClosed, CancelAuditText::MonthClosed);
    // Locked by side, as the cancel dialog locks: a customer's receivable
    // document must exclude the customer's undo there too.
    const QString lockType = ctx.isReceivables() ? QStringLiteral("90") : QStringLiteral("91");
    // The lock lives until the function returns, so it still covers UndoProcess below.
    CounterpartyLock lock(ctx, lockType, first.dw);
    if (!lock.locked())
        return refuse(VouchLockRefusal(ctx, CancelAuditText::Locked, lockType, first.dw),
                      VouchLockRefusal(ctx, CancelAuditText::LockedShort, lockType, first.dw));
    // A plain audit is undone under the document's own type. A cash-settled one goes on to check
    // every row first.
    if (first.procStyle != QLatin1String("XJ"))
        return UndoProcess(ctx, type, first.cancelNo, refusal);
    // Settled in cash at audit: the settlements must still be untouched.
    for (const Row &row : rows)
        if (IsVouchProcessed(ctx, row.type, row.id))
            return refuse(CancelAuditText::Processed, CancelAuditText::ProcessedShort);
    // Cash settlement is undone as a whole under style XJ, with the earliest row's cancel number.
    return UndoProcess(ctx, QStringLiteral("XJ"), first.cancelNo, refusal);
}

// A step can be undone only if nothing recorded after it on the same note blocks it. For 9A and
// 9B, only a later 9C, 9D or 9E step blocks. For 9E and TP, any later step blocks. Every other
// style is allowed. Messages appear only when showMsg is set.
bool CanCancelNoteProc(EngineContext &ctx, const QString &procStyle, const QString &cancelNo, bool showMsg)
{
    QString link;
    qint64 stepId = 0;
    {
        // The step's own code picks its row: a number alone could name a
        // step of another kind.
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cLink, ID FROM Ap_Note_Sub WHERE cCancelNo = ?"
                                                 " AND cProcStyle = ? ORDER BY ID"),
                                  {cancelNo, procStyle});
        // With several matching steps, the one with the lowest ID is used.
        if (!r.Next()) {
            if (showMsg)
                ctx.messages.add(QStringLiteral("此处理未发现或已被其他人取消。"), MsgStyle::Stop);
            return false;
        }
        link = r.Text(QStringLiteral("cLink"));
        // The step's ID is the cut-off: only rows with a higher ID count as coming after it.
        stepId = r.Value(QStringLiteral("ID")).toLongLong();
    }
    QString sql;
    if (procStyle == QLatin1String("9A") || procStyle == QLatin1String("9B"))
        sql = QStringLiteral("SELECT 1 FROM Ap_Note_Sub WHERE cLink = ? AND cProcStyle IN ('9C', '9D', '9E') AND ID > ?");
    else if (procStyle == QLatin1String("9E") || procStyle == QLatin1String("TP"))
        sql = QStringLiteral("SELECT 1 FROM Ap_Note_Sub WHERE cLink = ? AND ID > ?");
    else
        return true;
    // A valid scalar means at least one later row exists.
    if (ctx.db.Scalar(sql, {link, stepId}).isValid()) {
        if (showMsg)
            ctx.messages.add(QStringLiteral("此票据已做过其他处理，请先取消后续操作。"), MsgStyle::Stop);
        return false;
    }
    return true;
}

// Returns the debit plus credit total of one processing on the current side, filtered by style.
// The 9K, 9L and BZ totals are negated. An unknown style, or no matching rows, gives an empty
// Money. Example: BZ rows of 100 and 50 for one counterparty give 150, returned as -150.
Money GetProcAmount(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    const QString side = ctx.values().cFlag;
    QString sql;
    bool negate = false;
    if (procStyle == QLatin1String("9K") || procStyle == QLatin1String("9L")) {
        sql = QStringLiteral("SELECT SUM(COALESCE(iDAmount, 0) + COALESCE(iCAmount, 0)) AS iAmount FROM Ap_Detail"
                             " WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = ? AND cVouchType IN ('48', '49')");
        negate = true;
    } else if (procStyle == QLatin1String("9I") || procStyle == QLatin1String("9J")) {
        sql = QStringLiteral("SELECT SUM(COALESCE(iDAmount, 0) + COALESCE(iCAmount, 0)) AS iAmount FROM Ap_Detail"
                             " WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = ? AND iFlag <> 6");
    } else if (procStyle == QLatin1String("9N")) {
        sql = QStringLiteral("SELECT SUM(COALESCE(iDAmount, 0) + COALESCE(iCAmount, 0)) AS iAmount FROM Ap_Detail"
                             " WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = ? AND cSign = 'F'");
    } else if (procStyle == QLatin1String("BZ")) {
        // One counterparty: the group whose last row came first.
        sql = QStringLiteral("SELECT SUM(COALESCE(iDAmount, 0) + COALESCE(iCAmount, 0)) AS iAmount FROM Ap_Detail"
                             " WHERE cProcStyle = ? AND cCancelNo = ? AND cFlag = ? GROUP BY cDwCode"
                             " ORDER BY MAX(Auto_ID)");
        negate = true;
    } else {
        return {};
    }
    KdReader r = ctx.db.Query(sql, {procStyle, cancelNo, side});
    // Only the first result row is read, so for BZ the remaining counterparties' sums are ignored.
    // A NULL sum and an empty result both give an empty Money.
    if (!r.Next() || r.Value(QStringLiteral("iAmount")).isNull())
        return {};
    const Money sum = r.Amount(QStringLiteral("iAmount"));
    return negate ? -sum : sum;
}
