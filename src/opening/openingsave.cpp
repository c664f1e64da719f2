/*
 * Saves, copies and deletes opening documents from the card and the opening list, and keeps the
 * watch (HeldDocument) that ties an edit to the rows it showed. A save takes the posting task lock
 * and checks again that the first month is open. It then rewrites a changed document or writes a
 * new one, removing and posting ledger rows through the OpeningPosting callback inside the same
 * transaction. A delete checks that the document is unprocessed, compares the stored rows with the
 * watch, asks the clerk and locks the document. It then takes the posting lock and removes the
 * posting and the document in one transaction.
 */
#include "opening/openingsave.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/locklease.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "common/vouchlocks.h"
#include "documents/documentlookups.h"
#include "documents/vouchermodeldocument.h"
#include "kit/kdbillno.h"
#include "kit/kderror.h"
#include "kit/kdretry.h"
#include "kit/kdidgen.h"
#include "kit/vouchermodel.h"
#include "opening/openingcard.h"
#include "opening/openingkinds.h"
#include "opening/openingposting.h"

namespace {

// A key the loaded template lacks is skipped without error, so one routine can fill every family's
// fields.
void setItem(VoucherModel &model, const QString &key, const QString &text)
{
    if (model.HasItem(key))
        model.SetItemValue(key, text);
}

QString value(const VoucherModel &model, const QString &key)
{
    return model.ItemValue(key);
}

// The id starts at 0 and is whatever KdIdGen::GetId leaves in it for that key.
qint64 drawId(EngineContext &ctx, const QString &key)
{
    qint64 id = 0;
    KdIdGen::GetId(ctx.db, key, 0, id);
    return id;
}

// Other documents and prepayments show no rate: a local amount stands at
// rate 1, a foreign one at the rate its two amounts were typed at.
void storeRate(EngineContext &ctx, const OpeningKind &kind, VoucherModel &model)
{
    const QString key = QStringLiteral("iExchRateT");
    // Invoices and notes keep their own rate field, and a template without the field is left
    // alone.
    if ((kind.family != OpeningFamily::Other && kind.family != OpeningFamily::Prepay) || !model.HasItem(key))
        return;
    const QString currency = value(model, QStringLiteral("cExch_NameT")).trimmed();
    if (currency.isEmpty() || currency == ctx.values().cLocalExchName) {
        setItem(model, key, QStringLiteral("1"));
        return;
    }
    // A positive rate the clerk typed is kept as it stands.
    if (NumberOf(value(model, key)) > 0)
        return;
    const double foreign = NumberOf(value(model, QStringLiteral("iAmount_fT")));
    const double local = NumberOf(value(model, QStringLiteral("iAmountT")));
    // With either amount zero no rate can be derived, so 1 is stored rather than dividing by zero.
    if (foreign == 0 || local == 0) {
        setItem(model, key, QStringLiteral("1"));
        return;
    }
    // GetExchBCal picks the direction of the quotient. With a foreign amount of 100 and a local
    // one of 720, the rate is 7.2 when it is true and 0.1388888889 when it is false.
    const double rate = GetExchBCal(ctx, currency) ? local / foreign : foreign / local;
    // The 'g' format with precision 10 keeps ten significant digits.
    setItem(model, key, QString::number(rate, 'g', 10));
}

// The values a change writes: the operator, and the link of the number.
void fillChanged(EngineContext &ctx, const OpeningCard &card, const OpeningKind &kind, VoucherModel &model,
                 const QString &number)
{
    // Anyone who changes the document is written as its operator or maker, replacing the previous
    // one.
    const QString user = ctx.values().cUserName;
    const QString type = card.cTypeCode.toUpper();
    storeRate(ctx, kind, model);
    switch (kind.family) {
    case OpeningFamily::Other:
        setItem(model, QStringLiteral("cCheckManT"), user);
        setItem(model, QStringLiteral("cOperatorT"), user);
        // The link is rebuilt from type, side and current number, so a renumbered document gets a
        // matching link.
        setItem(model, QStringLiteral("cLinkT"), OpeningLink(type, ctx.values().cFlag, number));
        break;
    case OpeningFamily::Prepay:
        setItem(model, QStringLiteral("cOperatorT"), user);
        break;
    case OpeningFamily::Note:
        setItem(model, QStringLiteral("cOperatorT"), user);
        setItem(model, QStringLiteral("cLinkT"), OpeningLink(type, ctx.values().cFlag, number));
        break;
    case OpeningFamily::Invoice:
        setItem(model, QStringLiteral("cPBVVerifierT"), user);
        setItem(model, QStringLiteral("cPBVMakerT"), user);
        // The invoice's dSDate follows its document date on every save.
        setItem(model, QStringLiteral("dSDateT"), value(model, QStringLiteral("dPBVDateT")));
        break;
    case OpeningFamily::SaleInvoice:
        setItem(model, QStringLiteral("cVerifierT"), user);
        setItem(model, QStringLiteral("cMakerT"), user);
        break;
    }
}

// A sales invoice the control wrote is checked by the operator as well.
void markSaleChecker(EngineContext &ctx, const OpeningKind &kind, const VoucherModel &model)
{
    if (!kind.isSaleInvoice())
        return;
    // Runs after WriteVouch inside the caller's transaction, with the SBVID that fillNew drew or
    // the loaded document carries.
    ctx.db.Execute(QStringLiteral("UPDATE SaleBillVouch SET cChecker = ? WHERE SBVID = ?"),
                   {ctx.values().cUserName, value(model, QStringLiteral("SBVIDT")).toLongLong()});
}

// A note's rate is shown as "5.00%"; the table keeps the number.
void storeNoteRate(const OpeningCard &card, const OpeningKind &kind, VoucherModel &model)
{
    if (kind.family != OpeningFamily::Note || !model.HasItem(QStringLiteral("iRateT")))
        return;
    // The text before '%' is read: "5.00%" becomes "5.00", which is stored as 5. An empty text
    // stays empty.
    const QString shown = value(model, QStringLiteral("iRateT")).section(u'%', 0, 0).trimmed();
    Q_UNUSED(card)
    model.SetItemValue(QStringLiteral("iRateT"), shown.isEmpty() ? QString() : QString::number(NumberOf(shown)));
}

// The values a new document writes; for other documents and prepayments the
// number drawn again from the numbering card. False (with the message) when
// no number could be drawn.
bool fillNew(EngineContext &ctx, const OpeningCard &card, const OpeningKind &kind, VoucherModel &model,
             KdBillNo &billNo)
{
    const SessionContext &s = ctx.values();
    const QString user = s.cUserName;
    const QString type = card.cTypeCode.toUpper();
    const bool receivables = ctx.isReceivables();
    // Only other documents and prepayments take their number from the numbering card. This runs
    // again on every attempt of saveNew, so a retried save draws afresh.
    if (kind.family == OpeningFamily::Other || kind.family == OpeningFamily::Prepay) {
        VoucherModelDocument doc(model);
        SetVouchNumber(ctx, billNo, card.cardKey(), doc, 0);
        const QString number = value(model, kind.numberKey).trimmed();
        if (number.isEmpty()) {
            QString message = billNo.ErrText();
            // A numbering message about the maker gets the card's hint appended.
            if (message.contains(QStringLiteral("制单人")))
                message += u'\n' + OpeningText::MakerHint;
            ctx.messages.add(message.isEmpty() ? OpeningSaveText::NoNumber : message, MsgStyle::Warning);
            return false;
        }
        QString flag;
        // Other documents pass their type code, receipts (48) pass "R" and payments pass "P". The
        // flag filled in is not used afterwards.
        SaveCancelNo(ctx, number, kind.family == OpeningFamily::Other ? type
                                  : type == QLatin1String("48")      ? QStringLiteral("R")
                                                                     : QStringLiteral("P"),
                     flag);
    }
    storeRate(ctx, kind, model);
    const QString number = value(model, kind.numberKey).trimmed();
    const QString trueText = QStringLiteral("1");
    switch (kind.family) {
    case OpeningFamily::Other:
        setItem(model, QStringLiteral("cLinkT"), OpeningLink(type, s.cFlag, number));
        setItem(model, QStringLiteral("cCheckManT"), user);
        // a payable document of credit is a positive one
        setItem(model, QStringLiteral("bD_CT"), (card.bDirection == receivables) ? trueText : QStringLiteral("0"));
        break;
    case OpeningFamily::Prepay:
        setItem(model, QStringLiteral("bPrePayT"), trueText);
        setItem(model, QStringLiteral("cSrcFlagT"), QStringLiteral("A"));
        // The period is one before the start month: a start month of 1 gives 0.
        setItem(model, QStringLiteral("iPeriodT"), QString::number(s.iStartMonth - 1));
        setItem(model, QStringLiteral("iPayForOtherT"), QStringLiteral("0"));
        break;
    case OpeningFamily::Note:
        setItem(model, QStringLiteral("cLinkT"), OpeningLink(type, s.cFlag, number));
        break;
    case OpeningFamily::Invoice:
        setItem(model, QStringLiteral("PBVIDT"), QString::number(drawId(ctx, QStringLiteral("PurBill"))));
        setItem(model, QStringLiteral("dSDateT"), value(model, QStringLiteral("dPBVDateT")));
        // bNegative is the opposite of the card's direction, so a card with direction false writes
        // a red invoice.
        setItem(model, QStringLiteral("bNegativeT"), card.bDirection ? QStringLiteral("0") : trueText);
        setItem(model, QStringLiteral("cPBVVerifierT"), user);
        setItem(model, QStringLiteral("cPBVMakerT"), user);
        setItem(model, QStringLiteral("cPBVBillTypeT"), type);
        setItem(model, QStringLiteral("bFirstT"), trueText);
        // Lines count from 1. Only blank line ids are drawn, so a retry or a copy keeps the ids a
        // line already has.
        for (int line = 1; line <= model.RowCount(); ++line) {
            if (model.ItemValue(QStringLiteral("IDB"), line).trimmed().isEmpty())
                model.SetItemValue(QStringLiteral("IDB"), line, QString::number(drawId(ctx, QStringLiteral("PurBills"))));
        }
        // Both invoice families return here and skip the shared fields below, which the other
        // families need.
        return true;
    case OpeningFamily::SaleInvoice:
        setItem(model, QStringLiteral("SBVIDT"), QString::number(drawId(ctx, QStringLiteral("BillVouch"))));
        setItem(model, QStringLiteral("bReturnFlagT"), card.bDirection ? QStringLiteral("0") : trueText);
        setItem(model, QStringLiteral("cVerifierT"), user);
        setItem(model, QStringLiteral("cMakerT"), user);
        setItem(model, QStringLiteral("cVouchTypeT"), type);
        setItem(model, QStringLiteral("bFirstT"), trueText);
        for (int line = 1; line <= model.RowCount(); ++line) {
            if (model.ItemValue(QStringLiteral("AutoIDB"), line).trimmed().isEmpty())
                model.SetItemValue(QStringLiteral("AutoIDB"), line,
                                   QString::number(drawId(ctx, QStringLiteral("BillVouchs"))));
        }
        return true;
    }
    // Reached only by other documents, prepayments and notes.
    setItem(model, QStringLiteral("cVouchTypeT"), type);
    setItem(model, QStringLiteral("cFlagT"), s.cFlag);
    setItem(model, QStringLiteral("bStartFlagT"), trueText);
    setItem(model, QStringLiteral("cOperatorT"), user);
    return true;
}

void fillListRow(EngineContext &ctx, const OpeningCard &card, const OpeningKind &kind, VoucherModel &model,
                 OpeningSavedRow *saved)
{
    // Without a target the list row is not built at all.
    if (!saved)
        return;
    const VoucherModelDocument doc(model);
    const QString type = card.cTypeCode.toUpper();
    OpeningListRow &r = saved->row;
    r.typeCode = type;
    // Prepayments list under the card's title, and other types under their name from
    // GetVouchTypeName.
    r.typeName = kind.family == OpeningFamily::Prepay ? card.title : GetVouchTypeName(ctx, type, 0);
    r.number = value(model, kind.numberKey);
    r.date = TypedDate(value(model, kind.dateKey));
    r.dwCode = value(model, kind.counterpartyKey);
    r.dwName = GetDwNameEx(ctx, r.dwCode, 2);
    r.code = value(model, kind.subjectKey);
    // Notes list in the local currency, because no currency field is read from a note.
    r.currency = kind.family == OpeningFamily::Note ? ctx.values().cLocalExchName
                                                    : value(model, QStringLiteral("cExch_NameT"));
    r.digest = value(model, kind.digestKey);
    r.direction = OpeningDirectionText(type, ctx.values().cFlag);
    // The same card total serves twice: false gives the foreign amount and true gives the local
    // one.
    r.amount_f = OpeningCardTotal(card, doc, false);
    r.amount = OpeningCardTotal(card, doc, true);
    r.deptCode = value(model, kind.deptCodeKey);
    r.deptName = value(model, QStringLiteral("cDepNameT"));
    r.itemClass = value(model, QStringLiteral("cItem_ClassT"));
    r.itemCode = value(model, QStringLiteral("cItemCodeT"));
    r.itemName = value(model, QStringLiteral("cItemT"));
    r.personCode = value(model, kind.personCodeKey);
    r.personName = value(model, QStringLiteral("cPersonNameT"));
}

// A note by its steps, any other document by the ledger rows of its
// processing.
bool openingProcessed(EngineContext &ctx, const QString &type, const QString &number)
{
    if (OpeningFamilyOf(type) == OpeningFamily::Note)
        return IsNoteProcessed(ctx, OpeningLink(type, ctx.values().cFlag, number));
    return IsVouchProcessed(ctx, type, number);
}

// The refusal of a change or a deletion whose hold no longer stands, added
// to ctx.messages after the transaction is rolled back; false then.
bool heldStill(EngineContext &ctx, KdTransaction &transaction, const HeldDocument &held, const QString &type,
               const QString &number)
{
    // An empty refusal means the hold still stands and the transaction goes on.
    const QString why = OpeningHeldRefusal(ctx, held, type, number);
    if (why.isEmpty())
        return true;
    transaction.rollback();
    ctx.messages.add(why, MsgStyle::Warning);
    return false;
}

// One transaction under the posting lock: `steps` write (false: they rolled
// back and said why), then the lock is confirmed and the transaction
// committed. A database failure rolls back with the engine's words and
// `failure`.
bool inTransaction(EngineContext &ctx, const QString &failure, const std::function<bool(KdTransaction &)> &steps)
{
    try {
        KdTransaction transaction(ctx.db);
        // A step that returns false has already rolled back and added its message, so only false
        // is passed on.
        if (!steps(transaction))
            return false;
        // The posting lease is confirmed just before commit. A LockLost thrown here skips the
        // commit and reports only the lock's own words, without `failure`.
        LockLease(ctx, TaskLock::Posting).confirm();
        transaction.commit();
        return true;
    } catch (const LockLost &e) {
        ctx.messages.add(e.description(), MsgStyle::Stop);
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Stop);
        ctx.messages.add(failure, MsgStyle::Warning);
    }
    return false;
}

bool saveChanged(EngineContext &ctx, const OpeningCard &card, const OpeningKind &kind, VoucherModel &model,
                 const OpeningPosting &post, OpeningSavedRow *row)
{
    // The new number is read from the card, while card.cOldCode keeps the number the document was
    // loaded under. Both are used below.
    const QString type = card.cTypeCode.toUpper();
    const QString number = value(model, kind.numberKey).trimmed();
    if (number.isEmpty()) {
        ctx.messages.add(OpeningSaveText::NoNumber, MsgStyle::Warning);
        return false;
    }
    // Only the hold of the document shown lets a change through.
    if (card.held.id() != value(model, kind.idKey).trimmed()) {
        ctx.messages.add(kLockLostText, MsgStyle::Warning);
        return false;
    }
    // The fields are filled before the transaction opens, so a failed save leaves them filled on
    // the card.
    fillChanged(ctx, card, kind, model, number);
    storeNoteRate(card, kind, model);
    const bool saved = inTransaction(ctx, OpeningSaveText::WriteFailed, [&](KdTransaction &transaction) {
        // The hold is checked under the old number, which is the one the watched rows were stored
        // with.
        if (!heldStill(ctx, transaction, card.held, type, card.cOldCode))
            return false;
        // The old posting is removed first, under the old number, while the stored document still
        // holds the rows it was posted from.
        if (!post(ctx, type, card.cOldCode, true)) {
            transaction.rollback();
            ctx.messages.add(OpeningSaveText::UnpostSave, MsgStyle::Warning);
            return false;
        }
        // Any failure inside the transaction rolls back the removal of the old posting too, so the
        // ledger keeps its previous rows.
        if (model.PrepareWrite() != 0) {
            transaction.rollback();
            ctx.messages.add(model.LastError().isEmpty() ? OpeningSaveText::PrepareFailed : model.LastError(),
                             MsgStyle::Warning);
            return false;
        }
        if (model.WriteVouch() != 0) {
            transaction.rollback();
            ctx.messages.add(OpeningSaveText::WriteFailed, MsgStyle::Warning);
            return false;
        }
        markSaleChecker(ctx, kind, model);
        // The document is posted again under its new number, from what WriteVouch just stored.
        if (!post(ctx, type, number, false)) {
            transaction.rollback();
            // the stored document again, still being changed
            model.Refresh();
            model.SetEditState(VoucherModel::Change);
            ctx.messages.add(OpeningSaveText::PostChanged, MsgStyle::Warning);
            return false;
        }
        return true;
    });
    if (!saved)
        return false;
    if (row) {
        fillListRow(ctx, card, kind, model, row);
        row->newDocument = false;
        // The list row carries the old number so the list can find the entry to replace.
        row->oldNumber = card.cOldCode;
    }
    model.Refresh();
    return true;
}

bool saveNew(EngineContext &ctx, const OpeningCard &card, const OpeningKind &kind, VoucherModel &model,
             KdBillNo &billNo, const OpeningPosting &post, OpeningSavedRow *row)
{
    const QString type = card.cTypeCode.toUpper();
    // A number taken from the numbering card may be drawn again, while a typed number or a note's
    // number cannot.
    const bool drawsNumber = kind.family == OpeningFamily::Other || kind.family == OpeningFamily::Prepay;
    storeNoteRate(card, kind, model);
    // Another process writing the SQLite file is waited for as long as the
    // posting lock, not the engine's quarter minute on the window's thread.
    const KdBusyWait busyWait(ctx.db, ctx.postingLockWaitMs);
    // Up to eleven attempts (0 to 10). Only the last one reports a failed write or posting and
    // gives up.
    for (int attempt = 0; attempt <= 10; ++attempt) {
        const bool last = attempt == 10;
        bool posted = false;
        try {
            KdTransaction transaction(ctx.db);
            // fillNew adds its own message when no number can be drawn, and no retry follows.
            if (!fillNew(ctx, card, kind, model, billNo))
                return false;
            const QString number = value(model, kind.numberKey).trimmed();
            if (model.PrepareWrite() != 0) {
                transaction.rollback();
                ctx.messages.add(model.LastError().isEmpty() ? OpeningSaveText::PrepareFailed : model.LastError(),
                                 MsgStyle::Warning);
                return false;
            }
            // A number is one document's: one taken meanwhile fails the attempt.
            const bool taken = !number.isEmpty() && IsVouchCodeExist(ctx, number, type);
            // A taken number that is not the numbering card's proposal cannot be helped by drawing
            // again, so the save stops here.
            if (taken && (!drawsNumber || !billNo.IsProposal(card.cardKey(), number))) {
                // A number the user typed, or the card's own: trying it again cannot help.
                transaction.rollback();
                model.SetEditState(VoucherModel::New);
                ctx.messages.add(OpeningNumberTaken(model.ItemCaption(kind.numberKey)), MsgStyle::Warning);
                return false;
            }
            // A taken proposal counts as a failed write: no message is kept, and the loop draws
            // again.
            const bool written = !taken && model.WriteVouch() == 0;
            if (!written) {
                const QString why = taken ? QString() : model.LastError();
                transaction.rollback();
                // The model goes back to New so the next attempt, or the clerk, can write it
                // again.
                model.SetEditState(VoucherModel::New);
                if (last) {
                    if (!why.isEmpty())
                        ctx.messages.add(why, MsgStyle::Stop);
                    ctx.messages.add(OpeningSaveText::WriteFailed, MsgStyle::Warning);
                    return false;
                }
                // The failed number is reported to the numbering card through CheckNumber before
                // the next attempt draws.
                if (drawsNumber && !number.isEmpty())
                    billNo.CheckNumber(card.cardKey(), number, true, &ctx.db);
                continue;
            }
            markSaleChecker(ctx, kind, model);
            if (post(ctx, type, number, false)) {
                // The numbering card is told the number is used, inside the transaction, before
                // the lease is confirmed and the transaction committed.
                billNo.CheckNumber(card.cardKey(), number, true, &ctx.db);
                LockLease(ctx, TaskLock::Posting).confirm();
                transaction.commit();
                posted = true;
            } else {
                // A failed posting before the last attempt rolls back and loops without a message.
                transaction.rollback();
                model.SetEditState(VoucherModel::New);
                if (last) {
                    ctx.messages.add(OpeningSaveText::PostNew, MsgStyle::Warning);
                    return false;
                }
            }
        } catch (const LockLost &e) {
            ctx.messages.add(e.description(), MsgStyle::Stop);
            model.SetEditState(VoucherModel::New);
            return false;
        } catch (const KdError &e) {
            model.SetEditState(VoucherModel::New);
            // A database error is retried only when KdFailures says another attempt may pass and
            // attempts remain. Otherwise it is reported with the write-failed text.
            if (last || !KdFailures::mayPassOnRetry(e.kind())) {
                ctx.messages.add(e.description(), MsgStyle::Stop);
                ctx.messages.add(OpeningSaveText::WriteFailed, MsgStyle::Warning);
                return false;
            }
            continue;
        }
        if (posted) {
            if (row) {
                fillListRow(ctx, card, kind, model, row);
                row->newDocument = true;
            }
            model.Refresh();
            return true;
        }
    }
    return false;
}

} // namespace

OpeningPosting LedgerOpeningPosting()
{
    // Adapts PostBeginVouch to OpeningPosting. Its reason is added as a Stop message only when
    // there is one.
    return [](EngineContext &ctx, const QString &type, const QString &number, bool remove) {
        QString why;
        const bool done = PostBeginVouch(ctx, type, number, remove, &why);
        if (!done && !why.isEmpty())
            ctx.messages.add(why, MsgStyle::Stop);
        return done;
    };
}

bool OpeningIsCanEdit(EngineContext &ctx, const OpeningCard &card, const VouchDocument &doc, bool add)
{
    // A locked first month refuses adding and editing alike.
    if (IsBeginLocked(ctx, true))
        return false;
    if (add)
        return true;
    const OpeningKind kind = OpeningKindOf(card.cTypeCode);
    // The document's own type field wins, and the card's code, upper-cased, stands in when that
    // field is blank.
    const QString type = doc.ItemText(kind.typeKey).trimmed().isEmpty() ? card.cTypeCode.toUpper()
                                                                          : doc.ItemText(kind.typeKey).trimmed();
    const QString number = doc.ItemText(kind.numberKey).trimmed();
    if (openingProcessed(ctx, type, number)) {
        ctx.messages.add(OpeningSaveText::Processed, MsgStyle::Warning);
        return false;
    }
    // A document IsOpeningInvoice reports can only be viewed. The text differs for receivables and
    // payables.
    if (IsOpeningInvoice(ctx, type, number)) {
        ctx.messages.add(ctx.isReceivables() ? OpeningSaveText::LastYearViewAr : OpeningSaveText::LastYearView,
                         MsgStyle::Information);
        return false;
    }
    return true;
}

bool SaveBeginVouch(EngineContext &ctx, const OpeningCard &card, VoucherModel &model, KdBillNo &billNo,
                    const OpeningPosting &post, OpeningSavedRow *row)
{
    const int state = model.EditState();
    // Nothing is being edited, so there is nothing to save, and that counts as success.
    if (state == VoucherModel::Browse)
        return true;
    // The posting lock covers the whole save. A refusal adds the lock's message with the card's
    // busy text.
    NamedTaskLock lock(ctx, TaskLock::Posting);
    if (!lock.granted()) {
        ctx.messages.add(lock.refusal(OpeningSaveText::Busy), MsgStyle::Warning);
        return false;
    }
    // The card asked when it began the edit; another user may have closed
    // the first month since. The close takes the lock held here.
    if (IsBeginLocked(ctx, true))
        return false;
    const OpeningKind kind = OpeningKindOf(card.cTypeCode);
    // Any state other than Change is saved as a new document.
    return state == VoucherModel::Change ? saveChanged(ctx, card, kind, model, post, row)
                                         : saveNew(ctx, card, kind, model, billNo, post, row);
}

namespace {

// Registers the document lock under "SYSLOCK8"; false with the message.
bool lockDocument(EngineContext &ctx, const QString &type, const QString &task, const QString &id)
{
    // The VouchLocking task lock is taken around LockVouchID. A refusal says so with the lock-busy
    // text.
    NamedTaskLock locking(ctx, TaskLock::VouchLocking);
    if (!locking.granted()) {
        ctx.messages.add(locking.refusal(OpeningSaveText::LockBusy), MsgStyle::Warning);
        return false;
    }
    if (!LockVouchID(ctx, type, task, ctx.values().cUserName, GetStationName(), id)) {
        // The general refusal is added only when LockVouchID left no message of its own.
        if (ctx.messages.isEmpty())
            ctx.messages.add(VouchLockRefusal(ctx, OpeningSaveText::Locked, type, id), MsgStyle::Warning);
        return false;
    }
    return true;
}

// Frees a document lock on every way out.
} // namespace

bool LockOpeningDocument(EngineContext &ctx, const QString &type, const QString &task, const QString &id)
{
    return lockDocument(ctx, type, task, id);
}

namespace {

// Its destructor calls UnLockVouchID, so every return after an instance is made frees that
// document lock.
struct DocumentUnlock
{
    EngineContext &ctx;
    QString type, id;
    ~DocumentUnlock() { UnLockVouchID(ctx, type, id); }
};

} // namespace

HeldDocument HoldOpeningDocument(EngineContext &ctx, const QString &type, const QString &number, const QVariant &id)
{
    const QString side = ctx.values().cFlag;
    // The query for each family is chosen here, and HeldDocument::watch runs it; a later
    // comparison of those rows tells whether the document changed.
    HeldDocument held(type, id);
    // the head with its lines in their order, the names the schema's own
    const auto withLines = [&](const char *head, const char *lines, const char *key, const char *lineId,
                               const QVariant &value) {
        // Head and lines are joined and ordered by line id, so the same lines compare in the same
        // order each time.
        held.watch(ctx,
                   QStringLiteral("SELECT h.*, l.* FROM %1 h LEFT JOIN %2 l ON l.%3 = h.%3 WHERE h.%3 = ? ORDER BY l.%4")
                       .arg(QLatin1String(head), QLatin1String(lines), QLatin1String(key), QLatin1String(lineId)),
                   {value});
    };
    switch (OpeningFamilyOf(type)) {
    case OpeningFamily::Invoice:
        withLines("PurBillVouch", "PurBillVouchs", "PBVID", "ID", id.toLongLong());
        break;
    case OpeningFamily::SaleInvoice:
        withLines("SaleBillVouch", "SaleBillVouchs", "SBVID", "AutoID", id.toLongLong());
        break;
    case OpeningFamily::Other:
        // Other documents are watched by their link built from type, side and number.
        withLines("Ap_Vouch", "Ap_Vouchs", "cLink", "Auto_id", OpeningLink(type, side, number));
        break;
    case OpeningFamily::Prepay:
        held.watch(ctx,
                   QStringLiteral("SELECT * FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"
                                  " ORDER BY Auto_ID"),
                   {type, number, side});
        break;
    case OpeningFamily::Note:
        held.watch(ctx, QStringLiteral("SELECT * FROM Ap_Note WHERE cLink = ?"), {OpeningLink(type, side, number)});
        break;
    // Only the payables side is read here, whatever side the session is on.
    default:   // an estimated payable is its opening row, kept on the payables side
        held.watch(ctx,
                   QStringLiteral("SELECT * FROM Ap_Detail WHERE cVouchType = ? AND cVouchID = ? AND cFlag = 'AP'"
                                  " ORDER BY Auto_ID"),
                   {type, number});
        break;
    }
    return held;
}

QString OpeningHeldRefusal(EngineContext &ctx, const HeldDocument &held, const QString &type, const QString &number)
{
    // A null hold, or a hold on another type, counts as a lost lock.
    if (held.isNull() || held.type() != type)
        return kLockLostText;
    if (QString why = held.refusal(ctx); !why.isEmpty())
        return why;
    // processed between the edit's check and its lock: the watch began after it
    return openingProcessed(ctx, type, number) ? OpeningSaveText::Processed : QString();
}

HeldDocument WatchShownOpening(EngineContext &ctx, const OpeningCard &card, const VoucherModel &model)
{
    const OpeningKind kind = OpeningKindOf(card.cTypeCode);
    const QString id = value(model, kind.idKey).trimmed();
    // A new document, an empty card or a missing id gives a null hold, which later saves and
    // deletes refuse as a lost lock.
    if (model.EditState() == VoucherModel::New || model.ShownKey().isEmpty() || id.isEmpty())
        return {};
    return HoldOpeningDocument(ctx, card.cTypeCode.toUpper(), value(model, kind.numberKey).trimmed(), id);
}

namespace {

// The watched rows against the rows as they stand: Changed rewatches them
// and tells the clerk once; Gone says so. KdError on a database failure.
OpeningHold sinceShownTold(EngineContext &ctx, HeldDocument &held)
{
    switch (held.sinceShown(ctx)) {
    case HeldDocument::Since::Unchanged:
        return OpeningHold::Held;
    case HeldDocument::Since::Changed:
        // The rows are watched again, so the next comparison starts from what the clerk now sees.
        held.rewatch(ctx);
        ctx.messages.add(HeldDocument::changedSinceShownText(), MsgStyle::Information);
        return OpeningHold::Changed;
    case HeldDocument::Since::Gone:
        break;
    }
    ctx.messages.add(OpeningSaveText::Gone, MsgStyle::Warning);
    return OpeningHold::Gone;
}

} // namespace

OpeningHold LockShownOpening(EngineContext &ctx, const QString &task, HeldDocument &held)
{
    // Without a watch there is nothing to compare, so the lock is not even asked for.
    if (held.isNull()) {
        ctx.messages.add(kLockLostText, MsgStyle::Warning);
        return OpeningHold::Refused;
    }
    if (!lockDocument(ctx, held.type(), task, held.id()))
        return OpeningHold::Refused;
    OpeningHold hold = OpeningHold::Refused;
    try {
        hold = sinceShownTold(ctx, held);
    } catch (const KdError &) {
        UnLockVouchID(ctx, held.type(), held.id());
        throw;
    }
    // Gone frees the lock, while Changed keeps it and leaves the caller to free it.
    if (hold == OpeningHold::Gone)
        UnLockVouchID(ctx, held.type(), held.id());
    return hold;
}

OpeningHold LockBeginVouch(EngineContext &ctx, const OpeningCard &card, VoucherModel &model, const QString &task,
                           HeldDocument &held)
{
    // the watch of another document than the one shown is none
    if (held.id() != value(model, OpeningKindOf(card.cTypeCode).idKey).trimmed())
        held = {};
    // rewatched before the control reads them again: a change in between
    // is one more the save refuses, never one it writes over
    const OpeningHold hold = LockShownOpening(ctx, task, held);
    // The card is reloaded before the control reads it again, on both Changed and Gone.
    if (hold == OpeningHold::Changed || hold == OpeningHold::Gone)
        model.Refresh();
    if (hold == OpeningHold::Gone)
        held = WatchShownOpening(ctx, card, model);
    return hold;
}

bool DeleteBeginVouch(EngineContext &ctx, OpeningCard &card, VoucherModel &model, const OpeningPosting &post,
                      const std::function<bool(const QString &)> &ask, QString *deleted)
{
    const VoucherModelDocument doc(model);
    // Deletion works only in browse state and only where an edit would be allowed.
    if (model.EditState() != VoucherModel::Browse || !OpeningIsCanEdit(ctx, card, doc, false))
        return false;
    const OpeningKind kind = OpeningKindOf(card.cTypeCode);
    const QString type = card.cTypeCode.toUpper();
    const QString number = value(model, kind.numberKey).trimmed();
    // A document IsOpeningInvoice reports is refused with its own delete text.
    if (IsOpeningInvoice(ctx, type, number)) {
        ctx.messages.add(ctx.isReceivables() ? OpeningSaveText::LastYearDeleteAr : OpeningSaveText::LastYearDelete,
                         MsgStyle::Information);
        return false;
    }
    // A copy is worked on, and card.held is replaced only where the card shows something new.
    HeldDocument held = card.held;
    if (held.isNull() || held.id() != value(model, kind.idKey).trimmed()) {
        ctx.messages.add(kLockLostText, MsgStyle::Warning);
        return false;
    }
    // changed since shown: shown again instead of asked about
    if (const OpeningHold before = sinceShownTold(ctx, held); before != OpeningHold::Held) {
        model.Refresh();
        // Gone watches what the reloaded card now shows, and Changed keeps the watch that
        // sinceShownTold renewed.
        card.held = before == OpeningHold::Gone ? WatchShownOpening(ctx, card, model) : held;
        return false;
    }
    // Asked before any lock, so that the office saves on while the question
    // waits; the lock then compares the rows with the card's watch, and a
    // change saved meanwhile is shown and told, nothing deleted.
    if (!ask || !ask(OpeningSaveText::DeleteQuestion))
        return false;
    switch (LockBeginVouch(ctx, card, model, QStringLiteral("删除"), held)) {
    case OpeningHold::Held:
        break;
    case OpeningHold::Changed:   // shown as it now stands: the clerk decides again
        // LockShownOpening keeps the lock on Changed, so it is freed here before the clerk looks
        // again.
        UnLockVouchID(ctx, type, held.id());
        card.held = held;
        return false;
    // The lock was already freed on Gone, and LockBeginVouch rewatched the card.
    case OpeningHold::Gone:
        card.held = held;
        return false;
    case OpeningHold::Refused:
        return false;
    }
    // From here every way out frees the document lock.
    const DocumentUnlock unlock{ctx, type, held.id()};
    NamedTaskLock lock(ctx, TaskLock::Posting);
    if (!lock.granted()) {
        ctx.messages.add(lock.refusal(OpeningSaveText::Busy), MsgStyle::Warning);
        return false;
    }
    if (IsBeginLocked(ctx, true))   // again under the lock the close takes
        return false;
    const bool removed = inTransaction(ctx, OpeningSaveText::DeleteFailed, [&](KdTransaction &transaction) {
        // The hold is checked inside the transaction, which also catches a processing made since
        // the question.
        if (!heldStill(ctx, transaction, held, type, number))
            return false;
        // The posting is removed before the document, because the removal reads the stored
        // document.
        if (!post(ctx, type, number, true)) {
            transaction.rollback();
            ctx.messages.add(OpeningSaveText::UnpostDelete, MsgStyle::Warning);
            return false;
        }
        if (!model.DeleteVouch()) {
            transaction.rollback();
            ctx.messages.add(OpeningSaveText::DeleteFailed, MsgStyle::Warning);
            return false;
        }
        return true;
    });
    if (!removed)
        return false;
    model.Refresh();
    // The card now shows whatever Refresh loaded, and that is what gets watched.
    card.held = WatchShownOpening(ctx, card, model);
    if (deleted)
        *deleted = number;
    return true;
}

QVariant OpeningDocumentKey(EngineContext &ctx, const QString &type, const QString &number)
{
    switch (OpeningFamilyOf(type)) {
    case OpeningFamily::Other:
        // Other documents are keyed by type plus number, the same text as their cLink.
        return type + number;
    case OpeningFamily::Prepay:
        // Prepayments and notes are looked up by their id, which is 0 when none is found.
        return GetCloseBillAutoID(ctx, type, number);
    case OpeningFamily::Note:
        return GetNoteAutoID(ctx, OpeningLink(type, ctx.values().cFlag, number));
    default:
        return GetVouchAutoID(ctx, type, number);
    }
}

OpeningListDelete DeleteEstimatedPayable(EngineContext &ctx, const HeldDocument &shown,
                                         const std::function<bool(const QString &)> &ask)
{
    // its lock id is its number
    const QString type = QStringLiteral("80");
    const QString number = shown.id();
    // The estimated payable's lock id is its number, so a hold of another type means the lock was
    // lost.
    if (shown.type() != type) {
        ctx.messages.add(kLockLostText, MsgStyle::Warning);
        return OpeningListDelete::Kept;
    }
    if (IsBeginLocked(ctx, true))
        return OpeningListDelete::Kept;
    // A processed estimate cannot be deleted.
    if (IsVouchProcessed(ctx, type, number)) {
        ctx.messages.add(OpeningSaveText::Processed, MsgStyle::Warning);
        return OpeningListDelete::Kept;
    }
    HeldDocument held = shown;
    // changed since shown: shown again instead of asked about
    switch (sinceShownTold(ctx, held)) {
    case OpeningHold::Changed:
        return OpeningListDelete::Changed;
    case OpeningHold::Gone:
        return OpeningListDelete::Gone;
    default:
        break;
    }
    // Asked before any lock, as the card's delete asks.
    if (!ask || !ask(OpeningSaveText::DeleteQuestion))
        return OpeningListDelete::Kept;
    switch (LockShownOpening(ctx, QStringLiteral("删除"), held)) {
    case OpeningHold::Held:
        break;
    case OpeningHold::Changed:   // the window shows it again: the clerk decides again
        UnLockVouchID(ctx, type, number);
        return OpeningListDelete::Changed;
    case OpeningHold::Gone:
        return OpeningListDelete::Gone;
    case OpeningHold::Refused:
        return OpeningListDelete::Kept;
    }
    const DocumentUnlock unlock{ctx, type, number};
    // After the lock, a row is looked for again, since it may have been removed while the question
    // waited.
    const bool stored = ctx.db
                            .Scalar(QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cVouchType = '80' AND cVouchID = ?"
                                                   " AND iSignSeq = 0 AND cFlag = 'AP'"),
                                    {number})
                            .isValid();
    if (!stored) {
        ctx.messages.add(OpeningSaveText::Gone, MsgStyle::Warning);
        return OpeningListDelete::Gone;
    }
    NamedTaskLock lock(ctx, TaskLock::Posting);
    if (!lock.granted()) {
        ctx.messages.add(lock.refusal(OpeningSaveText::Busy), MsgStyle::Warning);
        return OpeningListDelete::Kept;
    }
    if (IsBeginLocked(ctx, true))   // again under the lock the close takes
        return OpeningListDelete::Kept;
    const bool removed = inTransaction(ctx, OpeningSaveText::DeleteFailed, [&](KdTransaction &transaction) {
        if (!heldStill(ctx, transaction, held, type, number))
            return false;
        // Every opening row of that number on the payables side goes. No posting callback runs,
        // because these rows are the document itself.
        ctx.db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cVouchType = '80' AND cVouchID = ? AND iSignSeq = 0"
                                      " AND cFlag = 'AP'"),
                       {number});
        return true;
    });
    return removed ? OpeningListDelete::Deleted : OpeningListDelete::Kept;
}

namespace {

// The listed row against the row as the ledger holds it now: gone, or
// changed (told once, `now` the row as it stands), or none when it stands
// as listed.
std::optional<OpeningListDelete> listedSince(EngineContext &ctx, const OpeningListRow &shown, OpeningListRow *now)
{
    // The row is looked up by type, number and counterparty.
    const std::optional<OpeningListRow> stored = StoredOpeningListRow(ctx, shown.typeCode, shown.number, shown.dwCode);
    if (!stored) {
        ctx.messages.add(OpeningSaveText::Gone, MsgStyle::Warning);
        return OpeningListDelete::Gone;
    }
    // std::nullopt means the listed row stands as shown, so the deletion may go on.
    if (SameListedBalance(*stored, shown))
        return std::nullopt;
    if (now)
        *now = *stored;
    ctx.messages.add(HeldDocument::changedSinceShownText(), MsgStyle::Information);
    return OpeningListDelete::Changed;
}

} // namespace

OpeningListDelete DeleteListedVouch(EngineContext &ctx, const OpeningListRow &shown, bool direction,
                                    const OpeningPosting &post, const std::function<bool(const QString &)> &ask,
                                    OpeningListRow *now)
{
    // The list's type code is trimmed and upper-cased to match the keys OpeningKindOf and the
    // estimate check use.
    const QString code = shown.typeCode.trimmed().toUpper();
    const QString number = shown.number;
    // The rows watched before the listed row is compared: a change after
    // the comparison is seen by the watch.
    if (code == QLatin1String("80")) {
        const HeldDocument watched = HoldOpeningDocument(ctx, code, number, number);
        if (const auto since = listedSince(ctx, shown, now))
            return *since;
        return DeleteEstimatedPayable(ctx, watched, ask);
    }
    const OpeningKind kind = OpeningKindOf(code);
    // A model is loaded here for the listed document, with its own card, so the card's delete path
    // can run without the window.
    VoucherModel model;
    model.SetDbConnection(ctx.db);
    model.SetTemplateName(kind.templateName);
    // A type without a template, or a template that fails to open, keeps the row with a failure
    // message.
    if (kind.templateName.isEmpty() || model.OpenTemplate() != 0) {
        ctx.messages.add(OpeningSaveText::DeleteFailed, MsgStyle::Warning);
        return OpeningListDelete::Kept;
    }
    const OpeningWhere where = OpeningDocumentSet(code, direction, ctx.values().cFlag, number, shown.dwCode);
    model.SetWhereClause(where.where, where.params);
    model.SetKeyField(kind.keyColumn);
    OpeningCard card;
    card.cTypeCode = code;
    card.bDirection = direction;
    // When the document cannot be loaded, a locked first month keeps the row; otherwise the row is
    // reported gone.
    if (!model.LoadByKey(OpeningDocumentKey(ctx, code, number)) || model.ShownKey().isEmpty()) {
        if (IsBeginLocked(ctx, true))
            return OpeningListDelete::Kept;
        ctx.messages.add(OpeningSaveText::Gone, MsgStyle::Warning);
        return OpeningListDelete::Gone;
    }
    // The watch is taken before the comparison, so a change after the comparison shows up in the
    // delete's own check.
    card.held = WatchShownOpening(ctx, card, model);
    if (const auto since = listedSince(ctx, shown, now))
        return *since;
    // The hold updates DeleteBeginVouch makes go into this local card and end with it.
    if (DeleteBeginVouch(ctx, card, model, post, ask))
        return OpeningListDelete::Deleted;
    // Deleted by someone else after the lock was asked for.
    if (!IsVouchCodeExist(ctx, number, code))
        return OpeningListDelete::Gone;
    // changed while the question waited (told): the list shows it anew
    const std::optional<OpeningListRow> stored = StoredOpeningListRow(ctx, shown.typeCode, number, shown.dwCode);
    // A stored row that differs from the listed one is handed back through `now`, and the list
    // shows it again.
    if (stored && !SameListedBalance(*stored, shown)) {
        if (now)
            *now = *stored;
        return OpeningListDelete::Changed;
    }
    return OpeningListDelete::Kept;
}

void CopyBeginVouch(EngineContext &ctx, const OpeningCard &card, VoucherModel &model)
{
    const OpeningKind kind = OpeningKindOf(card.cTypeCode);
    // The document is copied into a new one, and the fields below are reset so the save treats it
    // as new.
    model.AddNewVouch(3);
    switch (kind.family) {
    case OpeningFamily::Other:
    case OpeningFamily::Prepay:
        // The id and number are cleared so that the save draws new ones.
        setItem(model, QStringLiteral("Auto_IDT"), {});
        setItem(model, QStringLiteral("cVouchIDT"), {});
        // The remaining amounts are set equal to the amounts, so the copy starts with its whole
        // amount open.
        setItem(model, QStringLiteral("iRAmount_fT"), value(model, QStringLiteral("iAmount_fT")));
        setItem(model, QStringLiteral("iRAmountT"), value(model, QStringLiteral("iAmountT")));
        break;
    case OpeningFamily::Note:
        setItem(model, QStringLiteral("Auto_IDT"), {});
        break;
    case OpeningFamily::Invoice:
        for (int line = 1; line <= model.RowCount(); ++line) {
            // Fresh line ids are drawn now, and fillNew keeps them because it only fills blank
            // ids. The line totals are zeroed.
            model.SetItemValue(QStringLiteral("IDB"), line, QString::number(drawId(ctx, QStringLiteral("PurBills"))));
            model.SetItemValue(QStringLiteral("iOriTotalB"), line, QStringLiteral("0.00"));
            model.SetItemValue(QStringLiteral("iTotalB"), line, QStringLiteral("0.00"));
        }
        break;
    case OpeningFamily::SaleInvoice:
        // The head id is cleared so that fillNew draws a new SBVID, while the line ids are drawn
        // now.
        setItem(model, QStringLiteral("SBVIDT"), {});
        for (int line = 1; line <= model.RowCount(); ++line) {
            model.SetItemValue(QStringLiteral("AutoIDB"), line,
                               QString::number(drawId(ctx, QStringLiteral("BillVouchs"))));
            model.SetItemValue(QStringLiteral("iExchSumB"), line, QStringLiteral("0.00"));
            model.SetItemValue(QStringLiteral("iMoneySumB"), line, QStringLiteral("0.00"));
        }
        break;
    }
}
