/*
 * Checks a bill-of-exchange card and saves the note together with the settlement document made for
 * it. CheckCard runs the card's checks in a fixed order and returns the first refusal. SaveNewNote
 * and SaveNoteChange copy the card, take named task locks, and run those checks again through
 * refusalUnderLock. They then turn the typed names into codes with resolve and write Ap_Note and
 * Ap_CloseBill inside one KdTransaction, turning any KdError into the refusal text. The note and
 * its settlement document point at each other through cCoVouchType/cCoVouchID, and the note's
 * cLink is side + type + number. ReadStoredNote loads a stored note back into a card, and
 * ViewOnlyQuestion uses that result to decide whether the card may only view.
 */
#include "notes/notecard.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchlocks.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdtextwidths.h"
#include "ledger/posting.h"
#include "notes/noteregister.h"
#include "transfers/processdate.h"

namespace Notes {

namespace {

// Builds the refusal for a date that TypedDate could not read, with the field's caption in front.
QString notADate(const QString &caption)
{
    return caption + QStringLiteral("不是有效的日期，请重新输入。");
}

// An empty text becomes a null QVariant, so the column is written as NULL. In SaveNoteChange's
// COALESCE columns, that NULL keeps the stored cCode or cDigest.
QVariant orNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The codes and values a save writes, worked out from the card.
struct Resolved
{
    // Codes looked up from the typed names and numbers parsed from the card, ready to bind into
    // the INSERT and UPDATE statements.
    QString type, dwCode, endorser, dept, person, ssCode, subject, number, digest, bank;
    Money face, endorsed, balance;
    double rate = 0;
    QDate sign, expire, receipt, settleDate;
};

// Expects a card that CheckCard has already passed, because no lookup result is checked again
// here. The balance is the endorsed amount when an endorser code was found, otherwise the face
// amount. For example, face 1000 with endorser X and endorsed 800 gives a balance of 800; with no
// endorser the balance is 1000 and the endorsed amount stays an empty Money.
Resolved resolve(EngineContext &ctx, const NoteCard &c)
{
    Resolved r;
    r.type = NoteTypeOf(c.kindName);
    r.dwCode = GetDwNameEx(ctx, c.dw.trimmed(), 1);
    // The endorser, department and person are looked up only when something was typed; otherwise
    // the code stays empty, and orNull later writes it as NULL.
    r.endorser = c.endorser.trimmed().isEmpty() ? QString() : GetDwNameEx(ctx, c.endorser.trimmed(), 1);
    r.dept = c.dept.trimmed().isEmpty() ? QString() : GetDepName(ctx, c.dept.trimmed(), 1);
    r.person = c.person.trimmed().isEmpty() ? QString() : GetPersonName(ctx, c.person.trimmed(), 1);
    r.ssCode = GetSSCodeByName(ctx, c.ssName);
    r.subject = GetNoteSubj(ctx, r.type);
    // One number for the note and its settlement document: a blank typed
    // around it would cut the link between them.
    r.number = c.number.trimmed();
    r.digest = c.digest.trimmed();
    r.bank = c.bank.trimmed();
    r.face = Money::fromString(c.face.trimmed());
    r.endorsed = r.endorser.isEmpty() ? Money() : Money::fromString(c.endorsed.trimmed());
    r.balance = r.endorser.isEmpty() ? r.face : r.endorsed;
    ReadNoteRate(c.rate, &r.rate);    // 0 for a rate the checks refuse
    r.sign = TypedDate(c.signDate);
    r.expire = TypedDate(c.expireDate);
    // Payables cards have no receipt date, so the sign date stands in for it. The settlement
    // document is then dated on the receipt date for receivables and on the sign date for
    // payables.
    r.receipt = ctx.isReceivables() ? TypedDate(c.receiptDate) : r.sign;
    r.settleDate = r.receipt;
    return r;
}

// The first typed text longer than its column, as the refusal; "" when all fit.
QString textTooLong(EngineContext &ctx, const NoteCard &c, CardField *field)
{
    // The three texts are checked in this order against their Ap_Note columns. The first one that
    // does not fit decides both the refusal and the focus.
    const QList<std::pair<CardField, KdTextWidths::Text>> texts = {
        {CardField::Number, {QStringLiteral("cVouchID"), c.number.trimmed(), QStringLiteral("票据编号")}},
        {CardField::Bank, {QStringLiteral("cBank"), c.bank.trimmed(), QStringLiteral("承兑银行")}},
        {CardField::Digest, {QStringLiteral("cDigest"), c.digest.trimmed(), QStringLiteral("摘要")}},
    };
    for (const auto &[which, text] : texts) {
        // A non-empty result is the refusal text for the text that is too long for its column.
        const QString refusal = KdTextWidths::Check(ctx.db, QStringLiteral("Ap_Note"), {text});
        if (!refusal.isEmpty()) {
            *field = which;
            return refusal;
        }
    }
    return {};
}

// True when another note on this side has the same number and type. The Auto_ID filter leaves out
// the note being changed, and a new note passes 0.
bool numberTaken(EngineContext &ctx, const QString &number, const QString &type, qint64 autoId)
{
    return ctx.db.Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_Note WHERE cVouchID = ? AND cFlag = ? AND cVouchType = ?"
                                        " AND Auto_ID <> ?"),
                         {number, ctx.values().cFlag, type, autoId})
        .isValid();
}

// Always returns false, and an empty text becomes Text::SaveFailed. In SaveNewNote, which returns
// qint64, this false converts to 0, the id that means failure.
bool failed(QString *error, const QString &text)
{
    if (error)
        *error = text.isEmpty() ? Text::SaveFailed : text;
    return false;
}

// The card's checks again, whoever calls, under the settlement-saving lock
// held to the commit: the month close takes it too, so no month closes
// between the date check and the payment it dates; and of two sessions
// saving one number the second is refused. "" when the save may go on.
QString refusalUnderLock(EngineContext &ctx, const NamedTaskLock &lock, NoteCard &card, qint64 autoId)
{
    // When the lock was not granted, the lock builds the refusal from Text::SaveFailed, and the
    // card's checks are skipped.
    if (!lock.granted())
        return lock.refusal(Text::SaveFailed);
    // Runs the same checks the card's OK button runs, without a focus field, and may fill the
    // endorsed amount in the copied card.
    return CheckCard(ctx, card, autoId);
}

} // namespace

// The name is trimmed, and only an exact match is commercial, so any other text, including an
// empty one, gives "50".
QString NoteTypeOf(const QString &kindName)
{
    return kindName.trimmed() == QStringLiteral("商业承兑汇票") ? QStringLiteral("51") : QStringLiteral("50");
}

// The endorsed amount counts only when an endorser was typed and the amount is above zero. For
// example, endorser X with a blank endorsed amount reads as 0, which is not above zero, so the
// face amount is used.
Money NoteBalanceOf(const NoteCard &card)
{
    const Money endorsed = Money::fromString(card.endorsed.trimmed());
    return !card.endorser.trimmed().isEmpty() && endorsed > Money() ? endorsed : Money::fromString(card.face.trimmed());
}

// Each refusal goes through refuse, which sets *focus when it is given. Because of the order, only
// the first failing check is reported, and later checks may rely on earlier ones having passed.
QString CheckCard(EngineContext &ctx, NoteCard &c, qint64 autoId, CardField *focus)
{
    const auto refuse = [&](CardField field, const QString &text) {
        if (focus)
            *focus = field;
        return text;
    };
    // The receivables side adds the receipt-date checks and the endorser checks. The payables side
    // holds the sign date to the period rules instead.
    const bool ar = ctx.isReceivables();
    const SessionContext &s = ctx.values();
    // read as the close writes it: another user may have closed a month since this card opened
    const int closed = SessionLastClosedPeriod(ctx);
    // The login date as text, compared as a string with the sign date's text further down.
    const QString login = ModuleDateText(s.dLoginDate);
    const QDate first = StartMonthFirstDay(ctx);
    const QString firstText = first.isValid() ? first.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    QDate receipt;
    if (ar) {
        if (c.receiptDate.trimmed().isEmpty())
            return refuse(CardField::Receipt, QStringLiteral("请您输入收到日期"));
        receipt = TypedDate(c.receiptDate);
        if (!receipt.isValid())
            return refuse(CardField::Receipt, notADate(QStringLiteral("收到日期")));
        // A period of 0 means the date lies outside the current accounting year, which is what the
        // refusal below reports.
        const int period = receipt.isValid() ? PeriodOf(ctx, receipt) : 0;
        if (period == 0)
            return refuse(CardField::Receipt, QStringLiteral("收到日期应在本会计年内"));
        if (first.isValid() && receipt < first)
            return refuse(CardField::Receipt, QStringLiteral("收到日期应大于等于系统启用日期") + firstText);
        // A month that is already closed is refused. For example, with closed = 3, a receipt date
        // in period 3 or earlier fails here.
        if (period <= closed)
            return refuse(CardField::Receipt, QStringLiteral("收到日期所在月已结账，请重新输入日期"));
        if (receipt > s.dLoginDate)
            return refuse(CardField::Receipt, QStringLiteral("收到日期应小于等于本会计日"));
    }
    if (c.number.trimmed().isEmpty())
        return refuse(CardField::Number, QStringLiteral("请您输入票据编号"));
    if (c.dw.trimmed().isEmpty())
        return refuse(CardField::Dw, ar ? QStringLiteral("请您输入承兑单位") : QStringLiteral("请您输入收票单位"));
    const QString dwCode = GetDwNameEx(ctx, c.dw.trimmed(), 1);
    if (dwCode.isEmpty())
        return refuse(CardField::Dw, QStringLiteral("单位") + c.dw.trimmed() + QStringLiteral("不存在"));
    // the card lists the leaf settle styles only
    const QString style = GetSSCodeByName(ctx, c.ssName);
    // An empty code means the settle-style name was not found. A style that has children is
    // refused even though it exists.
    if (style.isEmpty() || !IsSSEnd(ctx, style))
        return refuse(CardField::None, QStringLiteral("此结算方式不合法，请重新输入。"));
    const QString type = NoteTypeOf(c.kindName);
    // Type "50" (bank acceptance) needs an accepting bank, and type "51" (commercial acceptance)
    // must have none.
    if (type == QLatin1String("50") && c.bank.trimmed().isEmpty())
        return refuse(CardField::Bank, QStringLiteral("请您选择承兑银行"));
    if (type == QLatin1String("51") && !c.bank.trimmed().isEmpty())
        return refuse(CardField::Bank, QStringLiteral("商业承兑汇票不能有承兑银行"));
    if (c.face.trimmed().isEmpty())
        return refuse(CardField::Face, QStringLiteral("请您输入票据面值"));
    bool ok = false;
    const Money face = Money::fromString(c.face.trimmed(), &ok);
    // a face that rounds to nothing would be a note of 0.00
    if (!ok || face.rounded(2) <= Money())
        return refuse(CardField::Face, QStringLiteral("票据面值应大于0"));
    // ReadNoteRate reports why a rate is refused, and NoteRateRefusal turns that reason into the
    // text shown.
    double rate = 0;
    if (const NoteRateFault fault = ReadNoteRate(c.rate, &rate); fault != NoteRateFault::None)
        return refuse(CardField::Rate, NoteRateRefusal(fault));
    if (c.signDate.trimmed().isEmpty())
        return refuse(CardField::Sign, QStringLiteral("请您输入签发日期"));
    const QDate sign = TypedDate(c.signDate);
    if (!sign.isValid())
        return refuse(CardField::Sign, notADate(QStringLiteral("签发日期")));
    const QString signText = sign.isValid() ? ModuleDateText(sign) : QString();
    // For payables the sign date must be inside the year, in an open month, no later than the
    // login date and no earlier than the start day. For receivables it only has to be no later
    // than the receipt date, compared as ModuleDateText strings.
    if (!ar) {
        const int period = sign.isValid() ? PeriodOf(ctx, sign) : 0;
        if (period == 0)
            return refuse(CardField::Sign, QStringLiteral("签发日期应在本会计年内"));
        if (period <= closed)
            return refuse(CardField::Sign, QStringLiteral("签发日期所在月已结账，请重新输入日期"));
        if (sign > s.dLoginDate)
            return refuse(CardField::Sign, QStringLiteral("签发日期应小于等于本会计日"));
        if (first.isValid() && sign < first)
            return refuse(CardField::Sign, QStringLiteral("签发日期应大于等于系统启用日期") + firstText);
    } else if (!sign.isValid() || signText > ModuleDateText(receipt)) {
        return refuse(CardField::Sign, QStringLiteral("签发日期应小于等于收到日期"));
    }
    // Both sides then hold the sign date to the login date, again compared as text.
    if (!sign.isValid() || signText > login)
        return refuse(CardField::Sign, QStringLiteral("签发日期应小于等于当前日期"));
    // A counterparty whose stop date is on or before the sign date is refused as sealed. A date
    // after the sign date, or no stop date, passes.
    const QDate stop = GetDwEndDate(ctx, dwCode);
    if (stop.isValid() && stop <= sign)
        return refuse(CardField::Dw, ar ? QStringLiteral("客户已封存。") : QStringLiteral("供应商已封存。"));
    if (c.expireDate.trimmed().isEmpty())
        return refuse(CardField::Expire, QStringLiteral("请您输入到期日"));
    const QDate expire = TypedDate(c.expireDate);
    if (!expire.isValid())
        return refuse(CardField::Expire, notADate(QStringLiteral("到期日")));
    if (ar && (!expire.isValid() || expire < receipt))
        return refuse(CardField::Expire, QStringLiteral("到期日应大于等于收到日期"));
    if (!expire.isValid() || expire < sign)
        return refuse(CardField::Expire, QStringLiteral("到期日应大于等于签发日期"));
    // An endorser with a blank endorsed amount gets the face text copied into the card itself.
    // This is why the card is taken by reference and the save functions work on a copy.
    if (ar) {
        const bool endorser = !c.endorser.trimmed().isEmpty();
        if (endorser && c.endorsed.trimmed().isEmpty())
            c.endorsed = c.face;
        const Money endorsed = Money::fromString(c.endorsed.trimmed());
        if (endorser && endorsed <= Money())
            return refuse(CardField::Endorsed, QStringLiteral("请您输入背书金额"));
        // Any non-zero endorsed amount without an endorser is refused, with the focus sent to the
        // endorser field.
        if (!endorser && !endorsed.isZero())
            return refuse(CardField::Endorser, QStringLiteral("请您输入背书单位"));
    }
    if (!c.dept.trimmed().isEmpty()) {
        const QString dept = GetDepName(ctx, c.dept.trimmed(), 1);
        if (dept.isEmpty())
            return refuse(CardField::Dept, QStringLiteral("此部门不合法，请重新输入。"));
        if (!IsDepEnd(ctx, dept))
            return refuse(CardField::Dept, QStringLiteral("部门应为末级部门"));
    }
    if (!c.person.trimmed().isEmpty() && GetPersonName(ctx, c.person.trimmed(), 1).isEmpty())
        return refuse(CardField::Person, QStringLiteral("此业务员不合法，请重新输入。"));
    // Column widths are checked only after all the value checks have passed.
    CardField tooLong = CardField::None;
    if (const QString refusal = textTooLong(ctx, c, &tooLong); !refusal.isEmpty())
        return refuse(tooLong, refusal);
    // This uniqueness check runs again inside the save's transaction.
    if (numberTaken(ctx, c.number.trimmed(), type, autoId))
        return refuse(CardField::Number, QStringLiteral("票据编号重复"));
    // The endorser's stop date is held to the sign date in the same way as the counterparty's.
    if (ar && !c.endorser.trimmed().isEmpty()) {
        const QDate endorserStop = GetDwEndDate(ctx, GetDwNameEx(ctx, c.endorser.trimmed(), 1));
        if (endorserStop.isValid() && endorserStop <= sign)
            return refuse(CardField::Endorser, QStringLiteral("客户已封存。"));
    }
    // On success the focus is reset to None, so the caller does not keep a stale field.
    if (focus)
        *focus = CardField::None;
    return {};
}

// Returns the new note's Auto_ID, or 0 with the refusal in *error.
qint64 SaveNewNote(EngineContext &ctx, const NoteCard &given, QString *error)
{
    const QString side = ctx.values().cFlag;
    try {
        // A copy, because CheckCard may fill in the endorsed amount.
        NoteCard card = given;
        // The lock is declared before the transaction, so the transaction's object is destroyed
        // first and the lock is held until after the commit.
        const NamedTaskLock lock(ctx, TaskLock::SettleSaving);
        if (const QString refusal = refusalUnderLock(ctx, lock, card, 0); !refusal.isEmpty())
            return failed(error, refusal);
        const Resolved r = resolve(ctx, card);
        KdTransaction t(ctx.db);
        // Checked again inside the transaction, so a number saved in the meantime is refused.
        if (numberTaken(ctx, r.number, r.type, 0))
            return failed(error, QStringLiteral("票据编号重复"));
        // The settlement document is numbered within its own kind: "R" for receivables and "P" for
        // payables.
        const QString settleId = GetCancelNo(ctx, ctx.isReceivables() ? QStringLiteral("R") : QStringLiteral("P"));
        // The settlement's cDwCode is the endorser when there is one, otherwise the counterparty,
        // while cRPMan is always the counterparty. All four amounts are the balance, and the
        // exchange rate is 1 in the local currency.
        ctx.db.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cFlag, cVouchID, dVouchDate, iPeriod, cDwCode,"
                                      " cRPMan, cSSCode, cCoVouchType, cCoVouchID, cNoteNo, iAmount, iRAmount, iAmount_f,"
                                      " iRAmount_f, cexch_name, iExchRate, cDeptCode, cPerson, cOperator, bStartFlag, cCode,"
                                      " cSrcFlag, bPrepay, iPayForOther, cDigest)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, 0, ?, 'C', 0, 0, ?)"),
                       {SettleType(ctx), side, settleId, r.settleDate, PeriodOf(ctx, r.settleDate),
                        r.endorser.isEmpty() ? r.dwCode : r.endorser, r.dwCode, orNull(r.ssCode), r.type, r.number,
                        r.number, r.balance.toVariant(), r.balance.toVariant(), r.balance.toVariant(),
                        r.balance.toVariant(), ctx.values().cLocalExchName, orNull(r.dept), orNull(r.person),
                        ctx.values().cUserName, orNull(r.subject), orNull(r.digest)});
        // The note points at its settlement through cCoVouchType and cCoVouchID. Its cLink, side +
        // type + number, is the key used to find it again.
        ctx.db.Execute(QStringLiteral("INSERT INTO Ap_Note (cVouchType, cLink, cVouchID, cDwCode, cCode, cBank, cEndorser,"
                                      " iEndorAmount, iAmount, iRAmount, iRate, dSignDate, dExpireDate, dReceiptDate,"
                                      " bStartFlag, cDeptCode, cPerson, cOperator, cCoVouchType, cCoVouchID, cFlag, cDigest)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?)"),
                       {r.type, side + r.type + r.number, r.number, r.dwCode, orNull(r.subject), orNull(r.bank),
                        orNull(r.endorser), r.endorser.isEmpty() ? QVariant() : r.endorsed.toVariant(),
                        r.face.toVariant(), r.balance.toVariant(), r.rate, r.sign, r.expire, r.receipt, orNull(r.dept),
                        orNull(r.person), ctx.values().cUserName, SettleType(ctx), settleId, side, orNull(r.digest)});
        // The new Auto_ID is read back by cLink and side, inside the same transaction.
        const qint64 id = ctx.db.Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_Note WHERE cLink = ? AND cFlag = ?"),
                                        {side + r.type + r.number, side})
                              .toLongLong();
        t.commit();
        return id;
    } catch (const KdError &e) {
        // the engine's reason (a full disk) rather than "try later"
        return failed(error, e.description());
    }
}

// found stays false when no row has this Auto_ID. The inner block ends the first reader before the
// settlement query runs.
StoredNote ReadStoredNote(EngineContext &ctx, qint64 autoId)
{
    StoredNote n;
    QString coId;
    {
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cVouchType, cLink, cVouchID, cDwCode, cBank, cEndorser,"
                                                 " iEndorAmount, iAmount, iRate, dSignDate, dExpireDate, dReceiptDate,"
                                                 " bStartFlag, cDeptCode, cPerson, cCoVouchID, cDigest FROM Ap_Note"
                                                 " WHERE Auto_ID = ?"),
                                  {autoId});
        if (!r.Next())
            return n;
        const auto text = [&](const char *column) { return r.Text(QLatin1String(column)).trimmed(); };
        const auto day = [&](const char *column) {
            const QDate d = r.Date(QLatin1String(column));
            return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
        };
        n.found = true;
        n.type = text("cVouchType");
        n.opening = r.Bool(QStringLiteral("bStartFlag"));
        // The note counts as processed when any Ap_Note_Sub row carries its cLink.
        n.processed = ctx.db.Scalar(QStringLiteral("SELECT ID FROM Ap_Note_Sub WHERE cLink = ? LIMIT 1"),
                                    {r.Text(QStringLiteral("cLink"))})
                          .isValid();
        NoteCard &c = n.card;
        c.receiptDate = day("dReceiptDate");
        // Any type other than "51" reads back as a bank acceptance note.
        c.kindName = n.type == QLatin1String("51") ? QStringLiteral("商业承兑汇票") : QStringLiteral("银行承兑汇票");
        c.number = text("cVouchID");
        // Codes are stored and shown as they are, so a later save resolves and writes back the
        // same codes.
        c.dw = text("cDwCode");
        c.bank = text("cBank");
        c.endorser = text("cEndorser");
        c.endorsed = AmountText(r.Amount(QStringLiteral("iEndorAmount")));
        c.face = r.Amount(QStringLiteral("iAmount")).toString(2);
        c.rate = RateText(r.Double(QStringLiteral("iRate")));
        c.signDate = day("dSignDate");
        c.expireDate = day("dExpireDate");
        c.dept = text("cDeptCode");
        c.person = text("cPerson");
        c.digest = r.Text(QStringLiteral("cDigest"));
        coId = n.opening ? QString() : r.Text(QStringLiteral("cCoVouchID"));
    }
    // An opening note has no settlement document, so its settleId stays invalid.
    if (n.opening)
        return n;
    KdReader r = ctx.db.Query(QStringLiteral("SELECT Auto_ID, bPrepay, cCancelMan, cSSCode FROM Ap_CloseBill"
                                             " WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"),
                              {SettleType(ctx), coId, ctx.values().cFlag});
    if (r.Next()) {
        n.settleId = r.Value(QStringLiteral("Auto_ID"));
        n.prepay = r.Bool(QStringLiteral("bPrepay"));
        n.writtenOff = !r.Text(QStringLiteral("cCancelMan")).trimmed().isEmpty();
        // The settle-style name is filled in only when the settlement document is not a
        // prepayment.
        if (!n.prepay)
            n.card.ssName = GetSSNameByCode(ctx, r.Text(QStringLiteral("cSSCode")));
    }
    return n;
}

// The checks run in a fixed order, and the first reason found decides which question is returned.
QString ViewOnlyQuestion(const EngineContext &ctx, const StoredNote &note)
{
    if (note.processed)
        return QStringLiteral("此票据已处理过,只能查看,是否继续");
    if (note.opening)
        return QStringLiteral("此票据为期初票据,只能查看,是否继续");
    if (note.prepay)
        return ctx.isReceivables() ? QStringLiteral("此票据对应的结算单已预收,只能查看,是否继续")
                                   : QStringLiteral("此票据对应的结算单已预付,只能查看,是否继续");
    if (note.writtenOff)
        return QStringLiteral("此票据对应的结算单已核销,只能查看,是否继续");
    return {};
}

// Takes the posting lock first and then the settlement-saving lock, and fails if either is busy.
bool SaveNoteChange(EngineContext &ctx, const NoteCard &given, qint64 autoId, const HeldNote &held, QString *error)
{
    const QString side = ctx.values().cFlag;
    try {
        NoteCard card = given;
        // A write-off of the payment takes neither of the card's row locks
        // but posts under this one, as the month close does first.
        const NamedTaskLock posting(ctx, TaskLock::Posting);
        if (!posting.granted())
            return failed(error, posting.refusal(PostText::LockBusy));
        const NamedTaskLock lock(ctx, TaskLock::SettleSaving);
        if (const QString refusal = refusalUnderLock(ctx, lock, card, autoId); !refusal.isEmpty())
            return failed(error, refusal);
        const Resolved r = resolve(ctx, card);
        KdTransaction t(ctx.db);
        // The settlement document's number comes from the stored note, not from the card.
        const QString coId =
            ctx.db.Scalar(QStringLiteral("SELECT cCoVouchID FROM Ap_Note WHERE Auto_ID = ?"), {autoId}).toString();
        // Only the hold a card took on this note and its payment lets it write.
        const QVariant settleId =
            ctx.db.Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ?"
                                         " AND cFlag = ?"),
                          {SettleType(ctx), coId, side});
        // The hold must be this note's hold and must name a settlement document. When a settlement
        // document is stored, the hold must match its Auto_ID.
        if (held.note.id() != QString::number(autoId) || held.settlement.isNull()
            || (settleId.isValid() && held.settlement.id() != settleId.toString()))
            return failed(error, kLockLostText);
        // Held-lock and stored-month refusals are read inside the transaction, so they see the
        // rows as this save will change them.
        if (const QString refusal = HeldNoteRefusal(ctx, held); !refusal.isEmpty())
            return failed(error, refusal);
        if (const QString refusal = StoredMonthRefusal(ctx, settleId); !refusal.isEmpty())
            return failed(error, refusal);
        if (numberTaken(ctx, r.number, r.type, autoId))
            return failed(error, QStringLiteral("票据编号重复"));
        // COALESCE keeps the stored cCode and cDigest when the card leaves them blank. Without an
        // endorser the endorsed amount is written as zero.
        ctx.db.Execute(QStringLiteral("UPDATE Ap_Note SET cVouchType = ?, cLink = ?, cVouchID = ?, cDwCode = ?, cBank = ?,"
                                      " cEndorser = ?, cCode = COALESCE(?, cCode), iEndorAmount = ?, iRAmount = ?,"
                                      " iAmount = ?, iRate = ?, dSignDate = ?, dExpireDate = ?, dReceiptDate = ?,"
                                      " cDeptCode = ?, cPerson = ?, cDigest = COALESCE(?, cDigest) WHERE Auto_ID = ?"),
                       {r.type, side + r.type + r.number, r.number, r.dwCode, orNull(r.bank), orNull(r.endorser),
                        orNull(r.subject), r.endorser.isEmpty() ? Money().toVariant() : r.endorsed.toVariant(),
                        r.balance.toVariant(), r.face.toVariant(), r.rate, r.sign, r.expire, r.receipt, orNull(r.dept),
                        orNull(r.person), orNull(r.digest), autoId});
        // The number of settlement rows that the update changed.
        const int changed =
            ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET dVouchDate = ?, iPeriod = ?, cDwCode = ?, cSSCode = ?,"
                                          " cCoVouchType = ?, cCoVouchID = ?, cNoteNo = ?, iAmount = ?, iRAmount = ?,"
                                          " iAmount_f = ?, iRAmount_f = ?, cDeptCode = ?, cPerson = ?, cOperator = ?,"
                                          " cCode = COALESCE(?, cCode), cRPMan = ?, cDigest = COALESCE(?, cDigest)"
                                          " WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"),
                           {r.settleDate, PeriodOf(ctx, r.settleDate), r.endorser.isEmpty() ? r.dwCode : r.endorser,
                            orNull(r.ssCode), r.type, r.number, r.number, r.balance.toVariant(), r.balance.toVariant(),
                            r.balance.toVariant(), r.balance.toVariant(), orNull(r.dept), orNull(r.person),
                            ctx.values().cUserName, orNull(r.subject), r.dwCode, orNull(r.digest), SettleType(ctx), coId,
                            side});
        // Anything other than exactly one changed row throws before the commit, and the catch
        // below turns the throw into the refusal.
        if (changed != 1)
            throw KdError(Text::SaveFailed);
        t.commit();
        return true;
    } catch (const KdError &e) {
        // the engine's reason (a full disk) rather than "try later"
        return failed(error, e.description());
    }
}

} // namespace Notes
