/*
 * Stores, deletes and guards settlement rows in Ap_CloseBill. It lists a counterparty's open
 * settlements, draws and changes their numbers, saves a header inside a retried transaction under
 * a named task lock, and tracks the row, counterparty and currency locks that a JsdLocks instance
 * took. SaveJsd runs headRefusal once, then on each try the held-row and month checks, takeNumber
 * or changedNumberRefusal, SaveCancelNo and writeRow. DeleteJsd repeats the held-row and month
 * checks under the same lock. GuardModify takes the row lock first, then asks ModifyRefusal
 * whether the row may be changed.
 */
#include "settlement/jsdstore.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "common/vouchlocks.h"
#include "documents/documentlookups.h"
#include "kit/kdbillno.h"
#include "kit/kderror.h"
#include "kit/kdretry.h"
#include "kit/kdtextwidths.h"
#include "kit/kdrecordset.h"
#include "kit/zzpubfun.h"
#include "ledger/posting.h"
#include "settlement/jsdhead.h"

namespace {

// The task name under which GuardModify locks a row; heldRefusal picks locks by this task text.
const QString kEdit = QStringLiteral("修改");
// Card numbers passed over because a settlement entered another way holds
// them, before giving up.
constexpr int kMaxHeldNumbers = 100;

// Trims first, so a text of only spaces reaches EmptyToNull the same way an empty one does.
QVariant emptyToNull(const QString &text)
{
    return EmptyToNull(text.trimmed());
}

} // namespace

// Lists one counterparty's settlements of one type that are not prepayments or split rows, still
// have a foreign remainder (iRAmount_f <> 0), and are dated from the start month's first day on.
// The oldest row comes first.
KdRecordsetPtr OpenJsdList(const EngineContext &ctx, const QString &dwCode, const QString &rpType)
{
    const SessionContext &s = ctx.values();
    // settlements an invoice's cash settlement of the own side made belong to that invoice
    const QString ownCash = ctx.isReceivables() ? QStringLiteral("'26','27','28','29'")
                                                : QStringLiteral("'01','02','03','04','05','06'");
    return ctx.db.OpenRecordset(
        QStringLiteral("SELECT * FROM Ap_CloseBill WHERE bPrepay = 0 AND COALESCE(cCoVouchType, '') NOT IN (%1)"
                       " AND cFlag = ? AND cDwCode = ? AND cVouchType = ? AND iRAmount_f <> 0"
                       " AND COALESCE(iPayForOther, 0) < 2"
                       " AND dVouchDate >= ? ORDER BY Auto_ID")
            .arg(ownCash),
        {s.cFlag, dwCode, rpType, s.dStartMonthBegin});
}

// Example: side "AR" with "48" gives "RR", and "AP" with "49" gives "PP". Any type other than "48"
// counts as a payment, and any other side gives "".
QString GetJsdCardKey(const QString &side, const QString &rpType)
{
    const QString kind = rpType == QLatin1String("48") ? QStringLiteral("R") : QStringLiteral("P");
    if (side == QLatin1String("AP"))
        return QStringLiteral("P") + kind;
    if (side == QLatin1String("AR"))
        return QStringLiteral("R") + kind;
    return {};
}

// Sets every element a numbering rule may use. Elements a settlement lacks are set empty, and
// coded fields pass only their code part. This must run before the number mode or next number is
// read, so that both reflect this header.
void SetNumberElements(const EngineContext &ctx, KdBillNo &billNo, const JsdHead &head, const QString &cCurCust)
{
    const SessionContext &s = ctx.values();
    billNo.SetElement(QStringLiteral("dep"), GetCodePart(head.txtDept));
    billNo.SetElement(QStringLiteral("pur"), QString());
    billNo.SetElement(QStringLiteral("dw"), QString());
    billNo.SetElement(QStringLiteral("vdate"), head.txtDate.trimmed());
    billNo.SetElement(QStringLiteral("ven"), cCurCust);
    billNo.SetElement(QStringLiteral("stype"), GetCodePart(head.txtSStyle));
    billNo.SetElement(QStringLiteral("cus"), cCurCust);
    billNo.SetElement(QStringLiteral("rp"), QString());
    billNo.SetElement(QStringLiteral("sal"), QString());
    billNo.SetElement(QStringLiteral("person"), GetCodePart(head.txtPsn));
    billNo.SetElement(QStringLiteral("maker"), s.cUserName);
    billNo.SetElement(QStringLiteral("rdate"), s.dLoginDate.toString(QStringLiteral("yyyy-MM-dd")));
    billNo.SetElement(QStringLiteral("code"), GetCodePart(head.txtJSDCode));
}

// Proposes the number shown on a new card without taking it (false to GetNextNumber). A number
// that a settlement already holds is recorded with CheckNumber so the next call moves past it.
// After kMaxHeldNumbers such numbers it gives "", and an empty number from the service is returned
// as it is.
QString ProposeJsdNumber(EngineContext &ctx, KdBillNo &billNo, const QString &rpType, KdDatabase *db)
{
    const QString card = GetJsdCardKey(ctx.values().cFlag, rpType);
    // A null db draws from the context's own connection.
    KdDatabase *numberDb = db ? db : &ctx.db;
    for (int passed = 0; passed < kMaxHeldNumbers; ++passed) {
        const QString number = billNo.GetNextNumber(card, false, numberDb);
        if (number.isEmpty() || !IsVouchCodeExist(ctx, number, rpType))
            return number;
        // recorded, so that the service passes it over from now on
        billNo.CheckNumber(card, number, true, numberDb);
    }
    return {};
}

namespace {

// The number a new settlement is saved under, taken for good: the one the
// user typed where the card lets the user type, else the card's next number
// that no settlement holds. "" with the refusal when it cannot be had.
QString takeNumber(EngineContext &ctx, KdBillNo &billNo, const JsdSaveRequest &request, QString *refusal)
{
    const QString card = GetJsdCardKey(ctx.values().cFlag, request.rpType);
    SetNumberElements(ctx, billNo, request.head, request.cCurCust);
    const int mode = billNo.GetNumMode(card, &ctx.db);
    const QString typed = request.head.txtJSDCode.trimmed();
    // The typed number is used only where the rule allows typing and the user changed the proposed
    // number. Otherwise the card's next number is drawn.
    if ((mode == NumMode::Manual || mode == NumMode::Changeable) && !typed.isEmpty() && typed != request.proposed) {
        // Refused when a settlement of this type already holds the number, or when the numbering
        // service will not record it.
        if (IsVouchCodeExist(ctx, typed, request.rpType) || !billNo.CheckNumber(card, typed, true, &ctx.db)) {
            *refusal = UsedNumberText(typed);
            return {};
        }
        return typed;
    }
    for (int drawn = 0; drawn < kMaxHeldNumbers; ++drawn) {
        // true takes each number for good, so every loop step uses one up. A number that a
        // settlement holds is skipped and the next is drawn.
        const QString number = billNo.GetNextNumber(card, true, &ctx.db);
        // When the service gives no number, the loop ends with the busy refusal.
        if (number.isEmpty())
            break;
        if (!IsVouchCodeExist(ctx, number, request.rpType))
            return number;
    }
    *refusal = kJsdNumberBusy;
    return {};
}

// A changed settlement keeps its number unless the rule lets the user type
// another that no settlement of its kind holds: "" or the refusal. The
// number is taken for good in the save's transaction.
QString changedNumberRefusal(EngineContext &ctx, KdBillNo &billNo, const JsdSaveRequest &request,
                             const QString &number)
{
    const QVariant kept = ctx.db.Scalar(QStringLiteral("SELECT cVouchID FROM Ap_CloseBill WHERE Auto_ID = ?"),
                                        {request.autoId});
    // An unchanged number needs no work.
    if (!kept.isValid() || kept.toString() == number)
        return {};   // a vanished row is reported by the write
    const QString card = GetJsdCardKey(ctx.values().cFlag, request.rpType);
    // First a trial change (false), then the duplicate check, then the real change (true). A
    // number another row holds is therefore refused before the service records anything.
    if (!billNo.ChangeNumber(card, kept.toString(), number, false, &ctx.db))
        return billNo.ErrText();
    // The duplicate check matches on side and type, and leaves the row itself out.
    if (ctx.db.Scalar(QStringLiteral("SELECT 1 FROM Ap_CloseBill WHERE cVouchType = ? AND cFlag = ? AND cVouchID = ?"
                                     " AND Auto_ID <> ?"),
                      {request.rpType, ctx.values().cFlag, number, request.autoId})
            .isValid())
        return UsedNumberText(number);
    return billNo.ChangeNumber(card, kept.toString(), number, true, &ctx.db) ? QString() : billNo.ErrText();
}

// The card's checks again, whoever calls: the counterparty, every header
// field and the texts' widths. "" when the settlement may be saved.
QString headRefusal(EngineContext &ctx, const JsdSaveRequest &request)
{
    // The counterparty passes only when the archive lookup gives back the same code.
    if (request.cCurCust.isEmpty() || GetDwNameEx(ctx, request.cCurCust, 1) != request.cCurCust)
        return JsdCounterpartyRefusal(ctx);
    // the checks rewrite what they pass; the row is written from what was handed
    JsdHead checked = request.head;
    // The rate's decimals come from the currency, as the card would set them, before the checks
    // read them.
    checked.rateDecimals = GetExchDec(ctx, checked.txtExchName.trimmed());
    // Only the first failing field's message is kept; its focus and button play no part here.
    if (const JsdFieldCheck check = CheckHeadFields(ctx, checked, {}, request.cCurCust); !check.ok)
        return check.message;
    const JsdHead &h = request.head;
    // Widths are checked on the texts as handed, with only the number trimmed. The order number
    // counts only where the order field exists.
    return KdTextWidths::Check(ctx.db, QStringLiteral("Ap_CloseBill"),
                               {{QStringLiteral("cVouchID"), h.txtJSDCode.trimmed(), QStringLiteral("结算单号")},
                                {QStringLiteral("cNoteNo"), h.txtNote, QStringLiteral("票据号")},
                                {QStringLiteral("cBankAccount"), h.txtBankCode, QStringLiteral("银行账号")},
                                {QStringLiteral("cDigest"), h.txtDigest, QStringLiteral("摘要")},
                                {QStringLiteral("OrderNo"), h.orderShown ? h.txtOrderNO : QString(),
                                 QStringLiteral("订单号")}});
}

// Writes the header row under `number`, inserting when adding and otherwise updating. It returns
// false when no row was written or no Auto_ID came back, and throws KdError for an unreadable
// amount.
bool writeRow(EngineContext &ctx, const JsdSaveRequest &request, const QString &number, qint64 *autoId)
{
    const SessionContext &s = ctx.values();
    const JsdHead &h = request.head;
    const QDate date = JsdDate(h.txtDate);
    const QString currency = h.txtExchName.trimmed();
    const bool local = currency == s.cLocalExchName;
    double rate = 1;
    if (!local)
        rate = NumberOf(FormatDec(NumberOf(h.txtRate), GetExchDec(ctx, currency), false));
    bool readable = false;
    // The amount is rounded to two decimals. Both the amount and the remainder columns get it, in
    // foreign and in local money, so a written settlement starts fully open.
    const Money amountF = Money::fromString(h.txtAmount.trimmed(), &readable).rounded(2);
    if (!readable)
        throw KdError(kJsdAmountOutOfRange);   // never a payment of nothing
    bool converted = true;
    const Money amount = CalcNatAmount(ctx, amountF, currency, rate, 2, &converted);
    // An item is stored only when the subject has an item class and the item field has text.
    const QString item = h.cXmclass.isEmpty() || h.TxtItem.trimmed().isEmpty()
                             ? QString()
                             : ItemCodeName(ctx, h.cXmclass, h.TxtItem.trimmed(), 0);
    // The order of these values matches the first twenty columns of both statements below;
    // cOperator is the session user.
    const QVariantList values = {number,
                                 request.cCurCust,
                                 date,
                                 JsdPeriod(ctx, date),
                                 emptyToNull(h.txtDigest),
                                 emptyToNull(GetCodePart(h.txtSStyle)),
                                 currency,
                                 rate,
                                 amountF.toVariant(),
                                 amountF.toVariant(),
                                 amount.toVariant(),
                                 amount.toVariant(),
                                 emptyToNull(GetCodePart(h.txtDept)),
                                 emptyToNull(GetCodePart(h.txtPsn)),
                                 emptyToNull(h.txtNote),
                                 emptyToNull(h.txtBankCode),
                                 emptyToNull(GetCodePart(h.txtCode)),
                                 s.cUserName,
                                 QStringLiteral("A"),
                                 emptyToNull(item)};
    // a receipt of the receivables side keeps its sales order
    const bool withOrder = h.orderShown;
    if (request.adding) {
        QVariantList params = values;
        // An insert appends type, side and order, and fixes iPayForOther and bPrepay at 0.
        // RETURNING gives the new Auto_ID.
        params << request.rpType << s.cFlag << emptyToNull(withOrder ? h.txtOrderNO : QString());
        *autoId = ctx.db
                      .Scalar(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchID, cDwCode, dVouchDate, iPeriod, cDigest,"
                                             " cSSCode, cexch_name, iExchRate, iAmount_f, iRAmount_f, iAmount, iRAmount,"
                                             " cDeptCode, cPerson, cNoteNo, cBankAccount, cCode, cOperator, cSrcFlag,"
                                             " csItemCode, cVouchType, cFlag, OrderNo, iPayForOther, bPrepay)"
                                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"
                                             " RETURNING Auto_ID"),
                              params)
                      .toLongLong();
        return *autoId > 0;
    }
    QVariantList params = values;
    QString orderSet;
    // An update touches OrderNo only where the order field exists, so other settlements keep their
    // stored value.
    if (withOrder) {
        orderSet = QStringLiteral(", OrderNo = ?");
        params << emptyToNull(h.txtOrderNO);
    }
    // Auto_ID goes last to match the WHERE placeholder.
    params << request.autoId;
    *autoId = request.autoId;
    // Zero rows updated means the row is gone, which SaveJsd reports as vanished.
    return ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cVouchID = ?, cDwCode = ?, dVouchDate = ?, iPeriod = ?,"
                                         " cDigest = ?, cSSCode = ?, cexch_name = ?, iExchRate = ?, iAmount_f = ?,"
                                         " iRAmount_f = ?, iAmount = ?, iRAmount = ?, cDeptCode = ?, cPerson = ?,"
                                         " cNoteNo = ?, cBankAccount = ?, cCode = ?, cOperator = ?, cSrcFlag = ?,"
                                         " csItemCode = ?%1 WHERE Auto_ID = ?")
                              .arg(orderSet),
                          params)
           > 0;
}

// A settlement stored in a month closed since the card read it may be
// neither moved out of it nor removed; "" when its month is open.
QString storedMonthRefusal(EngineContext &ctx, qint64 autoId)
{
    return IsSettlementMonthOpen(ctx, autoId) ? QString() : kJsdMonthClosed;
}

} // namespace

JsdSaveResult SaveJsd(EngineContext &ctx, KdBillNo &billNo, const JsdSaveRequest &request)
{
    JsdSaveResult result;
    // The lock is held from the checks and the drawing of the number to the
    // commit, so no other session draws or writes a settlement number
    // between, and no month closes under the checked date (the close takes
    // it too). Taken before the transaction, so that a busy one is waited for.
    NamedTaskLock lock(ctx, TaskLock::SettleSaving);
    if (!lock.granted()) {
        result.message = lock.refusal(kJsdNumberBusy);
        return result;
    }
    try {
        // The header checks run once, outside the retries and the transaction. An engine error
        // during them becomes the message.
        result.message = headRefusal(ctx, request);
    } catch (const KdError &e) {
        result.message = e.description();
    }
    if (!result.message.isEmpty())
        return result;
    // Another process writing the SQLite file is waited for as long as the
    // lock above, not the engine's quarter minute on the window's thread.
    const KdBusyWait busyWait(ctx.db, ctx.postingLockWaitMs);
    // A number another session took meanwhile is drawn afresh: more tries
    // than a conflict alone would need.
    constexpr int tries = 11;
    try {
        return KdRetried(ctx.db, [&] {
            // Each try starts from an empty result and its own transaction.
            result = JsdSaveResult();
            KdTransaction transaction(ctx.db);
            if (!request.adding) {
                // A change needs the held document of this same Auto_ID; a held document for
                // another id counts as a lost lock.
                result.message = request.held.id() == QString::number(request.autoId)
                                     ? HeldJsdRefusal(ctx, request.held)
                                     : kLockLostText;
                if (result.message.isEmpty())
                    result.message = storedMonthRefusal(ctx, request.autoId);
                if (!result.message.isEmpty())
                    return result;   // rolled back: nothing written yet
            }
            // A changed settlement starts from its typed number, which changedNumberRefusal then
            // approves.
            QString number = request.head.txtJSDCode.trimmed();
            if (request.adding) {
                number = takeNumber(ctx, billNo, request, &result.message);
                if (number.isEmpty())
                    return result;
            } else if (const QString refusal = changedNumberRefusal(ctx, billNo, request, number); !refusal.isEmpty()) {
                result.message = refusal;
                return result;
            }
            QString flag;
            // SaveCancelNo gets "R" for a receipt and "P" otherwise, before the row is written.
            SaveCancelNo(ctx, number, request.rpType == QLatin1String("48") ? QStringLiteral("R") : QStringLiteral("P"),
                         flag);
            qint64 autoId = 0;
            if (!writeRow(ctx, request, number, &autoId)) {
                // the row modified is gone
                transaction.rollback();
                result.message = kJsdVanished;
                return result;
            }
            transaction.commit();
            result.ok = true;
            result.number = number;
            result.autoId = autoId;
            return result;
        }, tries);
    } catch (const KdError &e) {
        // the engine's reason: a full disk is no reason to try later
        result.message = e.description().isEmpty() ? kJsdSaveFailed : e.description();
        return result;
    }
}

// Deletes a held settlement under the same task lock as SaveJsd. The held row must still be as it
// was watched and its month must be open, and a delete that touches no row reports the row
// vanished. Each refusal returns before the commit.
QString DeleteJsd(EngineContext &ctx, const HeldDocument &held)
{
    // the month close takes it too: the month checked stays open to the commit
    const NamedTaskLock lock(ctx, TaskLock::SettleSaving);
    if (!lock.granted())
        return lock.refusal(kJsdNumberBusy);
    try {
        KdTransaction transaction(ctx.db);
        if (QString refusal = HeldJsdRefusal(ctx, held); !refusal.isEmpty())
            return refusal;
        if (QString refusal = storedMonthRefusal(ctx, held.id().toLongLong()); !refusal.isEmpty())
            return refusal;
        if (ctx.db.Execute(QStringLiteral("DELETE FROM Ap_CloseBill WHERE Auto_ID = ?"), {held.id().toLongLong()}) == 0)
            return kJsdVanished;
        transaction.commit();
        return {};
    } catch (const KdError &e) {
        return e.description().isEmpty() ? QStringLiteral("删除未成功，请稍候再试。") : e.description();
    }
}

namespace {

const HeldDocument::Texts &jsdTexts()
{
    // Given in order: busy, changed, vanished.
    static const HeldDocument::Texts texts{kJsdBusy, kJsdChanged, kJsdVanished};
    return texts;
}

// The settlement's row and the rows it is split into for others: a
// write-off marks the row, a split or its change shows in both.
const QString kWatchedJsdRows = QStringLiteral(
    "SELECT c.* FROM Ap_CloseBill p INNER JOIN Ap_CloseBill c ON c.cFlag = p.cFlag AND c.cVouchType = p.cVouchType"
    " AND c.cVouchID = p.cVouchID WHERE p.Auto_ID = ? AND (c.Auto_ID = p.Auto_ID OR c.iPayForOther = 2)"
    " ORDER BY c.Auto_ID");

} // namespace

QString HeldJsdRefusal(EngineContext &ctx, const HeldDocument &held)
{
    const QString refusal = held.refusal(ctx, jsdTexts());
    // A change seen on a row that now has a write-off person is reported as written off, not
    // merely as changed.
    if (refusal == kJsdChanged && IsCloseBillHx(ctx, held.id().toLongLong()))
        return kJsdWrittenOff;
    return refusal;
}

QString JsdCustBusyText(bool receivables)
{
    return receivables ? QStringLiteral("此客户正在被其他人独占操作，请稍候再试。")
                       : QStringLiteral("此供应商正在被其他人独占操作，请稍候再试。");
}

bool IsCloseBillHx(const EngineContext &ctx, qint64 autoId)
{
    const QVariant man = ctx.db.Scalar(QStringLiteral("SELECT cCancelMan FROM Ap_CloseBill WHERE Auto_ID = ?"), {autoId});
    // A missing row gives an invalid value and so counts as not written off, the same as a null
    // person.
    return man.isValid() && !man.isNull();
}

// ---- locks --------------------------------------------------------------------

QString JsdLocks::custType() const
{
    // "90" is the counterparty lock type on the AR side and "91" on any other.
    return m_side == QLatin1String("AR") ? QStringLiteral("90") : QStringLiteral("91");
}

// Only the locks this instance recorded count.
bool JsdLocks::holds(const QString &type, const QString &id) const
{
    for (const Held &h : m_held) {
        if (h.type == type && h.id == id)
            return true;
    }
    return false;
}

void JsdLocks::forget(const QString &type, const QString &id)
{
    // Walks backwards so removeAt leaves the unvisited indices intact. Every matching entry is
    // removed, duplicates included.
    for (int i = int(m_held.size()) - 1; i >= 0; --i) {
        if (m_held[i].type == type && m_held[i].id == id)
            m_held.removeAt(i);
    }
}

HeldDocument JsdLocks::held(const QString &type, const QString &id) const
{
    for (const Held &h : m_held) {
        if (h.type == type && h.id == id)
            return h.doc;
    }
    // An empty HeldDocument when nothing is held under this type and id.
    return {};
}

// Checks each lock of `task` in the order taken. Counterparty locks get the customer or supplier
// busy text, settlement rows go through HeldJsdRefusal, and others use their own texts. The first
// refusal wins.
QString JsdLocks::heldRefusal(EngineContext &ctx, const QString &task) const
{
    for (const Held &h : m_held) {
        if (h.task != task)
            continue;
        QString refusal;
        if (h.type == custType())
            refusal = h.doc.refusal(ctx, {JsdCustBusyText(m_side == QLatin1String("AR")), {}, {}});
        else if (h.type == QLatin1String("48") || h.type == QLatin1String("49"))
            refusal = HeldJsdRefusal(ctx, h.doc);
        else
            refusal = h.doc.refusal(ctx);
        if (!refusal.isEmpty())
            return refusal;
    }
    return {};
}

HeldDocument WatchJsd(EngineContext &ctx, const QString &rpType, qint64 autoId)
{
    HeldDocument doc(rpType, QString::number(autoId));
    doc.watch(ctx, kWatchedJsdRows, {autoId});
    return doc;
}

HeldDocument WatchListedJsd(const KdRecordset &list, const QString &rpType)
{
    const QVariant autoId = list.Value(QStringLiteral("Auto_ID"));
    // The stamp records the row as the list read it. A change made between listing and watching is
    // then seen, instead of being taken as the starting state.
    HeldDocument doc(rpType, autoId);
    HeldDocument::Stamp shown;
    shown.addRow(list);
    // every column, as the list's statement reads them
    doc.watchAsShown(QStringLiteral("SELECT * FROM Ap_CloseBill WHERE Auto_ID = ?"), {autoId}, shown.result());
    return doc;
}

// Records the lock with its task and watched document. If watching throws, the lock is freed and
// the error rethrown, so no lock is left without an entry.
bool JsdLocks::LockJsd(EngineContext &ctx, const QString &rpType, qint64 autoId, const QString &task)
{
    const QString id = QString::number(autoId);
    if (!LockVouchID(ctx, rpType, task, ctx.values().cUserName, GetStationName(), id))
        return false;
    HeldDocument doc;
    try {
        doc = WatchJsd(ctx, rpType, autoId);
    } catch (const KdError &) {
        UnLockVouchID(ctx, rpType, id);
        throw;
    }
    m_held.append({rpType, id, task, doc});
    return true;
}

void JsdLocks::UnlockJsd(EngineContext &ctx, const QString &rpType, qint64 autoId)
{
    const QString id = QString::number(autoId);
    if (!holds(rpType, id))
        return;   // never free a lock another window holds
    UnLockVouchID(ctx, rpType, id);
    forget(rpType, id);
}

bool JsdLocks::LockCust(EngineContext &ctx, const QString &cCurCust, bool bFree)
{
    const QString type = custType();
    // Freeing releases only a lock this instance holds and always returns true.
    if (bFree) {
        if (holds(type, cCurCust)) {
            UnLockVouchID(ctx, type, cCurCust);
            forget(type, cCurCust);
        }
        return true;
    }
    if (!LockVouchID(ctx, type, QStringLiteral("结算"), ctx.values().cUserName, GetStationName(), cCurCust))
        return false;
    // Counterparty locks are recorded under the task "结算" with a document that watches no rows.
    m_held.append({type, cCurCust, QStringLiteral("结算"), HeldDocument(type, cCurCust)});
    return true;
}

bool JsdLocks::LockCustForList(EngineContext &ctx, const QStringList &codes, bool bFree)
{
    const QString type = custType();
    if (bFree) {
        for (const QString &code : codes)
            LockCust(ctx, code, true);
        return true;
    }
    // On the first refusal, the codes already locked in this call are freed again.
    QStringList taken;
    for (const QString &code : codes) {
        if (!LockCust(ctx, code, false)) {
            // all or none
            for (const QString &t : taken)
                LockCust(ctx, t, true);
            return false;
        }
        taken << code;
    }
    Q_UNUSED(type)
    return true;
}

bool JsdLocks::LockMidExch(EngineContext &ctx, const QString &midExch, bool bFree)
{
    // The intermediate-currency lock uses type "WB", keyed by the currency, in the same pattern as
    // LockCust.
    const QString type = QStringLiteral("WB");
    if (bFree) {
        if (holds(type, midExch)) {
            UnLockVouchID(ctx, type, midExch);
            forget(type, midExch);
        }
        return true;
    }
    if (!LockVouchID(ctx, type, QStringLiteral("结算"), ctx.values().cUserName, GetStationName(), midExch))
        return false;
    m_held.append({type, midExch, QStringLiteral("结算"), HeldDocument(type, midExch)});
    return true;
}

void JsdLocks::ReleaseJsdLocks(EngineContext &ctx)
{
    // Frees only the locks of the task "结算"; locks of other tasks, such as kEdit row locks, stay.
    // It iterates a copy because forget changes m_held.
    const QList<Held> held = m_held;
    for (const Held &h : held) {
        if (h.task != QStringLiteral("结算"))
            continue;
        try {
            UnLockVouchID(ctx, h.type, h.id);
        } catch (const KdError &) {
            // nothing more to do: a dead session's rows are cleared by others
        }
        forget(h.type, h.id);
    }
}

void JsdLocks::ReleaseAll(EngineContext &ctx)
{
    // Unlock errors are ignored, and the list is cleared in every case.
    const QList<Held> held = m_held;
    for (const Held &h : held) {
        try {
            UnLockVouchID(ctx, h.type, h.id);
        } catch (const KdError &) {
        }
    }
    m_held.clear();
}

QString LockRefusal(const EngineContext &ctx, qsizetype messagesBefore, const QString &held)
{
    // When the lock attempt added a message to the context, that last message is the reason;
    // otherwise the given text is.
    return ctx.messages.all().size() > messagesBefore ? ctx.messages.lastText() : held;
}

QString ModifyRefusal(EngineContext &ctx, qint64 autoId, bool payFor, bool *reread)
{
    // reread becomes true only for a row that is written off or gone.
    if (reread)
        *reread = false;
    const auto refuse = [&](const QString &message, bool again) {
        if (reread)
            *reread = again;
        return message;
    };
    // A non-positive id is refused as vanished without asking for a reread.
    if (autoId <= 0)
        return kJsdVanished;
    if (IsCloseBillHx(ctx, autoId))
        return refuse(kJsdWrittenOff, true);
    KdRecordsetPtr row = ctx.db.OpenRecordset(
        QStringLiteral("SELECT cCoVouchType, iPayForOther FROM Ap_CloseBill WHERE Auto_ID = ?"), {autoId});
    if (row->IsEOF())
        return refuse(kJsdVanished, true);
    const QString source = NullToEmpty(row->Value(QStringLiteral("cCoVouchType"))).trimmed();
    // Source types "26" to "29" (invoice cash), "50" and "51" (notes) and any other non-blank
    // source each get their own text. Which text is used depends on whether a pay-for or an edit
    // was asked.
    if (source >= QLatin1String("26") && source <= QLatin1String("29"))
        return payFor ? QStringLiteral("发票现收生成的结算单不能设置代付！")
                      : QStringLiteral("发票现收生成的结算单不能删改！");
    if (source == QLatin1String("50") || source == QLatin1String("51"))
        return payFor ? QStringLiteral("票据生成的结算单不能设置代付！") : QStringLiteral("票据生成的结算单不能删改！");
    if (!source.isEmpty())
        return payFor ? QStringLiteral("其他系统生成的结算单不能设置代付！")
                      : QStringLiteral("其他系统生成的结算单不能删改！");
    // The already-paid-for check applies only to an edit or delete, not to setting a pay-for.
    if (!payFor && row->Value(QStringLiteral("iPayForOther")).toInt() == 1)
        return QStringLiteral("已代付的结算单不能删改！");
    return {};
}

// Locks the row first, then checks it, so the state checked holds while the lock is held. A
// refusal releases the lock again. On an engine error the lock is freed and a reread is asked for.
QString GuardModify(EngineContext &ctx, JsdLocks &locks, const QString &rpType, qint64 autoId, bool payFor,
                    bool *reread)
{
    if (reread)
        *reread = false;
    if (autoId <= 0)
        return kJsdVanished;
    try {
        // The message count before the attempt, so that LockRefusal can tell whether locking added
        // a reason.
        const qsizetype before = ctx.messages.all().size();
        if (!locks.LockJsd(ctx, rpType, autoId, kEdit))
            return LockRefusal(ctx, before, VouchLockRefusal(ctx, kJsdBusy, rpType, autoId));
        QString refusal = ModifyRefusal(ctx, autoId, payFor, reread);
        if (!refusal.isEmpty())
            locks.UnlockJsd(ctx, rpType, autoId);
        return refusal;
    } catch (const KdError &e) {
        locks.UnlockJsd(ctx, rpType, autoId);
        if (reread)
            *reread = true;
        return e.description();
    }
}
