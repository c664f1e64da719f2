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
// Before the application starts: the offscreen screen is width x height
// pixels (a window's room to grow), not the platform's 800 x 600.
void useScreen(int width, int height);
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

// QELMAR_TEST_MAIN on a screen of width x height pixels.
#define QELMAR_TEST_MAIN_ON_SCREEN(TestObject, width, height) \
    int main(int argc, char *argv[])                         \
    {                                                        \
        TestSupport::useScreen(width, height);               \
        QApplication app(argc, argv);                        \
        TestSupport::init();                                 \
        TestObject tc;                                       \
        QTEST_SET_MAIN_SOURCE_PATH                           \
        return QTest::qExec(&tc, argc, argv);                \
    }
