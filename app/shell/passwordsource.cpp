#include "passwordsource.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString firstLine(QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    QByteArray line = end < 0 ? bytes : bytes.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    const QString text = QString::fromUtf8(line);
    line.fill('\0');
    bytes.fill('\0');
    return text;
}

} // namespace

bool PasswordSource::fromFile(const QString &path, QString &password, QString &error)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = QStringLiteral("读不到口令文件 %1。").arg(path);
        return false;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 || info.st_uid != ::getuid()) {
        error = QStringLiteral("口令文件 %1 必须只有其所有者可以读写（chmod 600）。").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("读不到口令文件 %1。").arg(path);
        return false;
    }
    QByteArray bytes = file.readAll();
    password = firstLine(bytes);
    return true;
}

bool PasswordSource::fromStdin(QString &password, QString &error)
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        error = QStringLiteral("读不到标准输入。");
        return false;
    }
    QByteArray bytes = input.readLine();
    password = firstLine(bytes);
    return true;
}

void PasswordSource::wipe(QString &secret)
{
    secret.fill(QChar(0));
    secret.clear();
}
