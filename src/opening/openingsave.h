#pragma once

#include "opening/openingcard.h"
#include "opening/openinglist.h"

#include <QString>
#include <QStringList>
#include <functional>

class KdBillNo;
class VoucherModel;
struct EngineContext;

// Writes (remove false) or removes (remove true) the opening ledger rows of
// one document inside the caller's transaction; false when it failed.
using OpeningPosting =
    std::function<bool(EngineContext &ctx, const QString &type, const QString &number, bool remove)>;

// The opening posting of the ledger (PostBeginVouch), its failure's reason
// added to ctx.messages.
OpeningPosting LedgerOpeningPosting();

// Messages of saving and deleting opening documents.
namespace OpeningSaveText {
inline const QString Busy = QStringLiteral("网络上有其他人正在保存单据，请稍侯再试！");
inline const QString LockBusy = QStringLiteral("网络上有其他人正在锁定单据，请稍侯再试！");
inline const QString Locked = QStringLiteral("此单据正在被其他人操作，请稍候再试。");
inline const QString Gone = QStringLiteral("可能其他人已经将当前单据删除，请执行刷新功能后再试。");
inline const QString Processed = QStringLiteral("此单据已处理过,不能删改！");
inline const QString LastYearView = QStringLiteral("本发票为上年未结算且尚未完全付款的单据,不能修改只能查看!");
inline const QString LastYearDelete = QStringLiteral("本发票为上年未结算且尚未完全付款的单据,不能删除!");
// A previous-year sales invoice is one audited but not yet delivered.
inline const QString LastYearViewAr = QStringLiteral("本发票为上年审核但未出库的单据,不能修改只能查看!");
inline const QString LastYearDeleteAr = QStringLiteral("本发票为上年审核但未出库的单据,不能删除!");
inline const QString NoNumber = QStringLiteral("单据号不能为空！");
inline const QString UnpostSave = QStringLiteral("单据反记账未成功，保存失败。");
inline const QString UnpostDelete = QStringLiteral("单据反记账未成功，删除失败。");
inline const QString PrepareFailed = QStringLiteral("存盘未能成功，请稍候再试。");
inline const QString WriteFailed = QStringLiteral("存盘未能成功, 请检查各输入项是否正确后再试。");
inline const QString PostChanged = QStringLiteral("单据记账未成功，保存失败。");
inline const QString PostNew = QStringLiteral("单据记总账未成功，保存失败。");
inline const QString DeleteFailed = QStringLiteral("删除未成功，请稍候再试。");
inline const QString DeleteQuestion = QStringLiteral("单据删除后不能恢复，是否继续？");
}

// The list row of a saved opening document, and where it goes: appended
// for a new document, else in place of the row listed under the old number.
struct OpeningSavedRow
{
    bool newDocument = false;
    QString oldNumber;
    OpeningListRow row;
};

// May the shown document be added (add true) or changed or deleted? Not
// after the first month was closed; not a processed document; not an
// opening invoice of the year before. False with the message in ctx.messages.
bool OpeningIsCanEdit(EngineContext &ctx, const OpeningCard &card, const VouchDocument &doc, bool add);

// Saves the document the card adds or changes, after CheckOpeningVouch
// passed. Under "SYSLOCK2", one transaction writes the document through the
// control and its opening rows through `post` (a changed document's old
// rows removed first, under its old number, once OpeningHeldRefusal let
// the change's hold in `card` pass; refused, the control keeps editing). A new document is tried at
// most 11 times, each attempt with a new id and, when its number was taken
// meanwhile or its write failed, a new number. False when nothing was
// written, with the message in ctx.messages; the control keeps editing.
bool SaveBeginVouch(EngineContext &ctx, const OpeningCard &card, VoucherModel &model, KdBillNo &billNo,
                    const OpeningPosting &post, OpeningSavedRow *row = nullptr);

// Takes the document lock of the shown document for a change ("修改") or a
// deletion ("删除") under "SYSLOCK8", and makes sure the document is still
// stored (else the lock is freed again and the control refreshed). The
// lock and the document's rows as read now go to `held`, which a change's
// save asks (OpeningCard::held). False with the message in ctx.messages.
bool LockBeginVouch(EngineContext &ctx, const OpeningCard &card, VoucherModel &model, const QString &task,
                    HeldDocument *held);

// Takes the document lock of an opening document ("修改" or "删除") under
// "SYSLOCK8"; false with the message in ctx.messages.
bool LockOpeningDocument(EngineContext &ctx, const QString &type, const QString &task, const QString &id);

// The lock of an opening document of this type and number (its lock id
// `id`), watching its rows: the head and lines, an estimated payable's
// opening row.
HeldDocument HoldOpeningDocument(EngineContext &ctx, const QString &type, const QString &number, const QVariant &id);

// Inside the transaction of a change or a deletion: "" while the lock held
// since it began is still this session's, the document reads as it did and
// is not processed; else the refusal.
QString OpeningHeldRefusal(EngineContext &ctx, const HeldDocument &held, const QString &type, const QString &number);

// Deletes the shown document: the edit rules, its lock, an opening invoice
// of the year before refused, "SYSLOCK2", the question (`ask`, No stops),
// then one transaction asks OpeningHeldRefusal and removes its opening rows
// through `post` and the document through the control. Every lock is freed on every way out.
// `number` receives the deleted document's number. False when nothing was
// deleted (a message in ctx.messages unless the user said No).
bool DeleteBeginVouch(EngineContext &ctx, const OpeningCard &card, VoucherModel &model, const OpeningPosting &post,
                      const std::function<bool(const QString &)> &ask, QString *number = nullptr);

// The key the card loads a stored document by: an other document's type and
// number, a prepayment's close-bill id, a note's id, an invoice's id.
QVariant OpeningDocumentKey(EngineContext &ctx, const QString &type, const QString &number);

// Deleting a document from the opening list. Gone: it was no longer stored
// (the message given), so the list drops its row as well.
enum class OpeningListDelete { Deleted, Kept, Gone };

// Deletes the listed document of this type, number, counterparty and
// direction: loaded as its card loads it and deleted by DeleteBeginVouch; an
// estimated payable (80), which has no card, loses its opening row under the
// same checks and locks. Messages in ctx.messages.
OpeningListDelete DeleteListedVouch(EngineContext &ctx, const QString &type, const QString &number,
                                    const QString &dwCode, bool direction, const OpeningPosting &post,
                                    const std::function<bool(const QString &)> &ask);

// Prepares a copy of the shown document as a new one: ids and number
// emptied, an other document's or prepayment's balances set to its amounts,
// an invoice's lines given new ids and nothing settled.
void CopyBeginVouch(EngineContext &ctx, const OpeningCard &card, VoucherModel &model);
