#pragma once

#include "commonui/toolbuttons.h"

#include <QString>
#include <functional>
#include <span>

class GridBase;
class QLabel;
class QMainWindow;
class QToolBar;
class QWidget;

// What the workbench and the voucher list share as maximised list windows.

// The window's fixed toolbar, captions under the pictures; a click runs
// `click` with the button's key, its failures shown.
QToolBar *AddListToolbar(QMainWindow *window, const QString &name, std::span<const ToolButtonDef> buttons,
                         const std::function<void(const QString &key)> &click);
// The bold, centred title over the list.
QLabel *NewTitleLabel(const QString &name, const QString &text, QWidget *parent);
// A click on the heading row sorts the data rows by the clicked column, as text.
void SortOnHeadingClick(GridBase *grid);
