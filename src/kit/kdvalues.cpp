/*
 * Converts values between the engines' forms and the program's: fromEngine turns a raw column
 * value into Money or a number by its column, toMoney does so for a value being stored, and the
 * remaining KdValues functions read any value as text, integer, double, amount, flag or date for
 * the field accessors. Same and differs compare values, reusing date, flag and text so a lookup
 * matches what those accessors read. The unnamed helpers parse money texts on their digits and
 * refuse what is no number or overflows 64 bits instead of reading it as 0.
 */
#include "kit/kdvalues.h"

#include "kit/kderror.h"

#include <cmath>
#include <limits>

using KdBackend::ColumnKind;
using Variants::isAbsent;
using Variants::isIntegral;
using Variants::isNumber;

namespace {

bool isMoney(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<Money>();
}

// Unsigned decimal digits as a number, read in place: every amount of a
// list passes here. Digits other than 0-9 take Qt's reading, as before.
bool wholeOf(QStringView digits, qint64 *n)
{
    // An empty view gives 0; ASCII digits that overflow qint64 fail rather than wrap, and any
    // character outside 0-9 hands the whole view to toLongLong.
    qint64 value = 0;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9') {
            bool ok = false;
            *n = digits.toLongLong(&ok);
            return ok;
        }
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, qint64(u - u'0'), &value))
            return false;
    }
    *n = value;
    return true;
}

// "-123.5" as whole units rounded half away from zero, on the digits
// themselves; false for anything else or what does not fit.
bool roundedUnits(const QString &text, qint64 *units)
{
    // Only the first decimal decides the rounding: "-123.5" gives 124, then -124; "12.49" gives
    // 12; ".7" gives 1; "." alone is refused.
    QStringView t = QStringView(text).trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t = t.mid(1);
    }
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const QStringView whole = dot < 0 ? t : t.left(dot);
    const QStringView frac = dot < 0 ? QStringView() : t.mid(dot + 1);
    for (QChar c : whole)
        if (!c.isDigit())
            return false;
    for (QChar c : frac)
        if (!c.isDigit())
            return false;
    if (whole.isEmpty() && frac.isEmpty())
        return false;
    qint64 n = 0;
    if (!wholeOf(whole, &n))
        return false;
    // Checked before the increment below, which would overflow qint64.
    if (!frac.isEmpty() && frac.front() >= QLatin1Char('5') && n == std::numeric_limits<qint64>::max())
        return false;
    if (!frac.isEmpty() && frac.front() >= QLatin1Char('5'))
        ++n;
    *units = negative ? -n : n;
    return true;
}

// A double of whole units; one beyond the 64-bit range or not a number is
// refused rather than clamped or read as 0.
Money moneyOfDoubleUnits(double d)
{
    // The literal rounds to 2^63 as a double, so d >= limit refuses all above qint64's maximum
    // while -2^63 itself still fits.
    constexpr double limit = 9223372036854775807.0;   // 2^63: the first double that does not fit
    if (!std::isfinite(d))
        throw KdError(QStringLiteral("金额格式不正确"));
    if (d >= limit || d < -limit)
        Money::throwOutOfRange();
    return Money::fromUnits(std::llround(d));
}

// A money column's value: units as the engine returned them. A sum beyond
// the range (PostgreSQL's numeric) and a text that is no number (a file
// from elsewhere) are refused; a blank text is 0, as a null is.
Money moneyOfUnits(const QVariant &raw)
{
    // An integer here is already a count of units, whereas toMoney passes an integer to
    // Money::fromVariant, which scales it up as a whole amount.
    if (isIntegral(raw)) {
        if (raw.metaType().id() == QMetaType::ULongLong
            && raw.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            Money::throwOutOfRange();
        return Money::fromUnits(raw.toLongLong());
    }
    if (raw.metaType().id() == QMetaType::Double || raw.metaType().id() == QMetaType::Float)
        return moneyOfDoubleUnits(raw.toDouble());
    if (raw.metaType().id() == QMetaType::Bool)
        return Money::fromUnits(raw.toBool() ? 1 : 0);
    const QString text = raw.toString().trimmed();
    if (text.isEmpty())
        return {};
    qint64 units = 0;
    if (roundedUnits(text, &units))
        return Money::fromUnits(units);
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok)
        throw KdError(QStringLiteral("金额格式不正确"));
    return moneyOfDoubleUnits(d);
}

QVariant numericValue(const QString &text)
{
    // Text without a point that fits 64 bits stays qint64; "1e3" fails toLongLong and comes back
    // as the double 1000.
    if (!text.contains(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
    }
    if (text == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    return text.toDouble();
}

} // namespace

namespace KdValues {

QVariant fromEngine(const QVariant &raw, ColumnKind kind, bool money)
{
    // Most values are handed out as the engine gave them, a Null too.
    if (asGiven(kind, money))
        return raw;
    // A null money value still becomes a Money-typed variant, so a money column hands out one type
    // whether null or not.
    if (isAbsent(raw))
        return money ? QVariant(QMetaType::fromType<Money>()) : raw;
    if (money)
        return QVariant::fromValue(moneyOfUnits(raw));
    if (kind == ColumnKind::Numeric)
        return numericValue(raw.toString());
    return raw;
}

QVariant toMoney(const QVariant &value, const QString &field)
{
    if (isAbsent(value))
        return QVariant(QMetaType::fromType<Money>());
    if (isMoney(value))
        return value;
    // A flag goes in as the int 0 or 1, so true stores as the amount 1.
    if (isNumber(value) || value.metaType().id() == QMetaType::Bool)
        return QVariant::fromValue(Money::fromVariant(value.metaType().id() == QMetaType::Bool ? QVariant(int(value.toBool()))
                                                                                               : value));
    bool ok = false;
    const Money money = Money::fromString(value.toString(), &ok);
    if (!ok)
        throw KdError(QStringLiteral("字段“%1”的值不是金额").arg(field));
    return QVariant::fromValue(money);
}

QDate date(const QVariant &v)
{
    if (isAbsent(v))
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    case QMetaType::QString:
        return Variants::dateOfText(v.toString());
    default:
        return {};
    }
}

QDateTime dateTime(const QVariant &v)
{
    if (isAbsent(v))
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    const QDate day = date(v);
    if (!day.isValid())
        return {};
    const QString t = v.metaType().id() == QMetaType::QString ? v.toString().trimmed() : QString();
    // A QDate or a text of ten characters or fewer gives midnight; a longer "yyyy-MM-dd HH:mm:ss"
    // has its eleventh character set to 'T' and is read as ISO.
    if (t.size() <= 10)
        return day.startOfDay();
    QString iso = t;
    iso[10] = QLatin1Char('T');
    return QDateTime::fromString(iso, Qt::ISODateWithMs);
}

qint64 whole(const QVariant &v)
{
    if (isAbsent(v))
        return 0;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isIntegral(v))
        return v.toLongLong();
    // Money rounds as a whole amount, not as its units: 12.5 gives 13.
    if (isMoney(v))
        return std::llround(v.value<Money>().toDouble());
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) {
        const double d = v.toDouble();
        return std::isfinite(d) ? std::llround(d) : 0;
    }
    // Integer parsing comes first so large values keep every digit; then a double rounded half
    // away from zero ("12.6" gives 13); anything else is 0.
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok)
        return n;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? std::llround(d) : 0;
}

double number(const QVariant &v)
{
    if (isAbsent(v))
        return 0.0;
    if (isMoney(v))
        return v.value<Money>().toDouble();
    if (isNumber(v) || v.metaType().id() == QMetaType::Bool)
        return v.toDouble();
    return v.toString().trimmed().toDouble();
}

Money amount(const QVariant &v, const QString &field)
{
    if (isAbsent(v))
        return {};
    if (isMoney(v))
        return v.value<Money>();
    if (isIntegral(v) || v.metaType().id() == QMetaType::Bool)
        throw KdError(QStringLiteral("字段“%1”不是金额字段").arg(field));
    return Money::fromVariant(v);
}

bool flag(const QVariant &v)
{
    if (isAbsent(v))
        return false;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    if (isMoney(v))
        return !v.value<Money>().isZero();
    if (isNumber(v))
        return v.toDouble() != 0.0;
    const QString t = v.toString().trimmed();
    // Among words only "true", in any case, counts; "yes" is false, while "1" or "0.5" are true by
    // value.
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && d != 0.0;
}

QString text(const QVariant &v)
{
    // A string is handed out from the variant's own storage with no conversion, and a null string
    // stays null.
    if (v.metaType().id() == QMetaType::QString)
        return v.isNull() ? QString() : *static_cast<const QString *>(v.constData());
    if (isAbsent(v))
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        if (isMoney(v))
            return v.value<Money>().toString(4);
        return v.toString();
    }
}

bool same(const QVariant &stored, const QVariant &sought)
{
    if (isAbsent(sought))
        return isAbsent(stored);
    if (isAbsent(stored))
        return false;
    switch (sought.metaType().id()) {
    case QMetaType::QDate:
        return date(stored) == sought.toDate();
    case QMetaType::QDateTime:
        return dateTime(stored) == sought.toDateTime();
    case QMetaType::Bool:
        return flag(stored) == sought.toBool();
    default:
        break;
    }
    if (isNumber(sought)) {
        // Only two integers compare exactly; other numbers meet as Money at four decimals, and a
        // stored text counts only if it reads as an amount: sought 2.5 matches stored "2.50".
        if (isIntegral(sought) && isIntegral(stored))
            return stored.toLongLong() == sought.toLongLong();
        bool ok = isNumber(stored);
        if (!ok)
            Money::fromString(stored.toString(), &ok);
        return ok && Money::fromVariant(stored) == Money::fromVariant(sought);
    }
    // Everything else compares as text prints it: exactly, case and trailing blanks included.
    return text(stored) == text(sought);
}

bool differs(const QVariant &a, const QVariant &b)
{
    if (isAbsent(a) || isAbsent(b))
        return isAbsent(a) != isAbsent(b);
    // A change of type counts as a difference even for an equal value, so an int 1 against a
    // qint64 1 is written again.
    if (a.metaType() != b.metaType())
        return true;
    return a != b;
}

} // namespace KdValues
