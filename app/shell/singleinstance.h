#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

// One shell per user: the first one listens on a local socket in the
// user's runtime folder; a later start finds it there, asks it to come to
// the front and ends. The module's own lock refuses a second session
// anyway; this only lets the user see where the running one is.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `socketPath` "" means the shell's socket in the user's runtime folder.
    explicit SingleInstance(const QString &socketPath = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when a running shell answered and was asked to come to the front.
    bool askRunningToFront(int timeoutMs = 1000);
    // Starts answering later starts; false when the socket cannot be made.
    bool listen();

    std::function<void()> onFront;   // a later start asked for the front

    static QString defaultSocketPath();

private:
    QString m_path;
    QLocalServer *m_server = nullptr;
};
