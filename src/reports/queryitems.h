#pragma once

#include "kit/money.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

struct EngineContext;

// Query items of the report windows: the entries "全部" and code + two blanks
// + name of one dimension's objects, the code of an entry, code bounds of a
// query, number formats. The combos themselves are filled in reportsui.

inline const QString kAllItems = QStringLiteral("全部");

// A condition for a WHERE clause with its values bound ("" matches all).
struct SqlCondition
{
    QString sql;
    QVariantList values;
    bool isEmpty() const { return sql.isEmpty(); }
    // " AND " + sql, or "" for an empty condition.
    QString andClause() const { return sql.isEmpty() ? QString() : QStringLiteral(" AND ") + sql; }
};

// The code of a query-item entry: the text before its first blank, trimmed;
// "" for an entry without a blank ("全部", "").
QString GetItemCode(const QString &entry);
// The name part: from the first blank on, trimmed; the whole text trimmed
// when it has no blank.
QString GetItemName(const QString &entry);

// Number format of `decimals` places: "##0", "##0.00"; with thousands
// grouping "##,##0", "##,##0.00".
QString GetNumFormat(int decimals, bool thousands = false);
// A number in such a format ("" for 0, as the ledgers show it).
QString FormatNumber(double value, const QString &format);

// The condition of a code range on `column` (a program-chosen column):
// column >= from and/or column <= to; empty when both codes are empty.
SqlCondition CodeRangeWhere(const QString &column, const QString &from, const QString &to);

// The objects of a dimension for a query-item combo: "全部" first, then
// code + two blanks + name in code order. With `range` and a code given,
// only the codes in the range; without `range`, `selected` is the entry
// whose code or name equals `from` (the last such), -1 when none. A
// dimension without an archive lists "全部" alone.
struct ItemEntries
{
    QStringList entries;
    int selected = -1;
};
ItemEntries QueryItemEntries(const EngineContext &ctx, const QString &dimension, const QString &from,
                             const QString &to, bool range);

// Dimensions coded as hierarchies (classes, districts, departments): a code
// stands for itself and every code below it.
bool IsHierarchicalDimension(const QString &dimension);

// The code bounds of a query object or a detail object. `text` is strCX
// (strMX): in range mode "from to" split at the first blank, otherwise one
// code. `chosen` is the code of the entry picked in the window's combo
// ("" for 全部), which in range mode narrows the query to that object.
// A single hierarchical code (or a chosen entry of a hierarchical
// dimension) covers its sub-codes by prefix; any other single code matches
// itself only, so 01 never pulls in 010.
struct CodeBounds
{
    QString from;
    QString to;
    bool prefix = false;    // from is a code whose sub-codes count too
    bool exact = false;     // from is the only code
};
CodeBounds ItemBounds(const QString &text, bool range, const QString &dimension, const QString &chosen = {});
// The WHERE condition of bounds on a (checked) column.
SqlCondition BoundsWhere(const QString &column, const CodeBounds &bounds);

// Places of a dimension in the condition dialog's object and detail lists.
int QueryItemIndex(const QString &dimension);
int DetailItemIndex(const QString &dimension);

// 1 for Null or a value not below 0, -1 for a negative one.
int BalanceSign(const QVariant &value);

// A total of two groups (amount, foreign amount and three numbers each) and
// two closing numbers; ClearAmountRec zeroes them and leaves the text.
struct AmountRec
{
    QString cText;
    Money iAmount1, iAmount1_f;
    double n1a = 0, n1b = 0, n1c = 0;
    Money iAmount2, iAmount2_f;
    double n2a = 0, n2b = 0, n2c = 0;
    double nEnd1 = 0, nEnd2 = 0;
};
void ClearAmountRec(AmountRec &rec);
