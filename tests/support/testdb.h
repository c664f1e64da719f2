#pragma once

#include "kit/connectinfo.h"

#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// A private store for one test program, on the engine the test run asks
// for (QELMAR_TEST_ENGINE "sqlite" or "pg"; QELMAR_TEST_PG holds the
// PostgreSQL server's connect string without a database). SQLite stores
// live in a temporary folder; on PostgreSQL a new database is created and
// dropped again when the fixture goes.
class TestStore
{
public:
    TestStore();
    ~TestStore();
    TestStore(const TestStore &) = delete;
    TestStore &operator=(const TestStore &) = delete;

    static SqlEngine engine();
    QString systemConnectString() const;
    // Connect string of an account in this store (created on first open).
    QString accountConnectString(const QString &account) const;
    QString folder() const { return m_dir.path(); }   // scratch files of the test

private:
    QTemporaryDir m_dir;
    QString m_pgDatabase;
};

namespace TestSupport {
// Test mode for every message box and dialog; exits with 77 (skipped) when a
// PostgreSQL run has no server.
void init();
} // namespace TestSupport

// QTEST_MAIN with the project's test set-up.
#define QELMAR_TEST_MAIN(TestObject)                \
    int main(int argc, char *argv[])                \
    {                                               \
        QApplication app(argc, argv);               \
        TestSupport::init();                        \
        TestObject tc;                              \
        QTEST_SET_MAIN_SOURCE_PATH                  \
        return QTest::qExec(&tc, argc, argv);       \
    }
