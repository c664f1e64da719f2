/*
 * Lets a later start reach the running shell over a local socket. listen() claims the path after
 * removing whatever was left there, answers each line equal to kFront with "ok", and then calls
 * onFront. askRunningToFront() connects, sends that line and succeeds only on a reply that begins
 * with "ok". Each of its three waits gets the full timeout, so one ask can last up to three times
 * timeoutMs.
 */
#include "singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

const QByteArray kFront = QByteArrayLiteral("front\n");

} // namespace

SingleInstance::SingleInstance(const QString &socketPath, QObject *parent)
    : QObject(parent), m_path(socketPath.isEmpty() ? defaultSocketPath() : socketPath)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/qelmar-shell.socket");
}

bool SingleInstance::askRunningToFront(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kFront);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // the answer says the running shell read the request
    return socket.waitForReadyRead(timeoutMs) && socket.readAll().startsWith("ok");
}

bool SingleInstance::listen()
{
    // A second call keeps the server that is already listening.
    if (m_server)
        return true;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered on it: what is left is a crashed shell's socket.
    QLocalServer::removeServer(m_path);
    // On failure the server is deleted and the pointer cleared, so a later call can try again.
    if (!m_server->listen(m_path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A partial line waits here; the next readyRead checks again.
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == kFront) {
                    socket->write("ok\n");
                    socket->flush();
                    if (onFront)
                        onFront();
                }
                // Every full line ends the connection, whether it matches or not; the disconnected
                // signal then deletes the socket.
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}
