// Logs in silently, takes a named lock and waits until it is killed.
//   lockholder <system connect string> <account> <year> <user> <date> <lock>
// The password comes on the first line of standard input, so that it never
// shows in the process list.
#include "platform/kdlogin.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: lockholder system account year user date lock\n");
        return 2;
    }
    QTextStream input(stdin);
    const QString password = input.readLine();

    KdLogin login;
    bool granted = false;
    if (!login.Login(QStringLiteral("DP"), args[2], args[3], args[4], password, args[5], args[1])
        || !login.TaskExec(args[6], -1, 0, granted) || !granted) {
        std::printf("failed %s\n", qPrintable(login.ErrMsg()));
        return 1;
    }
    std::printf("locked %lld\n", static_cast<long long>(login.SessionId()));
    std::fflush(stdout);
    return app.exec();
}
