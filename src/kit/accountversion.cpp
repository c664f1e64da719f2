/*
 * Reads an account's stored schema version and turns a mismatch with Current into the user's
 * refusal text and the administrator's upgrade command.
 */
#include "kit/accountversion.h"

#include "kit/connectinfo.h"
#include "kit/kddatabase.h"

int AccountVersion::stored(KdDatabase &accountDb)
{
    if (!accountDb.TableExists(Table))
        return 0;
    // MAX over an empty table is NULL, which toInt turns into 0, the same as a missing table.
    return accountDb.Scalar(QStringLiteral("SELECT MAX(iVersion) FROM %1").arg(Table)).toInt();
}

QString AccountVersion::upgradeCommand(const QString &systemConnect, const QString &accId, int year)
{
    // quoted for a shell: a connect string holds ';' and a path may hold blanks
    QString connect = ConnectInfo::parse(systemConnect).toDisplayString();
    // Standard shell single-quote escaping: a'b becomes 'a'\''b' inside the quotes below.
    connect.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QStringLiteral("qelmar-admin upgrade --system '%1' --account %2 --year %3").arg(connect, accId).arg(year);
}

QString AccountVersion::refusal(int version, const QString &accountYear, const QString &upgradeCommand)
{
    if (version == Current)
        return {};
    if (version > Current)
        return QStringLiteral("%1的数据库已由新版本的程序升级（第%2版），本程序只能使用第%3版的账套，"
                              "请使用新版本的程序登录。")
            .arg(accountYear)
            .arg(version)
            .arg(Current);
    // Any version below Current, 0 included, asks for an upgrade.
    return QStringLiteral("%1的数据库是旧版本程序建立的，须先升级后才能使用。请系统管理员运行：\n%2")
        .arg(accountYear, upgradeCommand);
}
