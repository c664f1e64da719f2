/*
 * Integration tests of KdDatabase's read and write paths on SQLite or PostgreSQL, whichever
 * TestStore::engine() reports. They cover streaming readers, reading and writing together,
 * prepared and kept statements, cleanup on the server after errors, connect timeouts and bulk
 * insert. The helpers measure memory from /proc and build a recursive query that yields many rows
 * without a table. Most slots share m_db and the table st_t, created once in initTestCase and
 * emptied by init() before each test, so each test counts only its own rows.
 */
#include "testdb.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;   // freed memory is held back in quarantine
#else
constexpr bool Sanitized = false;
#endif

// A process's resident memory of its own (heap, not shared pages), in KiB;
// -1 when it cannot be read.
qint64 privateKiB(qint64 pid = 0)
{
    // pid 0 reads the test process itself. A non-zero pid reads another process, here the
    // PostgreSQL backend, which /proc only shows when it runs on the same host.
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as 'RssAnon:   1234 kB' gives 1234: mid(8) drops the label, and the first
        // word after trimming is the number.
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toLongLong();
    }
    // Also returned when no RssAnon line exists, so callers skip their memory check whenever a
    // reading is negative.
    return -1;
}

// 200,000 rows of 200 characters: about 40 MiB when held at once.
QString seriesSql(int rows)
{
    // The recursive query yields i from 1 to rows, each with the same 200-character text. The sum
    // of i is therefore rows*(rows+1)/2, which is 20,000,100,000 for 200,000 rows.
    return QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                          "SELECT i, '%2' AS cText FROM s")
        .arg(rows)
        .arg(QString(200, QLatin1Char('x')));
}

} // namespace

class TestKdStream : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    KdDatabase m_db;

private slots:
    void initTestCase()
    {
        m_db.Open(m_store.accountConnectString(QStringLiteral("Acc_Stream")));
        m_db.Execute(QStringLiteral("CREATE TABLE st_t (id INTEGER PRIMARY KEY, cName VARCHAR(20), iQty INTEGER)"));
    }

    void init()
    {
        // Emptying before each test keeps the counts and sums checked later, such as 1001 rows or
        // a sum of 100, free of earlier tests.
        m_db.Execute(QStringLiteral("DELETE FROM st_t"));
    }

    // Rows arrive one at a time: memory stays flat however many there are.
    void readerStreams()
    {
        const int rows = 200000;
        const bool pg = TestStore::engine() == SqlEngine::PostgreSQL;
        // On PostgreSQL the backend's pid is taken before the query, so that a second connection
        // can look up its state in pg_stat_activity.
        const qint64 pid = pg ? m_db.Scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong() : 0;
        KdReader r = m_db.Query(seriesSql(rows));
        QVERIFY(r.Next());
        if (pg) {   // the server is still sending while the first row is read
            KdDatabase watcher;
            watcher.Open(m_store.accountConnectString(QStringLiteral("Acc_Stream")));
            // The backend must still report active after the first Next(), so the reader returned
            // before the server had sent the whole result.
            QCOMPARE(watcher.Scalar(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = ?"), {pid})
                         .toString(),
                     QStringLiteral("active"));
        }
        // The baseline is taken after the first row arrived, so only growth during iteration
        // counts. Sampling every 10,000 rows keeps the /proc reads few.
        const qint64 first = privateKiB();
        qint64 peak = first;
        qint64 sum = r.Long(QStringLiteral("i"));
        int seen = 1;
        while (r.Next()) {
            sum += r.Long(QStringLiteral("I"));
            if (++seen % 10000 == 0)
                peak = qMax(peak, privateKiB());
        }
        QCOMPARE(seen, rows);
        QCOMPARE(sum, qint64(rows) * (rows + 1) / 2);
        // Once Next() has returned false, Text() gives an empty string rather than throwing.
        QCOMPARE(r.Text(QStringLiteral("cText")), QString());   // past the end
        // Skipped under AddressSanitizer and when /proc cannot be read. The allowed growth of 16
        // MiB is well below the roughly 40 MiB the whole result would take.
        if (first >= 0 && !Sanitized)
            QVERIFY2(peak - first < 16 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(peak - first)));
    }

    // Writing while reading works on both engines (PostgreSQL reads the
    // rest of the reader first), and a reader keeps its connection open.
    void readAndWriteInOneLoop()
    {
        for (int i = 1; i <= 50; ++i)
            m_db.Execute(QStringLiteral("INSERT INTO st_t VALUES (?, ?, ?)"), {i, QStringLiteral("n%1").arg(i), 0});
        // shortLived is destroyed before the first Next(), so rows can only arrive if the reader
        // holds its connection itself.
        KdReader r = [&] {
            KdDatabase shortLived;
            shortLived.Open(m_store.accountConnectString(QStringLiteral("Acc_Stream")));
            return shortLived.Query(QStringLiteral("SELECT id, cName FROM st_t ORDER BY id"));
        }();
        KdStatement bump = m_db.Prepare(QStringLiteral("UPDATE st_t SET iQty = iQty + ? WHERE id = ?"));
        KdTransaction trans(m_db);
        int seen = 0;
        while (r.Next()) {
            ++seen;
            QCOMPARE(r.Text(QStringLiteral("cName")), QStringLiteral("n%1").arg(r.Int(QStringLiteral("id"))));
            // Each UPDATE must report one affected row; 50 rows bumped by 2 give the sum of 100
            // checked below.
            QCOMPARE(bump.Execute({2, r.Value(QStringLiteral("id"))}), 1);
        }
        trans.commit();
        QCOMPARE(seen, 50);
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT SUM(iQty) FROM st_t")).toInt(), 100);

        // a second reader of the same connection while the first is open
        KdReader outer = m_db.Query(QStringLiteral("SELECT id FROM st_t ORDER BY id"));
        QVERIFY(outer.Next());
        KdReader inner = m_db.Query(QStringLiteral("SELECT COUNT(*) AS n FROM st_t"));
        QVERIFY(inner.Next());
        QCOMPARE(inner.Int(QStringLiteral("n")), 50);
        int rest = 1;
        while (outer.Next())
            ++rest;
        QCOMPARE(rest, 50);
    }

    // A statement is prepared once and run many times, with values of
    // changing types; the server forgets it when its last copy goes.
    void preparedStatementRunsManyTimes()
    {
        const bool pg = TestStore::engine() == SqlEngine::PostgreSQL;
        const auto serverStatements = [&] {
            return pg ? m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements")).toInt() : 0;
        };
        const int before = serverStatements();
        {
            KdStatement insert = m_db.Prepare(QStringLiteral("INSERT INTO st_t (id, cName, iQty) VALUES (?, ?, ?)"));
            // copy shares the prepared statement with insert. The server statement may only be
            // released once both are gone at the end of the block.
            KdStatement copy = insert;
            KdTransaction trans(m_db);
            for (int i = 1; i <= 1000; ++i)
                copy.Execute({i, QStringLiteral("n%1").arg(i), i % 2 ? QVariant() : QVariant(i)});
            insert.Execute({1001, QStringLiteral("big"), 7});
            trans.commit();
            KdStatement find = m_db.Prepare(QStringLiteral("SELECT cName FROM st_t WHERE id = ?"));
            QCOMPARE(find.Scalar({7}).toString(), QStringLiteral("n7"));
            QCOMPARE(find.Scalar({1001}).toString(), QStringLiteral("big"));
            // A key with no row yields an invalid QVariant, not an error.
            QVERIFY(!find.Scalar({-1}).isValid());
            QVERIFY(!find.Scalar({qint64(5000000000)}).isValid());   // int4 first, now int8
            KdReader r = find.Query({8});
            QVERIFY(r.Next());
            QCOMPARE(r.Text(QStringLiteral("cName")), QStringLiteral("n8"));
            // Running find again while r is open must not disturb r, which still ends after its
            // single row.
            QCOMPARE(find.Scalar({9}).toString(), QStringLiteral("n9"));   // run again while r is open
            QVERIFY(!r.Next());
            // Two values for one placeholder must throw KdError.
            QVERIFY_THROWS_EXCEPTION(KdError, find.Scalar({1, 2}));
            if (pg)
                QVERIFY(serverStatements() > before);
        }
        // Leaving the block destroys every copy, and the server's count of prepared statements
        // returns to its earlier value.
        QCOMPARE(serverStatements(), before);
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM st_t")).toInt(), 1001);
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT SUM(iQty) FROM st_t")).toLongLong(), 250507LL);
    }

    // A kept statement is prepared once for its connection, whichever
    // handle asks for it, and still serves a reader of it that is open
    // when it runs again.
    void keptStatementServesTheConnection()
    {
        KdDatabase db;
        db.Open(m_store.accountConnectString(QStringLiteral("Acc_Stream")));
        const bool pg = TestStore::engine() == SqlEngine::PostgreSQL;
        const auto serverStatements = [&] {
            return pg ? db.Scalar(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements")).toInt() : 0;
        };
        const QString insertSql = QStringLiteral("INSERT INTO st_t (id, cName, iQty) VALUES (?, ?, ?)");
        const QString findSql = QStringLiteral("SELECT cName FROM st_t WHERE id >= ? ORDER BY id");
        // share is a copy of db, so both handles use one connection, and a statement kept by
        // either serves the other.
        KdDatabase share = db;
        {
            KdTransaction trans(db);
            for (int i = 1; i <= 20; ++i)
                (i % 2 ? db : share).KeptStatement(insertSql).Execute({i, QStringLiteral("n%1").arg(i), i});
            trans.commit();
        }
        KdReader r = db.KeptStatement(findSql).Query({18});
        QVERIFY(r.Next());
        // share runs the kept find statement while r is mid-result; r must still yield n19 and n20
        // afterwards.
        QCOMPARE(share.KeptStatement(findSql).Scalar({5}).toString(), QStringLiteral("n5"));
        QStringList rest{r.Text(QStringLiteral("cName"))};
        while (r.Next())
            rest << r.Text(QStringLiteral("cName"));
        QCOMPARE(rest, (QStringList{"n18", "n19", "n20"}));
        if (pg)
            QCOMPARE(serverStatements(), 2);
        // A kept statement that cannot be prepared throws. The find that follows shows the failure
        // leaves earlier kept statements usable.
        QVERIFY_THROWS_EXCEPTION(KdError, db.KeptStatement(QStringLiteral("SELECT nothing FROM nowhere")).Execute());
        QCOMPARE(db.KeptStatement(findSql).Scalar({20}).toString(), QStringLiteral("n20"));
    }

    // 10,000 failing statements inside transactions leave nothing behind
    // on the server, and its process does not grow.
    void failuresLeaveNothingOnTheServer()
    {
        if (TestStore::engine() != SqlEngine::PostgreSQL)
            QSKIP("PostgreSQL only");
        const qint64 pid = m_db.Scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        const auto failOnce = [&](int i) {
            m_db.BeginTrans();
            try {
                // Casting a non-numeric string to INTEGER fails on the server, so each transaction
                // fails and is rolled back.
                m_db.Execute(QStringLiteral("INSERT INTO st_t (id, cName) VALUES (CAST(? AS INTEGER), ?)"),
                             {QStringLiteral("not a number %1").arg(i), QStringLiteral("password-hash-%1").arg(i)});
            } catch (const KdError &) {
            }
            m_db.RollbackTrans();
        };
        // 500 failures before the baseline let the backend reach its steady size, so only later
        // growth is measured.
        for (int i = 0; i < 500; ++i)
            failOnce(i);
        const qint64 start = privateKiB(pid);
        for (int i = 0; i < 10000; ++i)
            failOnce(i);
        // No prepared statement may survive the failed executions.
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements")).toInt(), 0);
        const qint64 end = privateKiB(pid);
        // The check runs only when both readings exist, which needs the backend on the same host;
        // growth must stay under 4 MiB across 10,000 failures.
        if (start >= 0 && end >= 0)
            QVERIFY2(end - start < 4 * 1024, qPrintable(QStringLiteral("server grew by %1 KiB").arg(end - start)));
    }

    // A server that accepts and never answers gives a clear error within
    // the connect timeout.
    void silentServerTimesOut()
    {
        if (TestStore::engine() != SqlEngine::PostgreSQL)
            QSKIP("PostgreSQL only");
        // The socket listens on a loopback port chosen by the kernel. Connections queue in its
        // backlog, but nothing is ever read or written, so the client waits for a reply that never
        // comes.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), length), 0);
        QCOMPARE(::listen(fd, 4), 0);
        // Port 0 was bound, so getsockname reports the port the kernel picked.
        QCOMPARE(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
        const int port = ntohs(address.sin_port);

        QElapsedTimer clock;
        clock.start();
        KdDatabase db;
        try {
            // ConnectTimeout=2 bounds the wait; the whole attempt is allowed up to 8 seconds
            // below.
            db.Open(QStringLiteral("Driver=PostgreSQL;Host=127.0.0.1;Port=%1;User=u;Database=d;ConnectTimeout=2")
                        .arg(port));
            QFAIL("connected to a server that never answers");
        } catch (const KdError &e) {
            // The error must contain the expected no-answer text and must not contain the word
            // Password.
            QVERIFY2(e.description().contains(QStringLiteral("没有应答")), qPrintable(e.description()));
            QVERIFY(!e.description().contains(QStringLiteral("Password")));
        }
        ::close(fd);
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        // A failed Open leaves the handle closed.
        QVERIFY(!db.IsOpen());
    }

    // Many rows in, all or none: COPY on PostgreSQL, a prepared insert on SQLite.
    void bulkInsertIsAllOrNone()
    {
        {
            // Row 5's tab, backslash and quotes check how the values are escaped on their way into
            // the table, for COPY as well as for the prepared insert.
            KdBulkInsert bulk(m_db, QStringLiteral("st_t"), {QStringLiteral("id"), QStringLiteral("cName"),
                                                              QStringLiteral("iQty")});
            for (int i = 1; i <= 12000; ++i)
                bulk.AddRow({i, i == 5 ? QStringLiteral("tab\there\\ \"q\" 应付") : QStringLiteral("r%1").arg(i),
                             i % 3 ? QVariant(i) : QVariant()});
            bulk.Finish();
            QCOMPARE(bulk.RowCount(), 12000);
        }
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM st_t")).toInt(), 12000);
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT cName FROM st_t WHERE id = 5")).toString(),
                 QStringLiteral("tab\there\\ \"q\" 应付"));
        // i % 3 == 0 stores null, so id 3 has a null iQty. The other ids sum to 72,006,000 −
        // 24,006,000 = 48,000,000, the figure checked next.
        QVERIFY(m_db.Scalar(QStringLiteral("SELECT iQty FROM st_t WHERE id = 3")).isNull());
        // every row's values in its own place, across the statements of many rows and the shorter one after them
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT SUM(iQty) FROM st_t")).toLongLong(), 48000000LL);
        // 'r' || id builds each row's expected name in SQL; only row 5 was given other text.
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM st_t WHERE cName <> ('r' || id) AND id <> 5")).toInt(), 0);
        // Finish() must leave no transaction open.
        QCOMPARE(m_db.TransLevel(), 0);

        {
            KdBulkInsert bulk(m_db, QStringLiteral("st_t"), {QStringLiteral("id"), QStringLiteral("cName")});
            for (int i = 20001; i <= 26000; ++i)
                bulk.AddRow({i, QStringLiteral("x")});
            // The last row repeats id 1, which is already stored, so Finish() throws. None of the
            // 6,000 rows before it may remain, and the count stays 12000.
            bulk.AddRow({1, QStringLiteral("duplicate key")});
            QVERIFY_THROWS_EXCEPTION(KdError, bulk.Finish());
        }
        {
            // A bulk insert destroyed without Finish() must store nothing and leave TransLevel()
            // at 0.
            KdBulkInsert abandoned(m_db, QStringLiteral("st_t"), {QStringLiteral("id")});
            abandoned.AddRow({30001});
        }
        QCOMPARE(m_db.TransLevel(), 0);
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM st_t")).toInt(), 12000);
        // A table name that is not a plain name is refused by the constructor itself.
        QVERIFY_THROWS_EXCEPTION(KdError, KdBulkInsert(m_db, QStringLiteral("st_t; DROP"), {QStringLiteral("id")}));
    }
};

QELMAR_TEST_MAIN(TestKdStream)
#include "tst_db_kdstream.moc"
