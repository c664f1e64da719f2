#pragma once

#include "common/enginecontext.h"

#include <QString>
#include <optional>

// The tests a working function must pass before its window opens: the
// login month against the start month and the closed months, and the
// set-ups some functions need. A test that fails adds its message (with
// the warning icon) to the context's log and returns false; the launcher
// shows the log.

// The accounting month of the login date; 0 outside the account year.
int LoginPeriod(const EngineContext &ctx);

// The last month a system has closed in GL_mend: "AP", "AR", "PU", "SA",
// "IA" by their own flag, "GL" by the ledger's; 0 when none.
int LastClosedPeriod(const EngineContext &ctx, const QString &sys);

// The month-end flag of a system for a month: "GL" the ledger's own,
// "AP", "AR", "PU", "SA", "IA" theirs; false when the month has no row. A
// system without a flag column throws KdError.
bool GetMendFlag(const EngineContext &ctx, const QString &sys, int month);
// Empties (Null) the flag "bFlag_" + system of a month; the ledger's own
// flag is not cleared here.
void ClearMendFlag(const EngineContext &ctx, const QString &sys, int month);

// The side's last closed month read again, as the session keeps it: the
// months before the start month count as closed, so a year without a close
// has start month - 1.
int SessionLastClosedPeriod(const EngineContext &ctx);

// Reads the side's last closed month once and keeps it in the context for
// its own life: for a run that books many documents under the posting lock
// in one transaction. A month closes only under that lock, so the value
// cannot change while the run holds it.
class LastClosedHeld
{
public:
    explicit LastClosedHeld(EngineContext &ctx);
    ~LastClosedHeld();
    LastClosedHeld(const LastClosedHeld &) = delete;
    LastClosedHeld &operator=(const LastClosedHeld &) = delete;

private:
    EngineContext &m_ctx;
    std::optional<EngineContext::ClosedMonth> m_previous;
};

// "系统登录在启用日期之前，不能执行此项功能！" when the login month is before
// the start month.
bool PassesStartTest(EngineContext &ctx);
// Why no work of a function may be done in the login month: it is closed.
inline const QString kLoginMonthClosedText = QStringLiteral("系统登录月份已经结账，不能执行此项功能！");

// kLoginMonthClosedText when the login month is not after the session's
// last closed month.
bool PassesClosedTest(EngineContext &ctx);
// The same message when inventory accounting has closed the login month.
bool PassesInventoryTest(EngineContext &ctx);

// True when inventory accounting has closed the month; a month without its
// row is open.
bool IsIAClosed(const EngineContext &ctx, int period);

// True when the side's first month is closed, so that opening balances may
// no longer be added, changed or deleted; with `report` the message says so.
bool IsBeginLocked(EngineContext &ctx, bool report);

// "本年度没有结账" when no month of the year is closed yet.
bool HasClosedMonth(EngineContext &ctx);

// The other side of the pair must be started for transfers between them.
bool OtherSideStarted(EngineContext &ctx);

// "请您先设置外币表" when the account keeps no foreign currency of its own.
bool HasForeignCurrency(EngineContext &ctx);

// "请您先进行坏账的初始设置" unless the bad-debt parameters are kept for the
// method of the options; the direct write-off (method 4) needs none.
bool BadDebtSetUp(EngineContext &ctx);

// Before the provision: the parameters of the method are kept (whatever the
// method) and no provision has been made this year ("本年度已计提过坏账").
bool ProvisionAllowed(EngineContext &ctx);

// The provision window of the method: 1 percentage of receivable balances,
// 2 percentage of sales, 3 aging (needs the aging intervals: otherwise the
// set-up message and None), None for any other method.
enum class ProvisionWindow { None, BalancePercent, SalesPercent, Aging };
ProvisionWindow ProvisionWindowOf(EngineContext &ctx);
