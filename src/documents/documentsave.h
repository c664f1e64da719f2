#pragma once

#include "documents/vouchdocument.h"
#include "kit/money.h"

#include <QString>

class KdBillNo;
struct EngineContext;

// The messages of saving.
namespace SaveText {
inline const QString Busy = QStringLiteral("网络上有其他人正在保存单据，请稍侯再试！");
inline const QString NoNumber = QStringLiteral("单据编码条件未满足，请重新输入！");
inline const QString PrepareFailed = QStringLiteral("存盘出现异常错误！");
inline const QString Conflict = QStringLiteral("数据冲突, 请检查各输入项是否正确！");
inline const QString InvoiceNumberTaken = QStringLiteral("发票号重复，请重新输入发票号！");
}

// The document's row as the document list shows it after a save: columns
// 2 to 12 of the list (type name, number, date, counterparty name,
// currency, amounts original/local twice, department and person names).
struct SavedListRow
{
    bool newDocument = false;   // append a row; else find the row of the card's cVouchNo
    QString typeName;
    QString number;
    QString date;               // "YYYY/MM/DD"
    QString counterparty;       // name
    QString currency;
    QString amount_f;           // "#,##0.00"
    QString amount;
    QString department;
    QString person;
};

// The document's total as the text of a number: an other document's
// header balance (iRAmountT, or iRAmount_fT for the document currency),
// negative for a red one; the sum of iNatSumB (iSumB) over a sales
// invoice's lines; of iSumB (iOriSumB) over a purchase invoice's of type
// 01 or 02; "" for any other type. Empty cells count 0.
QString GetCardTotal(const VouchCard &card, const VouchDocument &doc, bool local);
Money CardTotal(const VouchCard &card, const VouchDocument &doc, bool local);

// The refusals of a document the card holds under its row lock; the
// list's are HeldDocument::documentTexts().
const HeldDocument::Texts &CardHeldTexts();

// The document of `type` and head id `id` as a window shows it: every
// column of its head and its lines, read where the window fills itself,
// which 修改 (HeldDocument::sinceShown) and the save or delete
// (HeldDocument::refusal) read again.
HeldDocument HoldVouch(EngineContext &ctx, const QString &type, const QVariant &id);

// Deletes the held document, lines and head, in one transaction under the
// posting lock "SYSLOCK2" (taken here, or already the caller's): "" when
// deleted, else why not, nothing deleted: no hold (kLockLostText), the
// posting lock busy, the row lock lost or the rows changed or gone since
// they were read (`texts`),
// the document's month closed (VouchMonthRefusal of its stored date), the
// posting lock lost before the commit. KdError on a database failure.
QString DeleteHeldVouch(EngineContext &ctx, const HeldDocument &held, const HeldDocument::Texts &texts);

// Writes the document the card enters or changes, after CheckVouch passed.
// Under the posting lock "SYSLOCK2", which the month close takes too, each
// attempt is one transaction that first asks what the card's checks
// cannot hold to the save: a change's hold of this very document
// (card.held; none is kLockLostText), its row lock still the session's and
// its rows as the card showed them, and the month of the document's
// date, as written and as stored, still open (VouchMonthRefusal); a
// refusal writes nothing and is the only message. Then the
// number of a new other document (from the side's numbering card), the ids
// of a new invoice and of lines without one, the join key, direction, side
// and maker, the control's write, the number taken for good and the type's
// number counter raised. A failed attempt (the write refused, the number or
// an id already used, a conflict with another user's transaction) is rolled
// back whole, giving back its number and ids, and is tried again with a
// fresh number and ids, at most 11 times; a database error no second try
// can pass (a busy file, waited for a few seconds, a full disk, a server
// gone) ends the save at once. False when nothing was written, with the message in
// ctx.messages. `row` (when given) receives the list row of a saved document.
bool SaveVouch(EngineContext &ctx, const VouchCard &card, VouchDocument &doc, KdBillNo &billNo,
               SavedListRow *row = nullptr);
