/*
 * Gives the report windows a help topic chosen by the session's side flag, and a text-only toolbar
 * whose custom context menu opens PopupToolbarMenu.
 */
#include "toolsui/reportwindows.h"

#include "commonui/uihelpers.h"
#include "common/sessioncontext.h"

#include <QAction>
#include <QToolBar>

int ReportHelpContext()
{
    return gSession.cFlag == QLatin1String("AR") ? 34011007 : 35010006;
}

QToolBar *AddReportToolbar(QWidget *window, std::span<const ToolButtonDef> buttons,
                           const std::function<void(const QString &key)> &click)
{
    auto *bar = new QToolBar(window);
    bar->setObjectName(QStringLiteral("Toolbar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    AddToolButtons(bar, buttons, click);
    // buttons must not be empty: the first key is kept so the menu can check whether that button
    // currently shows text.
    const QString first = QLatin1String(buttons.front().key);
    QObject::connect(bar, &QWidget::customContextMenuRequested, window, [window, bar, first](const QPoint &pos) {
        PopupToolbarMenu(window, bar, pos, !ToolButtonOf(bar, first)->text().isEmpty());
    });
    return bar;
}
