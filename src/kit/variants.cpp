#include "kit/variants.h"

#include "kit/money.h"

namespace Variants {

bool isIntegral(const QVariant &value)
{
    switch (value.metaType().id()) {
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
    return !value.isValid() || value.isNull();
}

QDate dateOfText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() > 10 && trimmed.at(10) != QLatin1Char(' ') && trimmed.at(10) != QLatin1Char('T'))
        return {};
    return QDate::fromString(trimmed.left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace Variants
