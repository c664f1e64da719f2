#include "platform/chineseface.h"

#include <QApplication>
#include <QFontDatabase>

namespace {

const QString kSimplifiedFace = QStringLiteral("Noto Sans CJK SC");

} // namespace

QFont WithChineseFace(QFont font)
{
    if (!QFontDatabase::hasFamily(kSimplifiedFace))
        return font;
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    families.removeAll(kSimplifiedFace);
    families.prepend(kSimplifiedFace);
    font.setFamilies(families);
    return font;
}

void UseChineseFace()
{
    QApplication::setFont(WithChineseFace(QApplication::font()));
}
