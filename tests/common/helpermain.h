#pragma once

// The frame of a helper process: a session of its own on the account,
// "ready" printed, then the work once the parent sends a line, so that the
// parent can let several helpers go at one moment.

#include "enginefixture.h"
#include "kit/kderror.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <functional>

namespace HelperMain {

inline void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

using Work = std::function<int(EngineSession &session, const QStringList &args, QTextStream &input)>;

// args: <program> <system connect> <account connect> <mode> ...; a wrong
// count prints the usage and ends with 2, a KdError prints "error <text>"
// and ends with 1.
inline int run(int argc, char *argv[], qsizetype argCount, const char *usage, const Work &work)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != argCount) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    try {
        EngineSession session(args[1], args[2], QStringLiteral("helper%1").arg(QCoreApplication::applicationPid()));
        QTextStream input(stdin);
        say(QStringLiteral("ready"));
        input.readLine();
        return work(session, args, input);
    } catch (const KdError &e) {
        say(QStringLiteral("error %1").arg(e.description()));
        return 1;
    }
}

} // namespace HelperMain
