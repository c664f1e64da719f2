/*
 * Moves the keyboard focus along Qt's focus chain to the next widget of the form that accepts Tab
 * focus.
 */
#include "platform/controls/focuschain.h"

#include <QWidget>

namespace {

bool takesTabFocus(const QWidget *widget, const QWidget *form)
{
    return widget->isEnabled() && widget->isVisibleTo(form) && (widget->focusPolicy() & Qt::TabFocus)
           && form->isAncestorOf(widget);
}

} // namespace

namespace Controls {

void moveFocusNext(QWidget *control, QWidget *form)
{
    if (!control || !form)
        return;
    // Stops after one full turn of the chain, so when no widget qualifies the focus stays where it
    // was.
    for (QWidget *next = control->nextInFocusChain(); next && next != control; next = next->nextInFocusChain()) {
        if (takesTabFocus(next, form)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

} // namespace Controls
