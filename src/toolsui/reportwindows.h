#pragma once

#include "commonui/toolbuttons.h"

#include <functional>
#include <span>

class QToolBar;
class QWidget;

// What the report manager and its designers share: their help topic and a
// toolbar of text buttons whose right click pops up the main window's
// toolbar menu.
int ReportHelpContext();
QToolBar *AddReportToolbar(QWidget *window, std::span<const ToolButtonDef> buttons,
                           const std::function<void(const QString &key)> &click);
