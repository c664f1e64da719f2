/*
 * Turns numbers into Chinese numeral text: small counts become 一 to 十, and money becomes the
 * capital text of cheques. GetCapitalAmount rounds to whole fen, writes 角 and 分 itself and hands
 * the yuan to integerText. integerText cuts the yuan into four-digit groups from the lowest up and
 * writes each one through groupText with its 万 or 亿 unit. Together they decide where a single 零
 * stands between digits and between groups.
 */
#include "common/cnnumeral.h"

#include <cstdint>

QString GetCnNumeral(int number)
{
    static const QString numerals = QStringLiteral("一二三四五六七八九十");
    if (number >= 1 && number <= numerals.size())
        return numerals.at(number - 1);
    return QString::number(number);
}

namespace {

const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");

// One group of four digits (0..9999) with 仟佰拾; a zero between digits is
// written once, zeros at the end not at all. `leadingZero`: the group
// follows a higher one, so a missing thousand is read as 零.
QString groupText(int group, bool leadingZero)
{
    static const QString units = QStringLiteral("仟佰拾");
    QString text;
    bool pendingZero = leadingZero;
    for (int i = 0, divisor = 1000; i < 4; ++i, divisor /= 10) {
        const int digit = group / divisor % 10;
        if (digit == 0) {
            // A zero only counts once a digit has been written, or when the group follows a higher
            // one. So a run of zeros yields one 零 before the next digit, and zeros at the end
            // yield nothing: 1005 gives 壹仟零伍, 1200 gives 壹仟贰佰.
            pendingZero = pendingZero || !text.isEmpty();
            continue;
        }
        if (pendingZero)
            text += kDigits.at(0);
        pendingZero = false;
        text += kDigits.at(digit);
        // The ones digit has no unit, so only the first three places take 仟佰拾.
        if (i < 3)
            text += units.at(i);
    }
    return text;
}

QString integerText(std::int64_t yuan)
{
    static const QString groupUnits[] = {QString(), QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("万亿")};
    QString text;
    int groups[4] = {};
    int count = 0;
    // groups[0] holds the lowest four digits; at most four groups are read.
    for (; yuan > 0 && count < 4; yuan /= 10000)
        groups[count++] = int(yuan % 10000);
    bool zeroBefore = false;
    for (int g = count - 1; g >= 0; --g) {
        if (groups[g] == 0) {
            zeroBefore = !text.isEmpty();
            continue;
        }
        // A group gets a leading 零 when text was already written and either an all-zero group came
        // between or the group itself is below 1000. For example, 10005 gives groups {5, 1},
        // written as 壹万 and then 零伍, so 壹万零伍.
        text += groupText(groups[g], !text.isEmpty() && (zeroBefore || groups[g] < 1000)) + groupUnits[g];
        zeroBefore = false;
    }
    return text;
}

} // namespace

QString GetCapitalAmount(Money amount)
{
    // Money holds Scale units per yuan, so Scale/100 units make one fen. The sign is dropped here
    // and added back as 负 at the end.
    const std::int64_t fen = amount.rounded(2).abs().units() / (Money::Scale / 100);
    if (fen == 0)
        return QString();
    QString text = integerText(fen / 100);
    if (!text.isEmpty())
        text += QStringLiteral("圆");
    const int jiao = int(fen / 10 % 10), cents = int(fen % 10);
    if (jiao != 0)
        text += kDigits.at(jiao) + QStringLiteral("角");
    else if (cents != 0 && !text.isEmpty())
        text += kDigits.at(0);
    if (cents != 0)
        text += kDigits.at(cents) + QStringLiteral("分");
    else
        text += QStringLiteral("整");
    return amount < Money() ? QStringLiteral("负") + text : text;
}
