// The shell a road test walks from: shown, and closed with all it opened.
#pragma once

#include "host/clsproductfacade.h"
#include "shellapplication.h"
#include "shellwindow.h"
#include "testdb.h"

#include <QApplication>
#include <QTest>

namespace RoadKeys {

// The shell's main window of a started facade, shown and active; nullptr
// when it never became active.
inline ShellWindow *showShell(clsProductFacade &facade)
{
    auto *shell = new ShellWindow(facade);
    shell->show();
    QApplication::setActiveWindow(shell);
    if (!QTest::qWaitForWindowActive(shell)) {
        delete shell;
        return nullptr;
    }
    return shell;
}

// Closes every window the road opened, then the shell, and logs off.
inline void closeShell(ShellWindow *shell, clsProductFacade &facade)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w != shell)
            w->close();
    }
    delete shell;
    facade.LogOff();
}

} // namespace RoadKeys

// QELMAR_TEST_MAIN with the shell's application object, so that a test
// sees what reaches its last resort.
#define QELMAR_SHELL_TEST_MAIN(TestObject)          \
    int main(int argc, char *argv[])                \
    {                                               \
        ShellApplication app(argc, argv);           \
        TestSupport::init();                        \
        TestObject tc;                              \
        QTEST_SET_MAIN_SOURCE_PATH                  \
        return QTest::qExec(&tc, argc, argv);       \
    }
