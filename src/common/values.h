#pragma once

#include "kit/money.h"

#include <QString>
#include <QVariant>

// Between a code and its name where a field or a list shows both.
inline const QString kCodeNameGap = QStringLiteral("  ");

// ---- nulls of database values ------------------------------------------
QVariant NullToZero(const QVariant &value);     // 0 for a null, else unchanged
QString NullToEmpty(const QVariant &value);     // "" for a null, else its text
QVariant EmptyToNull(const QString &text);      // a null text for "", else the text

// ---- texts ---------------------------------------------------------------
// True when the text reads as an amount of money ("" and "abc" do not).
bool IsNumText(const QString &text);

// A typed number, thousands separators read, "" as 0. False (and *value
// unusable) for a text that is no finite number: letters, a second point,
// "inf", "nan".
bool ReadNumber(const QString &text, double *value);

// A typed number as the fields hold it: 0 for "" or a text that is none.
double NumberOf(const QString &text);
// Both read the full-width digits of Chinese input methods as digits.

// The refusal of a text that is no number in a field that takes one:
// the plain caption, then "必须是数字，请重新输入。".
QString NotANumberRefusal(const QString &caption);

// A note's interest rate as typed, in percent: the number before a "%"
// (the whole text without one), "" as 0. Above 100% is a rate no note
// carries, and one whose interest no amount could hold.
enum class NoteRateFault { None, NotNumber, Negative, TooLarge };
NoteRateFault ReadNoteRate(const QString &typed, double *rate);
// The field's refusal of a fault ("票面利率不能为负数，请重新输入。", ...).
QString NoteRateRefusal(NoteRateFault fault);

// True when a stored text reads as a Boolean True: a number other than 0,
// or "True" in any case.
bool ReadsTrue(const QString &text);

// The text of a combo entry: code, two blanks, name.
QString CodeNameText(const QString &code, const QString &name);

// The code of a combo text "code  name": leading blanks dropped, then
// everything before the first blank.
QString GetCodePart(const QString &text);

// 1-based position of the last occurrence of `sought` (occurrences may
// overlap); 0 when it does not occur, the text's length when `sought` is "".
int InStrLast(const QString &text, const QString &sought);

// Level of a code in a coding scheme of per-level digit counts ("2223"):
// the level whose digits end exactly at the code's length, else 0.
int GetCodeGrade(const QString &code, const QString &scheme);

// ---- numbers -------------------------------------------------------------
// The value rounded half away from zero to `decimals` places, as plain text
// with exactly that many decimals and no grouping ("-2.68").
QString RoundedNumberText(double value, int decimals);

// The same rounding, as money.
Money RoundedMoney(double value, int decimals);

// A number (or numeric text) with exactly `decimals` decimals; "" for a
// value that is not a number and, with 0 decimals, for one that rounds to 0.
QString FormatFixed(const QVariant &value, int decimals);

// A number with `decimals` decimals: all of them when `fixed`, otherwise
// without trailing zeros (2.50 shows as 2.5, 2.00 as 2).
QString FormatDec(double value, int decimals, bool fixed);
