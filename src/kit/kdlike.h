#pragma once

#include <QString>

// LIKE patterns in which every character of a code or a typed text stands
// for itself: "%", "_" and the escape character "!" are escaped, so that a
// department coded "0_" takes its own sub-codes only. Written as
// "column LIKE ? ESCAPE '!'".
QString KdLikePrefix(const QString &text);     // texts that begin with `text`
QString KdLikeContains(const QString &text);   // texts that contain `text`
