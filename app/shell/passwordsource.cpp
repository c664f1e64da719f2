#include "passwordsource.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The first line of what `fd` holds, read straight from the descriptor so
// that no stream buffer keeps a copy; the bytes read are wiped.
QString readFirstLine(int fd)
{
    QByteArray line;
    line.reserve(256);   // no reallocation leaves a copy behind
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line.append(c);
    c = 0;
    if (line.endsWith('\r'))
        line.chop(1);
    const QString text = QString::fromUtf8(line);
    line.fill('\0');
    return text;
}

// A typed password is not echoed.
QString promptHidden(const char *prompt)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios saved {};
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios noEcho = saved;
        noEcho.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho);
    }
    const QString text = readFirstLine(STDIN_FILENO);
    if (quiet)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
    return text;
}

} // namespace

bool PasswordSource::fromFile(const QString &path, QString &password, QString &error)
{
    // The checks apply to the file that is read, not to whatever the name
    // points to a moment earlier.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        error = QStringLiteral("读不到口令文件 %1。").arg(path);
        return false;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 || info.st_uid != ::getuid()) {
        ::close(fd);
        error = QStringLiteral("口令文件 %1 必须只有其所有者可以读写（chmod 600）。").arg(path);
        return false;
    }
    password = readFirstLine(fd);
    ::close(fd);
    return true;
}

QString PasswordSource::fromStdin()
{
    return isatty(STDIN_FILENO) ? promptHidden("口令：") : readFirstLine(STDIN_FILENO);
}

void PasswordSource::wipe(QString &secret)
{
    secret.fill(QChar(0));
    secret.clear();
}
