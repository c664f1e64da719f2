#include "platform/chineseface.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace {

const QString kSimplifiedFace = QStringLiteral("Noto Sans CJK SC");

} // namespace

QFont SimplifiedChineseFont()
{
    return QFont(kSimplifiedFace);
}

QFont WithChineseFace(QFont font)
{
    if (!QFontDatabase::hasFamily(kSimplifiedFace))
        return font;
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    families.removeAll(kSimplifiedFace);
    font.setFamilies(families);
    // Letters and digits stay in the Latin face the font resolves to: the
    // CJK face draws a digit after a letter with a glyph that a PDF's text
    // map leaves out, so "P003" would be found as "P".
    const QString latin = QFontInfo(font).family();
    QStringList chosen;
    if (!latin.contains(QLatin1String("CJK")))
        chosen << latin;
    chosen << kSimplifiedFace;
    font.setFamilies(chosen);
    return font;
}

void UseChineseFace()
{
    QApplication::setFont(WithChineseFace(QApplication::font()));
}
