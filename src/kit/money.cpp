#include "kit/money.h"
#include "kit/numbertext.h"

#include "kit/kderror.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace {

constexpr int MaxDecimals = 4;

__extension__ typedef __int128 Wide;

std::int64_t pow10(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Rounds a value held in units of 10^-4 to the given number of decimals.
// Wide enough that rounding the largest count up cannot wrap.
Wide roundUnits(std::int64_t units, int decimals)
{
    if (decimals >= MaxDecimals)
        return units;
    const std::int64_t step = pow10(MaxDecimals - qMax(decimals, 0));
    const std::int64_t half = step / 2;
    const Wide wide = units;
    const Wide q = (wide >= 0 ? wide + half : wide - half) / step;
    return q * step;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(QStringView text)
{
    for (QChar c : text)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

// Chinese input methods type full-width digits, point, comma and signs.
QChar narrowed(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0xFF10 && u <= 0xFF19)
        return QChar(char16_t(u'0' + (u - 0xFF10)));
    switch (u) {
    case 0xFF0E: return QLatin1Char('.');
    case 0xFF0C: return QLatin1Char(',');
    case 0xFF0D: return QLatin1Char('-');
    case 0xFF0B: return QLatin1Char('+');
    default: return c;
    }
}

// "1,234,567" groups of three after the first; no separators: any digits.
bool wellGrouped(QStringView whole)
{
    if (!whole.contains(QLatin1Char(',')))
        return allDigits(whole);
    const QList<QStringView> groups = whole.split(QLatin1Char(','));
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QStringView g = groups.at(i);
        const bool sized = i == 0 ? g.size() >= 1 && g.size() <= 3 : g.size() == 3;
        if (!sized || !allDigits(g))
            return false;
    }
    return true;
}

// A decimal text ("-12.345", "1.5e3") rounded half away from zero to
// `decimals` places and returned in units of 10^-4. Works on the digits
// themselves, so no binary fraction and no second rounding gets in.
// False for anything that is not a number or does not fit.
bool decimalToUnits(QStringView text, int decimals, std::int64_t *units)
{
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
    }
    int exponent = 0;
    const qsizetype e = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e >= 0) {
        bool ok = false;
        exponent = text.mid(e + 1).toInt(&ok);
        if (!ok || qAbs(exponent) > 100)
            return false;
        text = text.left(e);
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QStringView whole = dot < 0 ? text : text.left(dot);
    const QStringView frac = dot < 0 ? QStringView() : text.mid(dot + 1);
    if (whole.size() + frac.size() == 0 || !allDigits(whole) || !allDigits(frac))
        return false;

    // The digits of whole and fraction in a row, zeros after them: digits
    // [0 .. kept) make the whole count of 10^-decimals; digit kept rounds it.
    // Read in place: every posted line's price passes here.
    const auto digit = [&](qsizetype i) -> int {
        if (i < whole.size())
            return whole[i].unicode() - '0';
        i -= whole.size();
        return i < frac.size() ? frac[i].unicode() - '0' : 0;
    };
    const qsizetype kept = whole.size() + exponent + decimals;
    if (kept < 0) {
        *units = 0;
        return true;
    }
    qsizetype first = 0;
    while (first + 1 < kept && digit(first) == 0)
        ++first;
    if (kept - first > 18)
        return false;
    std::int64_t result = 0;
    for (qsizetype i = first; i < kept; ++i)
        result = result * 10 + digit(i);
    if (digit(kept) >= 5)
        ++result;
    if (__builtin_mul_overflow(result, pow10(MaxDecimals - decimals), &result))
        return false;
    *units = negative ? -result : result;
    return true;
}

// A double as the decimal it was written as: fifteen significant digits
// hold any decimal a double can, so 2.675 reads as 2.675, not 2.67499999...
// Not a number gives 0; a number beyond the range throws.
std::int64_t doubleToUnits(double value, int decimals)
{
    std::int64_t units = 0;
    if (!std::isfinite(value))
        return 0;
    if (!decimalToUnits(QString::number(value, 'g', 15), qBound(0, decimals, MaxDecimals), &units))
        Money::throwOutOfRange();
    return units;
}

} // namespace

Money Money::fromDouble(double value)
{
    return fromUnits(doubleToUnits(value, MaxDecimals));
}

QString NarrowedNumberText(const QString &text)
{
    QString t = text;
    for (QChar &c : t)
        c = narrowed(c);
    return t;
}

Money Money::fromString(const QString &text, bool *ok)
{
    QString t = NarrowedNumberText(text.trimmed());
    // Plain decimals only: a sign, digits grouped by commas or not, a point
    // and decimals. No exponent; digits of other scripts are refused, never
    // read as 0.
    QStringView body(t);
    if (body.startsWith(QLatin1Char('-')) || body.startsWith(QLatin1Char('+')))
        body = body.mid(1);
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    const QStringView whole = dot < 0 ? body : body.left(dot);
    const QStringView frac = dot < 0 ? QStringView() : body.mid(dot + 1);
    std::int64_t units = 0;
    bool parsed = t.isEmpty();
    if (!parsed && wellGrouped(whole) && allDigits(frac)) {
        t.remove(QLatin1Char(','));
        parsed = decimalToUnits(t, MaxDecimals, &units) && fromUnits(units).fitsColumn();
    }
    if (ok)
        *ok = parsed;
    return parsed ? fromUnits(units) : Money();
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
    case QMetaType::ULongLong: {
        std::int64_t units = 0;
        const bool fits = value.metaType().id() != QMetaType::ULongLong
                          || value.toULongLong() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
        if (!fits || __builtin_mul_overflow(value.toLongLong(), Scale, &units))
            throwOutOfRange();
        return fromUnits(units);
    }
    default:
        return fromString(value.toString());
    }
}

void Money::throwOutOfRange()
{
    throw KdError(QStringLiteral("金额超出范围"));
}

QString fixedPointText(std::uint64_t count, int decimals, bool grouped, bool negative)
{
    // Written digit by digit: reports print figures for every cell of
    // hundreds of thousands of lines.
    Q_ASSERT(decimals <= 30);   // 20 digits, 6 separators and a point fit besides
    const int shown = qMax(decimals, 0);
    char16_t digits[64];
    int start = int(std::size(digits));
    for (int place = 0; place <= shown || count != 0; ++place) {
        if (place == shown && shown > 0)
            digits[--start] = u'.';
        else if (grouped && place > shown && (place - shown) % 3 == 0)
            digits[--start] = u',';
        digits[--start] = char16_t(u'0' + count % 10);
        count /= 10;
    }
    QString s;
    s.reserve(int(std::size(digits)) - start + 1);
    if (negative)
        s += QLatin1Char('-');
    s.append(reinterpret_cast<const QChar *>(digits + start), int(std::size(digits)) - start);
    return s;
}

namespace {

// The text of an amount rounded to `decimals`; beyond four decimals zeros.
QString printed(std::int64_t units, int decimals, bool grouped)
{
    const Wide r = roundUnits(units, decimals);
    const Wide a = r < 0 ? -r : r;
    const int shown = qBound(0, decimals, MaxDecimals);
    QString s = fixedPointText(static_cast<std::uint64_t>(a / pow10(MaxDecimals - shown)), shown, grouped, r < 0);
    for (int i = shown; i < decimals; ++i)
        s += QLatin1Char('0');
    return s;
}

} // namespace

QString Money::toString(int decimals) const
{
    return printed(m_units, decimals, false);
}

QString Money::toGroupedString(int decimals) const
{
    return printed(m_units, decimals, true);
}

QString Money::toGroupedOrBlank(int decimals) const
{
    return isZero() ? QString() : toGroupedString(decimals);
}

QVariant Money::toVariant() const
{
    return QVariant::fromValue(*this);
}

Money Money::rounded(int decimals) const
{
    const Wide r = roundUnits(m_units, decimals);
    if (r > std::numeric_limits<std::int64_t>::max() || r < std::numeric_limits<std::int64_t>::min())
        throwOutOfRange();
    return fromUnits(std::int64_t(r));
}

namespace {

// A product that is not a number is no amount: taken as 0 it would book a
// balance away without a word.
Money productOf(double value, int decimals)
{
    if (!std::isfinite(value))
        Money::throwOutOfRange();
    return Money::fromUnits(doubleToUnits(value, decimals));
}

} // namespace

Money Money::multipliedBy(double factor, int decimals) const
{
    return productOf(toDouble() * factor, decimals);
}

Money Money::dividedBy(double divisor, int decimals) const
{
    if (divisor == 0.0)
        return {};
    return productOf(toDouble() / divisor, decimals);
}
