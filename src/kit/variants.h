#pragma once

#include <QDate>
#include <QVariant>

// What kind of value a database or a caller handed over.
namespace Variants {

bool isIntegral(const QVariant &value);     // integers of any width
bool isIntegralType(int typeId);            // the same, by the type id
bool isNumber(const QVariant &value);       // integers, floating point and Money
bool isAbsent(const QVariant &value);       // invalid or Null

// The day of a 'YYYY-MM-DD' text, the way SQLite keeps dates, optionally
// followed by a time after ' ' or 'T'; invalid for any other text.
QDate dateOfText(const QString &text);

} // namespace Variants
