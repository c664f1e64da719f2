#include "../common/enginefixture.h"
#include "../common/helperprocesses.h"
#include "ledgerinvariant.h"
#include "common/vouchlocks.h"
#include "db/accountgenerator.h"
#include "ledger/posting.h"
#include "testdb.h"

#include <QApplication>
#include <csignal>

// Postings of separate processes on one account: they take turns on the
// posting lock, and a process killed in the middle of one leaves nothing
// of it behind.
class TestConcurrentPosting : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    QString m_account;
    std::unique_ptr<EngineSession> m_a;

    KdDatabase &db() { return m_a->account; }

    QStringList helperArgs(const QString &mode, const QString &arg) const
    {
        return {m_store.systemConnectString(), m_account, mode, arg};
    }

    int rowsOf(const QString &cancelNo)
    {
        return db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cCancelNo = ?"), {cancelNo}).toInt();
    }

private slots:
    void initTestCase()
    {
        m_account = m_store.accountConnectString(QStringLiteral("concurrent"));
        createEngineStore(m_store.systemConnectString(), m_account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("张三"));
        m_a->values.iYear = 2026;
        AccountGenerator::Options options;
        options.vendors = 2;
        options.invoices = 60;
        options.linesPerInvoice = 8;
        options.from = QDate(2026, 1, 1);
        options.to = QDate(2026, 12, 31);
        AccountGenerator::generate(db(), options);
        // Audited, not booked: the helpers stamp the verifier as they post.
        db().Execute(QStringLiteral("UPDATE PurBillVouch SET cPBVVerifier = NULL"));
    }

    void cleanup() { checkLedgerBalances(db()); }

    // Two sessions post the invoices of one vendor each at the same time:
    // every invoice is booked once, and the rows of each posting lie
    // together, with no row of the other session's postings among them.
    void twoSessionsTakeTurns()
    {
        HelperProcesses one, two;
        QVERIFY(one.start(1, helperArgs(QStringLiteral("post"), QStringLiteral("G00001"))));
        QVERIFY(two.start(1, helperArgs(QStringLiteral("post"), QStringLiteral("G00002"))));
        one.go();
        two.go();
        const QStringList said = one.collectAll() + two.collectAll();
        QCOMPARE(said.size(), 2);
        for (const QString &line : said)
            QVERIFY2(line.startsWith(QLatin1String("posted ")), qPrintable(line));

        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouch h WHERE NOT EXISTS (SELECT 1 FROM"
                                            " Ap_Detail d WHERE d.cCancelNo = 'JZ01' || h.cPBVCode)"))
                     .toInt(),
                 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(),
                 db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouchs")).toInt());
        // A posting's rows span exactly its own id range.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT cCancelNo, MIN(Auto_ID) AS lo,"
                                            " MAX(Auto_ID) AS hi, COUNT(*) AS n FROM Ap_Detail GROUP BY cCancelNo) p"
                                            " WHERE p.hi - p.lo + 1 <> p.n OR EXISTS (SELECT 1 FROM Ap_Detail o"
                                            " WHERE o.Auto_ID BETWEEN p.lo AND p.hi AND o.cCancelNo <> p.cCancelNo)"))
                     .toInt(),
                 0);
    }

    // Two sessions post the same invoices at the same time, as two users'
    // batch audits may: each invoice is booked once, by one of them.
    void sameInvoicesBookedOnce()
    {
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail"));
        db().Execute(QStringLiteral("UPDATE PurBillVouch SET cPBVVerifier = NULL"));
        HelperProcesses one, two;
        QVERIFY(one.start(1, helperArgs(QStringLiteral("post"), QStringLiteral("G00001"))));
        QVERIFY(two.start(1, helperArgs(QStringLiteral("post"), QStringLiteral("G00001"))));
        one.go();
        two.go();
        const QStringList said = one.collectAll() + two.collectAll();
        QCOMPARE(said.size(), 2);
        int others = 0;
        for (const QString &line : said) {
            QVERIFY2(line.startsWith(QLatin1String("posted ")), qPrintable(line));
            others += line.section(QLatin1Char(' '), 3, 3).toInt();
        }
        const int invoices = db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouch WHERE cVenCode = 'G00001'")).toInt();
        QCOMPARE(others, invoices);   // each invoice left by the session that came second
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT cCancelNo FROM Ap_Detail GROUP BY cCancelNo"
                                            " HAVING COUNT(*) <> 8) p"))
                     .toInt(),
                 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(DISTINCT cCancelNo) FROM Ap_Detail")).toInt(), invoices);
    }

    // Payment selection beside postings: two clerks pay one vendor's
    // documents one at a time while a third session posts another vendor's
    // invoices. No run is refused for a busy lock; the only refusals are
    // the vendor held by the other clerk; every document is paid once.
    void paymentSelectionBesidePostings()
    {
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail"));
        db().Execute(QStringLiteral("UPDATE PurBillVouch SET cPBVVerifier = NULL"));
        if (db().Scalar(QStringLiteral("SELECT COUNT(*) FROM SettleStyle WHERE cSSCode = '1'")).toInt() == 0)
            db().Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName, bSSFlag, iSSGrade, bSSEnd)"
                                        " VALUES ('1', '现金', 0, 1, 1)"));
        for (KdReader r = db().Query(QStringLiteral("SELECT cPBVCode FROM PurBillVouch WHERE cVenCode = 'G00002'"));
             r.Next();)
            QVERIFY(!PostInvoice(m_a->ctx, QStringLiteral("01"), r.Text(QStringLiteral("cPBVCode")), true).isEmpty());

        HelperProcesses poster, payers;
        QVERIFY(poster.start(1, helperArgs(QStringLiteral("post"), QStringLiteral("G00001"))));
        QVERIFY(payers.start(2, helperArgs(QStringLiteral("pay"), QStringLiteral("G00002"))));
        poster.go();
        payers.go();
        const QStringList posted = poster.collectAll();
        QVERIFY2(posted.value(0).startsWith(QLatin1String("posted ")), qPrintable(posted.join(u'|')));
        int runs = 0;
        for (const QString &line : payers.collectAll()) {
            QVERIFY2(line.startsWith(QLatin1String("paid ")), qPrintable(line));
            runs += line.section(QLatin1Char(' '), 1, 1).toInt();
        }
        const int documents = db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouch WHERE cVenCode = 'G00002'")).toInt();
        QCOMPARE(runs, documents);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE cVouchType = '49'")).toInt(), documents);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT cCoVouchID FROM Ap_Detail WHERE cDwCode = 'G00002'"
                                            " AND iFlag < 3 AND cSign = 'Z' GROUP BY cCoVouchType, cCoVouchID HAVING SUM(COALESCE(iCAmount, 0))"
                                            " <> SUM(COALESCE(iDAmount, 0))) open"))
                     .toInt(),
                 0);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouchs s JOIN PurBillVouch h ON h.PBVID = s.PBVID"
                                            " WHERE h.cVenCode = 'G00002' AND s.iOriTotal <> s.iOriSum"))
                     .toInt(),
                 0);
    }

    // SIGKILL after the rows of a posting are written and before its
    // commit: none of them stays, and the next session gets the lock and
    // books the same invoice.
    void killedPostingLeavesNothing()
    {
        const QString code = db().Scalar(QStringLiteral("SELECT cPBVCode FROM PurBillVouch ORDER BY PBVID")).toString();
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cCancelNo = ?"), {QStringLiteral("JZ01") + code});
        db().Execute(QStringLiteral("UPDATE PurBillVouch SET cPBVVerifier = NULL WHERE cPBVCode = ?"), {code});

        HelperProcesses helper;
        QVERIFY(helper.start(1, helperArgs(QStringLiteral("hang"), code)));
        helper.go();
        QCOMPARE(HelperProcesses::readLine(helper.at(0)), QStringLiteral("written"));
        {
            NamedTaskLock busy(m_a->ctx, TaskLock::Posting);
            QVERIFY(!busy.granted());
        }
        ::kill(pid_t(helper.at(0).processId()), SIGKILL);
        QVERIFY(helper.at(0).waitForFinished(10000));

        QCOMPARE(rowsOf(QStringLiteral("JZ01") + code), 0);
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPBVVerifier FROM PurBillVouch WHERE cPBVCode = ?"), {code}).isNull());
        // The killed session's connection may take a moment to be ended by
        // the server; the lock is free on sight.
        QCOMPARE(PostInvoice(m_a->ctx, QStringLiteral("01"), code, true), QStringLiteral("JZ01") + code);
        QCOMPARE(rowsOf(QStringLiteral("JZ01") + code), 8);
    }
};

QELMAR_TEST_MAIN(TestConcurrentPosting)
#include "tst_db_concurrentposting.moc"
