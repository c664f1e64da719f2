#pragma once

#include <QFont>

// Chinese text in the Simplified Chinese face of the CJK font, whatever
// the locale: without a Chinese locale the font fallback picks another
// face of the same font file, whose glyph forms are not the Chinese ones.
// Latin text keeps the font's own Latin face.
QFont WithChineseFace(QFont font);

// The Simplified Chinese face alone.
QFont SimplifiedChineseFont();

// The application's font, for every window and printout.
void UseChineseFace();
