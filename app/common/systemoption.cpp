#include "systemoption.h"

#include "kit/connectinfo.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace SystemOption {

QString refusal(const QString &connectString, Use use)
{
    // Looked for in the raw text, so that a string too broken to parse
    // cannot slip a password through.
    static const QRegularExpression password(QStringLiteral("(^|;)\\s*password\\s*="),
                                             QRegularExpression::CaseInsensitiveOption);
    if (password.match(connectString).hasMatch())
        return QStringLiteral("口令不能写在命令行的连接串里（别的用户看得到），请用 PostgreSQL 的口令文件 ~/.pgpass。");

    const ConnectInfo info = ConnectInfo::parse(connectString);
    if (!info.isValid())
        return QStringLiteral("系统数据库的连接串不能用：%1").arg(info.error());
    if (info.engine() != SqlEngine::SQLite)
        return {};
    const QString file = info.value(QStringLiteral("System"));
    if (file.isEmpty())
        return QStringLiteral("系统数据库的连接串缺少系统数据库文件（System=...）。");
    if (use == Use::Existing && !QFileInfo(file).isFile())
        return QStringLiteral("系统数据库不存在：%1").arg(file);
    return {};
}

} // namespace SystemOption
