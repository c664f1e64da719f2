/*
 * Builds toolbar actions from static button tables and maps keys pressed in a document card to the
 * same command keys. Each action's objectName is its key, so ToolButtonOf finds it by name among
 * the bar's direct children. Clicks, captions and shortcuts all meet on that key, so captions and
 * shortcuts reach only buttons that AddToolButtons has already put on the bar.
 */
#include "commonui/toolbuttons.h"

#include "platform/controls/supergrid.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QToolBar>

void AddToolButtons(QToolBar *bar, std::span<const ToolButtonDef> buttons,
                    const std::function<void(const QString &key)> &click)
{
    for (const ToolButtonDef &b : buttons) {
        const QString key = QLatin1String(b.key);
        // Buttons start with empty text, because SetToolButtonCaptions at the end gives the
        // captions. A separator still gets the key as its objectName.
        QAction *action = b.caption ? bar->addAction(QString()) : bar->addSeparator();
        action->setObjectName(key);
        // The lambda copies the key, so each action reports its own. The bar is the connection's
        // context, so the connection ends with the bar.
        if (b.caption)
            QObject::connect(action, &QAction::triggered, bar, [click, key] { click(key); });
    }
    SetToolButtonCaptions(bar, buttons);
}

void SetToolButtonCaptions(QToolBar *bar, std::span<const ToolButtonDef> buttons)
{
    for (const ToolButtonDef &b : buttons) {
        if (!b.caption)
            continue;
        if (QAction *action = ToolButtonOf(bar, QLatin1String(b.key))) {
            action->setText(QString::fromUtf8(b.caption));
            action->setToolTip(QString::fromUtf8(b.caption));
        }
    }
}

QAction *ToolButtonOf(const QToolBar *bar, const QString &key)
{
    // addAction makes the actions children of the bar itself, so a direct-children search finds
    // them. With two actions of one key, findChild returns only one.
    return bar->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}

void SetToolButtonKeys(const QToolBar *bar, std::span<const ToolButtonKey> keys)
{
    for (const ToolButtonKey &k : keys)
        ToolButtonOf(bar, QLatin1String(k.key))->setShortcut(k.sequence);
}

QString CardKeyCommand(const QWidget &card, QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return {};
    auto *widget = qobject_cast<QWidget *>(watched);
    // Only keys aimed at a widget whose top-level window is the card count, so keys in a separate
    // window opened over the card pass through.
    if (!widget || widget->window() != &card)
        return {};
    const auto *key = static_cast<QKeyEvent *>(event);
    // Clearing the keypad modifier makes a key from the number pad match the same binding as its
    // main-keyboard twin.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // Esc in an open cell drops what was typed there; elsewhere it leaves the card.
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier)
        return SuperGrid::IsCellEditor(watched) ? QString() : QStringLiteral("Quit");
    struct Binding
    {
        Qt::KeyboardModifiers mods;
        int key;
        const char *command;
    };
    static const Binding bindings[] = {
        {Qt::NoModifier, Qt::Key_F5, "Add"},          {Qt::NoModifier, Qt::Key_F6, "Save"},
        {Qt::NoModifier, Qt::Key_F8, "Sign"},         {Qt::ShiftModifier, Qt::Key_F8, "CancelSign"},
        {Qt::ControlModifier, Qt::Key_I, "AddLine"},  {Qt::ControlModifier, Qt::Key_D, "DelLine"},
        {Qt::ControlModifier, Qt::Key_P, "Print"},
    };
    for (const Binding &b : bindings) {
        if (b.mods == mods && b.key == key->key())
            return QLatin1String(b.command);
    }
    return {};
}

bool CloseOnEscape(QWidget *window, const QKeyEvent *event)
{
    // Any modifier, such as Shift+Esc, returns false and leaves the event to its normal handling.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier)
        return false;
    window->close();
    return true;
}

void PressHelpKey(QWidget *window)
{
    // A synthetic F1 press goes straight to the window, so whatever handles F1 there also serves
    // the help button.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(window, &f1);
}
