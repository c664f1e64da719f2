#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "common/progress.h"
#include "common/vouchlocks.h"
#include "ledger/batchposting.h"
#include "ledger/posting.h"
#include "testdb.h"

#include <QApplication>

namespace {

const QStringList kTables{QStringLiteral("Ap_Detail"), QStringLiteral("PurBillVouch"), QStringLiteral("PurBillVouchs"),
                          QStringLiteral("Ap_Vouch"), QStringLiteral("LockVouch")};

// Cancels once `at` documents are done.
class CancelAt : public ProgressSink
{
public:
    explicit CancelAt(int at) : m_at(at) {}
    void begin(int, const QString &) override {}
    bool step(int done) override
    {
        steps << done;
        return done < m_at;
    }
    void end() override {}
    QList<int> steps;

private:
    int m_at;
};

} // namespace

// Batch audit and cancel audit on both engines: each document stands or
// falls alone, the rest of its batch stays booked.
class TestBatchPosting : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_a;
    std::unique_ptr<EngineSession> m_b;
    int m_nextId = 1;

    EngineContext &a() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }

    void addInvoice(const QString &code, const char *amount, const QDate &date = QDate(2026, 3, 10))
    {
        const int head = m_nextId++;
        insertPurInvoice(db(), head, code, date, 13);
        insertPurLine(db(), m_nextId++, head, {.quantity = 10, .cost = m("100"), .amount_f = m(amount), .amount = m(amount)});
    }

    static QVector<BatchDocument> invoices(const QStringList &codes)
    {
        QVector<BatchDocument> docs;
        for (const QString &code : codes)
            docs.append({QStringLiteral("01"), code});
        return docs;
    }

    int rowsOf(const QString &id)
    {
        return db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cCoVouchID = ?"), {id}).toInt();
    }

    QString verifier(const QString &code)
    {
        return db().Scalar(QStringLiteral("SELECT cPBVVerifier FROM PurBillVouch WHERE cPBVCode = ?"), {code}).toString();
    }

    static QStringList summary(const QVector<BatchOutcome> &outcomes)
    {
        QStringList all;
        for (const BatchOutcome &o : outcomes)
            all << (!o.reached ? QStringLiteral("-") : o.done ? o.cancelNo : o.reason);
        return all;
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("batch"));
        createEngineStore(m_store.systemConnectString(), account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("李四"));
        m_a->values.iYear = m_b->values.iYear = 2026;
    }

    void init()
    {
        clearTables(db(), kTables);
        a().messages.takeAll();
        a().progress = nullptr;
    }

    void cleanup()
    {
        checkLedgerBalances(db());
        QVERIFY(canTakePostingLock(m_b->ctx));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);
    }

    // A document refused in the middle of a batch rolls back alone; one
    // gone or audited meanwhile is reported; the others are booked and
    // stamped, in batches smaller than the run.
    void refusedDocumentRollsBackAlone()
    {
        addInvoice(QStringLiteral("A1"), "100");
        addInvoice(QStringLiteral("A2"), "200", QDate(2027, 1, 5));   // next year: refused
        addInvoice(QStringLiteral("A3"), "300");
        addInvoice(QStringLiteral("A4"), "400");
        QCOMPARE(PostInvoice(m_b->ctx, QStringLiteral("01"), QStringLiteral("A4"), true), QStringLiteral("JZ01A4"));
        const auto outcomes = AuditVouchBatch(a(), invoices({"A1", "A2", "A3", "A4", "GONE"}), 3);
        QCOMPARE(summary(outcomes), (QStringList{"JZ01A1", PostText::NextYear, "JZ01A3", BatchText::Audited,
                                                 BatchText::Vanished}));
        QCOMPARE(rowsOf(QStringLiteral("A1")), 1);
        QCOMPARE(rowsOf(QStringLiteral("A2")), 0);
        QCOMPARE(rowsOf(QStringLiteral("A3")), 1);
        QCOMPARE(rowsOf(QStringLiteral("A4")), 1);
        QCOMPARE(verifier(QStringLiteral("A1")), QStringLiteral("张三"));
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPBVVerifier FROM PurBillVouch WHERE cPBVCode = 'A2'")).isNull());
        QCOMPARE(verifier(QStringLiteral("A4")), QStringLiteral("李四"));
        // The refusals belong to their rows, not to boxes of their own.
        QVERIFY(a().messages.isEmpty());
    }

    // Another session's posting lock or row lock: the documents fail with
    // their reasons and the other session keeps what it holds.
    void locksHeldElsewhere()
    {
        addInvoice(QStringLiteral("B1"), "100");
        addInvoice(QStringLiteral("B2"), "200");
        {
            NamedTaskLock other(m_b->ctx, TaskLock::Posting);
            QVERIFY(other.granted());
            QCOMPARE(summary(AuditVouchBatch(a(), invoices({"B1", "B2"}))),
                     (QStringList{PostText::LockBusy, PostText::LockBusy}));
        }
        QCOMPARE(rowsOf(QStringLiteral("B1")), 0);

        const qint64 id = db().Scalar(QStringLiteral("SELECT PBVID FROM PurBillVouch WHERE cPBVCode = 'B2'")).toLongLong();
        QVERIFY(LockVouchID(m_b->ctx, QStringLiteral("01"), QStringLiteral("修改"), QStringLiteral("李四"),
                            QStringLiteral("pc2"), id));
        QCOMPARE(summary(AuditVouchBatch(a(), invoices({"B1", "B2"}))), (QStringList{"JZ01B1", BatchText::Locked}));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cauth FROM LockVouch WHERE ID = ?"), {QString::number(id)}).toString(),
                 QStringLiteral("AP修改"));
        UnLockVouchID(m_b->ctx, QStringLiteral("01"), id);
    }

    // A cancel stops after the current document and keeps what is done.
    void cancelKeepsWhatIsDone()
    {
        for (const char *code : {"C1", "C2", "C3"})
            addInvoice(QLatin1String(code), "100");
        CancelAt cancel(2);
        a().progress = &cancel;
        QCOMPARE(summary(AuditVouchBatch(a(), invoices({"C1", "C2", "C3"}))), (QStringList{"JZ01C1", "JZ01C2", "-"}));
        QCOMPARE(cancel.steps, (QList<int>{1, 2}));
        QCOMPARE(rowsOf(QStringLiteral("C3")), 0);
    }

    // Cancel audit: each row goes through the engine's cancel audit; a
    // refusal of the undo itself (here the posting lock held elsewhere)
    // fails the row with a reason instead of counting it done.
    void cancelAuditReasons()
    {
        addInvoice(QStringLiteral("D1"), "100");
        addInvoice(QStringLiteral("D2"), "200");
        addInvoice(QStringLiteral("D3"), "300");
        QCOMPARE(summary(AuditVouchBatch(a(), invoices({"D1", "D2"}))), (QStringList{"JZ01D1", "JZ01D2"}));
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = 'PZ1' WHERE cCoVouchID = 'D2'"));
        QCOMPARE(summary(CancelAuditVouchBatch(a(), invoices({"D1", "D2", "D3"}))),
                 (QStringList{"", QStringLiteral("该单据已经制凭证，不能弃审。"),
                              QStringLiteral("该单据尚未审核，不能弃审。")}));
        QCOMPARE(rowsOf(QStringLiteral("D1")), 0);
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPBVVerifier FROM PurBillVouch WHERE cPBVCode = 'D1'")).isNull());

        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = NULL WHERE cCoVouchID = 'D2'"));
        {
            NamedTaskLock other(m_b->ctx, TaskLock::Posting);
            const auto outcomes = CancelAuditVouchBatch(a(), invoices({"D2"}));
            QVERIFY(!outcomes[0].done);
            QVERIFY(!outcomes[0].reason.isEmpty());
        }
        QCOMPARE(rowsOf(QStringLiteral("D2")), 1);
        QCOMPARE(verifier(QStringLiteral("D2")), QStringLiteral("张三"));
        QVERIFY(a().messages.isEmpty());
    }
};

QELMAR_TEST_MAIN(TestBatchPosting)
#include "tst_db_batchposting.moc"
