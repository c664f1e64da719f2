/*
 * Tests posting undo and cancel audit against a database account shared by three engine sessions:
 * two payables sessions for different users and one receivables session. Each test adds documents
 * with the helpers and posts them. It snapshots the tables an undo may touch, then undoes or
 * cancels and checks that the snapshot matches the earlier one or is unchanged after a refusal.
 * init empties those tables, reopens every month and seeds one unrelated booking. cleanup then
 * checks the ledger balances and that the second session can still take the posting lock, so no
 * test may leave that lock held.
 */
#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "common/vouchlocks.h"
#include "ledger/cancelaudit.h"
#include "ledger/posting.h"
#include "ledger/undo.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

// Tables cleared by init and compared by snapshot; changes to any other table, such as SO_SOMain
// or Ap_Note_Sub, are not caught by the comparisons.
const QStringList kTables{QStringLiteral("Ap_Detail"),     QStringLiteral("PurBillVouch"),
                          QStringLiteral("PurBillVouchs"), QStringLiteral("SaleBillVouch"),
                          QStringLiteral("SaleBillVouchs"), QStringLiteral("Ap_Vouch"),
                          QStringLiteral("Ap_CloseBill")};

} // namespace

// Undo of bookings and cancel audit on both engines: a posting undone
// leaves the account exactly as before it, a refused or failed undo
// leaves it exactly as it was.
class TestUndo : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // The two payables sessions use different user names on the same account, so m_b can hold or
    // probe locks while m_a works.
    std::unique_ptr<EngineSession> m_a;
    std::unique_ptr<EngineSession> m_b;
    // Opened with the extra "AR" argument; side() routes the sales cases to it.
    std::unique_ptr<EngineSession> m_ar;   // the receivables side
    // Row-id counter for inserted heads and lines; it is never reset between tests.
    int m_nextId = 1;

    EngineContext &a() { return m_a->ctx; }
    // All test rows go through m_a's connection, including those for the receivables case, since
    // every session opens the same account string.
    KdDatabase &db() { return m_a->account; }

    // Takes one id for the head and the next for its single line. For example, ("P001", "1000",
    // false, "600") gives quantity 10, cost 100, amount 1000 and settled 600; red turns the
    // quantity to -10. The date falls in period 3, which refusals closes.
    void addPurInvoice(const QString &code, const char *amount, bool red = false, const char *paid = "0")
    {
        const int head = m_nextId++;
        insertPurInvoice(db(), head, code, QDate(2026, 3, 10), 13, red);
        insertPurLine(db(), m_nextId++, head,
                      {.quantity = red ? -10.0 : 10.0, .cost = m("100"), .amount_f = m(amount), .amount = m(amount),
                       .settled_f = m(paid), .settled = m(paid)});
    }

    // Every row of every table an undo may touch, as text.
    QStringList snapshot() { return tableSnapshot(db(), kTables); }

    // Zero after an undo means every booking under that process number was removed.
    int rowsOf(const QString &cancelNo)
    {
        return db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cCancelNo = ?"), {cancelNo}).toInt();
    }

    // A row of a later operation naming the document.
    void addLaterRow(const QString &procStyle, const QString &type, const QString &id,
                     const QString &cancelNo = QStringLiteral("HX9"))
    {
        // The row is dated period 3 for vendor V01 under its own voucher 49/F9 and points at the
        // document through cCoVouchType/cCoVouchID. The default cancel number HX9 is what several
        // tests delete afterwards.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cDwCode, cFlag, cProcStyle,"
                                    " cCancelNo, iFlag, cCoVouchType, cCoVouchID, iDAmount, iDAmount_f)"
                                    " VALUES (3, '49', 'F9', 'V01', 'AP', ?, ?, 0, ?, ?, ?, ?)"),
                     {procStyle, cancelNo, type, id, mv("10"), mv("10")});
    }

    // Drains only m_a's messages, so receivables messages must be taken from side(kind) instead.
    QStringList texts() { return takeMessageTexts(a()); }

    // True only when nothing, in practice m_a, still holds the posting lock.
    bool postingLockFree() { return canTakePostingLock(m_b->ctx); }

    void checkBalances() { checkLedgerBalances(db()); }

    // Any kind other than "sale" uses the payables session.
    EngineContext &side(const QString &kind) { return kind == QLatin1String("sale") ? m_ar->ctx : a(); }

    // The documents of one case.
    void addDocuments(const QString &kind)
    {
        if (kind == QLatin1String("sale")) {
            db().Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode,"
                                        " cexch_name, iExchRate, bReturnFlag, cChecker, cSOCode, cMemo)"
                                        " VALUES (?, '26', 'S001', ?, 'C01', '人民币', 1, 0, '王五', 'SO1', '销售')"),
                         {m_nextId, QDate(2026, 3, 10)});
            // The line totals 2 × 50 = 100 in iSum and iNatSum; the head takes the current id and
            // the line the next one, hence the step of two below.
            db().Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iTaxUnitPrice,"
                                        " iSum, iNatSum) VALUES (?, ?, 'S1', 2, ?, ?, ?)"),
                         {m_nextId + 1, m_nextId, mv("50"), mv("100"), mv("100")});
            m_nextId += 2;
        } else if (kind == QLatin1String("other")) {
            // An "other" payables document P0/Q1 for 250, not an invoice.
            insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q1"), false, "250");
        } else if (kind == QLatin1String("cash")) {
            // 600 of the invoice's 1000 is marked settled, and settlement 49/F1 for 800 refers to
            // P001.
            addPurInvoice(QStringLiteral("P001"), "1000", false, "600");
            insertSettlement(db(), QStringLiteral("49"), QStringLiteral("F1"), "800", QStringLiteral("P001"));
        } else {
            // Both "blue" and "red" land here; any unknown kind also builds a blue invoice.
            addPurInvoice(QStringLiteral("P001"), kind == QLatin1String("red") ? "-1000" : "1000",
                          kind == QLatin1String("red"));
        }
    }

    // Audits and posts the documents of one case; the process number.
    QString post(const QString &kind)
    {
        // The error text is discarded; an empty return signals a failed post, which the tests
        // check.
        QString err;
        if (kind == QLatin1String("sale"))
            return PostInvoice(side(kind), QStringLiteral("26"), QStringLiteral("S001"), true, &err);
        if (kind == QLatin1String("other"))
            return PostApVouch(a(), QStringLiteral("P0"), QStringLiteral("Q1"), false, &err);
        // The cash case also posts through invoice P001; its settlement is undone under XJ.
        return PostInvoice(a(), QStringLiteral("01"), QStringLiteral("P001"), true, &err);
    }

    QString addAndPost(const QString &kind)
    {
        addDocuments(kind);
        return post(kind);
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("undo"));
        // Creates the schema once for the whole run; per-test state is reset in init.
        createEngineStore(m_store.systemConnectString(), account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("李四"));
        m_ar = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("王五"),
                                               QStringLiteral("AR"));
        // Matches the 2026 dates of every inserted document.
        for (EngineSession *s : {m_a.get(), m_b.get(), m_ar.get()})
            s->values.iYear = 2026;
    }

    void init()
    {
        clearTables(db(), kTables);
        db().Execute(QStringLiteral("DELETE FROM SO_SOMain"));
        // Both sessions are told nothing is closed, and the store itself is reopened next, so a
        // closed month from one test does not leak into the next.
        m_a->values.iLastClosedPeriod = m_ar->values.iLastClosedPeriod = 0;
        closeMonthsThrough(db(), 0);
        // Clears leftover messages so each test compares only the texts its own calls produced.
        a().messages.takeAll();
        m_ar->ctx.messages.takeAll();
        // A booking of another document that every undo must leave alone.
        addLaterRow(QStringLiteral("XX"), QStringLiteral("01"), QStringLiteral("OTHER"), QStringLiteral("XX1"));
    }

    void cleanup()
    {
        // Runs after every test, including those that fail midway.
        checkBalances();
        QVERIFY(postingLockFree());
    }

    void postThenUndo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("procStyle");
        // The procStyle column is the code passed to UndoProcess for that case.
        QTest::newRow("blue invoice") << "blue" << "01";
        QTest::newRow("red invoice") << "red" << "01";
        QTest::newRow("other document") << "other" << "P0";
        QTest::newRow("cash settlement") << "cash" << "XJ";
        QTest::newRow("sales invoice") << "sale" << "26";
    }
    void postThenUndo()
    {
        QFETCH(QString, kind);
        QFETCH(QString, procStyle);
        addDocuments(kind);
        // Taken before posting, so the later comparison also requires the undo to reverse any
        // change the post made to the document rows, not just to delete bookings.
        const QStringList before = snapshot();
        const QString cancelNo = post(kind);
        QVERIFY(!cancelNo.isEmpty());
        QVERIFY(rowsOf(cancelNo) > 0);
        // Proves the post changed something, otherwise the equality after the undo would prove
        // nothing.
        QVERIFY(snapshot() != before);
        checkBalances();
        // On failure the engine messages are joined with '|' into the test output.
        QVERIFY2(UndoProcess(side(kind), procStyle, cancelNo), qPrintable(texts().join(u'|')));
        QCOMPARE(snapshot(), before);
        // The document can be audited and posted again under the same number.
        QCOMPARE(post(kind).isEmpty(), false);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        // "voucher" marks the bookings as transferred, "closed" closes through period 3,
        // "code:type:id" adds a later row naming that document, and any other value is a later-row
        // code naming the posted document itself.
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("text");
        QTest::newRow("voucher made") << "blue" << "voucher" << "已转账,不能恢复";
        QTest::newRow("month closed") << "blue" << "closed" << "应付系统已结账,不能恢复";
        QTest::newRow("written off") << "blue" << "9P" << "已核销,不能恢复";
        QTest::newRow("cash discount") << "blue" << "9O" << "已核销,不能恢复";
        QTest::newRow("transferred") << "other" << "9L" << "已转账,不能恢复";
        QTest::newRow("red-blue offset") << "blue" << "9N" << "已转账,不能恢复";
        QTest::newRow("revalued") << "blue" << "9M" << "已做汇兑损益,不能恢复";
        QTest::newRow("merged") << "blue" << "BZ" << "已做并账,不能恢复";
        QTest::newRow("sales invoice: month closed") << "sale" << "closed" << "应收系统已结账,不能恢复";
        QTest::newRow("cash: voucher made") << "cash" << "voucher" << "已转账,不能恢复";
        QTest::newRow("cash: month closed") << "cash" << "closed" << "应付系统已结账,不能恢复";
        // The 9P row here names the settlement 49/F1 rather than the invoice.
        QTest::newRow("cash: advance used") << "cash" << "9P:49:F1" << "已核销,不能恢复";
        QTest::newRow("cash: invoice written off") << "cash" << "9P" << "已核销,不能恢复";
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, setUp);
        QFETCH(QString, text);
        const QString cancelNo = addAndPost(kind);
        QVERIFY(!cancelNo.isEmpty());
        const QString type = kind == QLatin1String("other") ? QStringLiteral("P0") : QStringLiteral("01");
        const QString id = kind == QLatin1String("other") ? QStringLiteral("Q1") : QStringLiteral("P001");
        // Gives every booking of the posting a voucher id.
        if (setUp == QLatin1String("voucher"))
            db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = 'PZ1' WHERE cCancelNo = ?"), {cancelNo});
        else if (setUp == QLatin1String("closed"))
            closeMonthsThrough(db(), 3);
        else if (setUp.contains(QLatin1Char(':')))
            addLaterRow(setUp.section(u':', 0, 0), setUp.section(u':', 1, 1), setUp.section(u':', 2));
        else
            addLaterRow(setUp, type, id);
        // Taken after the setup, so the comparison checks only that the refused undo changed
        // nothing.
        const QStringList before = snapshot();
        const QString procStyle = kind == QLatin1String("cash") ? QStringLiteral("XJ")
                                  : kind == QLatin1String("sale") ? QStringLiteral("26")
                                                                  : type;
        QVERIFY(!UndoProcess(side(kind), procStyle, cancelNo));
        // Read from side(kind) because a receivables refusal is reported on that session.
        QCOMPARE(takeMessageTexts(side(kind)), QStringList{text});
        QCOMPARE(snapshot(), before);
        // Drops the later row before cleanup's balance check.
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cCancelNo = 'HX9'"));
    }

    // The later operation that decides is the first with a refusal of its
    // own, whatever came before it; an unknown later one refuses too.
    void laterOperation()
    {
        const QString cancelNo = addAndPost(QStringLiteral("blue"));
        // With no later booking, the posting's own code is reported.
        QCOMPARE(GetLaterProcStyle(a(), QStringLiteral("01"), cancelNo), QStringLiteral("01"));
        addLaterRow(QStringLiteral("ZZ"), QStringLiteral("01"), QStringLiteral("P001"), QStringLiteral("ZZ1"));
        // An unknown code is still reported as the later operation.
        QCOMPARE(GetLaterProcStyle(a(), QStringLiteral("01"), cancelNo), QStringLiteral("ZZ"));
        QVERIFY(!UndoProcess(a(), QStringLiteral("01"), cancelNo));
        // The message wraps the code in OtherOperation inside LaterOperation.
        QCOMPARE(texts(), QStringList{UndoText::LaterOperation.arg(UndoText::OtherOperation.arg(QStringLiteral("ZZ")))});
        addLaterRow(QStringLiteral("9K"), QStringLiteral("01"), QStringLiteral("P001"), QStringLiteral("ZZ2"));
        // Added after ZZ, 9K is reported instead.
        QCOMPARE(GetLaterProcStyle(a(), QStringLiteral("01"), cancelNo), QStringLiteral("9K"));
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cCancelNo IN ('ZZ1', 'ZZ2')"));
        // With both later rows gone the undo succeeds, and the bookings are removed before
        // cleanup.
        QVERIFY(UndoProcess(a(), QStringLiteral("01"), cancelNo));
    }

    // A code no booking uses, and an operation already undone.
    void unknownOrGone()
    {
        addLaterRow(QStringLiteral("ZY"), QStringLiteral("01"), QStringLiteral("P009"));
        // ZY is used by no booking, so the undo stops with "error type" and the matching row is
        // left in place.
        QVERIFY(!UndoProcess(a(), QStringLiteral("ZY"), QStringLiteral("HX9")));
        QCOMPARE(texts(), QStringList{QStringLiteral("error type")});
        QCOMPARE(rowsOf(QStringLiteral("HX9")), 1);
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cCancelNo = 'HX9'"));
        // A process number with no bookings fails without any message, and GetLaterProcStyle
        // returns a null string for it.
        QVERIFY(!UndoProcess(a(), QStringLiteral("01"), QStringLiteral("JZ01NONE")));
        QVERIFY(texts().isEmpty());
        QCOMPARE(GetLaterProcStyle(a(), QStringLiteral("01"), QStringLiteral("JZ01NONE")), QString());
    }

    // The undo fails after it has deleted the rows (the document has gone
    // meanwhile): everything stays as it was and the lock is free.
    void failureInTheMiddle_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("procStyle");
        QTest::newRow("invoice") << "blue" << "01";
        QTest::newRow("cash settlement") << "cash" << "XJ";
    }
    void failureInTheMiddle()
    {
        QFETCH(QString, kind);
        QFETCH(QString, procStyle);
        const QString cancelNo = addAndPost(kind);
        // Removing every purchase invoice, in both cases, makes the undo fail only after it has
        // deleted the bookings.
        db().Execute(QStringLiteral("DELETE FROM PurBillVouch"));
        // Taken after the deletion so the comparison shows the deleted bookings came back.
        const QStringList before = snapshot();
        QVERIFY(!UndoProcess(a(), procStyle, cancelNo));
        QCOMPARE(texts(), QStringList{PostText::NotFound});
        QCOMPARE(snapshot(), before);
        QVERIFY(postingLockFree());
        // Removes the bookings left without their document.
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cCancelNo = ?"), {cancelNo});
    }

    void undoWaitsForTheLock()
    {
        const QString cancelNo = addAndPost(QStringLiteral("blue"));
        {
            // m_b takes the posting lock for the block's lifetime only.
            NamedTaskLock held(m_b->ctx, TaskLock::Posting);
            QVERIFY(held.granted());
            // The undo returns false instead of blocking, and the bookings stay.
            QVERIFY(!UndoProcess(a(), QStringLiteral("01"), cancelNo));
            QVERIFY(rowsOf(cancelNo) > 0);
        }
        // held has been destroyed, so the same undo now succeeds and removes every booking.
        QVERIFY(UndoProcess(a(), QStringLiteral("01"), cancelNo));
        QCOMPARE(rowsOf(cancelNo), 0);
    }

    void cancelAudit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("invoice") << "blue";
        QTest::newRow("cash settlement") << "cash";
    }
    void cancelAudit()
    {
        QFETCH(QString, kind);
        addDocuments(kind);
        const QStringList before = snapshot();
        const QString cancelNo = post(kind);
        // Cancelling the audit of invoice P001 also removes, in the cash case, the settlement
        // bookings, since the full snapshot must match the pre-posting one.
        QVERIFY(CancelAuditVouch(a(), QStringLiteral("01"), QStringLiteral("P001")));
        QCOMPARE(rowsOf(cancelNo), 0);
        // The verifier column is cleared, so the invoice reads as unaudited again.
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPBVVerifier FROM PurBillVouch")).isNull());
        QCOMPARE(snapshot(), before);
        // Neither the rights task nor the counterparty's lock is left held.
        QVERIFY(m_b->tasks->isLockFree(QStringLiteral("AP0807")));
        // m_b can lock counterparty V01 under type 91 only if m_a released its own lock; the
        // unlock below keeps that lock from outliving the test.
        QVERIFY(LockVouchID(m_b->ctx, QStringLiteral("91"), QStringLiteral("单据弃审"), QStringLiteral("李四"),
                            QStringLiteral("x"), QStringLiteral("V01")));
        QVERIFY(UnLockVouchID(m_b->ctx, QStringLiteral("91"), QStringLiteral("V01")));
    }

    void cancelAuditRefusals_data()
    {
        QTest::addColumn<QString>("setUp");
        // A non-empty prompt makes the message name the document by it instead of the generic
        // wording.
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("text");
        QTest::newRow("never audited") << "unaudited" << "" << "该单据尚未审核，不能弃审。";
        QTest::newRow("never audited, in a list") << "unaudited" << "P001" << "P001尚未审核，不能弃审。";
        QTest::newRow("voucher made") << "voucher" << "" << "该单据已经制凭证，不能弃审。";
        QTest::newRow("written off") << "9P" << "" << "该单据已做过后续处理，不能弃审。";
        QTest::newRow("month closed") << "closed" << "P001" << "P001单据记账月份已经结账，不能弃审。";
        QTest::newRow("counterparty locked") << "locked" << "" << "该单据被锁定，请稍侯再试。（李四：单据弃审）";
    }
    void cancelAuditRefusals()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, prompt);
        QFETCH(QString, text);
        QString cancelNo;
        // Never posted, so cancelNo stays empty and no bookings exist.
        if (setUp == QLatin1String("unaudited"))
            addPurInvoice(QStringLiteral("P001"), "1000");
        else
            cancelNo = addAndPost(QStringLiteral("blue"));
        if (setUp == QLatin1String("voucher"))
            db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = 'PZ1' WHERE cCancelNo = ?"), {cancelNo});
        else if (setUp == QLatin1String("9P"))
            addLaterRow(setUp, QStringLiteral("01"), QStringLiteral("P001"));
        else if (setUp == QLatin1String("closed"))
            closeMonthsThrough(db(), 3);
        else if (setUp == QLatin1String("locked"))
            QVERIFY(LockVouchID(m_b->ctx, QStringLiteral("91"), QStringLiteral("单据弃审"), QStringLiteral("李四"),
                                QStringLiteral("x"), QStringLiteral("V01")));
        const QStringList before = snapshot();
        QVERIFY(!CancelAuditVouch(a(), QStringLiteral("01"), QStringLiteral("P001"), prompt));
        QCOMPARE(texts(), QStringList{text});
        QCOMPARE(snapshot(), before);
        // Even on refusal the AP0807 task must not be left held.
        QVERIFY(m_b->tasks->isLockFree(QStringLiteral("AP0807")));
        // Called in every row and its result ignored; only the "locked" row has a lock to release.
        UnLockVouchID(m_b->ctx, QStringLiteral("91"), QStringLiteral("V01"));
        // Removes the 9P row's later booking; other rows have none.
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cCancelNo = 'HX9'"));
    }

    // Only later steps of the kinds that rest on a step block its undo.
    void noteSteps_data()
    {
        QTest::addColumn<QStringList>("steps");   // code:number in order on one note
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("text");
        // Each step is "code:number" on note L1, in insertion order; an empty text means
        // cancelling the step is allowed.
        QTest::newRow("settle, then interest") << QStringList{"9A:N1", "9B:N2"} << "9A:N1" << "";
        QTest::newRow("settle, then endorse") << QStringList{"9A:N1", "9E:N2"} << "9A:N1"
                                              << "此票据已做过其他处理，请先取消后续操作。";
        QTest::newRow("endorse, then interest") << QStringList{"9E:N1", "9B:N2"} << "9E:N1"
                                                << "此票据已做过其他处理，请先取消后续操作。";
        QTest::newRow("discount, then anything") << QStringList{"9D:N1", "9E:N2"} << "9D:N1" << "";
        QTest::newRow("gone") << QStringList{} << "9A:N1" << "此处理未发现或已被其他人取消。";
    }
    void noteSteps()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, step);
        QFETCH(QString, text);
        // Ap_Note_Sub is not in kTables, so it is emptied here before each row.
        db().Execute(QStringLiteral("DELETE FROM Ap_Note_Sub"));
        for (const QString &s : steps)
            db().Execute(QStringLiteral("INSERT INTO Ap_Note_Sub (cLink, cProcStyle, cCancelNo) VALUES ('L1', ?, ?)"),
                         {s.section(u':', 0, 0), s.section(u':', 1)});
        // The expected result is true exactly when no refusal text is expected.
        QCOMPARE(CanCancelNoteProc(a(), step.section(u':', 0, 0), step.section(u':', 1), true), text.isEmpty());
        QCOMPARE(texts(), text.isEmpty() ? QStringList{} : QStringList{text});
    }

    void procAmount()
    {
        // All six rows carry iFlag 0 and period 3, and pairs share a process code and number, as
        // the bookings of one operation would.
        const QString ins = QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cDwCode, cFlag,"
                                           " cProcStyle, cCancelNo, iFlag, cSign, iDAmount, iCAmount)"
                                           " VALUES (3, ?, 'D1', ?, 'AP', ?, ?, ?, ?, ?, ?)");
        db().Execute(ins, {QStringLiteral("49"), QStringLiteral("V01"), QStringLiteral("9L"), QStringLiteral("ZZ1"), 0,
                           QStringLiteral("Z"), mv("30"), mv("0")});
        db().Execute(ins, {QStringLiteral("P0"), QStringLiteral("V01"), QStringLiteral("9L"), QStringLiteral("ZZ1"), 0,
                           QStringLiteral("Z"), mv("0"), mv("-30")});
        db().Execute(ins, {QStringLiteral("01"), QStringLiteral("V01"), QStringLiteral("9N"), QStringLiteral("HP1"), 0,
                           QStringLiteral("F"), mv("0"), mv("-40")});
        db().Execute(ins, {QStringLiteral("01"), QStringLiteral("V01"), QStringLiteral("9N"), QStringLiteral("HP1"), 0,
                           QStringLiteral("Z"), mv("0"), mv("40")});
        db().Execute(ins, {QStringLiteral("P0"), QStringLiteral("V02"), QStringLiteral("BZ"), QStringLiteral("BZ1"), 0,
                           QStringLiteral("Z"), mv("0"), mv("70")});
        db().Execute(ins, {QStringLiteral("P0"), QStringLiteral("V03"), QStringLiteral("BZ"), QStringLiteral("BZ1"), 0,
                           QStringLiteral("Z"), mv("0"), mv("-70")});
        // For the three operations, the expected amounts are -30, -40 and -70.
        QCOMPARE(GetProcAmount(a(), QStringLiteral("9L"), QStringLiteral("ZZ1")), m("-30"));
        QCOMPARE(GetProcAmount(a(), QStringLiteral("9N"), QStringLiteral("HP1")), m("-40"));
        QCOMPARE(GetProcAmount(a(), QStringLiteral("BZ"), QStringLiteral("BZ1")), m("-70"));
        // A process with no rows yields a default Money.
        QCOMPARE(GetProcAmount(a(), QStringLiteral("9I"), QStringLiteral("none")), Money());
        // Keeps only the XX row that init seeded.
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cProcStyle <> 'XX'"));
    }
};

// The moc include after it is needed because TestUndo declares Q_OBJECT inside this .cpp file.
QELMAR_TEST_MAIN(TestUndo)
#include "tst_db_undo.moc"
