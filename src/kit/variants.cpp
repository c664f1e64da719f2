/*
 * Classifies QVariant values by type id and reads the day from a database date text. isAbsent
 * rests on typeUnlessNull, and dateOfText reads digits by hand before falling back to
 * QDate::fromString.
 */
#include "kit/variants.h"

#include "kit/money.h"
#include "kit/varianttype.h"

namespace Variants {

bool isIntegral(const QVariant &value)
{
    return isIntegralType(value.metaType().id());
}

bool isIntegralType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant &value)
{
    const int type = value.metaType().id();
    return isIntegral(value) || type == QMetaType::Double || type == QMetaType::Float
        || value.metaType() == QMetaType::fromType<Money>();
}

bool isAbsent(const QVariant &value)
{
    return typeUnlessNull(value) == QMetaType::UnknownType;
}

QDate dateOfText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A text longer than ten characters must carry its time after a space or 'T', so "2026-04-01x"
    // is refused before either parse.
    if (trimmed.size() > 10 && trimmed.at(10) != QLatin1Char(' ') && trimmed.at(10) != QLatin1Char('T'))
        return {};
    // Every date a database gives back has this shape; reading it by hand
    // spares the format parser, which costs more than the row it is in.
    const auto digits = [&](int from, int count) {
        // Gives -1 on any non-digit, which sends the text on to the format parser below.
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const QChar c = trimmed.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };
    if (trimmed.size() >= 10 && trimmed.at(4) == QLatin1Char('-') && trimmed.at(7) == QLatin1Char('-')) {
        const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
        if (year >= 0 && month >= 0 && day >= 0)
            return QDate(year, month, day);
    }
    // Reached when the dashes are out of place or a field is not all digits; only the first ten
    // characters are read.
    return QDate::fromString(trimmed.left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace Variants
