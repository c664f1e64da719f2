// A second login process for the lock tests, logged in silently:
//   lockholder <system connect string> <account> <year> <user> <date> <lock>
//     takes the lock and waits until it is killed;
//   lockholder ... <lock> <rounds> <marker file>
//     says "ready" once logged in, waits for a line on standard input, then
//     races for the lock `rounds` times; while it holds the lock it creates
//     the marker file exclusively, so that a second holder at the same time
//     finds it there, then removes it and frees the lock.
// The password comes on the first line of standard input, so that it never
// shows in the process list.
#include "platform/kdlogin.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Prints "rounds <n> held <n> double <n> unfreed <n>".
int race(KdLogin &login, const QString &lock, int rounds, const QByteArray &marker)
{
    int held = 0;
    int twice = 0;
    int unfreed = 0;
    for (int round = 0; round < rounds; ++round) {
        bool granted = false;
        if (!login.TaskExec(lock, -1, 0, granted)) {
            std::printf("failed %s\n", qPrintable(login.ErrMsg()));
            return 1;
        }
        if (!granted) {
            QThread::usleep(200);
            continue;
        }
        ++held;
        const int fd = ::open(marker.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd < 0 && errno == EEXIST)
            ++twice;
        QThread::usleep(500);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(marker.constData());
        }
        bool freed = false;
        if (!login.TaskExec(lock, 0, 0, freed) || !freed)
            ++unfreed;
    }
    std::printf("rounds %d held %d double %d unfreed %d\n", rounds, held, twice, unfreed);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7 && args.size() != 9) {
        std::fprintf(stderr, "usage: lockholder system account year user date lock [rounds marker]\n");
        return 2;
    }
    QTextStream input(stdin);
    const QString password = input.readLine();

    KdLogin login;
    if (!login.Login(QStringLiteral("DP"), args[2], args[3], args[4], password, args[5], args[1])) {
        std::printf("failed %s\n", qPrintable(login.ErrMsg()));
        return 1;
    }
    if (args.size() == 9) {
        // every racer starts at once, after all have logged in
        std::printf("ready\n");
        std::fflush(stdout);
        input.readLine();
        return race(login, args[6], args[7].toInt(), args[8].toLocal8Bit());
    }

    bool granted = false;
    if (!login.TaskExec(args[6], -1, 0, granted) || !granted) {
        std::printf("failed %s\n", qPrintable(login.ErrMsg()));
        return 1;
    }
    std::printf("locked %lld\n", static_cast<long long>(login.SessionId()));
    std::fflush(stdout);
    return app.exec();
}
