#include "voucherfixture.h"

#include "common/invoiceheadlocks.h"
#include "kit/kderror.h"
#include "kit/kdretry.h"
#include "ledger/ledgertypes.h"
#include "ledger/posting.h"
#include "vouchers/voucherquery.h"
#include "vouchers/zdtypes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <thread>

// Invoice heads keep the sums of their lines, so writing lines writes their
// heads too. Two roads that write both, a voucher's deletion and a
// write-off, meet on one invoice: both commit. A transaction the server
// ends as a conflict is tried again a bounded number of times, and the
// clerk is told in the system's words only.
class TestInvoiceHeadOrder : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    QString m_account;
    std::unique_ptr<EngineSession> m_a;
    std::unique_ptr<EngineSession> m_b;
    ZzPubFun m_pubFun;

    KdDatabase &db() { return m_a->account; }
    QString scalar(const QString &sql, const QVariantList &params = {}) { return db().Scalar(sql, params).toString(); }
    static bool onPostgres() { return TestStore::engine() == SqlEngine::PostgreSQL; }
    static QDate voucherDate() { return QDate(2026, 3, 27); }

    // Invoice 1 (113.00) with its voucher, and invoice 2 (226.00) tied to
    // the same voucher by its lines; the voucher's id.
    QString voucherOfTwoInvoices()
    {
        addPurchaseInvoice(db(), 1, QStringLiteral("P001"), {{"100", "13", 1}}, QStringLiteral("JZ01P001"));
        clsZDList list;
        list.Add(MakeNowRequest(m_a->ctx, QStringLiteral("01"), QStringLiteral("JZ01P001")));
        ScriptWindow window;
        if (!MakeVouchers(m_a->ctx, list, window) || window.numbers.isEmpty())
            return {};
        const QString voucher = window.numbers.first();
        addPurchaseInvoice(db(), 2, QStringLiteral("P002"), {{"200", "26", 1}}, QStringLiteral("JZ01P002"), QStringLiteral("2202"));
        db().Execute(QStringLiteral("UPDATE PurBillVouchs SET cClue = ? WHERE PBVID = 2"), {voucher});
        return voucher;
    }

    // Whether the backend `pid` waits for a lock, within ten seconds.
    static bool waitsForLock(KdDatabase &watcher, const QVariant &pid)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            if (watcher.Scalar(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = ? AND wait_event_type = 'Lock'"),
                               {pid})
                    .isValid())
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    // The cut of 50.00 off purchase invoice `number`.
    static RemainRequest cutOf(const QString &number)
    {
        RemainRequest cut;
        cut.cVouchType = QStringLiteral("01");
        cut.cVouchID = number;
        cut.iAmount = cut.iAmount_f = m("50");
        return cut;
    }

    // A write-off of 50.00 of invoice `number` in a transaction of B's;
    // "" once committed, else what failed.
    QString writeOff(const QString &number)
    {
        try {
            KdTransaction transaction(m_b->account);
            RemainRequest cut = cutOf(number);
            if (!UpdateRemain(m_b->ctx, cut))
                return takeMessages(m_b->ctx).join(QLatin1Char('\n'));
            transaction.commit();
            return {};
        } catch (const KdError &e) {
            return e.description();
        }
    }

    // From the next statement on the purchase invoices' lines, the server
    // ends the first `times` of them as deadlocked.
    void failLineWrites(int times)
    {
        db().Execute(QStringLiteral("DROP SEQUENCE IF EXISTS kd_line_writes"));
        db().Execute(QStringLiteral("CREATE SEQUENCE kd_line_writes"));
        db().Execute(QStringLiteral(
            "CREATE OR REPLACE FUNCTION kd_fail_line_write() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
            " IF nextval('kd_line_writes') <= %1 THEN RAISE EXCEPTION 'deadlock detected' USING ERRCODE = '40P01';"
            " END IF; RETURN NULL; END $$").arg(times));
        db().Execute(QStringLiteral("DROP TRIGGER IF EXISTS kd_fail_line_write ON PurBillVouchs"));
        db().Execute(QStringLiteral("CREATE TRIGGER kd_fail_line_write BEFORE UPDATE ON PurBillVouchs"
                                    " FOR EACH STATEMENT EXECUTE FUNCTION kd_fail_line_write()"));
    }

    // The settled local sum invoice `head` keeps.
    Money paidOf(int head)
    {
        KdReader r = db().Query(QStringLiteral("SELECT iLinesPaid FROM PurBillVouch WHERE PBVID = ?"), {head});
        return r.Next() ? r.Amount(QStringLiteral("iLinesPaid")) : Money();
    }

    int lineWritesTried() { return db().Scalar(QStringLiteral("SELECT last_value FROM kd_line_writes")).toInt(); }

private slots:
    void initTestCase()
    {
        m_account = createVoucherAccount(m_store, QStringLiteral("headorder"));
        m_a = openVoucherSession(m_store, m_account, QStringLiteral("张三"));
        m_b = openVoucherSession(m_store, m_account, QStringLiteral("李四"));
        attachPubFun(*m_a, m_pubFun);
    }

    void init()
    {
        if (onPostgres())
            db().Execute(QStringLiteral("DROP TRIGGER IF EXISTS kd_fail_line_write ON PurBillVouchs"));
        for (const char *table : {"Ap_Detail", "PurBillVouch", "PurBillVouchs", "GL_accvouch", "VouchTmpTable", "Ap_ZDTmp1",
                                  "Ap_ZDTmp2", "LockVouch"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        m_a->ctx.messages.takeAll();
        m_b->ctx.messages.takeAll();
    }

    // A's deletion of the voucher has taken the invoices' heads and waits
    // for a line a third session holds; B's write-off of the other invoice
    // comes in. Once the line is free, both commit: the voucher is gone
    // from both invoices and the written-off invoice's head sums its lines.
    // (SQLite writes one transaction at a time: the two run side by side.)
    void voucherDeletionBesideWriteOff()
    {
        const QString voucher = voucherOfTwoInvoices();
        QVERIFY(!voucher.isEmpty());
        KdDatabase holder, watcher;
        QString cutInvoice = QStringLiteral("P002");
        if (onPostgres()) {
            holder.Open(m_account);
            watcher.Open(m_account);
            // The line the deletion's statement on the lines reaches first.
            KdReader first = db().Query(QStringLiteral("SELECT ID, PBVID FROM PurBillVouchs WHERE cClue = ?"), {voucher});
            QVERIFY(first.Next());
            const qlonglong heldLine = first.Value(0).toLongLong();
            cutInvoice = first.Value(1).toInt() == 1 ? QStringLiteral("P002") : QStringLiteral("P001");
            first = KdReader();
            holder.BeginTrans();
            holder.Execute(QStringLiteral("SELECT ID FROM PurBillVouchs WHERE ID = ? FOR UPDATE"), {heldLine});
        }
        const QVariant pidA = onPostgres() ? db().Scalar(QStringLiteral("SELECT pg_backend_pid()")) : QVariant();
        const QVariant pidB = onPostgres() ? m_b->account.Scalar(QStringLiteral("SELECT pg_backend_pid()")) : QVariant();

        bool deleted = false, deletionWaited = true, cutWaited = true;
        std::thread deletion([&] { deleted = DeleteModuleVoucher(m_a->ctx, voucher, voucherDate()); });
        if (onPostgres())
            deletionWaited = waitsForLock(watcher, pidA);
        QString cutFailure;
        std::thread cut([&] { cutFailure = writeOff(cutInvoice); });
        if (onPostgres()) {
            cutWaited = waitsForLock(watcher, pidB);
            holder.CommitTrans();
        }
        deletion.join();
        cut.join();
        QVERIFY(deletionWaited);
        QVERIFY(cutWaited);

        QVERIFY2(deleted, qPrintable(takeMessages(m_a->ctx).join(QLatin1Char('\n'))));
        QVERIFY2(cutFailure.isEmpty(), qPrintable(cutFailure));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouchs WHERE cClue IS NOT NULL")), QStringLiteral("0"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouch WHERE cHeadCode IS NOT NULL")), QStringLiteral("0"));
        QCOMPARE(scalar(QStringLiteral("SELECT MIN(iflag) FROM GL_accvouch")), QStringLiteral("1"));
        KdReader sums = db().Query(QStringLiteral("SELECT h.iLinesPaid, (SELECT SUM(l.iTotal) FROM PurBillVouchs l"
                                                  " WHERE l.PBVID = h.PBVID) AS iTotal FROM PurBillVouch h"
                                                  " WHERE h.cPBVCode = ?"),
                                   {cutInvoice});
        QVERIFY(sums.Next());
        QCOMPARE(sums.Amount(QStringLiteral("iLinesPaid")), m("50"));
        QCOMPARE(sums.Amount(QStringLiteral("iTotal")), m("50"));
    }

    // A failure another try may get past is tried again, up to the bound,
    // and only inside no caller's transaction; others are thrown at once.
    // The conflict is told without the server's words.
    void conflictsTriedAgainUpToTheBound()
    {
        const KdError deadlock(KdFailure::Conflict, QStringLiteral("deadlock detected"));
        QCOMPARE(deadlock.description(), QStringLiteral("与其他用户的操作冲突，请重试"));
        const struct
        {
            const char *name;
            KdFailure kind;
            int failures;
            bool inTransaction;
            int tries;
            bool passes;
        } cases[] = {
            {"passes on the third try", KdFailure::Conflict, 2, false, 3, true},
            {"given up after the bound", KdFailure::Conflict, 100, false, KdFailures::kTries, false},
            {"a caller's transaction is doomed", KdFailure::Conflict, 1, true, 1, false},
            {"a full disk is no conflict", KdFailure::DiskFull, 1, false, 1, false},
        };
        for (const auto &c : cases) {
            int tries = 0;
            bool passed = false;
            if (c.inTransaction)
                db().BeginTrans();
            try {
                passed = KdRetried(db(), [&] {
                    if (++tries <= c.failures)
                        throw KdError(c.kind, QStringLiteral("deadlock detected"));
                    return true;
                });
            } catch (const KdError &e) {
                QVERIFY2(!e.description().contains(QLatin1String("deadlock")) || c.kind != KdFailure::Conflict, c.name);
            }
            if (c.inTransaction)
                db().RollbackTrans();
            QVERIFY2(tries == c.tries, c.name);
            QVERIFY2(passed == c.passes, c.name);
        }
    }

    // The server ends the statement on the invoice lines as a deadlock:
    // twice, and the third try commits; every time, and after the bound
    // nothing is written and the clerk is told in the system's words. So
    // for the voucher's deletion and for a write-off's posting.
    // Each form of the take holds the heads named and those of the lines
    // named, and no other: another session cannot take them meanwhile.
    void headsTakenByEveryForm_data()
    {
        QTest::addColumn<QList<qlonglong>>("heads");
        QTest::addColumn<QList<qlonglong>>("lines");
        QTest::addColumn<QList<int>>("taken");
        QTest::newRow("one head") << QList<qlonglong>{2} << QList<qlonglong>{} << QList<int>{2};
        QTest::newRow("heads") << QList<qlonglong>{3, 1} << QList<qlonglong>{} << QList<int>{1, 3};
        QTest::newRow("lines") << QList<qlonglong>{} << QList<qlonglong>{301} << QList<int>{3};
        QTest::newRow("heads and lines") << QList<qlonglong>{1} << QList<qlonglong>{301} << QList<int>{1, 3};
    }

    void headsTakenByEveryForm()
    {
        if (!onPostgres())
            QSKIP("SQLite locks the whole file for a writer");
        QFETCH(QList<qlonglong>, heads);
        QFETCH(QList<qlonglong>, lines);
        QFETCH(QList<int>, taken);
        for (int head = 1; head <= 3; ++head)
            addPurchaseInvoice(db(), head, QStringLiteral("P00%1").arg(head), {{"100", "13", 1}},
                               QStringLiteral("JZ01P00%1").arg(head));
        KdTransaction transaction(db());
        TakeInvoiceHeadsOf(db(), false, heads, lines);
        for (int head = 1; head <= 3; ++head) {
            const QVariant free = m_b->account.Scalar(
                QStringLiteral("SELECT PBVID FROM PurBillVouch WHERE PBVID = ? FOR UPDATE SKIP LOCKED"), {head});
            QCOMPARE(free.isValid(), !taken.contains(head));
        }
    }

    void serverConflictsTriedAgain()
    {
        if (!onPostgres())
            QSKIP("SQLite reports no deadlock: one transaction writes at a time");
        const QString voucher = voucherOfTwoInvoices();
        failLineWrites(2);
        QVERIFY(DeleteModuleVoucher(m_a->ctx, voucher, voucherDate()));
        QCOMPARE(lineWritesTried(), 3);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouchs WHERE cClue IS NOT NULL")), QStringLiteral("0"));

        init();
        const QString kept = voucherOfTwoInvoices();
        failLineWrites(1000);
        QVERIFY(!DeleteModuleVoucher(m_a->ctx, kept, voucherDate()));
        QCOMPARE(lineWritesTried(), KdFailures::kTries);
        QCOMPARE(takeMessages(m_a->ctx), QStringList{QStringLiteral("凭证删除失败，请稍侯再试")});
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouchs WHERE cClue = ?"), {kept}), QStringLiteral("2"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM GL_accvouch WHERE iflag = 1")), QStringLiteral("0"));

        // A write-off's posting: the same bound, the same words.
        const auto writeOffPosting = [&] {
            QString told;
            const QString done = RunPosting(m_a->ctx, QStringLiteral("HX0001"), [&](QString &) {
                RemainRequest cut = cutOf(QStringLiteral("P002"));
                return UpdateRemain(m_a->ctx, cut);
            }, &told);
            return done.isEmpty() ? told : QString();
        };
        failLineWrites(2);
        QCOMPARE(writeOffPosting(), QString());
        QCOMPARE(lineWritesTried(), 3);
        QCOMPARE(paidOf(2), m("50"));
        failLineWrites(1000);
        QCOMPARE(writeOffPosting(), QStringLiteral("与其他用户的操作冲突，请重试"));
        QCOMPARE(lineWritesTried(), KdFailures::kTries);
        QCOMPARE(paidOf(2), m("50"));
    }
};

QELMAR_TEST_MAIN(TestInvoiceHeadOrder)
#include "tst_db_invoiceheadorder.moc"
