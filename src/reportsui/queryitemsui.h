#pragma once

#include <QString>

class QComboBox;
class QLineEdit;

// The query-item and month combos of the report dialogs and windows.

// The account's periods, the login month chosen: index + 1 is the period.
void FillMonthCombo(QComboBox *combo);
// The same for the to-list of a pair; the from-list is not read.
void FillMonthComboTo(QComboBox *fromCombo, QComboBox *toCombo);
// A month pair stays in order: a first month chosen after the last moves
// the last to it, a last month chosen before the first moves the first.
void KeepMonthPair(QComboBox *fromCombo, QComboBox *toCombo, bool fromChosen);

// "全部" and the objects of a dimension (QueryItemEntries); without
// `range`, the entry whose code or name is `from` is then chosen, which
// (as a user's choice) makes a result window build. The combo is filled
// without signals, so only that choice is seen.
void FillItemCombo(const QString &dimension, QComboBox *combo, const QString &from, const QString &to = {},
                   bool range = false);

// The general ledger's lists: subjects controlled by customers (kind 15)
// or vendors (16), "code name", appended; the book formats a subject allows
// (all four without one), the combo cleared first.
void FillSubjList(QComboBox *combo, int kind);
void FillBookFormats(QComboBox *combo, const QString &subject = {});

// A key filter for amount fields: lets the key (a key code, 0 refused)
// through or refuses it, by the text, caret and selection of `field`.
// Signs only at the start and once (never with `noSign`), one point, at
// most `decimals` decimals and `maxLength` characters; after the integer
// digits are full a point follows by itself (`autoPoint` set true).
void NumericKeyFilter(int &keyCode, const QLineEdit *field, bool noSign = false, int maxLength = 16,
                      int decimals = 2, bool *autoPoint = nullptr);
