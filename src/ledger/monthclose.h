#pragma once

// Month-end close of the side's subsidiary ledger and its cancel: the
// checks of what is still unposted, not written off or without a voucher,
// and the close flag in GL_mend kept in step with the login object's
// record of the last closed month.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

struct EngineContext;
struct SessionContext;

namespace MonthCloseText {
inline const QString Closed = QStringLiteral("结账成功");
inline const QString CloseFailed = QStringLiteral("结账失败");
inline const QString RecordFailed = QStringLiteral("设置最大结账月失败");
inline const QString PurchasingOpen = QStringLiteral("采购系统未结账,应付不能结账");
inline const QString SalesOpen = QStringLiteral("销售系统未结账,应收不能结账");
inline const QString Reopened = QStringLiteral("取消结账成功");
inline const QString ReopenFailed = QStringLiteral("取消结账失败");
inline const QString GlClosedAp = QStringLiteral("总账已结账,应付系统不能取消结账");
inline const QString GlClosedAr = QStringLiteral("总账已结账,应收系统不能取消结账");
inline const QString YearCarried = QStringLiteral("本年数据已经结转，不能取消结账。");
inline const QString NothingClosed = QStringLiteral("本年度没有结账");
inline const QString Yes = QStringLiteral("是");
inline const QString No = QStringLiteral("否");
}

// The login object's side of the close: its record of the side's last
// closed month and whether the year has been carried forward. The session
// passes the login object; a test passes its own.
class MonthEndRecord
{
public:
    virtual ~MonthEndRecord() = default;
    // Records `month` (0-12) as the side's last closed month.
    virtual bool recordLastClosed(int month) = 0;
    virtual bool yearCarriedForward(const QString &side, int year) = 0;
};

// The twelve month names "一月" ... "十二月" (index 0 is January).
QString MonthName(int month);

// The month the close works on: the one after the last closed month, or
// the start month when that is later; 13 when the whole year is closed.
int ClosingMonth(const SessionContext &s);

// First and last day of an accounting month of the account year: the
// ledger's calendar, else calendar months of the year.
void MonthBounds(const EngineContext &ctx, int month, QDate &first, QDate &last);

// Caption of check `check` (1-6) in the check list (detail false) or in the
// detail window's kind list; the December close (last closed month 11)
// speaks of the whole year.
QString CheckCaption(int check, int lastClosed, bool detail);

// Results of the six checks: true ("是") when nothing is left.
using MonthEndChecks = std::array<bool, 6>;

// Runs the six checks for the closing month. Throws KdError when a query
// fails.
MonthEndChecks RunMonthEndChecks(EngineContext &ctx, int month);

// The option that every voucher must be made before the close (the
// receivables row serves both sides); off when missing.
bool VouchersBeforeClose(EngineContext &ctx);

// May the close be confirmed with these results?
bool CloseAllowed(const MonthEndChecks &checks, int regDateStyle, bool vouchersFirst);

// Why the close may not be confirmed: the first check that holds it back,
// as "caption：否" and, where the vouchers option is the reason, what it
// asks; "" when the close is allowed.
QString CloseRefusal(const MonthEndChecks &checks, int regDateStyle, bool vouchersFirst, int lastClosed);

// What check `kind` (1-6) found: rows of type name, number, date,
// counterparty ("code name") and an empty balance. Throws KdError.
QVector<QStringList> MonthEndDetails(EngineContext &ctx, int kind, int month);

// Does a transfer or red-blue offset need a voucher: the subjects of the
// source documents of its rows (an invoice's head subject, a document's own,
// a settlement's own or prepayment subject, else the counterparty's control
// or prepayment subject) are not all one, or one is missing? The side's own
// prepayment offset ("9L" on AP, "9K" on AR) beginning with a settlement
// weighs the settlements on their prepayment subject. No rows: false.
bool IsPzNeeded(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);

// Closes `month` for the side under the posting lock: the month must be
// the one after the last closed, the partner module must have closed it,
// and the checks must still allow it. The flag and the record change
// together or not at all; a period without its GL_mend row fails. True
// with "结账成功" in ctx.messages and newLastClosed set; false with the
// reason.
bool CloseMonth(EngineContext &ctx, int month, MonthEndRecord &record, int &newLastClosed);

// Reopens `month`, the side's last closed month as the window showed it,
// in the same way; true with "取消结账成功" and lastClosed one month
// earlier. Refused when it is no longer the last closed month (another
// user closed a later one or reopened it: "四月已结账", "三月未结账"), with
// lastClosed the last closed month as it now stands.
bool CancelClose(EngineContext &ctx, int month, MonthEndRecord &record, int &lastClosed);
