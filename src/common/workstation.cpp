/*
 * Gives the program's per-user data folder, made on demand, and the host name as Qt reports it.
 */
#include "common/workstation.h"

#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>

QString GetWindowsDir()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(folder);
    return folder;
}

QString GetMachineName()
{
    return QSysInfo::machineHostName();
}
