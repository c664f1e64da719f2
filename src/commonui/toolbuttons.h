#pragma once

#include <QKeySequence>
#include <QString>
#include <functional>
#include <span>

class QAction;
class QEvent;
class QKeyEvent;
class QObject;
class QToolBar;
class QWidget;

// A toolbar button of a window: its key (the action's objectName, the
// command it runs) and caption; a null caption makes a separator.
struct ToolButtonDef
{
    const char *key;
    const char *caption;
};

// Adds the buttons in their order; a click runs `click` with the key.
void AddToolButtons(QToolBar *bar, std::span<const ToolButtonDef> buttons,
                    const std::function<void(const QString &key)> &click);
// Gives every button its caption and tool-tip again.
void SetToolButtonCaptions(QToolBar *bar, std::span<const ToolButtonDef> buttons);
// The button of a key; null when the bar has none.
QAction *ToolButtonOf(const QToolBar *bar, const QString &key);

// A key of a toolbar button: the toolbar takes no focus, so its commands
// are reached by keys.
struct ToolButtonKey
{
    const char *key;
    QKeySequence sequence;
};
// Gives each listed button its key (within the button's window).
void SetToolButtonKeys(const QToolBar *bar, std::span<const ToolButtonKey> keys);

// The 帮助 button: the window's help opens as for F1 pressed in it.
void PressHelpKey(QWidget *window);

// Esc without a modifier, reaching a result window (a report, an analysis,
// the alert list) from a control that leaves it alone, closes the window:
// true when it was that key.
bool CloseOnEscape(QWidget *window, const QKeyEvent *event);

// The toolbar command a key pressed in a document card stands for: F5
// "Add", F6 "Save", F8 "Sign" and Shift+F8 "CancelSign" (the toolbar takes
// no focus), Ctrl+I "AddLine", Ctrl+D "DelLine", Ctrl+P "Print", Esc "Quit"
// (but for an open cell, whose edit Esc drops); "" for any other event, key
// or window than `card`.
QString CardKeyCommand(const QWidget &card, QObject *watched, QEvent *event);
