#pragma once

// The bad-debt provision's parameters (Ar_BadPara, one row): rate,
// opening balance, provision subject and counter subject, for the method
// the account options hold. The bands of the aging method are an interval
// table of their own (IntervalSettings).

#include "kit/shownrows.h"
#include "settings/shownoptions.h"

#include <QString>

struct EngineContext;

struct BadDebtParams
{
    int method = 0;            // iBadAccDeal as stored: 1, 2 percentages, 3 aging, other: none
    bool stored = false;       // a row of this method exists
    QString rate;              // percent as shown ("0.500" for 0.005)
    QString opening;           // "####0.00"
    QString provisionCode;     // cHzCode
    QString counterCode;       // cDyCode
    QString readOnlyReason;    // why the parameters cannot change; "" when they can
    ShownRows rows;            // the table as read, compared by the confirmation
    ShownOptions options;      // the options the method was read from, compared too
};

// What the page typed, for a confirmation.
struct BadDebtInput
{
    QString rate;              // ignored for the aging method
    QString opening;
    QString provisionCode;
    QString counterCode;
    int bands = 0;             // rows of the band grid, open one included
};

struct BadDebtVerdict
{
    enum Field { None, Rate, Opening, ProvisionSubject, CounterSubject };
    QString message;           // the refusal, or "储存完毕"
    bool saved = false;
    Field field = None;        // the field to go back to (emptied for a subject)
    bool question = false;     // asked with the question icon
};

namespace BadDebt {
bool ShowsRate(int method);
bool ShowsBands(int method);
BadDebtParams Load(const EngineContext &ctx);
// The reason the parameters of `method` are read-only: a provision or a bad debt this year.
QString ReadOnlyReason(const EngineContext &ctx, int method);
// The subject fields as they are left: "" or the refusal; *code the code.
QString CheckSubjectField(const EngineContext &ctx, const QString &text, QString *code);
// Checks the input and writes what the user changed from `shown` (the page
// as loaded) in one transaction, for the method `shown` read; `shown` then
// holds what was written. A confirmation sets the running provision balance
// to the opening balance: it is refused once a provision or a bad debt has
// moved that balance, and when another user changed the parameters or the
// method since `shown` was read. Throws KdError.
BadDebtVerdict Confirm(EngineContext &ctx, const BadDebtInput &input, BadDebtParams &shown);
} // namespace BadDebt
