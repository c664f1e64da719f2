#pragma once

#include <QColor>
#include <Qt>

class QKeyEvent;
class QWidget;

// The units the windows speak in: sizes in twips (1440 to the inch), colours
// as numbers with red in the low byte (255 red, 16711680 blue), key codes
// such as 13 Enter and 113 F2, and the shift state 1 Shift, 2 Ctrl, 4 Alt.
namespace Twips {
int toPixels(int twips, const QWidget *widget);
int fromPixels(int pixels, const QWidget *widget);
} // namespace Twips

namespace ColorCode {
QColor toColor(long code);
long fromColor(const QColor &color);
} // namespace ColorCode

namespace KeyCode {
enum : int {
    Back = 8, Tab = 9, Return = 13, Escape = 27, Space = 32, PageUp = 33, PageDown = 34,
    End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46,
    F1 = 112, F2 = 113, F3 = 114, F4 = 115, F12 = 123
};
// 0 for a key without a code (a Chinese character typed, a bare modifier).
int fromEvent(const QKeyEvent *event);
int fromQtKey(int qtKey);
int toQtKey(int code);
int shiftOf(Qt::KeyboardModifiers modifiers);
int buttonOf(Qt::MouseButton button);     // 1 left, 2 right, 4 middle
} // namespace KeyCode
