/*
 * Converts between the window units described in controlunits.h and Qt's own. Twips become pixels
 * through the widget's logical horizontal DPI, packed colour numbers become QColor, and named key
 * codes map to Qt key values and back. It also packs modifiers and mouse buttons into their bit
 * numbers.
 */
#include "platform/controls/controlunits.h"

#include <QKeyEvent>
#include <QWidget>

namespace Twips {

int toPixels(int twips, const QWidget *widget)
{
    // Without a widget 96 DPI is assumed, where 1440 twips are 96 pixels and 15 twips make one
    // pixel.
    const int dpi = widget ? widget->logicalDpiX() : 96;
    return qRound(twips * dpi / 1440.0);
}

int fromPixels(int pixels, const QWidget *widget)
{
    const int dpi = widget ? widget->logicalDpiX() : 96;
    return qRound(pixels * 1440.0 / dpi);
}

} // namespace Twips

namespace ColorCode {

QColor toColor(long code)
{
    // Red sits in the low byte, so 255 gives QColor(255, 0, 0); bits above the third byte are
    // ignored.
    return QColor(int(code & 0xFF), int((code >> 8) & 0xFF), int((code >> 16) & 0xFF));
}

long fromColor(const QColor &color)
{
    // The colour's alpha is not kept.
    return long(color.red()) | (long(color.green()) << 8) | (long(color.blue()) << 16);
}

} // namespace ColorCode

namespace KeyCode {

namespace {

struct Pair
{
    int qt;
    int code;
};

// Backtab and Tab both give Tab, and Enter and Return both give Return; toQtKey takes the first
// match, so Tab maps back to Qt::Key_Tab and Return to Qt::Key_Return.
constexpr Pair named[] = {
    {Qt::Key_Backspace, Back}, {Qt::Key_Tab, Tab}, {Qt::Key_Backtab, Tab},
    {Qt::Key_Return, Return}, {Qt::Key_Enter, Return}, {Qt::Key_Escape, Escape},
    {Qt::Key_Space, Space}, {Qt::Key_PageUp, PageUp}, {Qt::Key_PageDown, PageDown},
    {Qt::Key_End, End}, {Qt::Key_Home, Home}, {Qt::Key_Left, Left}, {Qt::Key_Up, Up},
    {Qt::Key_Right, Right}, {Qt::Key_Down, Down}, {Qt::Key_Insert, Insert},
    {Qt::Key_Delete, Delete},
};

} // namespace

int fromQtKey(int qtKey)
{
    for (const Pair &p : named) {
        if (p.qt == qtKey)
            return p.code;
    }
    // F1 to F12 are consecutive in both numberings, so Qt::Key_F2 becomes 113.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return F1 + (qtKey - Qt::Key_F1);
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;   // the same numbers as the characters
    return 0;
}

int fromEvent(const QKeyEvent *event)
{
    return fromQtKey(event->key());
}

int toQtKey(int code)
{
    for (const Pair &p : named) {
        if (p.code == code)
            return p.qt;
    }
    if (code >= F1 && code <= F12)
        return Qt::Key_F1 + (code - F1);
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        return code;
    return 0;
}

int shiftOf(Qt::KeyboardModifiers modifiers)
{
    // The bits add up: Ctrl with Shift gives 3, all three give 7.
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
           | (modifiers & Qt::AltModifier ? 4 : 0);
}

int buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

} // namespace KeyCode
