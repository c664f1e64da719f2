#pragma once

// Cancel audit of one document: its posting taken back, or its cash
// settlement at audit undone, under the counterparty's row lock.

#include "kit/money.h"

#include <QString>
#include <functional>

struct EngineContext;

namespace CancelAuditText {
inline const QString NotAudited = QStringLiteral("该单据尚未审核，不能弃审。");
inline const QString NotAuditedShort = QStringLiteral("尚未审核，不能弃审。");
inline const QString HasVoucher = QStringLiteral("该单据已经制凭证，不能弃审。");
inline const QString HasVoucherShort = QStringLiteral("已制凭证，不能弃审。");
inline const QString Processed = QStringLiteral("该单据已做过后续处理，不能弃审。");
inline const QString ProcessedShort = QStringLiteral("已做过后续处理，不能弃审。");
inline const QString MonthClosed = QStringLiteral("单据记账月份已经结账，不能弃审。");
inline const QString Locked = QStringLiteral("该单据被锁定，请稍侯再试。");
inline const QString LockedShort = QStringLiteral("被锁定，请稍侯再试。");
}

// Cancels the audit of a document: true when done. `prompt` names the
// document in front of the short refusal texts (empty: the long texts).
// Refusals go to ctx.messages. `refusal`, when given, is asked inside the
// undo's transaction under the posting lock (UndoProcess).
bool CancelAuditVouch(EngineContext &ctx, const QString &type, const QString &id, const QString &prompt = {},
                      const std::function<QString()> &refusal = {});

// Is the note step the last one on its note that blocks its undo? With
// showMsg a refusal adds its text to ctx.messages.
bool CanCancelNoteProc(EngineContext &ctx, const QString &procStyle, const QString &cancelNo, bool showMsg);

// The amount of a transfer or offset ("9I"-"9L"), red-blue offset ("9N")
// or merge ("BZ") on the session's side; 0 without rows.
Money GetProcAmount(EngineContext &ctx, const QString &procStyle, const QString &cancelNo);
