#pragma once

#include "common/sessioncontext.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

// What the analysis condition dialogs and result windows share: control
// names, the side, the one open result window and the dialog it keeps.
namespace AnalysisWindows {

template <typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

inline bool receivables()
{
    return gSession.isReceivables();
}

// The open window of a class, if any.
template <typename Window>
Window *openWindowOf()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Window *>(w))
            return window;
    }
    return nullptr;
}

// Shows a condition dialog modally: the one its open result window keeps,
// with the last entries, or a new one, which goes again unless a result
// window keeps it afterwards.
template <typename Dialog, typename Window>
void execKept(QWidget *parent)
{
    Window *window = openWindowOf<Window>();
    Dialog *dialog = window ? window->dialog.data() : nullptr;
    if (!dialog)
        dialog = new Dialog(parent);
    QPointer<Dialog> guard(dialog);
    ModalSeam::execDialog(dialog);
    Window *shown = openWindowOf<Window>();
    if (guard && (!shown || shown->dialog != guard))
        delete guard.data();
}

} // namespace AnalysisWindows
