/*
 * Implements a note's further steps without their dialogs: interest, transfer out, discount and
 * return. Each step is a Check and Post pair, with helpers that prefill the dialogs (suggested
 * interest, discount net, last return party and amount, document type lists). Each Check parses
 * the typed date through StepDate, tests it against the note's own dates with beforeNote, then
 * checks amounts and accounts; it returns a StepCheck whose message and focus name the first
 * refusal. Each Post reruns its Check and gives postChecked a builder that fills a clsNoteCL.
 * PostStep then books that request under the note's hold with the step's code: 9B, 9C, 9D or TP.
 */
#include "notes/notesteps.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/processnumbers.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "ledger/noteposting.h"
#include "notes/noteregister.h"
#include "transfers/processdate.h"

namespace Notes {

namespace Detail {

StepCheck Refuse(const QString &message, StepField focus)
{
    StepCheck c;
    c.message = message;
    c.focus = focus;
    return c;
}

// Unlike CheckStepDate, this stops at the shared process-date checks. Each step compares with the
// note's own dates afterwards through beforeNote, because the sides differ in which date counts.
StepCheck StepDate(EngineContext &ctx, const QString &text, const QString &invalid, const QString &words)
{
    const QString normalized =
        text.trimmed().isEmpty() ? ModuleDateText(ctx.values().dLoginDate) : NormalizedDateText(text);
    const QDate d = normalized.isEmpty() ? QDate() : YmdToDate(normalized);
    // Both an invalid text and a process-date refusal focus the date field.
    if (!d.isValid())
        return Refuse(invalid, StepField::Date);
    QString message;
    if (CheckProcessDate(ctx, d, words, &message) != DateRefusal::None)
        return Refuse(message, StepField::Date);
    StepCheck c;
    c.date = d;
    return c;
}

} // namespace Detail

using Detail::Refuse;
using Detail::StepDate;

namespace {

QString sideLetter(const EngineContext &ctx)
{
    // The letter filters Ap_VouchType by cFlag in typesOfClass2.
    return ctx.isReceivables() ? QStringLiteral("R") : QStringLiteral("P");
}

// Names of the document types of class 2 of a side letter, in stored order.
QStringList typesOfClass2(EngineContext &ctx, const QString &letter)
{
    QStringList names;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cTypeName FROM Ap_VouchType WHERE cFlag = ? AND cTypeClass = '2'"
                                                  " ORDER BY cTypeCode"),
                                   {letter});
         r.Next();)
        names << r.Text(QStringLiteral("cTypeName")).trimmed();
    return names;
}

clsNoteCL requestOf(EngineContext &ctx, const StepNote &note, const QDate &date)
{
    // Holds only the note and the date. Each builder assigns this first and sets its amounts and
    // codes afterwards, since the assignment replaces the whole request.
    clsNoteCL request;
    request.cNote = clsDJ(ctx.values().cFlag, note.type, note.number);
    request.dDate = date;
    return request;
}

// Posts when the checks pass; the refusal goes to *error.
template <typename Build>
QString postChecked(EngineContext &ctx, const StepNote &note, const StepCheck &check, const QString &code, Build build,
                    QString *error)
{
    // A failed check posts nothing and passes its message on; the builder is never called.
    if (!check.ok()) {
        if (error)
            *error = check.message;
        return {};
    }
    clsNoteCL request;
    // The builder fills a fresh request, and one returning false posts nothing.
    if (!build(request)) {
        return {};
    }
    return PostStep(ctx, code, request, note, error);
}

// A step date before the note's sign date, or on the receivables side its
// receipt date where the step asks for it.
QString beforeNote(const StepNote &note, const QDate &date, const QString &signMessage,
                   const QString &receiptMessage = {})
{
    // The sign date is tested before the receipt date, and an empty message switches its test off.
    // That is how interest and transfer compare receivables with the receipt date only and
    // payables with the sign date only.
    if (note.signDate.isValid() && date < note.signDate && !signMessage.isEmpty())
        return signMessage;
    if (note.receiptDate.isValid() && date < note.receiptDate && !receiptMessage.isEmpty())
        return receiptMessage;
    return {};
}

QDate lastInterestDate(EngineContext &ctx, const QString &link)
{
    // MAX over no rows is NULL, so toDate yields an invalid date; callers then fall back to the
    // sign date or skip the check.
    return ctx.db.Scalar(QStringLiteral("SELECT MAX(dDate) FROM Ap_Note_Sub WHERE cLink = ? AND cProcStyle = '9B'"),
                         {link})
        .toDate();
}

} // namespace

Money AmountOf(const QString &text)
{
    QString t = text.trimmed();
    // Thousands separators are dropped, so "1,234.50" parses as 1234.50.
    t.remove(QLatin1Char(','));
    return Money::fromString(t);
}

Split SplitOf(Money balance, Money amount)
{
    // A balance above the amount leaves the difference as expense, otherwise it is interest.
    // Example: balance 1000 with amount 980 gives expense 20; with amount 1010 it gives interest
    // 10; equal figures give both 0.
    const Money d = balance - amount;
    Split s;
    if (d > Money())
        s.expense = d;
    else
        s.interest = -d;
    return s;
}

NoteFigures FiguresOf(EngineContext &ctx, qint64 autoId)
{
    NoteFigures f;
    KdReader r = ctx.db.Query(QStringLiteral("SELECT cLink, iAmount, iRate, iRAmount, dSignDate, dExpireDate FROM Ap_Note"
                                             " WHERE Auto_ID = ?"),
                              {autoId});
    if (!r.Next())
        return f;
    f.found = true;
    f.link = r.Text(QStringLiteral("cLink"));
    f.face = r.Amount(QStringLiteral("iAmount"));
    f.rate = r.Double(QStringLiteral("iRate"));
    f.balance = r.Amount(QStringLiteral("iRAmount"));
    f.signDate = r.Date(QStringLiteral("dSignDate"));
    f.expireDate = r.Date(QStringLiteral("dExpireDate"));
    return f;
}

// ---- interest --------------------------------------------------------------

Money SuggestInterest(EngineContext &ctx, qint64 autoId, const QDate &date)
{
    const NoteFigures f = FiguresOf(ctx, autoId);
    // An unknown note, a zero rate or an invalid date suggests nothing.
    if (!f.found || f.rate == 0 || !date.isValid())
        return {};
    // Interest is face × rate% × days / 360 on the face amount. Example: face 10000 at 3.6 for 100
    // days gives 10000 × 0.036 × 100 / 360 = 100.
    const auto over = [&](const QDate &from) { return f.face.multipliedBy(f.rate / 100 * from.daysTo(date) / 360); };
    // Days before the last interest step are charged already.
    const QDate lastDate = lastInterestDate(ctx, f.link);
    // Once an interest step exists, the sign date is ignored. A date before that step gives 0
    // rather than negative interest.
    if (lastDate.isValid())
        return over(lastDate) >= Money() ? over(lastDate) : Money();
    if (f.signDate.isValid() && over(f.signDate) >= Money())
        return over(f.signDate);
    return {};
}

StepCheck CheckInterest(EngineContext &ctx, const StepNote &note, const InterestInput &in)
{
    StepCheck c = StepDate(ctx, in.date, QStringLiteral("计息日期输入不合法"), QStringLiteral("计息日期"));
    if (!c.ok())
        return c;
    // Receivables measure from the receipt date only, payables from the sign date only.
    const QString before = ctx.isReceivables()
                               ? beforeNote(note, c.date, {}, QStringLiteral("处理日期应大于等于收到日期"))
                               : beforeNote(note, c.date, QStringLiteral("处理日期应大于等于签发日期"));
    if (!before.isEmpty())
        return Refuse(before, StepField::Date);
    // FiguresOf rereads the note for its cLink. An interest date may equal the last one but not
    // precede it.
    const QDate lastDate = lastInterestDate(ctx, FiguresOf(ctx, note.autoId).link);
    if (lastDate.isValid() && c.date < lastDate)
        return Refuse(QStringLiteral("计息日期应大于等于上次计息日期"), StepField::Date);
    if (in.interest.trimmed().isEmpty())
        return Refuse(QStringLiteral("请您输入利息"), StepField::None);
    if (AmountOf(in.interest) <= Money())
        return Refuse(QStringLiteral("计息金额应大于0"), StepField::Interest);
    return c;
}

QString PostInterest(EngineContext &ctx, const StepNote &note, const InterestInput &in, QString *error)
{
    const StepCheck check = CheckInterest(ctx, note, in);
    return postChecked(ctx, note, check, QStringLiteral("9B"), [&](clsNoteCL &r) {
        r = requestOf(ctx, note, check.date);
        r.iLX = AmountOf(in.interest);
        return true;
    }, error);
}

// ---- transfer out ----------------------------------------------------------

QStringList TransferTypes(EngineContext &ctx)
{
    // The leading empty entry is the blank choice, so a list of size 1 means the side has no
    // class-2 type; the check and the post both rely on this offset.
    return QStringList{QString()} + typesOfClass2(ctx, sideLetter(ctx));
}

StepCheck CheckTransferOut(EngineContext &ctx, const StepNote &note, const TransferInput &in)
{
    // The amount is checked before the date, so a blank or zero amount is reported even when the
    // date is also wrong.
    if (AmountOf(in.amount).isZero())
        return Refuse(QStringLiteral("请您输入转出金额"), StepField::Amount);
    StepCheck c = StepDate(ctx, in.date, QStringLiteral("转出日期非法"), QStringLiteral("转出日期"));
    if (!c.ok())
        return c;
    const QString before = ctx.isReceivables()
                               ? beforeNote(note, c.date, {}, QStringLiteral("转出日期应大于等于收到日期"))
                               : beforeNote(note, c.date, QStringLiteral("转出日期应大于等于签发日期"));
    if (!before.isEmpty())
        return Refuse(before, StepField::Date);
    const QString words = ctx.isReceivables() ? QStringLiteral("应收单科目") : QStringLiteral("应付单科目");
    bool unknown = false;
    // The account must be a leaf, controlled by the open side and kept in local currency. An
    // unknown account is refused without focus; any other broken rule focuses the account.
    const QString account = CheckAccountRules(
        ctx, in.account,
        {{AccountRule::Leaf, words + QStringLiteral("应为末级科目")},
         {AccountRule::SideControlled,
          words + (ctx.isReceivables() ? QStringLiteral("应为应收受控科目") : QStringLiteral("应为应付受控科目"))},
         {AccountRule::Local, words + QStringLiteral("应为本币科目")}},
        &unknown);
    if (!account.isEmpty())
        return Refuse(account, unknown ? StepField::None : StepField::Account);
    // A document without a type could be neither numbered nor listed.
    if (TransferTypes(ctx).size() < 2)
        return Refuse((ctx.isReceivables() ? QStringLiteral("没有可用的应收单类型")
                                           : QStringLiteral("没有可用的应付单类型")),
                      StepField::Type);
    return c;
}

bool NotDueYet(EngineContext &ctx, qint64 autoId)
{
    const NoteFigures f = FiguresOf(ctx, autoId);
    // Only an expiry after the login date counts as not yet due; a missing note or one without
    // expiry returns false.
    return f.found && f.expireDate.isValid() && f.expireDate > ctx.values().dLoginDate;
}

QString PostTransferOut(EngineContext &ctx, const StepNote &note, const TransferInput &in, QString *error)
{
    const StepCheck check = CheckTransferOut(ctx, note, in);
    return postChecked(ctx, note, check, QStringLiteral("9C"), [&](clsNoteCL &r) {
        const QStringList types = TransferTypes(ctx);
        // A blank type picks the first real type at index 1, past the blank entry. The check above
        // has already refused a list without one.
        const QString name = in.typeName.trimmed().isEmpty() ? types.value(1) : in.typeName.trimmed();
        r = requestOf(ctx, note, check.date);
        r.CJsd.cVouchType = GetVouchTypeName(ctx, name, 1);
        r.CJsd.cVouchID = GetCancelNo(ctx, r.CJsd.cVouchType, ctx.values().cFlag);
        r.iJE = AmountOf(in.amount);
        r.iLX = AmountOf(in.interest);
        r.iFY = AmountOf(in.expense);
        // The request's own cVouchType is the side's settlement document type.
        r.cVouchType = SettleType(ctx);
        r.cCode = in.account.trimmed();
        return true;
    }, error);
}

// ---- discount --------------------------------------------------------------

Money DiscountNet(EngineContext &ctx, const StepNote &note, double discountRate, const QDate &discountDate,
                  bool *found)
{
    const NoteFigures f = FiguresOf(ctx, note.autoId);
    if (found)
        *found = f.found;
    if (!f.found)
        return {};
    // The maturity value grows the balance, not the face, by its rate over the days from sign to
    // expiry on a 360-day year; a zero rate keeps the balance.
    const Money atMaturity =
        f.rate == 0 ? f.balance
                    : f.balance + f.balance.multipliedBy(f.rate * f.signDate.daysTo(f.expireDate) / 360 / 100);
    // The bank discounts from the day it takes the note; a note already due
    // is not discounted at all.
    const qint64 days = qMax<qint64>(0, discountDate.daysTo(f.expireDate));
    // Example: balance 10000 at rate 0, discount rate 3.6, 90 days left: 10000 − 10000 × 3.6 × 90
    // / 360 / 100 = 10000 − 90 = 9910.00.
    return (atMaturity - atMaturity.multipliedBy(discountRate * days / 360 / 100)).rounded(2);
}

StepCheck CheckDiscount(EngineContext &ctx, const StepNote &note, const DiscountInput &in)
{
    // The bank is checked first, then the date. Unlike interest and transfer, both sides compare
    // the discount date with the sign date only.
    if (in.bank.trimmed().isEmpty())
        return Refuse(QStringLiteral("请您输入贴现银行"), StepField::Bank);
    StepCheck c = StepDate(ctx, in.date, QStringLiteral("贴现日期非法"), QStringLiteral("贴现日期"));
    if (!c.ok())
        return c;
    const QString before = beforeNote(note, c.date, QStringLiteral("贴现日期应大于等于签发日"));
    if (!before.isEmpty())
        return Refuse(before, StepField::Date);
    if (in.net.trimmed().isEmpty())
        return Refuse(QStringLiteral("请您输入贴现净额"), StepField::Net);
    if (AmountOf(in.net) <= Money())
        return Refuse(QStringLiteral("贴现净额应大于0"), StepField::Net);
    bool unknown = false;
    // The discount account must be a leaf in local currency and controlled by neither side.
    const QString account = CheckAccountRules(ctx, in.account,
                                              {{AccountRule::Leaf, QStringLiteral("本科目应为末级科目")},
                                               {AccountRule::NotAr, QStringLiteral("本科目不应是应收受控类型")},
                                               {AccountRule::NotAp, QStringLiteral("本科目不应是应付受控类型")},
                                               {AccountRule::Local, QStringLiteral("本科目应为本币科目")}},
                                              &unknown);
    if (!account.isEmpty())
        return Refuse(account, unknown ? StepField::None : StepField::Account);
    return c;
}

QString PostDiscount(EngineContext &ctx, const StepNote &note, const DiscountInput &in, QString *error)
{
    const StepCheck check = CheckDiscount(ctx, note, in);
    return postChecked(ctx, note, check, QStringLiteral("9D"), [&](clsNoteCL &r) {
        r = requestOf(ctx, note, check.date);
        r.cDwCode = in.bank.trimmed();
        r.iJE = AmountOf(in.net);
        r.iLX = AmountOf(in.interest);
        r.iFY = AmountOf(in.expense);
        r.iTXL = in.rate.trimmed().toDouble();
        r.cCode = in.account.trimmed();
        // The step points to no document: the account is no document number.
        r.CJsd.cVouchType = SettleType(ctx);
        return true;
    }, error);
}

// ---- return ----------------------------------------------------------------

QString ReturnPartyOf(EngineContext &ctx, qint64 autoId)
{
    // Takes the party of the latest return step, the highest sub-row ID with style 9E. It is shown
    // by name when GetVenName finds one, else by the stored code, and is empty when the note has
    // no such step.
    const QString vendor =
        ctx.db.Scalar(QStringLiteral("SELECT b.cBank FROM Ap_Note a INNER JOIN Ap_Note_Sub b ON a.cLink = b.cLink"
                                     " WHERE a.Auto_ID = ? AND b.cProcStyle = '9E' ORDER BY b.ID DESC LIMIT 1"),
                      {autoId})
            .toString()
            .trimmed();
    if (vendor.isEmpty())
        return {};
    const QString name = GetVenName(ctx, vendor, 0);
    return name.isEmpty() ? vendor : name;
}

Money ReturnAmountOf(EngineContext &ctx, qint64 autoId)
{
    // Unlike ReturnPartyOf, this takes the latest step row of any style; 0 when the note has no
    // step rows.
    KdReader r = ctx.db.Query(QStringLiteral("SELECT b.iAmount FROM Ap_Note a INNER JOIN Ap_Note_Sub b ON a.cLink = b.cLink"
                                             " WHERE a.Auto_ID = ? ORDER BY b.ID DESC LIMIT 1"),
                              {autoId});
    return r.Next() ? r.Amount(QStringLiteral("iAmount")) : Money();
}

QStringList ReturnTypes(EngineContext &ctx)
{
    // Uses the payables letter on either side, since the return books an AP document.
    return typesOfClass2(ctx, QStringLiteral("P"));
}

QString CheckReturnAccount(EngineContext &ctx, const QString &account)
{
    // Here the account must be AP-controlled, the reverse of CheckStepAccount's rule. No unknown
    // flag is asked, so an unknown account also focuses the account field.
    return CheckAccountRules(ctx, account,
                             {{AccountRule::Leaf, QStringLiteral("本科目应为末级科目")},
                              {AccountRule::ApControlled, QStringLiteral("本科目应是应付受控类型")},
                              {AccountRule::Local, QStringLiteral("本科目应为本币科目")}});
}

StepCheck CheckReturn(EngineContext &ctx, const StepNote &note, const ReturnInput &in)
{
    // The order is date, note dates, amount, party, types, account; each refusal focuses its own
    // field.
    StepCheck c = StepDate(ctx, in.date, QStringLiteral("日期非法"), QStringLiteral("退票日期"));
    if (!c.ok())
        return c;
    const QString before = beforeNote(note, c.date, QStringLiteral("退票日期应大于等于签发日"),
                                      QStringLiteral("退票日期应大于等于收到日期"));
    if (!before.isEmpty())
        return Refuse(before, StepField::Date);
    if (AmountOf(in.amount).isZero())
        return Refuse(QStringLiteral("请您输入退票金额"), StepField::Amount);
    // The payable document must belong to a vendor and have a type.
    if (GetVenName(ctx, in.party.trimmed(), 1).isEmpty())
        return Refuse(Text::NoVendor, StepField::Party);
    if (ReturnTypes(ctx).isEmpty())
        return Refuse(Text::NoReturnType, StepField::Type);
    const QString account = CheckReturnAccount(ctx, in.account);
    if (!account.isEmpty())
        return Refuse(account, StepField::Account);
    return c;
}

QString PostReturn(EngineContext &ctx, const StepNote &note, const ReturnInput &in, QString *error)
{
    const StepCheck check = CheckReturn(ctx, note, in);
    return postChecked(ctx, note, check, QStringLiteral("TP"), [&](clsNoteCL &r) {
        const QString name = in.typeName.trimmed().isEmpty() ? ReturnTypes(ctx).value(0) : in.typeName.trimmed();
        // requestOf replaces r below, so the document is built apart and added to the request only
        // after that assignment.
        clsDJ doc(QStringLiteral("AP"));
        doc.cDwCode = GetVenName(ctx, in.party.trimmed(), 1);
        // Both amount fields take the typed amount, which also becomes the request's iJE.
        doc.iAmount = doc.iAmount_f = AmountOf(in.amount);
        doc.cVouchType = GetVouchTypeName(ctx, name, 1, QStringLiteral("P"));
        doc.cVouchID = GetCancelNo(ctx, doc.cVouchType, QStringLiteral("AP"));
        r = requestOf(ctx, note, check.date);
        r.iJE = doc.iAmount;
        r.cCode = in.account.trimmed();
        r.CApVouchs.Add(doc);
        return true;
    }, error);
}

} // namespace Notes
