#pragma once

// The note steps after the settlement, without their dialogs: interest
// ("9B"), transfer out ("9C"), discount ("9D") and return ("TP"), each with
// its proposal, the checks of its OK and its posting through PostNoteProc.
// Discount and return are steps of received notes.

#include "kit/money.h"
#include "notes/notesettle.h"

#include <QDate>
#include <QString>
#include <QStringList>

struct EngineContext;

namespace Notes {

// The field a refusal sends the focus to.
enum class StepField { None, Date, Amount, Interest, Net, Account, Party, Bank, Type };

// A step's refusal: its message and field; empty when the step may post.
struct StepCheck
{
    QString message;
    StepField focus = StepField::None;
    QDate date;                         // the step's date once it passes
    bool ok() const { return message.isEmpty(); }
};

// The note as kept now: face, rate (percent), balance and dates.
struct NoteFigures
{
    bool found = false;
    QString link;
    Money face, balance;
    double rate = 0;
    QDate signDate, expireDate;
};
NoteFigures FiguresOf(EngineContext &ctx, qint64 autoId);

// A typed amount read in full, thousands separators included; blank is 0.
Money AmountOf(const QString &text);

// What a typed amount leaves of the balance: above it the difference is
// interest, below it expense.
struct Split
{
    Money interest, expense;
};
Split SplitOf(Money balance, Money amount);

// ---- interest --------------------------------------------------------------

// Face × rate × days / 360, the days counted from the note's last interest
// step or, when none lies before `date`, from its sign date; 0 when that
// is after `date` too, or the note bears no rate.
Money SuggestInterest(EngineContext &ctx, qint64 autoId, const QDate &date);

struct InterestInput
{
    QString date, interest;
};
StepCheck CheckInterest(EngineContext &ctx, const StepNote &note, const InterestInput &in);
// Checks and posts; the process number, "" with *error the refusal or
// "记账失败!".
QString PostInterest(EngineContext &ctx, const StepNote &note, const InterestInput &in, QString *error = nullptr);

// ---- transfer out ----------------------------------------------------------

// The side's document types a note can become (class 2), after an empty
// first entry.
QStringList TransferTypes(EngineContext &ctx);

struct TransferInput
{
    QString date, amount, interest, expense, account, typeName;
};
StepCheck CheckTransferOut(EngineContext &ctx, const StepNote &note, const TransferInput &in);
// The note falls due after the login date: the user is asked first.
bool NotDueYet(EngineContext &ctx, qint64 autoId);
// Posts a new document of the chosen type (the first one when none is
// chosen) under a freshly drawn number.
QString PostTransferOut(EngineContext &ctx, const StepNote &note, const TransferInput &in, QString *error = nullptr);

// ---- discount (received notes) ---------------------------------------------

// The net amount a bank pays: the value at maturity (balance plus the
// note's own interest from signing to maturity) less the discount from the
// discount date to maturity, both on a 360-day year. *found false when the
// note is gone.
Money DiscountNet(EngineContext &ctx, const StepNote &note, double discountRate, const QDate &discountDate,
                  bool *found = nullptr);

struct DiscountInput
{
    QString bank, date, rate, net, interest, expense, account;
};
StepCheck CheckDiscount(EngineContext &ctx, const StepNote &note, const DiscountInput &in);
QString PostDiscount(EngineContext &ctx, const StepNote &note, const DiscountInput &in, QString *error = nullptr);

// ---- return (received notes) -----------------------------------------------

// The vendor a note was last endorsed to, by name; "" when never endorsed.
QString ReturnPartyOf(EngineContext &ctx, qint64 autoId);
// The amount a return proposes: that of the note's latest step, the
// endorsement it gives back.
Money ReturnAmountOf(EngineContext &ctx, qint64 autoId);
// The payables document types of class 2.
QStringList ReturnTypes(EngineContext &ctx);
// The account checks of the return's account field ("" passes).
QString CheckReturnAccount(EngineContext &ctx, const QString &account);

struct ReturnInput
{
    QString date, party, amount, typeName, account;
};
StepCheck CheckReturn(EngineContext &ctx, const StepNote &note, const ReturnInput &in);
QString PostReturn(EngineContext &ctx, const StepNote &note, const ReturnInput &in, QString *error = nullptr);

namespace Text {
inline const QString NoVendor = QStringLiteral("退票单位不存在");
inline const QString NoReturnType = QStringLiteral("请您选择应付单类型");
}

namespace Detail {
// The step date: blank is the login date, an invalid text `invalid`; then
// the frame's checks with `words`.
StepCheck StepDate(EngineContext &ctx, const QString &text, const QString &invalid, const QString &words);
StepCheck Refuse(const QString &message, StepField focus);
}

} // namespace Notes
