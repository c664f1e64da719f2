#pragma once

#include <QVariant>

// What kind of value a database or a caller handed over.
namespace Variants {

bool isIntegral(const QVariant &value);     // integers of any width
bool isNumber(const QVariant &value);       // integers, floating point and Money
bool isAbsent(const QVariant &value);       // invalid or Null

} // namespace Variants
