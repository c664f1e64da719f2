/*
 * Reads and formats the numbers, codes and flags that fields and database rows hold as text or
 * variants. Typed text is narrowed by NarrowedNumberText and stripped of commas before parsing.
 * All rounding goes through RoundedNumberText, which RoundedMoney, FormatFixed and FormatDec build
 * on, so they all round the same way.
 */
#include "common/values.h"

#include "kit/kdtextwidths.h"
#include "kit/numbertext.h"
#include "kit/variants.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

std::optional<double> numberOf(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toDouble();
    if (Variants::isNumber(value))
        return value.toDouble();
    switch (value.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        QString text = value.toString().trimmed();
        text.remove(QLatin1Char(','));
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QVariant NullToZero(const QVariant &value)
{
    return value.isNull() ? QVariant(0) : value;
}

QString NullToEmpty(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

QVariant EmptyToNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

bool IsNumText(const QString &text)
{
    bool ok = false;
    Money::fromString(text, &ok);
    // Money::fromString must accept the text and the text must also hold a digit, so text that
    // parses but has no digit is refused.
    return ok && std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

bool ReadNumber(const QString &text, double *value)
{
    QString plain = NarrowedNumberText(text.trimmed());
    plain.remove(u',');
    // Text that is empty after trimming reads as 0 and succeeds. On failure *value is still
    // written.
    if (plain.isEmpty()) {
        *value = 0;
        return true;
    }
    bool ok = false;
    *value = plain.toDouble(&ok);
    return ok && std::isfinite(*value);
}

double NumberOf(const QString &text)
{
    QString plain = NarrowedNumberText(text.trimmed());
    plain.remove(u',');
    return plain.toDouble();
}

QString NotANumberRefusal(const QString &caption)
{
    return PlainCaption(caption) + QStringLiteral("必须是数字，请重新输入。");
}

NoteRateFault ReadNoteRate(const QString &typed, double *rate)
{
    *rate = 0;
    double value = 0;
    if (!ReadNumber(typed.section(u'%', 0, 0), &value))
        return NoteRateFault::NotNumber;
    if (value < 0)
        return NoteRateFault::Negative;
    if (value > 100)
        return NoteRateFault::TooLarge;
    *rate = value;
    return NoteRateFault::None;
}

QString NoteRateRefusal(NoteRateFault fault)
{
    switch (fault) {
    case NoteRateFault::NotNumber: return NotANumberRefusal(QStringLiteral("票面利率"));
    case NoteRateFault::Negative: return QStringLiteral("票面利率不能为负数，请重新输入。");
    case NoteRateFault::TooLarge: return QStringLiteral("票面利率不能大于100%，请重新输入。");
    case NoteRateFault::None: break;
    }
    return {};
}

bool ReadsTrue(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool numeric = false;
    // The numeric reading wins: "0" and "0.0" are false and "-1" is true. Non-numeric text is true
    // only as "true" in any case, so "yes" is false.
    const double number = trimmed.toDouble(&numeric);
    return numeric ? number != 0.0 : trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString CodeNameText(const QString &code, const QString &name)
{
    return code + QStringLiteral("  ") + name;
}

QString GetCodePart(const QString &text)
{
    qsizetype start = 0;
    // Only ASCII spaces count. "  101  Cash" gives "101", and text with no blank after the code
    // gives everything from the code on.
    while (start < text.size() && text.at(start) == QLatin1Char(' '))
        ++start;
    const qsizetype blank = text.indexOf(QLatin1Char(' '), start);
    return text.mid(start, blank < 0 ? -1 : blank - start);
}

int InStrLast(const QString &text, const QString &sought)
{
    if (sought.isEmpty())
        return int(text.size());
    // The -1 of a miss becomes 0. For "aaa" and "aa" the last match is at index 1, so the result
    // is 2.
    return int(text.lastIndexOf(sought)) + 1;
}

int GetCodeGrade(const QString &code, const QString &scheme)
{
    int level = 0;
    int digits = 0;
    // Levels add their digit counts until the total reaches the code's length. With "2223", "0102"
    // stops after level 2 at 4 digits and gets 2, while "010" passes 3 to reach 4 and gets 0.
    while (level < scheme.size() && digits < code.size())
        digits += qMax(0, scheme.at(level++).digitValue());
    return !code.isEmpty() && digits == code.size() ? level : 0;
}

QString RoundedNumberText(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // Fifteen significant digits drop the binary noise of the product, so a
    // typed 2.675 (stored as 2.67499999...) rounds as the half it is.
    const double scaled = QString::number(value * scale, 'g', 15).toDouble();
    const double whole = std::round(scaled);
    // Negative zero compares equal to 0, so -0.001 at 2 places gives "0.00", not "-0.00".
    return QString::number(whole == 0.0 ? 0.0 : whole / scale, 'f', decimals);
}

Money RoundedMoney(double value, int decimals)
{
    return Money::fromString(RoundedNumberText(value, qMin(decimals, 4)));
}

QString FormatFixed(const QVariant &value, int decimals)
{
    const std::optional<double> number = numberOf(value);
    if (!number)
        return {};
    const QString text = RoundedNumberText(*number, qMax(decimals, 0));
    // A zero is blanked only with no decimals: 0.4 gives "", while 0 with 2 decimals gives "0.00".
    return decimals <= 0 && text == QLatin1String("0") ? QString() : text;
}

QString FormatDec(double value, int decimals, bool fixed)
{
    QString text = RoundedNumberText(value, qMax(decimals, 0));
    // Trailing zeros are stripped only when there are decimals; without this check "10" would lose
    // its zero.
    if (fixed || decimals <= 0)
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}
