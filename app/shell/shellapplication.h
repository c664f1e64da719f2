#pragma once

#include <QApplication>

#include <functional>

// The shell's application object. An error that a window's handler lets
// out would end the program and lose every open window's typed work; here
// it is shown in the system's words instead and the event is dropped, so
// the session and its windows stay.
class ShellApplication : public QApplication
{
public:
    ShellApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // How an escaped error is shown (a message box over the active window
    // by default); a test may put its own in.
    static void setErrorShower(std::function<void(const QString &)> show);
    // The text the user reads for an escaped error.
    static QString errorText(const std::exception &error);

private:
    static void showError(const QString &text);
};
