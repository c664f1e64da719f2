#pragma once

// Undo of a booked operation: its rows deleted and everything the booking
// changed given back, in one transaction under the posting lock.

#include "kit/money.h"

#include <QString>
#include <functional>

struct EngineContext;

// Refusal texts of the undo checks.
namespace UndoText {
inline const QString DepositOrderClosed = QStringLiteral("该单据关联的销售订单已经审核或关闭，不能恢复！");
inline const QString Transferred = QStringLiteral("已转账,不能恢复");
inline const QString WrittenOff = QStringLiteral("已核销,不能恢复");
inline const QString BadDebt = QStringLiteral("已做坏账发生,不能恢复");
inline const QString Endorsed = QStringLiteral("已被背书冲销,不能恢复");
inline const QString Revalued = QStringLiteral("已做汇兑损益,不能恢复");
inline const QString RevaluedSince = QStringLiteral("已做过汇兑损益,不能取消!");
inline const QString AdvanceUsedAp = QStringLiteral("已形成预付款并被使用,不能恢复");
inline const QString AdvanceUsedAr = QStringLiteral("已形成预收款并被使用,不能恢复");
inline const QString Merged = QStringLiteral("已做并账,不能恢复");
inline const QString ApClosed = QStringLiteral("应付系统已结账,不能恢复");
inline const QString ArClosed = QStringLiteral("应收系统已结账,不能恢复");
// A write-off whose voucher is made.
inline const QString Vouchered = QStringLiteral("已制凭证,不能恢复");
inline const QString VoucherBeingMade = QStringLiteral("该业务正在制单,不能恢复");
inline const QString ErrorType = QStringLiteral("error type");
// A later operation without a refusal of its own, by its name.
inline const QString LaterOperation = QStringLiteral("已做过%1处理,不能恢复");
inline const QString OtherOperation = QStringLiteral("其他（%1）");
}

// The processing code of a later operation on the operation's document:
// a code that refuses the undo when the document carries one (the earliest
// such row), else the earliest other later code, else the document's own
// type; "" when the operation has no rows.
QString GetLaterProcStyle(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);

// Is a sales order tied to a deposit used by the operation audited or
// closed?
bool IsDepositOrderClosed(EngineContext &ctx, const QString &cancelNo);

// May the operation be undone? A refusal adds its text to ctx.messages
// (none when the operation has no rows any more). Only operations without
// a voucher in an open month pass; codes no booking uses are refused with
// "error type". Runs inside the undo's transaction, under the posting
// lock: it takes the operation's voucher-making lock ("ZD") there, which
// the rollback or the undo's commit frees.
bool CanUndoProcess(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);

// Gives back what the operation changed and deletes its rows; runs inside
// the caller's transaction. False when a balance cannot be given back: the
// caller must then roll back.
bool UndoProcRows(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);
// Deletes the operation's rows (the session's side); the number deleted.
int DeleteProcRows(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);

// Checks, then undoes the operation under "SYSLOCK2" in one transaction:
// all of it or nothing. False on a refusal or failure (texts in
// ctx.messages; a busy posting lock says so). Bad debts are undone on the
// receivables side whatever the session's.
// `refusal`, when given, is asked inside the transaction before anything is
// undone; a text it gives refuses the undo and goes to ctx.messages.
bool UndoProcess(EngineContext &ctx, const QString &procStyle, const QString &cancelNo,
                 const std::function<QString()> &refusal = {});
