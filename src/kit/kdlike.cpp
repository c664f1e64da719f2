/*
 * Builds LIKE patterns with "!" as the escape character, then adds the wildcards.
 */
#include "kit/kdlike.h"

namespace {

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('!');
        out += c;
    }
    return out;
}

} // namespace

QString KdLikePrefix(const QString &text)
{
    // "0_" becomes "0!_%", which matches "0_" and codes starting with it.
    return escaped(text) + QLatin1Char('%');
}

QString KdLikeContains(const QString &text)
{
    return QLatin1Char('%') + escaped(text) + QLatin1Char('%');
}
