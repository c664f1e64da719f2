#pragma once

class QWidget;

namespace Controls {
// Gives the focus to the control after `control` in the tab order of
// `form` that can take it (enabled, shown, taking Tab focus), wrapping
// round at the end.
void moveFocusNext(QWidget *control, QWidget *form);
} // namespace Controls
