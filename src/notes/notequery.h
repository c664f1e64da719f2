#pragma once

// The note query conditions without their dialog: the typed fields turned
// into one statement over the side's note view, every value bound.

#include <QString>
#include <QStringList>
#include <QVariantList>

struct EngineContext;

namespace Notes {

// The fields as typed; counterparty, endorser, department and person as
// codes or names, amounts and rates as text, dates in any form
// NormalizeDate takes. The endorser, endorsed amount and receipt dates
// count on the receivables side only.
struct NoteConditions
{
    QString kindName;                   // "", "商业承兑汇票" or "银行承兑汇票"
    QString numberFrom, numberTo;
    QString dw;
    QString faceFrom, faceTo;
    QString endorser;
    QString endorsedFrom, endorsedTo;
    QString bank;
    QString signFrom, signTo;
    QString dept;
    QString expireFrom, expireTo;
    QString person;
    QString receiptFrom, receiptTo;
    QString state;                      // an item of NoteStates()
    QString expenseFrom, expenseTo;
    QString rateFrom, rateTo;
    QString interestFrom, interestTo;
};

// The processing states of the side, the blank (every note) first and
// "未处理" last.
QStringList NoteStates(bool receivables);

// Where a refusal sends the focus.
enum class FindField { None, NumberFrom, Dept, SignFrom, ExpireFrom, ReceiptTo, ExpenseFrom };

struct NoteStatement
{
    QString sql;
    QVariantList params;
};

// The statement of the conditions, the rows of a note together and in
// step order; "" when it may run, else the refusal and its field.
QString BuildNoteQuery(const EngineContext &ctx, const NoteConditions &c, NoteStatement &out,
                       FindField *focus = nullptr);

// Note numbers in the order a user reads them: two numbers of digits only
// by their value ("99" before "100"), any other text as text.
int CompareNoteNumbers(const QString &a, const QString &b);

} // namespace Notes
