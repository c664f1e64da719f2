/*
 * Start-up and period tests run before a function's window opens, reading GL_mend, Ar_BadPara,
 * Ar_BadAge and foreigncurrency. Each Passes/Has test adds its warning to ctx.messages through
 * refuse and returns false. Flag column names are spliced into SQL, so they go through checkedName
 * against a fixed list. LastClosedHeld saves ctx.heldLastClosed, fills it from a fresh read and
 * restores the saved value on destruction, so SessionLastClosedPeriod answers from memory
 * meanwhile.
 */
#include "common/launchchecks.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/zzpubfun.h"

#include <QStringList>

#include <utility>

namespace {

const QString kSetUpFirst = QStringLiteral("请您先进行坏账的初始设置");

// Systems that keep a close flag column "bFlag_" + code in GL_mend.
const QStringList kMendFlagColumns = {
    QStringLiteral("bFlag_AP"), QStringLiteral("bFlag_AR"), QStringLiteral("bFlag_PU"),
    QStringLiteral("bFlag_SA"), QStringLiteral("bFlag_IA")};

QString moduleFlagColumn(const QString &sys)
{
    // The name is pasted into SQL text, so it is checked against kMendFlagColumns first.
    return KdDatabase::checkedName(QStringLiteral("bFlag_") + sys, kMendFlagColumns);
}

QString mendFlagColumn(const QString &sys)
{
    // "GL" in any case maps to the ledger's bFlag; "AR" becomes bFlag_AR and is checked.
    return sys.compare(QLatin1String("GL"), Qt::CaseInsensitive) == 0 ? QStringLiteral("bFlag") : moduleFlagColumn(sys);
}

// Returns false so that callers can return its result directly.
bool refuse(EngineContext &ctx, const QString &message)
{
    ctx.messages.add(message, MsgStyle::Warning);
    return false;
}

} // namespace

int LoginPeriod(const EngineContext &ctx)
{
    // Without a calendar no period can be derived.
    if (!ctx.pubFun)
        throw KdError(QStringLiteral("业务处理缺少会计日历"));
    return ctx.pubFun->GetPeriod(ctx.values().dLoginDate);
}

int LastClosedPeriod(const EngineContext &ctx, const QString &sys)
{
    const QString column = mendFlagColumn(sys);
    // Every posting and undo asks under the posting lock, a batch audit once
    // a document: prepared once per connection.
    const QVariant last =
        ctx.db.KeptStatement(QStringLiteral("SELECT MAX(iPeriod) FROM GL_mend WHERE %1 <> 0").arg(column)).Scalar();
    // MAX over no closed rows is NULL, which becomes 0.
    return last.isNull() ? 0 : last.toInt();
}

bool GetMendFlag(const EngineContext &ctx, const QString &sys, int month)
{
    const QString column = mendFlagColumn(sys);
    const KdRecordsetPtr rs =
        ctx.db.OpenRecordset(QStringLiteral("SELECT %1 FROM GL_mend WHERE iPeriod = ?").arg(column), {month});
    // A month without a row reads as not closed.
    return !rs->IsEOF() && rs->Bool(column);
}

void ClearMendFlag(const EngineContext &ctx, const QString &sys, int month)
{
    // This uses moduleFlagColumn, so "GL" is not mapped to bFlag and the ledger's flag is never
    // the column updated.
    ctx.db.Execute(QStringLiteral("UPDATE GL_mend SET %1 = NULL WHERE iPeriod = ?").arg(moduleFlagColumn(sys)), {month});
}

int SessionLastClosedPeriod(const EngineContext &ctx)
{
    const SessionContext &s = ctx.values();
    // A held value counts only when it was taken for the session's current side.
    if (ctx.heldLastClosed && ctx.heldLastClosed->side == s.cFlag)
        return ctx.heldLastClosed->month;
    // With start month 3 and no close, max(0, 2) gives 2.
    return qMax(LastClosedPeriod(ctx, s.cFlag), s.iStartMonth - 1);
}

LastClosedHeld::LastClosedHeld(EngineContext &ctx)
    : m_ctx(ctx), m_previous(std::exchange(ctx.heldLastClosed, std::nullopt))
{
    // The exchange has already emptied heldLastClosed, so SessionLastClosedPeriod reads the
    // database rather than an outer held value.
    m_ctx.heldLastClosed = EngineContext::ClosedMonth{ctx.values().cFlag, SessionLastClosedPeriod(ctx)};
}

LastClosedHeld::~LastClosedHeld()
{
    // Restoring the saved value lets holders nest.
    m_ctx.heldLastClosed = m_previous;
}

bool PassesStartTest(EngineContext &ctx)
{
    if (LoginPeriod(ctx) < ctx.values().iStartMonth)
        return refuse(ctx, QStringLiteral("系统登录在启用日期之前，不能执行此项功能！"));
    return true;
}

bool PassesClosedTest(EngineContext &ctx)
{
    // This compares against the session's kept iLastClosedPeriod, not a fresh read.
    if (LoginPeriod(ctx) <= ctx.values().iLastClosedPeriod)
        return refuse(ctx, kLoginMonthClosedText);
    return true;
}

bool PassesInventoryTest(EngineContext &ctx)
{
    if (IsIAClosed(ctx, LoginPeriod(ctx)))
        return refuse(ctx, kLoginMonthClosedText);
    return true;
}

bool IsIAClosed(const EngineContext &ctx, int period)
{
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT bflag_IA FROM GL_mend WHERE iPeriod = ? LIMIT 1"), {period});
    // The column is read by its lower-case spelling; no row means open.
    return !rs->IsEmpty() && rs->Bool(QStringLiteral("bflag_IA"));
}

bool IsBeginLocked(EngineContext &ctx, bool report)
{
    const SessionContext &s = ctx.values();
    // read as the close writes it: another user may have closed the month since this session began
    if (LastClosedPeriod(ctx, s.cFlag) < s.iStartMonth)
        return false;
    // The result is true whether or not the message is added.
    if (report)
        ctx.messages.add(QStringLiteral("    系统第一个月份已经结账，\n\n不能对期初余额进行增删改!"), MsgStyle::Warning);
    return true;
}

bool HasClosedMonth(EngineContext &ctx)
{
    const SessionContext &s = ctx.values();
    // Start month 1 with last closed 0 gives 1 == 1: nothing is closed.
    if (s.iStartMonth == s.iLastClosedPeriod + 1)
        return refuse(ctx, QStringLiteral("本年度没有结账"));
    return true;
}

bool OtherSideStarted(EngineContext &ctx)
{
    const SessionContext &s = ctx.values();
    // The receivables side needs payables started, and the payables side needs receivables.
    if (!ctx.isReceivables() && !s.bARStarted)
        return refuse(ctx, QStringLiteral("应收系统未启用,不能执行此功能"));
    if (ctx.isReceivables() && !s.bAPStarted)
        return refuse(ctx, QStringLiteral("应付系统未启用,不能执行此功能"));
    return true;
}

bool HasForeignCurrency(EngineContext &ctx)
{
    // Only whether a row comes back matters.
    if (ctx.db.Scalar(QStringLiteral("SELECT cexch_name FROM foreigncurrency WHERE iotherused <> -1 LIMIT 1"))
            .isValid())
        return true;
    return refuse(ctx, QStringLiteral("请您先设置外币表"));
}

bool BadDebtSetUp(EngineContext &ctx)
{
    // Method 4, the direct write-off, needs no parameters.
    if (ctx.options().iBadAccDeal == 4)
        return true;
    const QVariant style = ctx.db.Scalar(QStringLiteral("SELECT iJtStyle FROM Ar_BadPara LIMIT 1"));
    // No row, a NULL style, or a style of another method all refuse; options method 2 with kept
    // style 1 refuses.
    if (!style.isValid() || style.isNull() || style.toInt() != ctx.options().iBadAccDeal)
        return refuse(ctx, kSetUpFirst);
    return true;
}

bool ProvisionAllowed(EngineContext &ctx)
{
    const KdRecordsetPtr rs = ctx.db.OpenRecordset(QStringLiteral("SELECT iJtStyle, dJtDate FROM Ar_BadPara LIMIT 1"));
    if (rs->IsEmpty() || rs->IsNull(QStringLiteral("iJtStyle"))
        || rs->Int(QStringLiteral("iJtStyle")) != ctx.options().iBadAccDeal)
        return refuse(ctx, kSetUpFirst);
    // Any non-empty dJtDate means this year's provision is already made.
    if (!rs->Text(QStringLiteral("dJtDate")).isEmpty())
        return refuse(ctx, QStringLiteral("本年度已计提过坏账"));
    return true;
}

ProvisionWindow ProvisionWindowOf(EngineContext &ctx)
{
    switch (ctx.options().iBadAccDeal) {
    case 1:
        return ProvisionWindow::BalancePercent;
    case 2:
        return ProvisionWindow::SalesPercent;
    case 3:
        // Aging needs at least one interval row in Ar_BadAge.
        if (ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ar_BadAge LIMIT 1")).isValid())
            return ProvisionWindow::Aging;
        // The refusal's false is not used; None carries the outcome.
        refuse(ctx, kSetUpFirst);
        return ProvisionWindow::None;
    default:
        // Method 4 and unknown methods give None without a message.
        return ProvisionWindow::None;
    }
}
