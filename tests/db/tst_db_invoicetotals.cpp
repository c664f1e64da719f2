#include "../common/testmoney.h"
#include "common/invoicelines.h"
#include "db/accountschema.h"
#include "db/invoicetotals.h"
#include "db/schemaaccounttables.h"
#include "db/schematable.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"

#include "testdb.h"

// The sums of an invoice's lines that its head keeps, whatever writes the
// lines and however: each step below is followed by a comparison of every
// head with its lines summed afresh.
class TestInvoiceTotals : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<KdDatabase> m_db;
    int m_account = 0;

    KdDatabase &db() { return *m_db; }

    static const InvoiceLineColumns &side(bool receivables) { return InvoiceLineColumnsOf(receivables); }

    void addHead(bool receivables, int id)
    {
        const InvoiceLineColumns &t = side(receivables);
        db().Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(QLatin1String(t.head), QLatin1String(t.key)),
                     {id});
    }

    // A line of `amount` with `paid` settled; its local amounts are twice.
    void addLine(bool receivables, int lineId, int head, const char *amount, const char *paid)
    {
        const InvoiceLineColumns &t = side(receivables);
        const QString id = receivables ? QStringLiteral("AutoID") : QStringLiteral("ID");
        db().Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (?, ?, ?, ?, ?, ?)")
                         .arg(QLatin1String(t.lines), id, QLatin1String(t.key), QLatin1String(t.iAmount_f),
                              QLatin1String(t.iAmount), QLatin1String(t.paid_f))
                         .arg(QLatin1String(t.paid)),
                     {lineId, head, mv(amount), QVariant::fromValue(m(amount) + m(amount)), mv(paid),
                      QVariant::fromValue(m(paid) + m(paid))});
    }

    // Every head's sums against its lines summed now; `heads` the number of heads.
    void compareWithLines(bool receivables, int heads)
    {
        using namespace InvoiceHeadTotals;
        const InvoiceLineColumns &t = side(receivables);
        QStringList differences;
        for (const auto &[kept, summed] : {std::pair{iAmount_f, t.iAmount_f}, {iAmount, t.iAmount}, {paid_f, t.paid_f},
                                           {paid, t.paid}})
            differences << QStringLiteral("h.%1 - (SELECT COALESCE(SUM(l.%2), 0) FROM %3 l WHERE l.%4 = h.%4) AS %1")
                               .arg(QLatin1String(kept), QLatin1String(summed), QLatin1String(t.lines),
                                    QLatin1String(t.key));
        const QString sql = QStringLiteral("SELECT h.%1 AS nHead, %2 FROM %3 h")
                                .arg(QLatin1String(t.key), differences.join(QStringLiteral(", ")), QLatin1String(t.head));
        int seen = 0;
        for (KdReader r = db().Query(sql); r.Next(); ++seen)
            for (const char *kept : {iAmount_f, iAmount, paid_f, paid})
                QVERIFY2(r.Value(QLatin1String(kept)).value<Money>() == Money(),
                         qPrintable(QStringLiteral("invoice %1: %2 is off its lines by %3")
                                        .arg(r.Text(QStringLiteral("nHead")), QLatin1String(kept),
                                             r.Text(QLatin1String(kept)))));
        QCOMPARE(seen, heads);
    }

    Money kept(bool receivables, int head, const char *column)
    {
        const InvoiceLineColumns &t = side(receivables);
        return db().Scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                               .arg(QLatin1String(column), QLatin1String(t.head), QLatin1String(t.key)),
                           {head})
            .value<Money>();
    }

private slots:
    void initTestCase() { m_store = std::make_unique<TestStore>(); }

    void init()
    {
        m_db = std::make_unique<KdDatabase>();
        m_db->Open(m_store->accountConnectString(QStringLiteral("acc%1").arg(++m_account)));
    }

    void cleanup() { m_db.reset(); }

    void everyWriteOfTheLines_data()
    {
        QTest::addColumn<bool>("receivables");
        QTest::newRow("purchase") << false;
        QTest::newRow("sales") << true;
    }

    void everyWriteOfTheLines()
    {
        QFETCH(bool, receivables);
        const InvoiceLineColumns &t = side(receivables);
        const QString lines = QLatin1String(t.lines), key = QLatin1String(t.key);
        const QString lineId = receivables ? QStringLiteral("AutoID") : QStringLiteral("ID");
        AccountSchema::create(db());

        addHead(receivables, 1);
        addHead(receivables, 2);
        compareWithLines(receivables, 2);
        addLine(receivables, 11, 1, "100", "0");
        addLine(receivables, 12, 1, "50.5", "20");
        addLine(receivables, 21, 2, "-30", "-30");
        compareWithLines(receivables, 2);
        QCOMPARE(kept(receivables, 1, InvoiceHeadTotals::iAmount_f), m("150.5"));
        QCOMPARE(kept(receivables, 1, InvoiceHeadTotals::paid), m("40"));

        // Settled by a write-off, then the write-off undone.
        db().Execute(QStringLiteral("UPDATE %1 SET %2 = %3, %4 = %5 WHERE %6 = 1")
                         .arg(lines, QLatin1String(t.paid_f), QLatin1String(t.iAmount_f), QLatin1String(t.paid),
                              QLatin1String(t.iAmount), key));
        compareWithLines(receivables, 2);
        QCOMPARE(kept(receivables, 1, InvoiceHeadTotals::paid_f), m("150.5"));
        db().Execute(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %3 = 11").arg(lines, QLatin1String(t.paid_f), lineId));
        compareWithLines(receivables, 2);

        // A change of nothing summed; a line moved to the other invoice.
        db().Execute(QStringLiteral("UPDATE %1 SET cClue = 'X' WHERE %2 = 1").arg(lines, key));
        db().Execute(QStringLiteral("UPDATE %1 SET %2 = 2 WHERE %3 = 12").arg(lines, key, lineId));
        compareWithLines(receivables, 2);
        QCOMPARE(kept(receivables, 2, InvoiceHeadTotals::iAmount_f), m("20.5"));

        // A head written after its lines, and one copied with sums of its own.
        addLine(receivables, 31, 3, "7", "1");
        addHead(receivables, 3);
        db().Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (4, ?, ?)")
                         .arg(QLatin1String(t.head), key, QLatin1String(InvoiceHeadTotals::iAmount_f),
                              QLatin1String(InvoiceHeadTotals::iAmount)),
                     {mv("999"), mv("999")});
        compareWithLines(receivables, 4);

        // Many lines in one statement, then removed in one.
        db().Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) SELECT %2 + 100, 4, %4, %5 FROM %1 WHERE %3 <> 4")
                         .arg(lines, lineId, key, QLatin1String(t.iAmount_f), QLatin1String(t.iAmount)));
        compareWithLines(receivables, 4);
        QCOMPARE(kept(receivables, 4, InvoiceHeadTotals::iAmount_f), m("127.5"));
        db().Execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (1, 4)").arg(lines, key));
        compareWithLines(receivables, 4);
        QCOMPARE(kept(receivables, 4, InvoiceHeadTotals::iAmount), Money());

        // A statement that fails on its second row undoes the sums of its first.
        QVERIFY_THROWS_EXCEPTION(KdError,
                                 db().Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (40, 2, ?), (31, 2, ?)")
                                                  .arg(lines, lineId, key, QLatin1String(t.iAmount_f)),
                                              {mv("5"), mv("5")}));
        compareWithLines(receivables, 4);
    }

    // A head written with sums of its own choosing.
    void addHeadWithSums(bool receivables, int id, const char *amount)
    {
        const InvoiceLineColumns &t = side(receivables);
        db().Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)")
                         .arg(QLatin1String(t.head), QLatin1String(t.key), QLatin1String(InvoiceHeadTotals::iAmount_f),
                              QLatin1String(InvoiceHeadTotals::iAmount)),
                     {id, mv(amount), QVariant::fromValue(m(amount) + m(amount))});
    }

    // A bulk load's heads are summed once at its end, whatever sums the
    // loader gave them; a line it adds to an earlier invoice counts too. The
    // triggers keep every later write, and a load that fails leaves them so.
    void bulkLoadSumsItsHeadsOnce()
    {
        QFETCH(bool, receivables);
        AccountSchema::create(db());
        addHead(receivables, 1);
        addLine(receivables, 11, 1, "10", "0");

        KdTransaction transaction(db());
        Schema::loadInvoicesInBulk(db(), receivables, [&] {
            addHeadWithSums(receivables, 2, "30");    // its lines' sums
            addLine(receivables, 21, 2, "30", "0");
            addLine(receivables, 31, 3, "7", "2");    // a line before its head
            addHeadWithSums(receivables, 3, "999");   // sums off its lines
            addHeadWithSums(receivables, 4, "5");     // no lines at all
            addLine(receivables, 12, 1, "1", "1");    // an earlier invoice's
        });
        // The summing pass's plan settings end with it, not with the
        // caller's transaction.
        if (db().Engine() == SqlEngine::PostgreSQL)
            QCOMPARE(db().Scalar(QStringLiteral("SELECT current_setting('enable_sort')")).toString(), QStringLiteral("on"));
        transaction.commit();

        compareWithLines(receivables, 4);
        QCOMPARE(kept(receivables, 1, InvoiceHeadTotals::iAmount_f), m("11"));
        QCOMPARE(kept(receivables, 3, InvoiceHeadTotals::paid), m("4"));
        addLine(receivables, 41, 4, "3", "0");
        compareWithLines(receivables, 4);
        QCOMPARE(kept(receivables, 4, InvoiceHeadTotals::iAmount_f), m("3"));

        KdTransaction failing(db());
        QVERIFY_THROWS_EXCEPTION(KdError, Schema::loadInvoicesInBulk(db(), receivables, [&] {
                                     addLine(receivables, 42, 4, "5", "0");
                                     addLine(receivables, 42, 4, "5", "0");   // the same line again
                                 }));
        failing.rollback();
        addLine(receivables, 43, 4, "2", "0");
        compareWithLines(receivables, 4);
        QCOMPARE(kept(receivables, 4, InvoiceHeadTotals::iAmount_f), m("5"));

        // A loader that gives up before writing, and a caller that commits
        // anyway: the triggers are back for every later write.
        KdTransaction givenUp(db());
        QVERIFY_THROWS_EXCEPTION(KdError, Schema::loadInvoicesInBulk(db(), receivables, [] {
                                     throw KdError(QStringLiteral("stopped"));
                                 }));
        givenUp.commit();
        addLine(receivables, 44, 4, "1", "0");
        compareWithLines(receivables, 4);
    }

    void bulkLoadSumsItsHeadsOnce_data() { everyWriteOfTheLines_data(); }

    // On PostgreSQL the triggers stand aside for the load's own transaction
    // alone: another clerk's invoice saved meanwhile keeps its sums.
    void otherSessionsKeepTheirSumsDuringABulkLoad()
    {
        if (db().Engine() != SqlEngine::PostgreSQL)
            QSKIP("SQLite has one writer: the other session waits for the load");
        AccountSchema::create(db());
        KdDatabase other;
        other.Open(m_store->accountConnectString(QStringLiteral("acc%1").arg(m_account)));
        KdTransaction transaction(db());
        Schema::loadInvoicesInBulk(db(), false, [&] {
            addHeadWithSums(false, 1, "5");
            addLine(false, 11, 1, "5", "0");
            other.Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID) VALUES (100)"));
            other.Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, iOriSum, iSum) VALUES (1000, 100, ?, ?)"),
                          {mv("8"), mv("16")});
        });
        transaction.commit();
        compareWithLines(false, 2);
        QCOMPARE(kept(false, 100, InvoiceHeadTotals::iAmount), m("16"));
    }

    // An account written before the heads kept their sums: made again, its
    // invoices get them from the lines they already have, and keep them; the
    // index of the lines' amounts the list once summed from is dropped.
    void olderAccountGetsItsSums()
    {
        const QString retired = QStringLiteral("ix_purbillvouchs_pbvid_iorisum_isum_ioritotal_itotal");
        const QString indexes = db().Engine() == SqlEngine::PostgreSQL
            ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = ?")
            : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
        for (const Schema::Table &table : Schema::accountTables()) {
            Schema::Table older = table;
            older.indexes.clear();
            older.columns.removeIf([](const Schema::Column &c) { return c.name.startsWith(QLatin1String("iLines")); });
            if (older.name == QLatin1String("PurBillVouch") || older.name == QLatin1String("PurBillVouchs")) {
                Schema::createSharedTypes(db());
                db().Execute(Schema::createTableSql(older, db().Engine()));
            }
        }
        db().Execute(QStringLiteral("CREATE INDEX %1 ON PurBillVouchs (PBVID, iOriSum, iSum, iOriTotal, iTotal)").arg(retired));
        db().RefreshMoneyColumns();
        addHead(false, 1);
        addLine(false, 11, 1, "80", "30");
        addLine(false, 12, 1, "20", "0");

        AccountSchema::create(db());

        compareWithLines(false, 1);
        QCOMPARE(kept(false, 1, InvoiceHeadTotals::iAmount_f), m("100"));
        QCOMPARE(db().Scalar(indexes, {retired}).toInt(), 0);
        addLine(false, 13, 1, "1", "1");
        compareWithLines(false, 1);
        AccountSchema::create(db());   // again: nothing to make, the sums stand
        compareWithLines(false, 1);
        QCOMPARE(kept(false, 1, InvoiceHeadTotals::paid), m("62"));
    }

    // Triggers an earlier version made (here: one that moved nothing) are
    // replaced when the account is made again, and the sums formed afresh.
    void earlierTriggersReplaced()
    {
        AccountSchema::create(db());
        addHead(false, 1);
        addLine(false, 11, 1, "80", "30");
        if (db().Engine() == SqlEngine::PostgreSQL) {
            db().Execute(QStringLiteral("CREATE OR REPLACE FUNCTION purbillvouchs_totals_add() RETURNS trigger"
                                        " LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$"));
            db().Execute(QStringLiteral("COMMENT ON FUNCTION purbillvouchs_totals_add() IS NULL"));
        } else {
            db().Execute(QStringLiteral("DROP TRIGGER purbillvouchs_totals_add"));
            db().Execute(QStringLiteral("CREATE TRIGGER purbillvouchs_totals_add AFTER INSERT ON PurBillVouchs"
                                        " BEGIN SELECT 1; END"));
        }
        addLine(false, 12, 1, "5", "0");
        QCOMPARE(kept(false, 1, InvoiceHeadTotals::iAmount_f), m("80"));   // the earlier trigger's doing

        AccountSchema::create(db());

        compareWithLines(false, 1);
        addLine(false, 13, 1, "1", "1");
        compareWithLines(false, 1);
        QCOMPARE(kept(false, 1, InvoiceHeadTotals::iAmount_f), m("86"));
        QCOMPARE(kept(false, 1, InvoiceHeadTotals::paid), m("62"));

        // Made again with the present triggers, no head is summed again (a
        // large account's would all be written): a sum set off here stays.
        db().Execute(QStringLiteral("UPDATE PurBillVouch SET iLinesAmount = 0"));
        AccountSchema::create(db());
        QCOMPARE(kept(false, 1, InvoiceHeadTotals::iAmount), Money());
    }
};

QELMAR_TEST_MAIN(TestInvoiceTotals)
#include "tst_db_invoicetotals.moc"
