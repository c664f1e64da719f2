#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "common/progress.h"
#include "common/vouchlocks.h"
#include "ledger/batchposting.h"
#include "ledger/posting.h"
#include "testdb.h"

#include <QApplication>
#include <QScopeGuard>

#include <tuple>

namespace {

const QStringList kTables{QStringLiteral("Ap_Detail"),  QStringLiteral("PurBillVouch"), QStringLiteral("PurBillVouchs"),
                          QStringLiteral("Ap_Vouch"),   QStringLiteral("LockVouch"),    QStringLiteral("Ap_CloseBill"),
                          QStringLiteral("Ap_CancelNo")};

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

    // Documents of every road through the posting: an invoice with a line
    // of 0.00 and user fields, a red one, a foreign one of another type, one
    // settled in cash at its audit, one linked to its purchasing voucher,
    // one refused, and other documents either way round.
    void addMixedDocuments()
    {
        insertPurInvoice(db(), 1, QStringLiteral("E1"), QDate(2026, 3, 10), 13);
        insertPurLine(db(), 11, 1, {.quantity = 10, .cost = m("100"), .amount_f = m("1130"), .amount = m("1130")});
        insertPurLine(db(), 12, 1, {.invCode = QStringLiteral("I2"), .quantity = 1});
        insertPurLine(db(), 13, 1, {.invCode = QStringLiteral("I3"), .quantity = 2, .cost = m("50"),
                                    .amount_f = m("113"), .amount = m("113")});
        db().Execute(QStringLiteral("UPDATE PurBillVouch SET cDefine1 = 'D-1', cPayCode = 'T1' WHERE PBVID = 1"));
        insertPurInvoice(db(), 2, QStringLiteral("E2"), QDate(2026, 4, 2), 13, true);
        insertPurLine(db(), 21, 2, {.quantity = -2, .cost = m("100"), .amount_f = m("-226"), .amount = m("-226")});
        insertPurInvoice(db(), 3, QStringLiteral("E3"), QDate(2026, 5, 6), 0);
        insertPurLine(db(), 31, 3, {.quantity = 3, .cost = m("30"), .amount_f = m("90"), .amount = m("639")});
        db().Execute(QStringLiteral("UPDATE PurBillVouch SET cPBVBillType = '02', cexch_name = '美元', cExchRate = 7.1"
                                    " WHERE PBVID = 3"));
        insertPurInvoice(db(), 4, QStringLiteral("E4"), QDate(2026, 3, 10), 13);
        insertPurLine(db(), 41, 4, {.cost = m("100"), .amount_f = m("100"), .amount = m("100"), .settled_f = m("30"),
                                    .settled = m("30")});
        insertSettlement(db(), QStringLiteral("49"), QStringLiteral("S4"), "30", QStringLiteral("E4"));
        insertPurInvoice(db(), 5, QStringLiteral("E5"), QDate(2026, 3, 10), 13);
        insertPurLine(db(), 51, 5, {.cost = m("80"), .amount_f = m("80"), .amount = m("80")});
        db().Execute(QStringLiteral("UPDATE PurBillVouchs SET cClue = 'GL-5' WHERE PBVID = 5"));
        insertPurInvoice(db(), 6, QStringLiteral("E6"), QDate(2027, 1, 5), 13);
        insertPurLine(db(), 61, 6, {.cost = m("10"), .amount_f = m("10"), .amount = m("10")});
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q1"), false, "70");
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q2"), true, "40");
    }

    static QVector<BatchDocument> mixedDocuments()
    {
        return {{"01", "E1"}, {"01", "E2"}, {"02", "E3"}, {"01", "E4"},
                {"01", "E5"}, {"01", "E6"}, {"P0", "Q1"}, {"P0", "Q2"}};
    }

    // What the postings left: every row and balance but the ids the engine
    // numbers on, and the order of the ledger rows.
    QStringList booked()
    {
        QStringList all = tableSnapshot(db(), kTables, {QStringLiteral("Auto_ID")});
        QStringList order;
        for (KdReader r = db().Query(QStringLiteral("SELECT cCoVouchID, iBVid, cVouchType FROM Ap_Detail ORDER BY Auto_ID"));
             r.Next();)
            order << r.Text(QStringLiteral("cCoVouchID")) + QLatin1Char('/') + r.Text(QStringLiteral("iBVid"))
                         + QLatin1Char('/') + r.Text(QStringLiteral("cVouchType"));
        return all << order.join(QLatin1Char(' '));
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
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass) VALUES"
                                    " ('01', '专用发票', 'FP'), ('02', '普通发票', 'FP'), ('P0', '其他应付单', 'QT')"));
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

    // The documents a batch books get exactly the rows, stamps and balance
    // cuts each gets when posted on its own, in the same order; batches of
    // four put the documents posted alone in the middle of one.
    void batchBooksWhatEachBooksAlone()
    {
        addMixedDocuments();
        QStringList alone;
        for (const BatchDocument &d : mixedDocuments()) {
            QString why;
            const QString no = d.type == QLatin1String("P0") ? PostApVouch(a(), d.type, d.number, false, &why)
                                                             : PostInvoice(a(), d.type, d.number, true, &why);
            alone << (no.isEmpty() ? why : no);
        }
        QCOMPARE(alone.at(3).left(2), QStringLiteral("HX"));   // settled in cash
        QCOMPARE(alone.at(4), QStringLiteral(" "));             // linked to its voucher
        QCOMPARE(alone.at(5), PostText::NextYear);
        const QStringList rows = booked();

        clearTables(db(), kTables);
        addMixedDocuments();
        a().messages.takeAll();
        QCOMPARE(summary(AuditVouchBatch(a(), mixedDocuments(), 4)), alone);
        QCOMPARE(booked(), rows);
        QVERIFY(a().messages.isEmpty());
    }

    // A batch of more rows than one insert holds (a full insert and a
    // shorter one on SQLite, a copy on a server): its rows, texts with tabs
    // and backslashes, Nulls and amounts are those of the documents posted
    // one by one, in the same order.
    void batchOfManyRowsBooksWhatEachBooksAlone()
    {
        const auto addMany = [this] {
            for (int k = 0; k < 30; ++k) {
                const int head = 100 + k;
                insertPurInvoice(db(), head, QStringLiteral("M%1").arg(k), QDate(2026, 1 + k % 12, 1 + k), 13, k % 7 == 3);
                for (int line = 0; line < 3; ++line) {
                    const Money amount = Money::fromUnits((k % 7 == 3 ? -1 : 1) * (1234567 + k * 1000 + line * 17));
                    insertPurLine(db(), 1000 + 10 * k + line, head,
                                  {.invCode = QStringLiteral("I%1").arg(line), .quantity = 1.5 + line,
                                   .cost = m("12.3456"), .amount_f = amount, .amount = amount});
                }
            }
            db().Execute(QStringLiteral("UPDATE PurBillVouch SET cPBVMemo = ?, cDefine2 = ? WHERE PBVID = 104"),
                         {QStringLiteral("摘要\t含	制表符"), QStringLiteral("a\\b")});
            db().Execute(QStringLiteral("UPDATE PurBillVouch SET cDepCode = NULL WHERE PBVID = 105"));
        };
        QVector<BatchDocument> docs;
        for (int k = 0; k < 30; ++k)
            docs.append({QStringLiteral("01"), QStringLiteral("M%1").arg(k)});
        addMany();
        for (const BatchDocument &d : docs)
            QVERIFY(!PostInvoice(a(), d.type, d.number, true).isEmpty());
        const QStringList rows = booked();
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), 90);

        clearTables(db(), kTables);
        addMany();
        for (const BatchOutcome &o : AuditVouchBatch(a(), docs))
            QVERIFY2(o.done, qPrintable(o.reason));
        QCOMPARE(booked(), rows);
    }

    // The closed months are read once a batch: a document of a closed month
    // is refused in every batch, the others are booked. The run keeps no
    // reading: a month closed after it refuses the next posting.
    void closedMonthRefusedInEveryBatch()
    {
        const auto reopen = qScopeGuard([this] { closeMonthsThrough(db(), 0); });
        addInvoice(QStringLiteral("C1"), "100", QDate(2026, 3, 10));
        addInvoice(QStringLiteral("C2"), "200", QDate(2026, 4, 10));
        addInvoice(QStringLiteral("C3"), "300", QDate(2026, 3, 20));
        addInvoice(QStringLiteral("C4"), "400", QDate(2026, 4, 20));
        addInvoice(QStringLiteral("C5"), "500", QDate(2026, 4, 25));
        closeMonthsThrough(db(), 3);
        const QString march = QStringLiteral("3") + PostText::MonthClosed;
        QCOMPARE(summary(AuditVouchBatch(a(), invoices({"C1", "C2", "C3", "C4"}), 2)),
                 (QStringList{march, "JZ01C2", march, "JZ01C4"}));
        QVERIFY(!a().heldLastClosed);
        closeMonthsThrough(db(), 4);
        QString why;
        QVERIFY(PostInvoice(a(), QStringLiteral("01"), QStringLiteral("C5"), true, &why).isEmpty());
        QCOMPARE(why, QStringLiteral("4") + PostText::MonthClosed);
        QCOMPARE(rowsOf(QStringLiteral("C5")), 0);
    }

    // Two invoices under one number are posted as the loader reads them:
    // the lines of both in line order, the other documents of the batch
    // theirs as before.
    void numberOfTwoInvoicesTakesLinesInLineOrder()
    {
        insertPurInvoice(db(), 901, QStringLiteral("T1"), QDate(2026, 3, 10), 13);
        insertPurInvoice(db(), 902, QStringLiteral("T1"), QDate(2026, 3, 12), 13);
        insertPurInvoice(db(), 903, QStringLiteral("T2"), QDate(2026, 3, 14), 13);
        for (const auto &[id, head, code, amount] : {std::tuple{9013, 901, "I3", "30"}, {9011, 901, "I1", "10"},
                                                     {9012, 902, "I2", "20"}, {9032, 903, "J2", "50"},
                                                     {9031, 903, "J1", "40"}})
            insertPurLine(db(), id, head, {.invCode = QLatin1String(code), .quantity = 1, .cost = m(amount),
                                           .amount_f = m(amount), .amount = m(amount)});
        QCOMPARE(summary(AuditVouchBatch(a(), invoices({"T1", "T2"}))), (QStringList{"JZ01T1", "JZ01T2"}));
        QStringList lines;
        for (KdReader r = db().Query(QStringLiteral("SELECT cCoVouchID, cInvCode FROM Ap_Detail ORDER BY Auto_ID"));
             r.Next();)
            lines << r.Text(QStringLiteral("cCoVouchID")) + QLatin1Char(' ') + r.Text(QStringLiteral("cInvCode"));
        QCOMPARE(lines, (QStringList{"T1 I1", "T1 I2", "T1 I3", "T2 J1", "T2 J2"}));
    }

    // A document booked already though its stamp was cleared, or marked
    // twice in one batch (its number in other letter case), is booked once.
    void bookedOrTwiceMarkedIsRefused()
    {
        addInvoice(QStringLiteral("F1"), "100");
        addInvoice(QStringLiteral("F2"), "200");
        QCOMPARE(PostInvoice(a(), QStringLiteral("01"), QStringLiteral("F1"), false), QStringLiteral("JZ01F1"));
        QCOMPARE(summary(AuditVouchBatch(a(), invoices({"F1", "F2", "f2"}))),
                 (QStringList{BatchText::Audited, "JZ01F2", BatchText::Audited}));
        QCOMPARE(rowsOf(QStringLiteral("F1")), 1);
        QCOMPARE(rowsOf(QStringLiteral("F2")), 1);
    }

    // Should the joint booking of a batch fail, its documents are posted one
    // by one: only the one the database refuses fails, with its words.
    void failedJointBookingPostsEachAlone()
    {
        addInvoice(QStringLiteral("G1"), "100");
        addInvoice(QStringLiteral("BAD"), "200");
        addInvoice(QStringLiteral("G3"), "300");
        const bool pg = TestStore::engine() == SqlEngine::PostgreSQL;
        if (pg) {
            db().Execute(QStringLiteral("CREATE FUNCTION refuse_bad() RETURNS trigger AS $$ BEGIN"
                                        " IF NEW.cVouchID = 'BAD' THEN RAISE EXCEPTION 'refused by trigger'; END IF;"
                                        " RETURN NEW; END $$ LANGUAGE plpgsql"));
            db().Execute(QStringLiteral("CREATE TRIGGER tr_refuse_bad BEFORE INSERT ON Ap_Detail FOR EACH ROW"
                                        " EXECUTE FUNCTION refuse_bad()"));
        } else {
            db().Execute(QStringLiteral("CREATE TRIGGER tr_refuse_bad BEFORE INSERT ON Ap_Detail WHEN NEW.cVouchID = 'BAD'"
                                        " BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END"));
        }
        const auto dropTrigger = qScopeGuard([&] {
            db().Execute(pg ? QStringLiteral("DROP TRIGGER tr_refuse_bad ON Ap_Detail")
                            : QStringLiteral("DROP TRIGGER tr_refuse_bad"));
            if (pg)
                db().Execute(QStringLiteral("DROP FUNCTION refuse_bad()"));
        });
        const auto outcomes = AuditVouchBatch(a(), invoices({"G1", "BAD", "G3"}));
        QCOMPARE(summary({outcomes[0], outcomes[2]}), (QStringList{"JZ01G1", "JZ01G3"}));
        QVERIFY(outcomes[0].done && outcomes[2].done && !outcomes[1].done);
        QVERIFY2(outcomes[1].reason.contains(QStringLiteral("refused by trigger")), qPrintable(outcomes[1].reason));
        QCOMPARE(rowsOf(QStringLiteral("BAD")), 0);
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPBVVerifier FROM PurBillVouch WHERE cPBVCode = 'BAD'")).isNull());
        QCOMPARE(rowsOf(QStringLiteral("G3")), 1);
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
                     (QStringList(2, BusyRefusal(PostText::LockBusy, QStringLiteral("李四")))));
        }
        QCOMPARE(rowsOf(QStringLiteral("B1")), 0);

        const qint64 id = db().Scalar(QStringLiteral("SELECT PBVID FROM PurBillVouch WHERE cPBVCode = 'B2'")).toLongLong();
        QVERIFY(LockVouchID(m_b->ctx, QStringLiteral("01"), QStringLiteral("修改"), QStringLiteral("李四"),
                            QStringLiteral("pc2"), id));
        QCOMPARE(summary(AuditVouchBatch(a(), invoices({"B1", "B2"}))), (QStringList{"JZ01B1", BatchText::Locked + QStringLiteral("（李四：修改）")}));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cauth FROM LockVouch WHERE ID = ?"), {QString::number(id)}).toString(),
                 QStringLiteral("AP修改"));
        UnLockVouchID(m_b->ctx, QStringLiteral("01"), id);

        // A row lock of a session that has died is cleared; one this session
        // took for the audit itself is its own, and freed afterwards.
        QVERIFY(LockVouchID(a(), QStringLiteral("01"), QStringLiteral("审核"), QStringLiteral("张三"),
                            QStringLiteral("pc1"), id));
        const qint64 b1 = db().Scalar(QStringLiteral("SELECT PBVID FROM PurBillVouch WHERE cPBVCode = 'B1'")).toLongLong();
        db().Execute(QStringLiteral("INSERT INTO LockVouch (cVouchType, ID, cauth, cUser, cWorkStation, iSession_Id)"
                                    " VALUES ('25', ?, 'AP修改', '王五', 'pc3', 999999)"),
                     {QString::number(b1)});
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail"));
        db().Execute(QStringLiteral("UPDATE PurBillVouch SET cPBVVerifier = NULL"));
        QCOMPARE(summary(AuditVouchBatch(a(), invoices({"B1", "B2"}))), (QStringList{"JZ01B1", "JZ01B2"}));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);
    }

    // A document this session holds in an open card is passed over by the
    // batch, and the card keeps its lock.
    void ownCardKeepsItsLock()
    {
        addInvoice(QStringLiteral("K1"), "100");
        addInvoice(QStringLiteral("K2"), "200");
        const qint64 id = db().Scalar(QStringLiteral("SELECT PBVID FROM PurBillVouch WHERE cPBVCode = 'K2'")).toLongLong();
        QVERIFY(LockVouchID(a(), QStringLiteral("01"), QStringLiteral("修改"), QStringLiteral("张三"),
                            QStringLiteral("pc1"), id));
        QCOMPARE(summary(AuditVouchBatch(a(), invoices({"K1", "K2"}))),
                 (QStringList{"JZ01K1", BatchText::Locked + QStringLiteral("（张三：修改）")}));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cauth FROM LockVouch WHERE ID = ?"), {QString::number(id)}).toString(),
                 QStringLiteral("AP修改"));
        UnLockVouchID(a(), QStringLiteral("01"), id);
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
