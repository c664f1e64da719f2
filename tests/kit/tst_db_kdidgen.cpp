/*
 * Tests KdIdGen::GetId against an account database built by AccountSchema::create. Ids for a key
 * start above the highest id already stored in the key's table, and a count reserves a run. Keys
 * match without regard to case, and a rolled-back transaction does not use up ids. Concurrent
 * sessions on separate connections get distinct ids with no gaps. The single-session tests share
 * the connection opened in initTestCase, and their expected numbers assume they run in the order
 * written.
 */
#include "testdb.h"

#include "db/accountschema.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/kdidgen.h"

#include <QApplication>
#include <QSet>
#include <thread>

// Ids of invoice rows: above every id the table holds, never given twice,
// also to sessions drawing at the same moment.
class TestKdIdGen : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    QString m_connect;
    KdDatabase m_db;

    // A failing GetId throws KdError, which draw passes on to the caller. The -1 only remains if
    // GetId returns without setting id.
    qint64 draw(const QString &key, int count = 0)
    {
        qint64 id = -1;
        KdIdGen::GetId(m_db, key, count, id);
        return id;
    }

private slots:
    void initTestCase()
    {
        m_connect = m_store.accountConnectString(QStringLiteral("acc_ids"));
        m_db.Open(m_connect);
        AccountSchema::create(m_db);
    }

    void idsStartAboveTheTableAndRunOn()
    {
        // Seeds the table behind PurBill with id 500, so the first draw must come from the table's
        // maximum: 500 + 1 = 501.
        m_db.Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVCode) VALUES (500, 'A')"));
        QCOMPARE(draw(QStringLiteral("PurBill")), 501);
        QCOMPARE(draw(QStringLiteral("PurBill")), 502);
        // A count of 3 returns the first of three reserved ids, 503, so the next draw continues at
        // 506.
        QCOMPARE(draw(QStringLiteral("PurBill"), 3), 503);     // 503 to 505 reserved
        // purbill continues PurBill's sequence, since keys ignore case.
        QCOMPARE(draw(QStringLiteral("purbill")), 506);
        QCOMPARE(draw(QStringLiteral("PurBills")), 1);          // each key counts apart
        QCOMPARE(draw(QStringLiteral("BillVouch")), 1);

        // A row written with an id of its own (an import) lifts the next one.
        m_db.Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID) VALUES (900, 1)"));
        // BillVouchs was not drawn before, so it starts at the imported AutoID 900 plus one.
        QCOMPARE(draw(QStringLiteral("BillVouchs")), 901);

        // Drawing for this key must throw KdError instead of yielding an id.
        QVERIFY_THROWS_EXCEPTION(KdError, draw(QStringLiteral("Ap_Vouch")));
    }

    void aRolledBackSaveGivesItsIdsBack()
    {
        // Inside the transaction the next id is before + 1. After the rollback that same id is
        // drawn again, so the counter's update was undone with the caller's transaction.
        const qint64 before = draw(QStringLiteral("PurBills"));
        m_db.BeginTrans();
        QCOMPARE(draw(QStringLiteral("PurBills")), before + 1);
        m_db.RollbackTrans();
        QCOMPARE(draw(QStringLiteral("PurBills")), before + 1);
        // No transaction may remain open after the rollback, including any GetId opened.
        QCOMPARE(m_db.TransLevel(), 0);
    }

    void sessionsDrawingTogetherGetDistinctIds()
    {
        // One id is drawn first to learn where the sequence stands; the concurrent draws must then
        // cover first to first + 99 exactly.
        const qint64 first = draw(QStringLiteral("BillVouch")) + 1;
        constexpr int sessions = 4;
        constexpr int draws = 25;
        QVector<QVector<qint64>> ids(sessions);
        QStringList failures;
        std::mutex failuresLock;
        std::vector<std::thread> threads;
        for (int s = 0; s < sessions; ++s) {
            threads.emplace_back([&, s] {
                try {
                    // Each thread opens its own KdDatabase, so the sessions are separate
                    // connections; m_db is not used from the threads.
                    KdDatabase session;
                    session.Open(m_connect);
                    for (int i = 0; i < draws; ++i) {
                        qint64 id = 0;
                        KdIdGen::GetId(session, QStringLiteral("BillVouch"), 0, id);
                        ids[s].append(id);
                    }
                } catch (const KdError &error) {
                    const std::lock_guard<std::mutex> guard(failuresLock);
                    failures << error.description();
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QSet<qint64> all;
        for (const QVector<qint64> &mine : ids) {
            // Within one session, ids must rise in the order they were drawn.
            QVERIFY(std::is_sorted(mine.begin(), mine.end()));
            for (qint64 id : mine)
                all.insert(id);
        }
        // 100 distinct values, together with the minimum and maximum checked below, mean no id was
        // given twice and none was skipped.
        QCOMPARE(all.size(), sessions * draws);
        QCOMPARE(*std::min_element(all.begin(), all.end()), first);
        QCOMPARE(*std::max_element(all.begin(), all.end()), first + sessions * draws - 1);
    }
};

QELMAR_TEST_MAIN(TestKdIdGen)
#include "tst_db_kdidgen.moc"
