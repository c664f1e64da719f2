#pragma once

// Amounts written as text in the tests, exact to the ten-thousandth.

#include "kit/money.h"

#include <QString>
#include <QVariant>

inline Money m(const char *text) { return Money::fromString(QLatin1String(text)); }
inline Money m(const QString &text) { return Money::fromString(text); }

// An amount to bind for a money column (never a double).
inline QVariant mv(const char *text) { return QVariant::fromValue(m(text)); }
