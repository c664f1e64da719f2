/*
 * Sets up each test program's private store and the process-wide test settings. TestStore reads
 * the engine from QELMAR_TEST_ENGINE: on PostgreSQL it creates a fresh database through the
 * server's maintenance database and force-drops it again, on SQLite it keeps one file per account
 * beside system.db in its temporary folder. TestSupport switches dialogs to test mode and can give
 * the offscreen platform a screen size.
 */
#include "testdb.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>
#include <QUuid>
#include <cstdlib>

namespace {

QString pgServer()
{
    return qEnvironmentVariable("QELMAR_TEST_PG");
}

// Runs one statement on the server's maintenance database.
void pgAdmin(const QString &sql)
{
    try {
        KdDatabase::ServerCommand(QStringLiteral("Driver=PostgreSQL;%1;Database=postgres").arg(pgServer()), sql);
    } catch (const KdError &e) {
        // Any server error aborts the whole program.
        qFatal("test PostgreSQL server: %s", qPrintable(e.description()));
    }
}

} // namespace

TestStore::TestStore()
{
    if (engine() == SqlEngine::PostgreSQL) {
        // qt_ plus the first 16 of the 32 hex digits of a new UUID; the prefix keeps the unquoted
        // name from starting with a digit.
        m_pgDatabase = QStringLiteral("qt_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        pgAdmin(QStringLiteral("CREATE DATABASE %1").arg(m_pgDatabase));
    }
}

TestStore::~TestStore()
{
    if (!m_pgDatabase.isEmpty())
        pgAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
}

SqlEngine TestStore::engine()
{
    // Only the exact value pg selects PostgreSQL; unset or any other value means SQLite.
    return qEnvironmentVariable("QELMAR_TEST_ENGINE") == QLatin1String("pg") ? SqlEngine::PostgreSQL
                                                                               : SqlEngine::SQLite;
}

QString TestStore::systemConnectString() const
{
    if (engine() == SqlEngine::PostgreSQL)
        return QStringLiteral("Driver=PostgreSQL;%1;Database=%2").arg(pgServer(), m_pgDatabase);
    return QStringLiteral("Driver=SQLite;System=%1/system.db").arg(m_dir.path());
}

QString TestStore::accountConnectString(const QString &account) const
{
    if (engine() == SqlEngine::PostgreSQL)
        return systemConnectString() + QStringLiteral(";Schema=") + account.toLower();
    return systemConnectString() + QStringLiteral(";Database=%1/%2.db").arg(m_dir.path(), account);
}

void TestSupport::init()
{
    if (TestStore::engine() == SqlEngine::PostgreSQL && pgServer().isEmpty()) {
        fprintf(stderr, "QELMAR_TEST_PG is not set: PostgreSQL run skipped\n");
        // Exit code 77 marks the program as skipped.
        std::exit(77);
    }
    ModalSeam::setTestMode(true);
}

void TestSupport::useScreen(int width, int height)
{
    // Only a plain offscreen run without options gets a screen file.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    // The file outlives the application: the platform reads it as it starts.
    static QTemporaryFile config(QDir::tempPath() + QStringLiteral("/qelmar-screen-XXXXXX.json"));
    if (!config.open())
        return;
    config.write(QStringLiteral("{\"screens\": [{\"name\": \"Screen\", \"x\": 0, \"y\": 0, \"width\": %1,"
                                " \"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                     .arg(width)
                     .arg(height)
                     .toUtf8());
    // Flushed so the platform finds the whole JSON when it opens the file at start-up.
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
}
