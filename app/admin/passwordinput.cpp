/*
 * Reads and makes passwords for the admin tool, and writes them to files that only their owner can
 * use. readNewPassword takes one line from standard input when that is not a terminal. On a
 * terminal it asks twice through promptHidden, with echo off, and compares the two entries. Both
 * paths go through readLine, which zeroes its byte buffer once the text is copied out.
 * randomPassword draws each character separately from the system generator, and writePrivateFile
 * stores text with the file's mode set to 0600.
 */
#include "passwordinput.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString readLine()
{
    std::string line;
    int c;
    // Stops at a newline or at end of input. A trailing carriage return is dropped below, so
    // "abc\r\n" gives "abc".
    while ((c = std::getchar()) != EOF && c != '\n')
        line.push_back(char(c));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString text = QString::fromStdString(line);
    std::fill(line.begin(), line.end(), '\0');
    return text;
}

QString promptHidden(const char *prompt)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios saved {};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH discards input typed before echo went off, so it cannot become part of the
    // password. The saved settings are put back the same way after the line.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    const QString text = readLine();
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
    return text;
}

} // namespace

QString readNewPassword(QString *error)
{
    if (!isatty(STDIN_FILENO)) {
        const QString password = readLine();
        if (password.isEmpty())
            *error = QStringLiteral("标准输入中没有密码。");
        return password;
    }
    const QString first = promptHidden("密码：");
    if (first.isEmpty()) {
        *error = QStringLiteral("密码不能为空。");
        return {};
    }
    if (promptHidden("再次输入密码：") != first) {
        *error = QStringLiteral("两次输入的密码不一致。");
        return {};
    }
    return first;
}

QString randomPassword(int length)
{
    static const QLatin1StringView alphabet("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < length; ++i)
        password.append(alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size()))));
    return password;
}

bool writePrivateFile(const QString &path, const QString &text, QString *error)
{
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // open() applies 0600 only when it creates the file, so fchmod narrows the mode of a file that
    // was already there. O_NOFOLLOW makes open fail when the last part of the path is a symbolic
    // link.
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const QByteArray bytes = text.toUtf8() + '\n';
    // A short write counts as a failure. The result is also false when close reports an error.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (!written)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return ::close(fd) == 0 && written;
}
