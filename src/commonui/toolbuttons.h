#pragma once

#include <QString>
#include <functional>
#include <span>

class QAction;
class QToolBar;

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
