#pragma once

#include "documents/vouchdocument.h"

#include <QDate>

struct EngineContext;

// The refusal of an other document dated `date` whose audit would fall in
// a closed month or the next year, the months read as the close writes
// them; "" when its month is open. The save asks again under the posting
// lock, which the close takes too.
QString AuditMonthRefusal(EngineContext &ctx, const QDate &date);

// The card's refusal of an invoice date in a closed month.
inline const QString kDateInClosedMonthText = QStringLiteral("单据日期所在月已经结账，请重新输入日期。");

// Why a document of `type` dated `date` may not be written (added, changed
// or deleted) now that another user may have closed its month: an other
// document as AuditMonthRefusal; an invoice by its date with posting by
// document date (kDateInClosedMonthText), by the login month with posting
// by business date (kLoginMonthClosedText). The months are read as the
// close writes them: asked under the posting lock, the answer holds to the
// commit. "" when it may be written.
QString VouchMonthRefusal(EngineContext &ctx, const QString &type, const QDate &date);

// The checks of a whole document before it is written, in the order the
// card has always made them: the first failure adds its message (the
// information icon) to ctx.messages, sets `focus` to the field at fault
// and gives false. Other documents (P0-P9, R0-R9) are also completed: a
// document without lines gets one line in local currency carrying the
// header amount, and each line's debit flag (bD_CB) is written from its
// direction text. Purchase invoices 01 and 02 and sales invoices 26 and 27
// are checked; any other type passes at once. Nothing is written to the
// database; a failing lookup throws KdError to the caller.
bool CheckVouch(EngineContext &ctx, const VouchCard &card, VouchDocument &doc, VouchFocus *focus = nullptr);
