/*
 * Implements the frame that every note step shares, plus the settlement step. StepNoteOf reads the
 * note and takes its row hold. CheckStepDate and CheckAccountRules vet the typed date and account.
 * PostStep books the step through PostNoteProc. PostSettlement reruns CheckSettlement (date,
 * amounts, account, remaining balance) before posting, so a settlement never books figures the
 * dialog's checks would refuse. The steps here and in notesteps.cpp all reach PostNoteProc through
 * PostStep. PostStep needs the StepNote's hold for the same Auto_ID and passes PostNoteProc a
 * refusal that asks that hold again inside the posting, together with the balance the dialog read.
 */
#include "notes/notesettle.h"

#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "kit/kddatabase.h"
#include "kit/zzpubfun.h"
#include "ledger/noteposting.h"
#include "notes/notecard.h"
#include "notes/noteregister.h"
#include "transfers/processdate.h"

#include <tuple>

namespace Notes {

namespace {

} // namespace

// With a pubFun present the subject comes only from its GetSubject, and an unknown code returns
// found false without trying the query below. Without one, the code table is read directly, with
// cother filling ctrlSys.
StepSubject SubjectOfCode(EngineContext &ctx, const QString &code)
{
    StepSubject s;
    if (ctx.pubFun) {
        if (auto z = ctx.pubFun->GetSubject(code)) {
            s.found = true;
            s.leaf = z->bEnd;
            // Trimmed so that a padded blank reads as no currency, since the Local rule refuses
            // any non-empty currency.
            s.currency = z->cExchName.trimmed();
            s.ctrlSys = z->cCtrlSys.trimmed();
        }
        return s;
    }
    KdReader r = ctx.db.Query(QStringLiteral("SELECT bend, cexch_name, cother FROM code WHERE ccode = ?"), {code});
    if (r.Next()) {
        s.found = true;
        s.leaf = r.Bool(QStringLiteral("bend"));
        s.currency = r.Text(QStringLiteral("cexch_name")).trimmed();
        s.ctrlSys = r.Text(QStringLiteral("cother")).trimmed();
    }
    return s;
}

// Reads the note's stored type, number, dates and balance; a missing row returns found false and
// takes no hold at all.
StepNote StepNoteOf(EngineContext &ctx, qint64 autoId)
{
    StepNote n;
    n.autoId = autoId;
    KdReader r = ctx.db.Query(QStringLiteral("SELECT cVouchType, cVouchID, dSignDate, dReceiptDate, iRAmount FROM Ap_Note"
                                             " WHERE Auto_ID = ?"),
                              {autoId});
    if (!r.Next())
        return n;
    n.found = true;
    n.type = r.Text(QStringLiteral("cVouchType")).trimmed();
    n.number = r.Text(QStringLiteral("cVouchID")).trimmed();
    n.signDate = r.Date(QStringLiteral("dSignDate"));
    n.receiptDate = r.Date(QStringLiteral("dReceiptDate"));
    n.balance = r.Amount(QStringLiteral("iRAmount"));
    // Closes the reader before HoldNoteRow takes the row hold, so the hold watches the note from
    // after this read.
    r = KdReader();
    n.held = HoldNoteRow(ctx, n.type, autoId);
    return n;
}

// Runs the shared process-date checks first and returns their refusal text unchanged; only then
// does it compare with the sign date. *beforeSign marks that second case so callers can tell which
// check refused. A note without a sign date skips the comparison.
QString CheckStepDate(EngineContext &ctx, const QDate &date, const QString &words, const StepNote &note,
                      bool *beforeSign)
{
    if (beforeSign)
        *beforeSign = false;
    QString message;
    if (CheckProcessDate(ctx, date, words, &message) != DateRefusal::None)
        return message;
    if (note.signDate.isValid() && date < note.signDate) {
        if (beforeSign)
            *beforeSign = true;
        return QStringLiteral("处理日期应大于等于签发日期");
    }
    return {};
}

// Rules are tested in the order given and the first broken one wins. For example, a non-leaf
// foreign-currency account checked with Leaf then Local yields only the Leaf message.
QString CheckAccountRules(EngineContext &ctx, const QString &account, std::initializer_list<AccountRule> rules,
                          bool *unknown)
{
    if (unknown)
        *unknown = false;
    const QString code = account.trimmed();
    // A blank account passes every rule, the account being optional to the caller.
    if (code.isEmpty())
        return {};
    const StepSubject s = SubjectOfCode(ctx, code);
    if (!s.found) {
        if (unknown)
            *unknown = true;
        return QStringLiteral("科目") + code + QStringLiteral("不存在");
    }
    for (const AccountRule &rule : rules) {
        bool broken = false;
        switch (rule.kind) {
        case AccountRule::Leaf: broken = !s.leaf; break;
        // A subject kept in any currency, even one named as the local, is a
        // currency account.
        case AccountRule::Local: broken = !s.currency.isEmpty(); break;
        case AccountRule::NotAr: broken = s.ctrlSys == QLatin1String("AR"); break;
        case AccountRule::NotAp: broken = s.ctrlSys == QLatin1String("AP"); break;
        // Compares the subject's controlling system with the open side's flag exactly, so a
        // subject controlled by the other side, or by none, breaks it.
        case AccountRule::SideControlled: broken = s.ctrlSys != ctx.values().cFlag; break;
        case AccountRule::ApControlled: broken = s.ctrlSys != QLatin1String("AP"); break;
        }
        if (broken)
            return rule.message;
    }
    return {};
}

QString CheckStepAccount(EngineContext &ctx, const QString &account, const QString &words)
{
    return CheckAccountRules(ctx, account,
                             {{AccountRule::Leaf, words + QStringLiteral("应为末级科目")},
                              {AccountRule::NotAr, words + QStringLiteral("不应是应收受控科目")},
                              {AccountRule::NotAp, words + QStringLiteral("不应是应付受控科目")},
                              {AccountRule::Local, words + QStringLiteral("应为本币科目")}});
}

// Rereads iRAmount now rather than using note.balance, so steps booked since the dialog read the
// note count; with the row gone it works from 0. Example: balance 1000, amount 900, interest 10,
// expense 5 gives 1000 − 900 + 10 − 5 = 105.
Money BalanceAfter(EngineContext &ctx, const StepNote &note, const Settlement &s, Money *balance)
{
    KdReader r = ctx.db.Query(QStringLiteral("SELECT iRAmount FROM Ap_Note WHERE Auto_ID = ?"), {note.autoId});
    const Money now = r.Next() ? r.Amount(QStringLiteral("iRAmount")) : Money();
    if (balance)
        *balance = now;
    return now - Money::fromString(s.amount) + Money::fromString(s.interest) - Money::fromString(s.expense);
}

QString CheckSettlement(EngineContext &ctx, const StepNote &note, const Settlement &s, QDate *date, SettleField *focus)
{
    const auto refuse = [&](SettleField field, const QString &text) {
        if (focus)
            *focus = field;
        return text;
    };
    // Both the typed text and the login date go through text, so they are parsed the same way; an
    // empty normalized text or a failed parse leaves d invalid.
    const QString text = s.date.trimmed().isEmpty() ? ModuleDateText(ctx.values().dLoginDate) : NormalizedDateText(s.date);
    const QDate d = text.isEmpty() ? QDate() : YmdToDate(text);
    if (!d.isValid())
        return refuse(SettleField::Date, QStringLiteral("结算日期非法"));
    bool beforeSign = false;
    const QString dateRefusal = CheckStepDate(ctx, d, QStringLiteral("结算日期"), note, &beforeSign);
    if (!dateRefusal.isEmpty())
        return refuse(beforeSign || dateRefusal.contains(QStringLiteral("启用")) ? SettleField::Date : SettleField::None,
                      dateRefusal);
    if (s.amount.trimmed().isEmpty())
        return refuse(SettleField::None, QStringLiteral("请您输入结算金额"));
    // a text that is no number is named, never read as 0
    for (const auto &[field, text, caption] :
         {std::tuple{SettleField::Amount, s.amount, QStringLiteral("结算金额")},
          std::tuple{SettleField::None, s.interest, QStringLiteral("利息")},
          std::tuple{SettleField::None, s.expense, QStringLiteral("费用")}}) {
        // The ok flag decides, so a non-numeric interest or expense is refused by name instead of
        // being counted as 0.
        bool ok = false;
        Money::fromString(text, &ok);
        if (!ok)
            return refuse(field, NotANumberRefusal(caption));
    }
    // Zero and negative amounts are refused; interest and expense have no bound of their own here,
    // only through the balance check below.
    if (Money::fromString(s.amount) <= Money())
        return refuse(SettleField::Amount, QStringLiteral("结算金额应大于0"));
    const QString account = CheckStepAccount(ctx, s.account, QStringLiteral("结算科目"));
    if (!account.isEmpty())
        return refuse(account.endsWith(QStringLiteral("本币科目")) ? SettleField::Account : SettleField::None, account);
    // The balance check runs only while the note's row still exists.
    const bool found = ctx.db.Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_Note WHERE Auto_ID = ?"), {note.autoId}).isValid();
    Money balance;
    // The −0.001 margin lets a result of exactly 0 pass despite rounding. Example: balance 500
    // with amount 500 gives 0 and passes; amount 500.01 gives −0.01 and is refused, with the
    // message showing the 500.00 balance read now.
    if (found && BalanceAfter(ctx, note, s, &balance) < Money::fromString(QStringLiteral("-0.001")))
        return refuse(SettleField::None, QStringLiteral("结算金额-利息+费用应小于等于余额") + balance.toGroupedString(2));
    if (date)
        *date = d;
    if (focus)
        *focus = SettleField::None;
    return {};
}

// Reruns CheckSettlement, so a posting never books figures the checks would refuse. The checked
// date, not the typed text, goes into the request.
QString PostSettlement(EngineContext &ctx, const StepNote &note, const Settlement &s, QString *error)
{
    QDate date;
    const QString refusal = CheckSettlement(ctx, note, s, &date);
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return {};
    }
    // The request carries the side flag with the note's type and number, the three amounts parsed
    // again from the text, the date and the trimmed account.
    clsNoteCL request;
    request.cNote = clsDJ(ctx.values().cFlag, note.type, note.number);
    request.iJE = Money::fromString(s.amount);
    request.iLX = Money::fromString(s.interest);
    request.iFY = Money::fromString(s.expense);
    request.dDate = date;
    request.cCode = s.account.trimmed();
    return PostStep(ctx, QStringLiteral("9A"), request, note, error);
}

QString PostStep(EngineContext &ctx, const QString &procStyle, clsNoteCL request, const StepNote &note,
                 QString *error)
{
    // Only a step whose window holds the note may book it.
    if (note.held.isNull() || note.held.id() != QString::number(note.autoId)) {
        // A hold for another Auto_ID counts as lost too. The stop message goes to ctx.messages and
        // *error gets the generic failure text.
        ctx.messages.add(kLockLostText, MsgStyle::Stop);
        if (error)
            *error = Text::PostFailed;
        return {};
    }
    // The refusal captures the StepNote's hold by reference, so it is valid only while `note`
    // lives, which covers the PostNoteProc call below. It asks the hold with the note window's
    // texts.
    request.refusal = [&held = note.held](EngineContext &c) { return held.refusal(c, NoteHeldTexts()); };
    request.iBalance = note.balance;
    const QString no = PostNoteProc(ctx, procStyle, request, false);
    // An empty process number sets the same failure text whatever the cause.
    if (no.isEmpty() && error)
        *error = Text::PostFailed;
    return no;
}

} // namespace Notes
