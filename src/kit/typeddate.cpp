/*
 * Turns a date as typed into a QDate. The text is trimmed, and its full-width digits, solidus and
 * ideographic full stop become ASCII. It is then matched against a separated year-month-day form
 * first, and against eight digits in a row second.
 */
#include "kit/typeddate.h"

#include "kit/numbertext.h"

#include <QRegularExpression>

namespace {

QString narrowedDateText(const QString &text)
{
    QString t = NarrowedNumberText(text.trimmed());
    for (QChar &c : t) {
        if (c == QChar(0xFF0F))         // full-width solidus
            c = QLatin1Char('/');
        else if (c == QChar(0x3002))    // ideographic full stop, typed for "."
            c = QLatin1Char('.');
    }
    return t;
}

} // namespace

QDate ReadTypedDate(const QString &text)
{
    // The back-reference \2 makes both separators the same, so "2026-4/1" is refused. A trailing
    // time is matched and dropped, and QDate turns a day like 2026-02-30 invalid.
    static const QRegularExpression separated(QStringLiteral(
        "^(\\d{4})([/.-])(\\d{1,2})\\2(\\d{1,2})(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString t = narrowedDateText(text);
    QRegularExpressionMatch m = separated.match(t);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    m = compact.match(t);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return {};
}
