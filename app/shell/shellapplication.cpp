/*
 * Keeps the shell running when an event handler throws. notify catches the exception, turns it
 * into text and shows it through the replaceable errorShower. By default that is a critical
 * message box over the active window.
 */
#include "shellapplication.h"

#include "kit/kderror.h"

#include <QMessageBox>

#include <cstdio>

namespace {

std::function<void(const QString &)> &errorShower()
{
    static std::function<void(const QString &)> show = [](const QString &text) {
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Qelmar 应付款管理"), text);
    };
    return show;
}

} // namespace

ShellApplication::ShellApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool ShellApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showError(errorText(error));
    } catch (...) {
        showError(QStringLiteral("操作未能完成：未知错误"));
    }
    // Returning false tells Qt the event was not handled. The exception goes no further.
    return false;
}

void ShellApplication::setErrorShower(std::function<void(const QString &)> show)
{
    errorShower() = std::move(show);
}

QString ShellApplication::errorText(const std::exception &error)
{
    // A database failure already reads in the user's words ("数据库连接已断开：…").
    if (const auto *failure = dynamic_cast<const KdError *>(&error))
        return failure->description();
    return QStringLiteral("操作未能完成：") + QString::fromUtf8(error.what());
}

void ShellApplication::showError(const QString &text)
{
    std::fprintf(stderr, "qelmar: %s\n", text.toLocal8Bit().constData());
    // An error while the message is up goes to the log only: no box over a box.
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    try {
        // The box's own event loop passes events through notify again, which is how a second error
        // arrives while the first is shown. An exception from the shower itself is swallowed, so
        // that notify never throws out of its catch block.
        errorShower()(text);
    } catch (...) {
    }
    showing = false;
}
