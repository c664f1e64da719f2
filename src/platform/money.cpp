/*
 * Money holds an amount as a 64-bit count of ten-thousandths and converts it from doubles, texts
 * and variants, and back to text. Every conversion rounds half away from zero: a double first at
 * the fifth decimal and then to whole units, a text by its fifth decimal digit. roundUnits does
 * the rounding to fewer decimals that toString, rounded, multipliedBy and dividedBy share.
 */
#include "platform/money.h"

#include <cmath>

namespace {

std::int64_t pow10(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Rounds a value held in units of 10^-4 to the given number of decimals.
std::int64_t roundUnits(std::int64_t units, int decimals)
{
    if (decimals >= 4)
        return units;
    const std::int64_t step = pow10(4 - qMax(decimals, 0));
    const std::int64_t half = step / 2;
    // Example at two decimals: step is 100, so 26750 becomes (26750 + 50) / 100 * 100 = 26800, and
    // -26750 becomes -26800, both away from zero.
    const std::int64_t q = (units >= 0 ? units + half : units - half) / step;
    return q * step;
}

} // namespace

Money Money::fromDouble(double value)
{
    // Round at the fifth decimal first so that 2.675 stored as 2.67499999...
    // still counts as the 2.675 the user typed.
    const double scaled = std::round(value * Scale * 10.0) / 10.0;
    // Example: 2.675 gives round(267499.99...) = 267500, divided by 10 is 26750.0, so 26750 units.
    return fromUnits(static_cast<std::int64_t>(std::llround(scaled)));
}

Money Money::fromString(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    // Thousands separators are dropped wherever they appear; a blank text is accepted as the empty
    // amount.
    t.remove(QLatin1Char(','));
    if (ok)
        *ok = false;
    if (t.isEmpty()) {
        if (ok)
            *ok = true;
        return {};
    }
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    // Exponent notation goes through double and fromDouble instead of the digit parsing below.
    if (t.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        bool dok = false;
        const double d = t.toDouble(&dok);
        if (ok)
            *ok = dok;
        return dok ? fromDouble(negative ? -d : d) : Money();
    }
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? t : t.left(dot);
    QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    bool wok = true;
    const std::int64_t w = whole.isEmpty() ? 0 : whole.toLongLong(&wok);
    if (!wok || (frac.size() && !frac.front().isDigit()))
        return {};
    for (QChar c : std::as_const(frac))
        if (!c.isDigit())
            return {};
    // Keep five decimals, then round the fifth away from zero.
    frac = (frac + QStringLiteral("00000")).left(5);
    const std::int64_t f5 = frac.toLongLong();
    // Example: "1,234.56789" gives w 1234 and f5 56789, so 12340000 + 5678 + 1 = 12345679 units.
    std::int64_t units = w * Scale + f5 / 10 + (f5 % 10 >= 5 ? 1 : 0);
    if (ok)
        *ok = true;
    return fromUnits(negative ? -units : units);
}

Money Money::fromVariant(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Integers are whole amounts and are scaled to units; any other type goes through its
        // text.
        return fromUnits(value.toLongLong() * Scale);
    default:
        return fromString(value.toString());
    }
}

QString Money::toString(int decimals) const
{
    const std::int64_t r = roundUnits(m_units, decimals);
    const std::int64_t a = r < 0 ? -r : r;
    QString s = QString::number(a / Scale);
    if (decimals > 0) {
        const QString frac = QStringLiteral("%1").arg(a % Scale, 4, 10, QLatin1Char('0'));
        s += QLatin1Char('.') + frac.left(qMin(decimals, 4));
        for (int i = 4; i < decimals; ++i)
            s += QLatin1Char('0');
    }
    // The sign comes from the rounded value, so -0.004 at two decimals prints "0.00" with no
    // minus.
    return r < 0 ? QLatin1Char('-') + s : s;
}

QVariant Money::toVariant() const
{
    // Four-decimal text carries the whole stored precision with no binary double in between.
    return toString(4);
}

Money Money::rounded(int decimals) const
{
    return fromUnits(roundUnits(m_units, decimals));
}

Money Money::multipliedBy(double factor, int decimals) const
{
    // The product passes through a double, so fromDouble rounds it at the fifth decimal before it
    // is rounded to decimals.
    return fromDouble(toDouble() * factor).rounded(decimals);
}

Money Money::dividedBy(double divisor, int decimals) const
{
    if (divisor == 0.0)
        return {};
    return fromDouble(toDouble() / divisor).rounded(decimals);
}
