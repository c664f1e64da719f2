/*
 * Measures and cuts text by bytes, counting one byte for each character below 128 and two for any
 * other, with 1-based byte positions. forEachChar walks whole characters, keeping a surrogate pair
 * together, and tracks where each one starts; bytesBetween keeps the characters lying wholly
 * inside a byte range, and each cut reduces its arguments to such a range.
 */
#include "common/bytestring.h"

#include <QStringView>

namespace {

// One character of the text with the bytes it occupies.
struct ByteChar
{
    qsizetype index = 0;     // first UTF-16 unit in the text
    qsizetype units = 1;     // 2 for a surrogate pair
    int firstByte = 1;       // 1-based
    int bytes = 1;
};

int bytesOf(char32_t codePoint)
{
    // "a中" measures 3 bytes: 'a' is byte 1 and 中 bytes 2 to 3.
    return codePoint < 128 ? 1 : 2;
}

// Walks the text by whole characters (a surrogate pair is one character).
template<typename Visitor>
void forEachChar(const QString &text, Visitor visit)
{
    ByteChar c;
    for (qsizetype i = 0; i < text.size(); i += c.units) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size()
                          && text.at(i + 1).isLowSurrogate();
        c.index = i;
        c.units = pair ? 2 : 1;
        c.bytes = bytesOf(pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode());
        if (!visit(c))
            return;
        // Advanced after the visit, so each visitor sees the character's own first byte.
        c.firstByte += c.bytes;
    }
}

// The characters lying wholly inside bytes [first, last].
QString bytesBetween(const QString &text, int first, int last)
{
    QString result;
    forEachChar(text, [&](const ByteChar &c) {
        const int lastByte = c.firstByte + c.bytes - 1;
        // A character crossing the upper limit ends the walk: ByteLeft("a中", 2) gives "a", not
        // half of 中.
        if (lastByte > last)
            return false;
        if (c.firstByte >= first)
            result += QStringView(text).mid(c.index, c.units);
        return true;
    });
    return result;
}

} // namespace

int ByteLen(const QString &text)
{
    int length = 0;
    forEachChar(text, [&](const ByteChar &c) {
        length += c.bytes;
        return true;
    });
    return length;
}

QString ByteLeft(const QString &text, int n)
{
    return bytesBetween(text, 1, n);
}

QString ByteRight(const QString &text, int n)
{
    const int length = ByteLen(text);
    // ByteRight("a中b", 2): length 4, range [3, 4]; 中 starts at byte 2, so only "b" is kept.
    return bytesBetween(text, length - n + 1, length);
}

QString ByteMid(const QString &text, int start, int length)
{
    const int first = qMax(start, 1);
    // A negative length runs to the end of the text.
    const int last = length < 0 ? ByteLen(text) : start + length - 1;
    return bytesBetween(text, first, last);
}

int ByteInStr(int start, const QString &text, const QString &sought)
{
    const int first = qMax(start, 1);
    // A start past the end gives 0, even for an empty sought text.
    if (first > ByteLen(text))
        return 0;
    if (sought.isEmpty())
        return first;
    int found = 0;
    forEachChar(text, [&](const ByteChar &c) {
        // Matches are tried only at character starts; the first one found stops the walk.
        if (c.firstByte >= first && QStringView(text).mid(c.index).startsWith(sought))
            found = c.firstByte;
        return found == 0;
    });
    return found;
}
