#pragma once

// The steps of a note, without their dialogs: the frame every step shares
// (the note read from its register row, the step date's checks, the
// posting through PostNoteProc) and the settlement at maturity ("9A").

#include "common/helddocument.h"
#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

struct EngineContext;
struct clsNoteCL;

namespace Notes {

// The note of a step as its dialog works from it, read as stored once the
// register holds its row lock: type ("51" or "50"), number, Auto_ID, sign
// and receipt dates, and the balance every amount of the step is worked
// out on; `held` watches the note from this read on and is asked inside
// the posting. `found` false when the note is gone.
struct StepNote
{
    bool found = false;
    QString type, number;
    qint64 autoId = 0;
    QDate signDate, receiptDate;
    std::optional<Money> balance;
    HeldDocument held;
};
StepNote StepNoteOf(EngineContext &ctx, qint64 autoId);

// Books the step through PostNoteProc on the note's balance as the dialog
// read it, refused inside its transaction when the note's hold no longer
// stands or the balance is another now; a note without a hold is refused
// at once. The process number, "" with *error "记账失败!" (the reason in
// ctx.messages).
QString PostStep(EngineContext &ctx, const QString &procStyle, clsNoteCL request, const StepNote &note,
                 QString *error = nullptr);

// The frame's date checks with the step's words ("结算日期", "计息日期", ...):
// outside the year, before the start month, in a closed month, after the
// login date; then before the note's sign date ("处理日期应大于等于签发日期").
// "" when the date passes.
QString CheckStepDate(EngineContext &ctx, const QDate &date, const QString &words, const StepNote &note,
                      bool *beforeSign = nullptr);

// The general ledger's subject of a code, as kept.
struct StepSubject
{
    bool found = false;
    bool leaf = false;
    QString currency, ctrlSys;
};
StepSubject SubjectOfCode(EngineContext &ctx, const QString &code);

// One rule an account typed into a step must keep, with the step's message.
struct AccountRule
{
    enum Kind { Leaf, Local, NotAr, NotAp, SideControlled, ApControlled } kind;
    QString message;
};
// The account's first broken rule in the order given ("" when blank or when
// it keeps them all); an unknown account is refused first with "科目…不存在",
// and *unknown says so.
QString CheckAccountRules(EngineContext &ctx, const QString &account, std::initializer_list<AccountRule> rules,
                          bool *unknown = nullptr);

// The checks of an account typed into a step ("" passes): known, a leaf,
// controlled by neither side, kept in the local currency.
QString CheckStepAccount(EngineContext &ctx, const QString &account, const QString &words);

// A settlement as typed: the date (blank: the login date), amount, interest,
// expense and an optional account.
struct Settlement
{
    QString date, amount, interest, expense, account;
};

// The note's balance after the settlement: balance − amount + interest −
// expense, read from the note now; refused below 0 (−0.001).
Money BalanceAfter(EngineContext &ctx, const StepNote &note, const Settlement &s, Money *balance = nullptr);

enum class SettleField { None, Date, Amount, Account };

// The checks of the settlement's OK in their order; "" when it may be
// posted, with *date the step's date.
QString CheckSettlement(EngineContext &ctx, const StepNote &note, const Settlement &s, QDate *date,
                        SettleField *focus = nullptr);

// Checks and posts the settlement; the process number, "" with *error the
// refusal (or "记账失败!" when the posting failed).
QString PostSettlement(EngineContext &ctx, const StepNote &note, const Settlement &s, QString *error = nullptr);

namespace Text {
inline const QString PostFailed = QStringLiteral("记账失败!");
}

} // namespace Notes
