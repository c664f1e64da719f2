/*
 * Owns a benchmark's scratch storage for its lifetime: a temporary folder always, and when a
 * server connect string is given, a PostgreSQL database with a random name, created in the
 * constructor and dropped in the destructor. Connect strings are built from whichever exists: with
 * PostgreSQL an account is a schema of that database, with SQLite a file beside system.db in the
 * folder. Copying is deleted so that one object alone drops the database.
 */
#pragma once

// A scratch store for a benchmark: a temporary folder for SQLite files, or
// a PostgreSQL database dropped at the end.
#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>

class ScratchStore
{
public:
    // SQLite files go to a temporary folder under `folder` (the system's
    // temporary folder when empty).
    ScratchStore(const QString &pgServer, const QString &folder)
        : m_dir(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/qelmar-bench-XXXXXX")
                                 : folder + QStringLiteral("/qelmar-bench-XXXXXX")),
          m_pgServer(pgServer)
    {
        // Without this check the files would land in the root folder.
        if (!m_dir.isValid())
            throw KdError(QStringLiteral("cannot make a scratch folder under %1: %2")
                              .arg(folder.isEmpty() ? QDir::tempPath() : folder, m_dir.errorString()));
        if (!m_pgServer.isEmpty()) {
            // qb_ followed by the first 16 of the UUID's 32 hex digits: a new name per store, made
            // only of letters, digits and underscores.
            m_pgDatabase = QStringLiteral("qb_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
            KdDatabase::ServerCommand(admin(), QStringLiteral("CREATE DATABASE %1").arg(m_pgDatabase));
        }
    }
    ~ScratchStore()
    {
        if (m_pgDatabase.isEmpty())
            return;
        try {
            // FORCE ends sessions still connected so they do not block the drop; a failure is only
            // reported, as the destructor must not throw.
            KdDatabase::ServerCommand(admin(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
        } catch (const KdError &e) {
            std::fprintf(stderr, "scratch database %s left behind: %s\n", qPrintable(m_pgDatabase),
                         qPrintable(e.description()));
        }
    }
    ScratchStore(const ScratchStore &) = delete;
    ScratchStore &operator=(const ScratchStore &) = delete;

    QString accountConnectString(const QString &account) const
    {
        if (!m_pgDatabase.isEmpty())
            return systemConnectString() + QStringLiteral(";Schema=%1").arg(account);
        // Account 'subjects' gives the system string followed by ;Database=<folder>/subjects.db.
        return systemConnectString() + QStringLiteral(";Database=%1/%2.db").arg(m_dir.path(), account);
    }

    bool isPostgres() const { return !m_pgDatabase.isEmpty(); }
    QString folder() const { return m_dir.path(); }

    QString systemConnectString() const
    {
        if (!m_pgDatabase.isEmpty())
            return QStringLiteral("Driver=PostgreSQL;%1;Database=%2").arg(m_pgServer, m_pgDatabase);
        return QStringLiteral("Driver=SQLite;System=%1/system.db").arg(m_dir.path());
    }

private:
    QString admin() const { return QStringLiteral("Driver=PostgreSQL;%1;Database=postgres").arg(m_pgServer); }

    QTemporaryDir m_dir;
    QString m_pgServer;
    QString m_pgDatabase;
};

