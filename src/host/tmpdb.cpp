/*
 * Builds the per-user side folder, names a per-session temporary SQLite file in it, and opens and
 * removes that file, keeping its path and connection in gSession. PrepareTmpDbPath must run before
 * CreateTmpDb, which opens whatever path it left in gSession.cTmpDBPath. RemoveTmpDb undoes both.
 */
#include "host/tmpdb.h"

#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

QString ModuleSideFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + QStringLiteral("/qelmar/") + gSession.cFlag;
    if (!QDir().mkpath(folder))
        throw KdError(QStringLiteral("不能建立文件夹%1").arg(QDir::toNativeSeparators(folder)));
    return folder;
}

QString GetTermSessionId()
{
    // getsid returns -1 on failure, which yields an empty id.
    const pid_t session = getsid(0);
    return session < 0 ? QString() : QString::number(session);
}

QString GetTmpDbName(const QString &stem)
{
    const QString session = GetTermSessionId();
    // With gcRndNo "123" and session 4567, stem "tmpprn" gives "tmpprn123Rnd_4567.db".
    return stem + gcRndNo + QStringLiteral("Rnd_") + (session.isEmpty() ? QStringLiteral("100") : session)
           + QStringLiteral(".db");
}

void PrepareTmpDbPath()
{
    const QString path = ModuleSideFolder() + QLatin1Char('/') + GetTmpDbName(QStringLiteral("tmpprn"));
    if (QFile::exists(path) && !QFile::remove(path))
        throw KdError(QStringLiteral("不能删除文件%1").arg(QDir::toNativeSeparators(path)));
    gSession.cTmpDBPath = path;
}

void CreateTmpDb()
{
    auto db = std::make_unique<KdDatabase>();
    db->Open(QStringLiteral("Driver=SQLite;Database=") + gSession.cTmpDBPath);
    // gSession.oTmpDB changes only after Open returns; a throwing Open leaves it as it was.
    gSession.oTmpDB = std::move(db);
}

void RemoveTmpDb()
{
    // The connection is released before its file is deleted.
    gSession.oTmpDB.reset();
    if (gSession.cTmpDBPath.isEmpty())
        return;
    QFile::remove(gSession.cTmpDBPath);
    gSession.cTmpDBPath.clear();
}
