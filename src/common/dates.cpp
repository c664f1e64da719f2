/*
 * Converts between dates and their texts. It has fixed module and display formats, a checking
 * normalizer that says why a value was refused, a lenient reader of YYYY-MM-DD shapes, and a
 * lookup of accounting-period bounds through the ledger helper. dateOf is the shared reader: date
 * and date-time values pass straight through, and anything else goes to ReadTypedDate.
 */
#include "common/dates.h"

#include "common/enginecontext.h"
#include "kit/typeddate.h"
#include "kit/zzpubfun.h"

namespace {

QDate dateOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    default:
        return ReadTypedDate(value.toString());
    }
}

// The number made of the leading digits of a text; 0 when it has none.
int leadingNumber(QStringView text)
{
    qsizetype digits = 0;
    // Reading stops at the first non-digit, so "5/" gives 5 and "ab" gives an empty text, which
    // reads as 0.
    while (digits < text.size() && text.at(digits).isDigit())
        ++digits;
    return text.left(digits).toInt();
}

} // namespace

QString ModuleDateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

QString ShownDateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString NormalizedDateText(const QVariant &value, QString *problem)
{
    // Whitespace-only text counts as empty, so it gets the empty message rather than the invalid
    // one.
    if (value.isNull() || value.toString().trimmed().isEmpty()) {
        if (problem)
            *problem = QStringLiteral("日期不能为空!");
        return {};
    }
    const QDate date = dateOf(value);
    if (date.isValid())
        return ModuleDateText(date);
    if (problem)
        *problem = QStringLiteral("日期非法!");
    return {};
}

QDate YmdToDate(const QString &text)
{
    const QStringView view(text);
    const int year = leadingNumber(view.left(4));
    const int month = leadingNumber(view.mid(5, 2));
    const int day = leadingNumber(view.right(2));
    if (year <= 0)
        return {};
    // The date is built by adding months and days to 1 January so that parts out of range roll
    // over. For "2003-13-00": 2003 plus 12 months is 2004-01-01, and minus one day is 2003-12-31.
    return QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
}

QDate GetPeriodDate(const EngineContext &ctx, int month, bool begin)
{
    if (!ctx.pubFun)
        return {};
    // The helper counts periods from 0; its second argument is 0 for the first day and 1 for the
    // last.
    return ctx.pubFun->Periods().PeriodDate(month - 1, begin ? 0 : 1);
}

QDate TypedDate(const QVariant &value)
{
    return dateOf(value);
}
