/*
 * Tests the steps of one commercial note, N1 of 1,000.00, posted with PostNoteProc and reversed
 * with UndoProcess through the AR session, while the AP session seeds payables in the same
 * account. Each test starts from init's cleared tables, the open note and the receivable document
 * R0/RA. The data rows name a kind string; request() turns it into a clsNoteCL, and codeOf() takes
 * its first two characters as the step code. Results are checked by comparing snapshot() of
 * kTables before and after, by booked() rendering what one step wrote, and by the exact message
 * texts. cleanup checks the ledger balances and that the posting lock is free after every test.
 */
#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "common/vouchlocks.h"
#include "ledger/noteposting.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "ledger/undo.h"
#include "ledger/writeoffposting.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

// Every table that init clears and snapshot() compares; a step that wrote to a table not listed
// here would go unseen by the before/after comparisons.
const QStringList kTables{QStringLiteral("Ap_Detail"),     QStringLiteral("PurBillVouch"),
                          QStringLiteral("PurBillVouchs"), QStringLiteral("Ap_Vouch"),
                          QStringLiteral("Ap_Vouchs"),     QStringLiteral("Ap_CloseBill"),
                          QStringLiteral("Ap_Note"),       QStringLiteral("Ap_Note_Sub")};

// The date every request is booked on and the payment write-off is dated; it falls in period 3,
// the period the closed cases mark in GL_mend.
const QDate kDay(2026, 3, 20);

} // namespace

// The steps of a commercial note on both engines: each books its step row,
// the note's balance, the ledger rows and the documents it makes in one
// transaction; its undo leaves the account exactly as before; a step that
// fails part-way leaves nothing.
class TestNotes : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // The AP session: it seeds payables and its account connection is db(); the AR session below
    // opens the same account string.
    std::unique_ptr<EngineSession> m_ap;
    // Every note step and undo runs through this session's context, so its operator is the one
    // booked() filters made documents and payments by.
    std::unique_ptr<EngineSession> m_ar;
    // Ids for PurBillVouch heads and lines; never reset, so ids keep growing across tests while
    // init empties the tables.
    int m_nextId = 1;

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ar() { return m_ar->ctx; }

    // The payables an endorsement offsets: a payable document of 600 and a
    // purchase invoice of 300 + 200, both posted.
    void addPayables()
    {
        // Payable document P0/Q1 of 600 for V01 with its remaining amount equal to the amount, so
        // all of it is open.
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s,"
                                    " cFlag, cOperator) VALUES ('P0Q1', 'P0', 'Q1', ?, 'V01', '人民币', 1, 0, ?, ?, 0, ?,"
                                    " ?, 0, 'AP', '张三')"),
                     {QDate(2026, 3, 12), mv("600"), mv("600"), mv("600"), mv("600")});
        QString err;
        // PostApVouch returns an empty string on failure and fills err, which becomes the failure
        // text.
        QVERIFY2(!PostApVouch(m_ap->ctx, QStringLiteral("P0"), QStringLiteral("Q1"), false, &err).isEmpty(),
                 qPrintable(err));
        const int head = m_nextId++;
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode,"
                                    " cexch_name, cExchRate, bNegative, iPBVTaxRate) VALUES (?, '01', 'E1', ?, 'V01',"
                                    " '人民币', 1, 0, 13)"),
                     {head, QDate(2026, 3, 10)});
        // Braced list elements are evaluated left to right: with head = n, the first line gets ID
        // n+1 and m_nextId becomes n+2, so its code is I(n+2-n-1) = I1 for 300; the second gets ID
        // n+2 and code I2 for 200.
        for (const char *amount : {"300", "200"})
            db().Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriSum,"
                                        " iSum, iOriTotal, iTotal) VALUES (?, ?, ?, 1, 10, ?, ?, 0, 0)"),
                         {m_nextId++, head, QStringLiteral("I%1").arg(m_nextId - head - 1), mv(amount), mv(amount)});
        QVERIFY2(!PostInvoice(m_ap->ctx, QStringLiteral("01"), QStringLiteral("E1"), true, &err).isEmpty(),
                 qPrintable(err));
    }

    // The ID of line I2, the last PurBillVouchs row addPayables inserts; it holds because init
    // empties the table and each test seeds it at most once.
    qlonglong secondLine()
    {
        return db().Scalar(QStringLiteral("SELECT MAX(ID) FROM PurBillVouchs")).toLongLong();
    }

    // A payable to offset, with the same amount in both currency fields; the empty type and id
    // passed for "9E vendor" name no payable at all.
    static clsDJ item(const QString &type, const QString &id, const char *amount, const QString &dw = QStringLiteral("V01"))
    {
        clsDJ dj(QString(), type, id);
        dj.cDwCode = dw;
        dj.iAmount = dj.iAmount_f = m(amount);
        return dj;
    }

    // The request of one case; `broken` makes its last part fail.
    clsNoteCL request(const QString &kind, bool broken = false)
    {
        clsNoteCL r;
        r.cNote = clsDJ(QString(), QStringLiteral("50"), QStringLiteral("N1"));
        r.dDate = kDay;
        // The balance is read from the store when the request is built;
        // balanceWorkedOnIsTheStoredOne changes the stored balance afterwards or drops this value.
        r.iBalance = noteBalance();
        // Settle: 990 received plus a fee of 10 uses up the whole 1,000, so the expected balance
        // is 0.00.
        if (kind == QLatin1String("9A")) {
            r.iJE = m("990");
            r.iFY = m("10");
        } else if (kind == QLatin1String("9B")) {
            // Interest of 12.50 raises the balance to 1,012.50, which the "settled since" undo
            // case later settles in full.
            r.iLX = m("12.50");
        } else if (kind == QLatin1String("9C")) {
            // Transfer out as receivable R0; the broken form reuses RA, the number init already
            // stored, to trigger NumberTaken. Expected step amount 1,015 = 1,000 + 20 interest - 5
            // fee.
            r.CJsd = clsDJ(QString(), QStringLiteral("R0"), broken ? QStringLiteral("RA") : QStringLiteral("RZ1"));
            r.iLX = m("20");
            r.iFY = m("5");
            r.cCode = QStringLiteral("1122");
        } else if (kind == QLatin1String("9D")) {
            // Discount at a bank: the step amount is 1,000 - 15 fee = 985.
            r.iFY = m("15");
            r.iTXL = 0.05;
            r.cDwCode = QStringLiteral("BANK1");
        } else if (kind == QLatin1String("9E payables")) {
            // 300 of Q1, 100 of line I2 and 250 of invoice E1 with no line named: 650 offset, 350
            // of the 1,000 left over. The broken form adds a payable P0/NONE that does not exist.
            r.CApVouchs.Add(item(QStringLiteral("P0"), QStringLiteral("Q1"), "300"));
            clsDJ line = item(QStringLiteral("01"), QStringLiteral("E1"), "100");
            line.cInvCode = QStringLiteral("I2");
            line.iInvID = long(secondLine());
            r.CApVouchs.Add(line);
            r.CApVouchs.Add(item(QStringLiteral("01"), QStringLiteral("E1"), "250"));
            if (broken)
                r.CApVouchs.Add(item(QStringLiteral("P0"), QStringLiteral("NONE"), "10"));
        } else if (kind == QLatin1String("9E too much")) {
            // 600 + 500 = 1,100, more than the note's 1,000, so the endorsement is refused as
            // OverEndorsed.
            r.CApVouchs.Add(item(QStringLiteral("P0"), QStringLiteral("Q1"), "600"));
            r.CApVouchs.Add(item(QStringLiteral("01"), QStringLiteral("E1"), "500"));
        } else if (kind == QLatin1String("9E vendor")) {
            r.CApVouchs.Add(item({}, {}, "0"));
        } else if (kind == QLatin1String("9E nothing")) {
            // No payables listed, only another vendor, so the step books no ledger rows.
            r.cDwCode = QStringLiteral("V02");
        } else if (kind == QLatin1String("TP")) {
            r.iJE = m("1000");
            // A returned note made into payable document TP1; the broken form reuses Q1, already
            // made by addPayables, so the number is taken.
            r.CApVouchs.Add(item(QStringLiteral("P0"), broken ? QStringLiteral("Q1") : QStringLiteral("TP1"), "1000"));
        }
        return r;
    }

    // "9E payables" gives "9E"; two-character kinds such as "TP" are their own code.
    static QString codeOf(const QString &kind) { return kind.left(2); }

    // The balance of N1 as stored, which a request is worked out on.
    Money noteBalance() { return Money::fromVariant(db().Scalar(QStringLiteral("SELECT iRAmount FROM Ap_Note"))); }

    // Rows of kTables as text; equal snapshots mean a step or undo left those tables exactly as
    // they were.
    QStringList snapshot() { return tableSnapshot(db(), kTables); }

    // What one step booked: its step row and the note's balance, its ledger
    // rows, and the documents it made (a made payment shown by its type).
    QStringList booked(const QString &cancelNo)
    {
        QStringList all;
        // The step rows of this cancel number, each with the note's balance after it.
        for (KdReader r = db().Query(QStringLiteral("SELECT s.iAmount, s.iIntrest, s.iExpense, s.cBank, s.cCoVouchType,"
                                                    " n.iRAmount FROM Ap_Note_Sub s INNER JOIN Ap_Note n ON n.cLink = s.cLink"
                                                    " WHERE s.cCancelNo = ?"),
                                     {cancelNo});
             r.Next();)
            all << QStringLiteral("step %1/%2/%3 %4 %5 balance %6")
                       .arg(r.Amount(QStringLiteral("iAmount")).toString(), r.Amount(QStringLiteral("iIntrest")).toString(),
                            r.Amount(QStringLiteral("iExpense")).toString(), r.Text(QStringLiteral("cBank")),
                            r.Text(QStringLiteral("cCoVouchType")), r.Amount(QStringLiteral("iRAmount")).toString());
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cVouchID, cInvCode, iDAmount, iCAmount, cDigest,"
                                                    " cFlag, iFlag FROM Ap_Detail WHERE cCancelNo = ? ORDER BY Auto_ID"),
                                     {cancelNo});
             r.Next();) {
            const QString type = r.Text(QStringLiteral("cVouchType"));
            // A ledger row counts as a debit when its credit is Null or its debit is nonzero; the
            // chosen side's amount is shown with a D or C.
            const bool debit = r.Value(QStringLiteral("iCAmount")).isNull()
                               || !r.Amount(QStringLiteral("iDAmount")).isZero();
            all << QStringLiteral("row %1:%2%3 %4 %5%6 f%7 %8")
                       .arg(type, type == QLatin1String("49") ? QString() : r.Text(QStringLiteral("cVouchID")),
                            r.Text(QStringLiteral("cInvCode")), r.Text(QStringLiteral("cFlag")),
                            debit ? QStringLiteral("D") : QStringLiteral("C"),
                            r.Amount(debit ? QStringLiteral("iDAmount") : QStringLiteral("iCAmount")).toString(),
                            r.Text(QStringLiteral("iFlag")), r.Text(QStringLiteral("cDigest")));
        }
        // Only documents made under the AR session's operator, so the payables addPayables posted
        // through the AP session are not listed.
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cVouchID, cLink, bD_C, iAmount, iRAmount, cDigest,"
                                                    " cDwCode FROM Ap_Vouch WHERE cOperator = '王五' ORDER BY cLink"));
             r.Next();) {
            all << QStringLiteral("doc %1:%2 %3 %4 %5/%6 %7")
                       .arg(r.Text(QStringLiteral("cVouchType")), r.Text(QStringLiteral("cVouchID")),
                            r.Text(QStringLiteral("cDwCode")), r.Bool(QStringLiteral("bD_C")) ? QStringLiteral("D") : QStringLiteral("C"),
                            r.Amount(QStringLiteral("iAmount")).toString(), r.Amount(QStringLiteral("iRAmount")).toString(),
                            r.Text(QStringLiteral("cDigest")));
            for (KdReader l = db().Query(QStringLiteral("SELECT bD_C, cCode, iAmount FROM Ap_Vouchs WHERE cLink = ?"
                                                        " ORDER BY Auto_id"),
                                         {r.Text(QStringLiteral("cLink"))});
                 l.Next();)
                all << QStringLiteral("line %1 %2 %3")
                           .arg(l.Bool(QStringLiteral("bD_C")) ? QStringLiteral("D") : QStringLiteral("C"), l.Text(QStringLiteral("cCode")),
                                l.Amount(QStringLiteral("iAmount")).toString());
        }
        // Payments made under the same operator, shown by type, vendor, amount, prepayment flag
        // and digest.
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cDwCode, iRAmount, bPrepay, cDigest FROM Ap_CloseBill"
                                                    " WHERE cOperator = '王五'"));
             r.Next();)
            all << QStringLiteral("payment %1 %2 %3 prepay %4 %5")
                       .arg(r.Text(QStringLiteral("cVouchType")), r.Text(QStringLiteral("cDwCode")),
                            r.Amount(QStringLiteral("iRAmount")).toString(), r.Text(QStringLiteral("bPrepay")),
                            r.Text(QStringLiteral("cDigest")));
        return all;
    }

    // The texts of the messages in the AR context; tests expect exactly one text where a step is
    // refused.
    QStringList texts() { return takeMessageTexts(ar()); }

    bool postingLockFree() { return canTakePostingLock(m_ap->ctx); }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("notes"));
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_ar = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("王五"),
                                               QStringLiteral("AR"));
        // The year the steps are booked in, matching kDay.
        m_ap->values.iYear = m_ar->values.iYear = 2026;
        const QString code = QStringLiteral("INSERT INTO Ap_InputCode (cNum, cArCode, cApCode) VALUES (?, ?, ?)");
        // Account codes per input code: the transfer-out document's lines expect 1121, 6603 and
        // 6604, the credit codes the AR column gives 06, 03 and 04.
        db().Execute(code, {QStringLiteral("06"), QStringLiteral("1121"), QStringLiteral("2201")});
        db().Execute(code, {QStringLiteral("03"), QStringLiteral("6603"), QStringLiteral("6603")});
        db().Execute(code, {QStringLiteral("04"), QStringLiteral("6604"), QStringLiteral("6604")});
    }

    void init()
    {
        clearTables(db(), kTables);
        // Note N1 for customer C01 with 1,000 issued and all of it still open.
        db().Execute(QStringLiteral("INSERT INTO Ap_Note (cLink, cVouchType, cVouchID, cDwCode, cDeptCode, iAmount,"
                                    " iRAmount, dSignDate, cFlag) VALUES ('N1L', '50', 'N1', 'C01', 'D1', ?, ?, ?, 'AR')"),
                     {mv("1000"), mv("1000"), QDate(2026, 3, 1)});
        // A receivable document whose number a transfer out may not reuse.
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount, iRAmount, iAmount_f, iRAmount_f, cFlag)"
                                    " VALUES ('R0RA', 'R0', 'RA', ?, 'C01', '人民币', 1, 1, 0, 0, 0, 0, 'AR')"),
                     {QDate(2026, 3, 1)});
        // No period counts as closed at the start of a test; the closed cases mark one through
        // GL_mend instead.
        m_ap->values.iLastClosedPeriod = m_ar->values.iLastClosedPeriod = 0;
        // Messages left from the previous test are dropped, so texts() returns only this test's.
        m_ap->ctx.messages.takeAll();
        ar().messages.takeAll();
    }

    void cleanup()
    {
        // Every test must leave the ledger consistent and the posting lock released, refused steps
        // included.
        checkLedgerBalances(db());
        QVERIFY(postingLockFree());
    }

    void postThenUndo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("settle") << "9A" << QStringList{"step 990.00/0.00/10.00  48 balance 0.00"};
        QTest::newRow("interest") << "9B" << QStringList{"step 0.00/12.50/0.00  48 balance 1012.50"};
        // Principal and interest against the new document, the fee on its side.
        QTest::newRow("transfer out")
            << "9C"
            << QStringList{"step 1015.00/20.00/5.00  R0 balance 0.00", "row R0:RZ1 AR D1015.00 f0 票据转出N1",
                           "doc R0:RZ1 C01 D 1015.00/1015.00 转出票据N1", "line C 1121 1000.00", "line C 6603 20.00",
                           "line D 6604 5.00"};
        QTest::newRow("discount") << "9D" << QStringList{"step 985.00/0.00/15.00 BANK1 48 balance 0.00"};
        // 650 of payables offset (a document, an invoice line, a whole
        // invoice from its first open line); 350 left becomes a prepayment.
        QTest::newRow("endorse against payables")
            << "9E payables"
            << QStringList{"step 1000.00/0.00/0.00 V01 48 balance 0.00", "row P0:Q1 AP D300.00 f0 背书冲应付",
                           "row 01:E1I2 AP D100.00 f0 背书冲应付", "row 01:E1I1 AP D250.00 f0 背书冲应付",
                           "row 49: AP D350.00 f0 背书冲应付形成预付款", "row 49: AP C350.00 f6 背书冲应付形成预付款",
                           "payment 49 V01 350.00 prepay 1 背书冲应付形成预付款"};
        QTest::newRow("endorse to a vendor")
            << "9E vendor"
            << QStringList{"step 1000.00/0.00/0.00 V01 48 balance 0.00", "row 49: AP D1000.00 f0 背书冲应付形成预付款",
                           "row 49: AP C1000.00 f6 背书冲应付形成预付款",
                           "payment 49 V01 1000.00 prepay 1 背书冲应付形成预付款"};
        QTest::newRow("endorse through the voucher")
            << "9E nothing" << QStringList{"step 1000.00/0.00/0.00 V02 48 balance 0.00"};
        QTest::newRow("return")
            << "TP"
            << QStringList{"step 1000.00/0.00/0.00  P0 balance 2000.00", "row P0:TP1 AP C1000.00 f0 票据退回TP1",
                           "doc P0:TP1 V01 C 1000.00/1000.00 票据退回TP1", "line D  1000.00"};
    }
    void postThenUndo()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, expected);
        // The payables are seeded before the snapshot, so the undo must restore them to their
        // posted state too.
        addPayables();
        const QStringList before = snapshot();
        const QString cancelNo = PostNoteProc(ar(), codeOf(kind), request(kind), false);
        QVERIFY2(!cancelNo.isEmpty(), qPrintable(texts().join(u'|')));
        QCOMPARE(booked(cancelNo), expected);
        // The ledger must balance with the step booked, not only after its undo.
        checkLedgerBalances(db());
        // UndoProcess takes the same code and the cancel number the post returned.
        QVERIFY2(UndoProcess(ar(), codeOf(kind), cancelNo), qPrintable(texts().join(u'|')));
        QCOMPARE(snapshot(), before);
    }

    void failureLeavesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("endorse: a payable missing") << "9E payables" << PostText::NotFound;
        QTest::newRow("transfer out: number taken") << "9C" << NoteText::NumberTaken;
        QTest::newRow("return: number taken") << "TP" << NoteText::NumberTaken;
        QTest::newRow("endorse: more payables than the note") << "9E too much" << NoteText::OverEndorsed;
        QTest::newRow("endorse: payables closed") << "9E closed" << BalanceOpText::PeriodClosed;
    }
    void failureLeavesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        addPayables();
        // The closed case uses the valid 9E payables request and closes period 3 on the AP side,
        // so only the closed period can refuse it.
        const bool closed = kind == QLatin1String("9E closed");
        if (closed)
            db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (3, 1)"));
        const QStringList before = snapshot();
        // Every other case is built broken, so its last part fails after the earlier parts were
        // attempted.
        const clsNoteCL r = request(closed ? QStringLiteral("9E payables") : kind, !closed);
        QCOMPARE(PostNoteProc(ar(), codeOf(kind), r, false), QString());
        QCOMPARE(texts(), QStringList{message});
        QCOMPARE(snapshot(), before);
        // GL_mend is not in kTables, so init would not reopen the period for later tests.
        db().Execute(QStringLiteral("DELETE FROM GL_mend"));
    }

    // A step read from a stale dialog: the note was processed meanwhile.
    void staleStepRefused_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("text");
        QTest::newRow("discounted twice") << "9D" << "9D" << NoteText::NothingOpen;
        QTest::newRow("endorsed after a discount") << "9D" << "9E vendor" << NoteText::NothingOpen;
        QTest::newRow("settled twice") << "9A" << "9A" << NoteText::SettleOverBalance;
    }
    void staleStepRefused()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, text);
        // The first step is posted; the second request is then built from the balance stored after
        // it.
        QVERIFY(!PostNoteProc(ar(), codeOf(first), request(first), false).isEmpty());
        const QStringList before = snapshot();
        // Discounted twice or endorsed after a discount: nothing is open; settled twice: 990 + 10
        // against a balance of 0 exceeds it.
        QCOMPARE(PostNoteProc(ar(), codeOf(second), request(second), false), QString());
        QCOMPARE(texts(), QStringList{text});
        QCOMPARE(snapshot(), before);
    }

    // Every kind of step books on the balance its request was worked out
    // on: another user changed the note from 1,000.00 to 800.00 since, or
    // the request names no balance. Refused, nothing booked.
    void balanceWorkedOnIsTheStoredOne_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("named");
        for (const char *kind : {"9A", "9B", "9C", "9D", "9E vendor", "TP"}) {
            // Each kind twice: once with a balance that no longer matches the store, once with
            // none.
            QTest::newRow(kind) << QString::fromLatin1(kind) << true;
            QTest::newRow(QByteArray(kind) + " without a balance") << QString::fromLatin1(kind) << false;
        }
    }
    void balanceWorkedOnIsTheStoredOne()
    {
        QFETCH(QString, kind);
        QFETCH(bool, named);
        addPayables();
        clsNoteCL r = request(kind);
        // The request already holds 1,000, so the stored 800 differs from the balance it was
        // worked out on.
        if (named)
            db().Execute(QStringLiteral("UPDATE Ap_Note SET iRAmount = ?"), {mv("800")});
        else
            r.iBalance.reset();
        const QStringList before = snapshot();
        QCOMPARE(PostNoteProc(ar(), codeOf(kind), r, false), QString());
        QCOMPARE(texts(), QStringList{NoteText::BalanceChanged});
        QCOMPARE(snapshot(), before);
        QVERIFY(postingLockFree());
    }

    // A payment wrote the payable off while the endorsement's dialog still
    // listed it: the endorsement is refused and writes nothing.
    void endorseOverPaidPayable_data()
    {
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("paidLine");
        QTest::addColumn<QString>("amount");
        QTest::newRow("payable document paid") << "P0" << "" << "600";
        QTest::newRow("invoice line paid in part") << "01" << "I2" << "150";
    }
    void endorseOverPaidPayable()
    {
        QFETCH(QString, paid);
        QFETCH(QString, paidLine);
        QFETCH(QString, amount);
        addPayables();
        // A payment F1 of the given amount, then a write-off from it on kDay.
        insertPayment(db(), QStringLiteral("F1"), qPrintable(amount), kDay);
        cLsCancel o = paymentWriteOff(QStringLiteral("F1"), kDay);
        Vouch &v = o.Vouchs.Add(QStringLiteral("paid"));
        v.cVouchType = paid;
        // Either all 600 of Q1 is written off, or 150 of the 200 on line I2, leaving 50.
        v.cVouchCode = paid == QLatin1String("P0") ? QStringLiteral("Q1") : QStringLiteral("E1");
        v.cInvCode = paidLine;
        v.iInvID = paidLine.isEmpty() ? 0 : int(secondLine());
        v.dVouchDate = QDate(2026, 3, 10);
        v.iCancelAmount = v.iCancelAmount_f = m(qPrintable(amount));
        // The write-off goes through the AP context, so its failure text is read from there.
        QVERIFY2(!PostCancel(m_ap->ctx, o, false).isEmpty(), qPrintable(m_ap->ctx.messages.lastText()));
        const QStringList before = snapshot();
        // The request still asks for 300 of Q1 and 100 of line I2, more than the 0 or 50 now open
        // on them, so MoreThanOpen.
        QCOMPARE(PostNoteProc(ar(), QStringLiteral("9E"), request(QStringLiteral("9E payables")), false), QString());
        QCOMPARE(texts(), QStringList{PostText::MoreThanOpen});
        QCOMPARE(snapshot(), before);
        QVERIFY(postingLockFree());
    }

    // What rests on a step keeps it: a later step of the note, a prepayment
    // used since, the transfer's document settled, a voucher, the note's
    // balance spent or changed since; each refusal says why.
    void undoRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("text");
        QTest::newRow("later step") << "9B" << "later" << "此票据已做过其他处理，请先取消后续操作。";
        QTest::newRow("prepayment used") << "9E vendor" << "used" << NoteText::PrepayUsed;
        QTest::newRow("document settled") << "9C" << "settled" << "该次转出生成的应收单已经核销，不能恢复！";
        QTest::newRow("voucher") << "9D" << "voucher" << UndoText::Transferred;
        QTest::newRow("payables closed") << "TP" << "closed" << UndoText::ApClosed;
        QTest::newRow("interest settled since") << "9B" << "settled since" << NoteText::InterestSpent;
        QTest::newRow("endorsed note changed") << "9E vendor" << "note changed" << NoteText::EndorsedNoteChanged;
    }
    void undoRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, setUp);
        QFETCH(QString, text);
        // No payables are seeded here; every kind used needs none.
        const QString cancelNo = PostNoteProc(ar(), codeOf(kind), request(kind), false);
        QVERIFY(!cancelNo.isEmpty());
        if (setUp == QLatin1String("later")) {
            // A discount booked after the interest step is a later step of the same note.
            QVERIFY(!PostNoteProc(ar(), QStringLiteral("9D"), request(QStringLiteral("9D")), false).isEmpty());
        } else if (setUp == QLatin1String("used")) {
            // A settlement row on an invoice X that names the endorsement's prepayment as its
            // counterpart document, using 10 of it.
            db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cDwCode, cFlag, cProcStyle,"
                                        " cCancelNo, iFlag, cCoVouchType, cCoVouchID, iDAmount, iDAmount_f)"
                                        " SELECT 3, '01', 'X', 'V01', 'AP', '9P', 'HX9', 0, cVouchType, cVouchID, ?, ?"
                                        " FROM Ap_CloseBill WHERE cVouchType = '49'"),
                         {mv("10"), mv("10")});
        } else if (setUp == QLatin1String("settled")) {
            // 15 of the 1,015 transfer document marked settled.
            db().Execute(QStringLiteral("UPDATE Ap_Vouch SET iRAmount = ? WHERE cVouchID = 'RZ1'"), {mv("15")});
        } else if (setUp == QLatin1String("settled since")) {
            clsNoteCL settle = request(QStringLiteral("9A"));
            // 1,000 + 12.50 interest settled in full with no fee, so the interest no longer sits
            // in an open balance.
            settle.iJE = m("1012.50");
            settle.iFY = Money();
            QVERIFY(!PostNoteProc(ar(), QStringLiteral("9A"), settle, false).isEmpty());
        } else if (setUp == QLatin1String("note changed")) {
            // The note's balance is set to 100, while the endorsement left it at 0.
            db().Execute(QStringLiteral("UPDATE Ap_Note SET iRAmount = ?"), {mv("100")});
        } else if (setUp == QLatin1String("voucher")) {
            // The step is marked as carrying a voucher.
            db().Execute(QStringLiteral("UPDATE Ap_Note_Sub SET cPZID = 'PZ1'"));
        } else {
            // The remaining case, "closed": period 3 closed on the AP side.
            db().Execute(QStringLiteral("INSERT INTO GL_mend (iPeriod, bFlag_AP) VALUES (3, 1)"));
        }
        const QStringList before = snapshot();
        // The undo must fail, give exactly the expected text and change nothing the snapshot sees.
        QVERIFY(!UndoProcess(ar(), codeOf(kind), cancelNo));
        QCOMPARE(texts(), QStringList{text});
        QCOMPARE(snapshot(), before);
        // Put back what the set-up changed, so that the ledger check holds.
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cCancelNo = 'HX9'"));
        // Reopens any document the "settled" set-up marked.
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET iRAmount = iAmount"));
        db().Execute(QStringLiteral("DELETE FROM GL_mend"));
        // The endorsement had left the balance at 0, so the set-up's 100 is put back to that.
        if (setUp == QLatin1String("note changed"))
            db().Execute(QStringLiteral("UPDATE Ap_Note SET iRAmount = 0"));
    }
};

QELMAR_TEST_MAIN(TestNotes)
#include "tst_db_notes.moc"
