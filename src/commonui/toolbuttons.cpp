#include "commonui/toolbuttons.h"

#include <QAction>
#include <QToolBar>

void AddToolButtons(QToolBar *bar, std::span<const ToolButtonDef> buttons,
                    const std::function<void(const QString &key)> &click)
{
    for (const ToolButtonDef &b : buttons) {
        const QString key = QLatin1String(b.key);
        QAction *action = b.caption ? bar->addAction(QString()) : bar->addSeparator();
        action->setObjectName(key);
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
    return bar->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}
