/*
 * Puts a loopback TCP relay between a test and a PostgreSQL server, so the test can make the
 * network go quiet without closing anything. The constructor binds a listening socket on a port
 * the kernel picks and starts one thread running run(). silence() and resume() only flip an atomic
 * flag and write a byte to a wake pipe, so the thread's poll returns and rebuilds its watch list
 * under the new flag. Each accepted client is paired with a fresh connection to the server, and
 * pass() copies bytes across each pair.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// A TCP relay on loopback in front of a PostgreSQL server, for a session
// whose network falls silent: silence() keeps every connection open and
// passes nothing on in either direction, nor answers a new connection,
// as a dropped VPN or a hung switch does; resume() passes bytes again.
// The server is reached at `host` (a socket folder or an address) and `port`.
class SilentRelay
{
public:
    SilentRelay(const QString &host, int port) : m_host(host), m_port(port)
    {
        // The port is left 0 in the address, so bind takes any free port; getsockname then reads
        // the chosen one back.
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // On any failure the thread never starts, so isListening() stays false.
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_relayPort = ntohs(address.sin_port);
        // The pipe lets silence(), resume() and the destructor cut short a poll that would
        // otherwise wait up to a second.
        if (::pipe(m_wake) != 0)
            return;
        m_thread = std::thread([this] { run(); });
    }
    ~SilentRelay()
    {
        // The stop flag is set before the wake byte, so the thread sees it as soon as its poll
        // returns.
        m_stop = true;
        wake();
        if (m_thread.joinable())
            m_thread.join();
        // After the join no other thread touches m_pairs, so the connections still open are closed
        // here.
        for (auto &[client, server] : m_pairs) {
            ::close(client);
            ::close(server);
        }
        for (int fd : {m_listen, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }
    SilentRelay(const SilentRelay &) = delete;
    SilentRelay &operator=(const SilentRelay &) = delete;

    bool isListening() const { return m_relayPort > 0 && m_thread.joinable(); }
    int port() const { return m_relayPort; }
    void silence()
    {
        m_silent = true;
        wake();
    }
    void resume()
    {
        m_silent = false;
        wake();
    }

private:
    // One byte per call; the relay thread drains up to 64 at a time, so several pending wakes
    // clear together.
    void wake() const
    {
        if (m_wake[1] >= 0)
            (void)!::write(m_wake[1], "w", 1);
    }

    int connectServer() const
    {
        // A host starting with a slash is a socket folder, where PostgreSQL names its socket
        // .s.PGSQL.<port>; /tmp with port 5432 gives /tmp/.s.PGSQL.5432.
        if (m_host.startsWith(QLatin1Char('/'))) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QStringLiteral("%1/.s.PGSQL.%2").arg(m_host).arg(m_port).toLocal8Bit();
            // qstrncpy stops at the size of sun_path and terminates the string, so a longer path
            // is cut short.
            qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
                return fd;
            ::close(fd);
            return -1;
        }
        // Otherwise the host is read as a dotted IPv4 address.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(m_port));
        ::inet_pton(AF_INET, m_host.toLatin1().constData(), &address.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        return -1;
    }

    // Bytes from one end to the other; false when that end closed.
    static bool pass(int from, int to)
    {
        // At most 64 KiB per call; a read of 0 means that end closed and a negative one an error,
        // and both end the pair.
        char buffer[65536];
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        // send may take only part of the buffer, so it repeats until every byte read is out;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = ::send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    void run()
    {
        while (!m_stop) {
            // Slot 0 is always the wake pipe; while silent nothing else is watched, so new clients
            // wait unaccepted in the listen queue of 16 and no pair's bytes are read.
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
            // The flag is read once, so the watch list and the slot indexes below agree for this
            // round.
            const bool silent = m_silent;
            if (!silent) {
                fds.push_back({m_listen, POLLIN, 0});
                for (const auto &[client, server] : m_pairs) {
                    fds.push_back({client, POLLIN, 0});
                    fds.push_back({server, POLLIN, 0});
                }
            }
            // On timeout or a poll error the loop only checks m_stop again.
            if (::poll(fds.data(), fds.size(), 1000) <= 0)
                continue;
            if (fds[0].revents) {
                char drained[64];
                (void)!::read(m_wake[0], drained, sizeof drained);
            }
            // This also skips the round when silence() came during the poll, so no byte passes
            // after it.
            if (silent || m_silent)
                continue;
            std::vector<std::pair<int, int>> open;
            // Slot 1 is the listening socket; a client whose server connection fails is closed at
            // once.
            if (fds[1].revents & POLLIN) {
                const int client = ::accept(m_listen, nullptr, nullptr);
                const int server = client >= 0 ? connectServer() : -1;
                if (server >= 0)
                    open.emplace_back(client, server);
                else if (client >= 0)
                    ::close(client);
            }
            // Pair i sits in slots 2 + 2i (client) and 3 + 2i (server); it is kept only when every
            // pass it needed succeeded, otherwise both ends close together.
            for (size_t i = 0; i < m_pairs.size(); ++i) {
                const auto [client, server] = m_pairs[i];
                const short fromClient = fds[2 + 2 * i].revents;
                const short fromServer = fds[3 + 2 * i].revents;
                const bool ok = (!fromClient || pass(client, server)) && (!fromServer || pass(server, client));
                if (ok) {
                    open.emplace_back(client, server);
                } else {
                    ::close(client);
                    ::close(server);
                }
            }
            // Pairs accepted this round come first in the rebuilt list, then the surviving old
            // ones.
            m_pairs = std::move(open);
        }
    }

    QString m_host;
    int m_port;
    int m_listen = -1;
    int m_relayPort = 0;
    int m_wake[2] = {-1, -1};
    std::vector<std::pair<int, int>> m_pairs;   // client, server; the relay thread's own
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
