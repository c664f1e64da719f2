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
// the change's hold in `card` pass: a change without the hold of the shown
// document is refused; refused, the control keeps editing). A new document is tried at
// most 11 times, each attempt with a new id and, when its number was taken
// meanwhile or its write failed, a new number. False when nothing was
// written, with the message in ctx.messages; the control keeps editing.
bool SaveBeginVouch(EngineContext &ctx, const OpeningCard &card, VoucherModel &model, KdBillNo &billNo,
                    const OpeningPosting &post, OpeningSavedRow *row = nullptr);

// The rows of the document the control shows, watched as they are shown,
// without a lock: taken where the card fills itself from stored rows and
// after its own save. Null while it shows none or a new one.
HeldDocument WatchShownOpening(EngineContext &ctx, const OpeningCard &card, const VoucherModel &model);

// What became of a document's lock taken for a change or a deletion.
enum class OpeningHold {
    Refused,   // not taken (the message in ctx.messages)
    Held,      // taken; the rows read as they were shown
    Changed,   // taken; another user changed the rows since they were shown
    Gone       // the rows are gone: the lock freed again (the message given)
};

// Takes the document lock of the shown document for a change ("修改") or a
// deletion ("删除") under "SYSLOCK8" and compares its rows with `held`, the
// watch taken when the card showed them (none: refused). Changed: the
// control shows the rows as they now stand, `held` watches them again and
// the clerk is told once (information); the lock is kept. Gone: the lock is
// freed, the control refreshed and `held` watches what it shows now.
OpeningHold LockBeginVouch(EngineContext &ctx, const OpeningCard &card, VoucherModel &model, const QString &task,
                           HeldDocument &held);

// Takes the document lock of an opening document ("修改" or "删除") under
// "SYSLOCK8"; false with the message in ctx.messages.
bool LockOpeningDocument(EngineContext &ctx, const QString &type, const QString &task, const QString &id);

// The lock of an opening document of this type and number (its lock id
// `id`), watching its rows: the head and lines, an estimated payable's
// opening row.
HeldDocument HoldOpeningDocument(EngineContext &ctx, const QString &type, const QString &number, const QVariant &id);

// Takes the lock (as LockOpeningDocument) of the document `held` watches
// and compares its rows with the watch: Changed rewatches them and tells
// the clerk once; Gone frees the lock again and says so.
OpeningHold LockShownOpening(EngineContext &ctx, const QString &task, HeldDocument &held);

// Inside the transaction of a change or a deletion: "" while the lock held
// since it began is still this session's, the document reads as it did and
// is not processed; else the refusal. A hold of another document, or none,
// is refused.
QString OpeningHeldRefusal(EngineContext &ctx, const HeldDocument &held, const QString &type, const QString &number);

// Deletes the shown document: the edit rules, an opening invoice of the
// year before refused, the question (`ask`, No stops) with no lock held,
// then its lock compared with the card's watch (card.held; none: refused;
// changed since shown, the question's wait included: the control shows it
// as it now stands, told, nothing deleted), "SYSLOCK2", then one
// transaction asks OpeningHeldRefusal and removes its opening rows
// through `post` and the document through the control. Every lock is freed on every way out;
// card.held watches whatever the control shows anew.
// `number` receives the deleted document's number. False when nothing was
// deleted (a message in ctx.messages unless the user said No).
bool DeleteBeginVouch(EngineContext &ctx, OpeningCard &card, VoucherModel &model, const OpeningPosting &post,
                      const std::function<bool(const QString &)> &ask, QString *number = nullptr);

// The key the card loads a stored document by: an other document's type and
// number, a prepayment's close-bill id, a note's id, an invoice's id.
QVariant OpeningDocumentKey(EngineContext &ctx, const QString &type, const QString &number);

// Deleting a document from the opening list. Gone: it was no longer stored
// (the message given), so the list drops its row as well. Changed: another
// user changed it since it was shown (told), nothing deleted.
enum class OpeningListDelete { Deleted, Kept, Gone, Changed };

// Deletes the listed document `shown` (its type, number, counterparty and
// direction as the list shows them): loaded as its card loads it and
// deleted by DeleteBeginVouch; an estimated payable (80), which has no
// card, by DeleteEstimatedPayable. The row as it now stands differing from
// `shown` is Changed, and `now` receives it. Messages in ctx.messages.
OpeningListDelete DeleteListedVouch(EngineContext &ctx, const OpeningListRow &shown, bool direction,
                                    const OpeningPosting &post, const std::function<bool(const QString &)> &ask,
                                    OpeningListRow *now = nullptr);

// Deletes an estimated payable's opening row, `shown` the watch of its rows
// taken when the window showed it (none: refused): the first month open,
// not processed, the question with no lock held, its lock, "SYSLOCK2",
// then one transaction asks OpeningHeldRefusal. Changed since shown, the
// question's wait included: told, nothing deleted.
OpeningListDelete DeleteEstimatedPayable(EngineContext &ctx, const HeldDocument &shown,
                                         const std::function<bool(const QString &)> &ask);

// Prepares a copy of the shown document as a new one: ids and number
// emptied, an other document's or prepayment's balances set to its amounts,
// an invoice's lines given new ids and nothing settled.
void CopyBeginVouch(EngineContext &ctx, const OpeningCard &card, VoucherModel &model);
