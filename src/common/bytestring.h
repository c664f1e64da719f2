#pragma once

#include <QString>

// Byte-wise text functions of the double-byte code page in which database
// and print column widths are counted: a character below code 128 takes one
// byte, every other character two. Positions are 1-based byte positions.
//
// A text is never split inside a character: a character that would be cut
// by a byte boundary is left out of the result as a whole.

// Length of the text in bytes ("中文ab" is 6).
int ByteLen(const QString &text);

// The whole characters within the first n bytes.
QString ByteLeft(const QString &text, int n);

// The whole characters within the last n bytes.
QString ByteRight(const QString &text, int n);

// The whole characters within `length` bytes from byte `start` on; a length
// of -1 takes the rest of the text.
QString ByteMid(const QString &text, int start, int length = -1);

// Byte position of the first occurrence of `sought` that begins at or after
// byte `start`; 0 when there is none. An empty `sought` gives `start` when
// it lies within the text.
int ByteInStr(int start, const QString &text, const QString &sought);
