/*
 * Tests booking a write-off of an AP settlement against vendor V01's open items on both engines.
 * Each test seeds purchase invoices, posted through PostInvoice, and close-bill settlements,
 * builds a grid head with gridFor, and loads open items with LoadVouch. It fills settle amounts by
 * ValidateCell or AutoWriteOff, then calls FillCancelHead and BookWriteOff. rows() and balances()
 * read Ap_Detail and the remaining balances back as short strings that the tests compare. init
 * empties the detail, invoice, settlement and lock tables before every test, and cleanup runs the
 * ledger balance check after each one. Two sessions on one account (张三 and 李四) cover locks,
 * waiting on the posting lock and clerks working meanwhile. Other tests cover lock lists, view
 * kinds, cash-discount rates and intermediate-currency rates.
 */
#include "kit/shownrows.h"
#include "../common/enginefixture.h"
#include "../ledger/ledgerfixture.h"
#include "../ledger/ledgerinvariant.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "kit/money.h"
#include "ledger/posting.h"
#include "settlement/jsdbooking.h"
#include "settlement/jsdstore.h"
#include "settlement/openitemviews.h"
#include "settlement/writeoffgrid.h"
#include "settlement/writeoffmidrates.h"
#include "smalldisk.h"
#include "testdb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <thread>

// A settlement written off from its grid on both engines: the grid loaded
// from the open items, amounts given by hand or by Auto, the booking's
// ledger rows and the balances after it, the intermediate currency, the
// prepayment booking, the refusals, and two sessions on one vendor.
class TestJsdWriteOff : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_a;
    // The second clerk's session on the same account, used to hold locks and save rates against
    // m_a.
    std::unique_ptr<EngineSession> m_b;
    // Heads and lines draw ids from this one counter, and init never resets it, so ids keep
    // growing across tests.
    int m_nextId = 1;

    EngineContext &a() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }

    // The head takes the next id and its date is day 1 + head % 20 of March; head 1 falls on March
    // 2. Each line gets the same amount in local and original currency. A red invoice is given
    // negative line amounts by its callers.
    void addInvoice(const QString &code, const QStringList &lines, bool red = false)
    {
        const int head = m_nextId++;
        insertPurInvoice(db(), head, code, QDate(2026, 3, 1 + head % 20), 0, red);
        for (const QString &l : lines)
            insertPurLine(db(), m_nextId++, head, {.amount_f = m(l), .amount = m(l)});
        // An empty posting result counts as a failure. QVERIFY returns only from this helper, so
        // the calling test goes on.
        QVERIFY(!PostInvoice(a(), QStringLiteral("01"), code, true).isEmpty());
    }

    // Inserts an AP settlement dated March 25 in period 3 whose remaining amounts equal its
    // amounts, so it starts fully open. It returns the row's Auto_ID, looked up by voucher id, for
    // the lock and written-off checks.
    qint64 addSettlement(const QString &id, const char *amount_f, const char *amount,
                         const QString &currency = QStringLiteral("人民币"), double rate = 1,
                         const QString &type = QStringLiteral("49"))
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cSSCode, cNoteNo)"
                                    " VALUES (?, ?, 'AP', ?, 3, 'V01', '付款', ?, ?, ?, ?, ?, ?, 0, 0, 0, '1', 'N1')"),
                     {type, id, QDate(2026, 3, 25), currency, rate, mv(amount), mv(amount_f), mv(amount),
                      mv(amount_f)});
        return db().Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_CloseBill WHERE cVouchID = ?"), {id}).toLongLong();
    }

    // Fills only the grid head; the rows come from LoadVouch or are added by the test.
    WriteOffGrid gridFor(const QString &id, const char *amount, const QString &currency = QStringLiteral("人民币"),
                         double rate = 1, const QString &type = QStringLiteral("49"))
    {
        WriteOffGrid g;
        g.head.cRPType = type;
        g.head.cDwCode = QStringLiteral("V01");
        g.head.cJSDNum = id;
        g.head.dDate = QDate(2026, 3, 25);
        g.head.cExchName = currency;
        g.head.rate = rate;
        g.head.amount = m(amount);
        return g;
    }

    // The write-off's rows: type:source[/line] D|C local/original [fN] [P].
    QStringList rows(const QString &cancelNo)
    {
        QStringList out;
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cCoVouchID, cInvCode, iFlag, bPrepay,"
                                                    " iDAmount, iDAmount_f, iCAmount, iCAmount_f FROM Ap_Detail"
                                                    " WHERE cCancelNo = ? ORDER BY Auto_ID"),
                                     {cancelNo});
             r.Next();) {
            // A row counts as a debit if either its local or its original debit is nonzero. The
            // intermediate-currency difference row has 1.00 local and 0.00 original and must still
            // read as "D".
            const bool debit = !r.Amount(QStringLiteral("iDAmount")).isZero() || !r.Amount(QStringLiteral("iDAmount_f")).isZero();
            QString s = r.Text(QStringLiteral("cVouchType")) + QLatin1Char(':') + r.Text(QStringLiteral("cCoVouchID"));
            s += debit ? QStringLiteral(" D") : QStringLiteral(" C");
            s += r.Amount(debit ? QStringLiteral("iDAmount") : QStringLiteral("iCAmount")).toString(2) + QLatin1Char('/')
                 + r.Amount(debit ? QStringLiteral("iDAmount_f") : QStringLiteral("iCAmount_f")).toString(2);
            if (r.Int(QStringLiteral("iFlag")))
                s += QStringLiteral(" f%1").arg(r.Int(QStringLiteral("iFlag")));
            if (r.Bool(QStringLiteral("bPrepay")))
                s += QStringLiteral(" P");
            // For process types 9O and 9Q the generated source id is dropped, so "9Q:<id>
            // D1.00/0.00 f4" compares as "9Q D1.00/0.00 f4".
            out << s.replace(QRegularExpression(QStringLiteral("^(9O|9Q):\\S*")), QStringLiteral("\\1"));
        }
        return out;
    }

    // Open balances as the grid would list them again, and the settlements'.
    QStringList balances()
    {
        QStringList out;
        for (KdReader r = db().Query(QStringLiteral("SELECT h.cPBVCode, SUM(l.iSum - l.iTotal) AS iSum FROM PurBillVouch h"
                                                    " INNER JOIN PurBillVouchs l ON h.PBVID = l.PBVID"
                                                    " GROUP BY h.cPBVCode ORDER BY h.cPBVCode"));
             r.Next();)
            out << r.Text(QStringLiteral("cPBVCode")) + QLatin1Char(' ') + r.Amount(QStringLiteral("iSum")).toString(2);
        // Settlements follow the invoices, in insertion order, with their remaining iRAmount.
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchID, iRAmount FROM Ap_CloseBill ORDER BY Auto_ID"));
             r.Next();)
            out << r.Text(QStringLiteral("cVouchID")) + QLatin1Char(' ') + r.Amount(QStringLiteral("iRAmount")).toString(2);
        return out;
    }

    static QStringList listed(const WriteOffGrid &g)
    {
        QStringList out;
        for (const HxRow &r : g.rows)
            out << r.vouchId + QLatin1Char(' ') + r.balance.toString(2);
        return out;
    }

    // Replaces Ap_MidExch with two rows under intermediate currency 人民币: 人民币 at 1 and 美元 at 7 in
    // both rate columns. qstrcmp returns 0 only for 美元, which picks 7.0. Both rows carry the given
    // allowed error.
    void midRates(const char *error)
    {
        db().Execute(QStringLiteral("DELETE FROM Ap_MidExch"));
        for (const char *cur : {"人民币", "美元"})
            db().Execute(QStringLiteral("INSERT INTO Ap_MidExch (cMidExch, cExchName, iMidExchRate, iExchRate, iError)"
                                        " VALUES ('人民币', ?, ?, ?, ?)"),
                         {QString::fromUtf8(cur), qstrcmp(cur, "美元") ? 1.0 : 7.0, qstrcmp(cur, "美元") ? 1.0 : 7.0,
                          mv(error)});
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("jsdwriteoff"));
        createEngineStore(m_store.systemConnectString(), account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("李四"));
        for (EngineSession *s : {m_a.get(), m_b.get()})
            s->values.iYear = 2026;
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass) VALUES"
                                    " ('01', '专用发票', 'FP'), ('49', '付款单', 'FK'), ('48', '收款单', 'SK')"));
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec) VALUES ('美元', 1, 2)"));
    }

    void init()
    {
        // Clears the tables a booking writes, so each test starts with no invoices, settlements,
        // detail rows or locks.
        for (const char *table : {"Ap_Detail", "PurBillVouch", "PurBillVouchs", "Ap_CloseBill", "LockVouch"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        a().messages.takeAll();
        // intermediateCurrency expects its remainder booked as a prepayment under style 0, so the
        // option is reset before every test.
        m_a->options.iImprestStyle = 0;
    }

    // Each test must leave the ledger in balance, including the ones that end in a refusal.
    void cleanup() { checkLedgerBalances(db()); }

    // A payment of 600 against two invoices, by hand and with Auto: the
    // grid lists both, the booking writes the document rows and the
    // settlement row, and a new load lists what is left.
    void twoInvoices_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("by hand") << false;
        QTest::newRow("auto") << true;
    }
    // Both paths must give the same booking: P1 takes 500, P2 takes 100, and the 600 is used up.
    void twoInvoices()
    {
        QFETCH(bool, automatic);
        addInvoice(QStringLiteral("P1"), {"400", "100"});
        addInvoice(QStringLiteral("P2"), {"200"});
        addSettlement(QStringLiteral("F1"), "600", "600");
        WriteOffGrid g = gridFor(QStringLiteral("F1"), "600");
        g.LoadVouch(a(), QStringLiteral("V01"));
        QCOMPARE(listed(g), (QStringList{"P1 500.00", "P2 200.00"}));
        QCOMPARE(g.rows[0].typeText, QStringLiteral("01  专用发票"));
        if (automatic) {
            g.AutoWriteOff();
        } else {
            // By hand: all 500 of P1 and 100 of P2's 200.
            QVERIFY(g.ValidateCell(0, HxCol::Settle, QStringLiteral("500")).ok);
            QVERIFY(g.ValidateCell(1, HxCol::Settle, QStringLiteral("100")).ok);
        }
        // Column 4 of the sums is checked here to be 600, the whole payment.
        QCOMPARE(g.SumGrid()[4], m("600"));
        cLsCancel o;
        FillCancelHead(o, g.head);
        PreBills preList;
        const JsdOutcome out = BookWriteOff(a(), g, o, preList);
        QVERIFY2(out.ok(), qPrintable(out.message + a().messages.lastText()));
        // P1 is debited per invoice line, 400 and 100. F1 is credited its 600 once, with iFlag 6.
        QCOMPARE(rows(out.cancelNo), (QStringList{"49:P1 D400.00/400.00", "49:P1 D100.00/100.00",
                                                  "49:P2 D100.00/100.00", "49:F1 C600.00/600.00 f6"}));
        QCOMPARE(balances(), (QStringList{"P1 0.00", "P2 100.00", "F1 0.00"}));
        // After booking, the grid keeps only the two rows that were written off.
        QCOMPARE(g.count(), 2);        // only the rows written off stay
        // Listing needs no F2 row. P2's remaining 100 is all that is still open.
        WriteOffGrid again = gridFor(QStringLiteral("F2"), "100");
        again.LoadVouch(a(), QStringLiteral("V01"));
        QCOMPARE(listed(again), QStringList{"P2 100.00"});
    }

    // Each item shows its department and salesperson as code and that
    // code's own name, also when its rows carry two departments.
    void namesOfCodes()
    {
        addInvoice(QStringLiteral("P1"), {"400", "100"});
        addInvoice(QStringLiteral("P2"), {"200"});
        db().Execute(QStringLiteral("DELETE FROM Department"));
        db().Execute(QStringLiteral("DELETE FROM Person"));
        db().Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES ('D1', '甲组', 1),"
                                    " ('D2', '乙组', 1)"));
        db().Execute(QStringLiteral("INSERT INTO Person (cPersonCode, cPersonName) VALUES ('E1', '张三')"));
        // The person code is stored in lower case while Person holds E1. The grid below still
        // shows the name, next to the code as stored.
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cDeptCode = 'D1', cPerson = 'e1' WHERE cVouchID = 'P1'"));
        // P1's second line, the one with 100, is moved to D2, so P1's rows carry two departments.
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cDeptCode = 'D2' WHERE cVouchID = 'P1' AND iCAmount = ?"),
                     {mv("100")});
        WriteOffGrid g = gridFor(QStringLiteral("F1"), "600");
        g.LoadVouch(a(), QStringLiteral("V01"));
        QCOMPARE(g.count(), 2);
        // P1 shows D2 with D2's own name, and P2, which has no person, shows an empty person.
        QCOMPARE(g.rows[0].dept, QStringLiteral("D2  乙组"));
        QCOMPARE(g.rows[0].person, QStringLiteral("e1  张三"));
        QCOMPARE(g.rows[1].dept, QStringLiteral("D1  甲组"));
        QCOMPARE(g.rows[1].person, QString());
    }

    // A payment in dollars through the local currency as intermediate
    // currency: Auto allocates the intermediate amount; a hand-made
    // difference is booked as a currency difference within the allowed
    // error and refused beyond it.
    void intermediateCurrency_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("p2");            // typed intermediate amount of P2, "" for Auto's
        QTest::addColumn<QStringList>("expected");  // "" for refused
        QTest::newRow("auto, exact") << "0.5" << ""
                                     << QStringList{"49:P1 D400.00/400.00", "49:P1 D100.00/100.00",
                                                    "49:P2 D200.00/200.00", "49:F1 C1050.00/150.00 f6",
                                                    "49:F1 D350.00/50.00 P"};
        QTest::newRow("within the error") << "2" << "199"
                                          << QStringList{"49:P1 D400.00/400.00", "49:P1 D100.00/100.00",
                                                         "49:P2 D199.00/199.00", "9Q D1.00/0.00 f4",
                                                         "49:F1 C1050.00/150.00 f6", "49:F1 D350.00/50.00 P"};
        QTest::newRow("beyond the error") << "0.5" << "199" << QStringList();
    }
    // F1 is 150 dollars at 7, that is 1050 local. Of it, hxAmount 100 dollars is written off: 700
    // local through 人民币 at 1 covers P1's 500 and P2's 200. The other 50 dollars, 350 local, is
    // booked back as a prepayment. With P2 typed as 199, the 1.00 left over becomes a 9Q
    // difference row. That row is allowed when the error is 2 and refused when it is 0.5.
    void intermediateCurrency()
    {
        QFETCH(QString, error);
        QFETCH(QString, p2);
        QFETCH(QStringList, expected);
        addInvoice(QStringLiteral("P1"), {"400", "100"});
        addInvoice(QStringLiteral("P2"), {"200"});
        addSettlement(QStringLiteral("F1"), "150", "1050", QStringLiteral("美元"), 7);
        midRates(qPrintable(error));
        WriteOffGrid g = gridFor(QStringLiteral("F1"), "150", QStringLiteral("美元"), 7);
        g.head.bSameHx = false;
        // Reads the rates stored by midRates for intermediate 人民币 and settlement currency 美元.
        QCOMPARE(LoadMidRates(a(), QStringLiteral("人民币"), QStringLiteral("美元"), 7, g.head.mid),
                 MidRatesLoad::Loaded);
        g.head.hxAmount = m("100");
        // 100 of the 150 dollars is accepted as the amount to write off.
        QVERIFY(g.CheckHxAmount().ok);
        g.LoadVouch(a(), QStringLiteral("V01"));
        QCOMPARE(listed(g), (QStringList{"P1 500.00", "P2 200.00"}));
        QCOMPARE(g.rows[1].exch, QStringLiteral("人民币"));
        g.AutoWriteOff();
        // Overrides Auto's 200 for P2 with the typed intermediate amount.
        if (!p2.isEmpty())
            QVERIFY(g.ValidateCell(1, HxCol::Mid, p2).ok);
        cLsCancel o;
        FillCancelHead(o, g.head);
        PreBills preList;
        const JsdOutcome out = BookWriteOff(a(), g, o, preList);
        if (expected.isEmpty()) {
            QVERIFY(!out.ok());
            QCOMPARE(out.message, QStringLiteral("中间币种兑换差异超过误差范围!"));
            QCOMPARE(out.style, int(MsgStyle::Stop));
            // A refusal writes no rows with process style 9P.
            QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cProcStyle = '9P'")).toInt(), 0);
            return;
        }
        QVERIFY2(out.ok(), qPrintable(out.message + a().messages.lastText()));
        QCOMPARE(rows(out.cancelNo), expected);
    }

    // The session's lines in a foreign settlement currency: a line's local
    // discount is the difference of two rounded conversions; a rate of 0
    // counts as 1; a row without an amount makes no line, even with a
    // discount.
    void sessionLines()
    {
        // Only the head and two hand-made rows are used; nothing is read from the database.
        WriteOffGrid g = gridFor(QStringLiteral("F1"), "1000", QStringLiteral("美元"), 6.5);
        for (const char *id : {"P1", "P2"}) {
            HxRow r;
            r.typeText = QStringLiteral("01  专用发票");
            r.vouchId = QLatin1String(id);
            r.key = QStringLiteral("01") + r.vouchId;
            r.balance = m("500");
            g.rows << r;
        }
        // P1 settles 100 dollars with a discount of 2. With rate 6.5 the local discount is
        // round(102 * 6.5) - round(100 * 6.5) = 663 - 650 = 13.
        g.rows[0].settle = m("100");
        g.rows[0].disc = m("2");
        // P2 has a discount but no settle amount, so it makes no line and the count is 1.
        g.rows[1].disc = m("3");
        cLsCancel o;
        FillCancelHead(o, g.head);
        PreBills preList;
        FillLsCancel(a(), g, o, preList);
        QCOMPARE(o.Vouchs.Count(), 1);
        // The collection is indexed from 1.
        const Vouch *v = o.Vouchs.item(1);
        QCOMPARE(v->cVouchType, QStringLiteral("01"));
        QCOMPARE(v->iCancelAmount, m("650"));
        QCOMPARE(v->iDisAmount, m("13"));
        // With rate 0 the 100 is converted as if at rate 1.
        g.head.rate = 0;
        FillLsCancel(a(), g, o, preList);
        QCOMPARE(o.Vouchs.item(1)->iCancelAmount, m("100"));
    }

    // The whole payment booked as a prepayment: it is then an open
    // settlement of the vendor, marked written off.
    void asPrepayment()
    {
        const qint64 id = addSettlement(QStringLiteral("F3"), "300", "300");
        // Before booking, the vendor's open RP amount is zero.
        QCOMPARE(GetOpenRPAmount(a(), QStringLiteral("V01"), QString(), QStringLiteral("49")), Money());
        const JsdOutcome out = BookAsPrepayment(a(), gridFor(QStringLiteral("F3"), "300").head);
        QVERIFY2(out.ok(), qPrintable(out.message));
        // F3 is debited as a prepayment and credited with iFlag 6, also marked P.
        QCOMPARE(rows(out.cancelNo), (QStringList{"49:F3 D300.00/300.00 P", "49:F3 C300.00/300.00 f6 P"}));
        // After booking, the vendor shows -300 open.
        QCOMPARE(GetOpenRPAmount(a(), QStringLiteral("V01"), QString(), QStringLiteral("49")), m("-300"));
        QVERIFY(IsCloseBillHx(a(), id));
        JsdLocks locks(QStringLiteral("AP"));
        // Taking a settlement already written off is refused with kJsdWrittenOff and leaves no
        // lock row behind.
        QCOMPARE(TakeSettlementForWriteOff(a(), locks, QStringLiteral("49"), id), kJsdWrittenOff);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);
        // The prepayment is listed by its size against a later refund from the vendor.
        WriteOffGrid refund = gridFor(QStringLiteral("R1"), "300", QStringLiteral("人民币"), 1, QStringLiteral("48"));
        // A refund (type 48) to the same vendor lists the prepayment F3 as open.
        refund.LoadVouch(a(), QStringLiteral("V01"));
        QCOMPARE(listed(refund), QStringList{"F3 300.00"});
    }

    // The refusals of a booking, each with its message; nothing is written.
    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing written off") << "none" << "尚未核销任何单据,不能保存！";
        QTest::newRow("a receipt with a rest") << "refund" << "收款单核销后不能有剩余金额！";
        QTest::newRow("posting lock held, its holder named") << "busy" << "网络上有其他人正在记账或保存单据，请稍候再试！（李四）";
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // P5 is a red invoice of -60 and is the only item a receipt (type 48) lists.
        addInvoice(QStringLiteral("P1"), {"400"});
        addInvoice(QStringLiteral("P5"), {"-60"}, true);
        const bool refund = kind == QLatin1String("refund");
        addSettlement(QStringLiteral("F1"), "100", "100", QStringLiteral("人民币"), 1,
                      refund ? QStringLiteral("48") : QStringLiteral("49"));
        WriteOffGrid g = gridFor(QStringLiteral("F1"), "100", QStringLiteral("人民币"), 1,
                                 refund ? QStringLiteral("48") : QStringLiteral("49"));
        g.LoadVouch(a(), QStringLiteral("V01"));
        if (refund) {
            QCOMPARE(listed(g), QStringList{"P5 60.00"});
            // The receipt of 100 uses 60 on P5, which leaves 40 over, and a receipt may not keep a
            // remainder.
            g.AutoWriteOff();          // 60 of the 100 received
        } else if (kind == QLatin1String("busy")) {
            g.AutoWriteOff();
        }
        // Held by the other session for the busy case and released when the test returns. The
        // refusal names its holder, 李四.
        std::unique_ptr<NamedTaskLock> held;
        if (kind == QLatin1String("busy"))
            held = std::make_unique<NamedTaskLock>(m_b->ctx, TaskLock::Posting);
        cLsCancel o;
        FillCancelHead(o, g.head);
        PreBills preList;
        const JsdOutcome out = BookWriteOff(a(), g, o, preList);
        QVERIFY(!out.ok());
        QCOMPARE(out.message, message);
        // Each refusal writes no rows with process style 9P.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cProcStyle = '9P'")).toInt(), 0);
    }

    // Two sessions booking at once: the second waits for the first's
    // posting lock and then books.
    void postingLockWaitedFor()
    {
        addInvoice(QStringLiteral("P1"), {"400"});
        addSettlement(QStringLiteral("F1"), "100", "100");
        WriteOffGrid g = gridFor(QStringLiteral("F1"), "100");
        g.LoadVouch(a(), QStringLiteral("V01"));
        g.AutoWriteOff();
        cLsCancel o;
        FillCancelHead(o, g.head);
        PreBills preList;
        NamedTaskLock held(m_b->ctx, TaskLock::Posting);
        QVERIFY(held.granted());
        // Releases the other session's posting lock after about 300 ms while BookWriteOff waits on
        // this thread.
        std::thread other([&] {
            QThread::msleep(300);
            held.release();
        });
        // The wait limit lets the booking wait instead of being refused; it is set back to 0 so
        // that later tests do not wait.
        a().postingLockWaitMs = 10000;
        QElapsedTimer waited;
        waited.start();
        const JsdOutcome out = BookWriteOff(a(), g, o, preList);
        const qint64 ms = waited.elapsed();
        other.join();
        a().postingLockWaitMs = 0;
        QVERIFY2(out.ok(), qPrintable(out.message));
        // 250 rather than 300 leaves room for the timer's granularity.
        QVERIFY2(ms >= 250, qPrintable(QString::number(ms)));
        QCOMPARE(balances(), (QStringList{"P1 300.00", "F1 0.00"}));
    }

    // A disk that fills up: the write-off is refused with the engine's
    // reason and leaves nothing; a lock row that cannot be written is said
    // so, not taken for another user's; with room again the write-off books.
    void fullDisk()
    {
        // The full disk is made under an SQLite account file, so the test only runs on SQLite.
        if (TestStore::engine() == SqlEngine::PostgreSQL)
            QSKIP("the disk is filled under an SQLite account file; a PostgreSQL server's files are out of a test's reach");
        SmallDisk disk(96);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        const QString account = m_store.systemConnectString() + QStringLiteral(";Database=%1/full.db").arg(disk.path());
        createEngineStore(m_store.systemConnectString(), account);
        // the fixture's helpers work on the account on the small disk meanwhile
        auto full = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("王五"));
        full->values.iYear = 2026;
        // Swaps in a session on the small disk so that a(), db() and the helpers work on it. The
        // scope guard swaps back on every return, including skips and failed checks.
        std::swap(m_a, full);
        const auto restore = qScopeGuard([&] { std::swap(m_a, full); });
        // The new store lacks the voucher types that initTestCase gave the main account.
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass) VALUES"
                                    " ('01', '专用发票', 'FP'), ('49', '付款单', 'FK')"));
        addInvoice(QStringLiteral("P1"), {"400"});
        const qint64 f1 = addSettlement(QStringLiteral("F1"), "100", "100");
        const qint64 f2 = addSettlement(QStringLiteral("F2"), "50", "50");
        WriteOffGrid g = gridFor(QStringLiteral("F1"), "100");
        g.LoadVouch(a(), QStringLiteral("V01"));
        g.AutoWriteOff();
        JsdLocks locks(QStringLiteral("AP"));
        // F1's lock is taken before the disk fills, so the later booking does not depend on a lock
        // write.
        QCOMPARE(TakeSettlementForWriteOff(a(), locks, QStringLiteral("49"), f1), QString());
        QVERIFY(disk.fill());

        const auto book = [&] {
            cLsCancel o;
            FillCancelHead(o, g.head);
            PreBills preList;
            return BookWriteOff(a(), g, o, preList);
        };
        JsdOutcome out = book();
        QVERIFY(!out.ok());
        QVERIFY2(out.message.startsWith(QStringLiteral("磁盘已满")), qPrintable(out.message));
        // the failed booking gave the space of its log back: taken again
        QVERIFY(disk.fill());
        const QString refused = TakeSettlementForWriteOff(a(), locks, QStringLiteral("49"), f2);
        // A lock row that cannot be written must be reported as a disk-full error, not as
        // kJsdBusy.
        QVERIFY2(refused != kJsdBusy && refused.contains(QStringLiteral("磁盘已满")), qPrintable(refused));

        disk.unfill();
        // Nothing from the failed booking remains: every balance is as seeded.
        QCOMPARE(balances(), (QStringList{"P1 400.00", "F1 100.00", "F2 50.00"}));
        out = book();
        QVERIFY2(out.ok(), qPrintable(out.message));
        QCOMPARE(balances(), (QStringList{"P1 300.00", "F1 0.00", "F2 50.00"}));
        checkLedgerBalances(db());
    }

    // This clerk's cash discount of 20.00 was worked out on P1's balance of
    // 1,000.00; another clerk writes 500.00 of P1 off meanwhile. The discount
    // no longer stands on the balance shown: refused, nothing booked. On the
    // balance listed again it is booked.
    void discountOnAMovedBalance()
    {
        addInvoice(QStringLiteral("P1"), {"1000"});
        addSettlement(QStringLiteral("F1"), "300", "300");
        addSettlement(QStringLiteral("F2"), "500", "500");
        // Builds a grid for the session given, settling all of the settlement's amount against the
        // first listed row, with an optional cash discount.
        const auto book = [&](EngineContext &ctx, const QString &id, const char *amount, const char *disc) {
            WriteOffGrid g = gridFor(id, amount);
            g.LoadVouch(ctx, QStringLiteral("V01"));
            g.rows[0].settle = m(amount);
            if (disc)
                g.rows[0].disc = m(disc);
            return g;
        };
        const auto post = [&](EngineContext &ctx, WriteOffGrid &g) {
            cLsCancel o;
            FillCancelHead(o, g.head);
            PreBills preList;
            return BookWriteOff(ctx, g, o, preList);
        };
        // The discount of 20 is given on P1's balance of 1000 as listed now.
        WriteOffGrid mine = book(a(), QStringLiteral("F1"), "300", "20");
        QCOMPARE(listed(mine), QStringList{"P1 1000.00"});

        // A third clerk on the same account, who writes 500 of P1 off first.
        EngineSession clerk(m_store.systemConnectString(), m_store.accountConnectString(QStringLiteral("jsdwriteoff")),
                            QStringLiteral("赵六"));
        clerk.values.iYear = 2026;
        WriteOffGrid theirs = book(clerk.ctx, QStringLiteral("F2"), "500", nullptr);
        const JsdOutcome other = post(clerk.ctx, theirs);
        QVERIFY2(other.ok(), qPrintable(other.message + clerk.ctx.messages.lastText()));
        QCOMPARE(balances(), (QStringList{"P1 500.00", "F1 300.00", "F2 0.00"}));

        const JsdOutcome refused = post(a(), mine);
        QVERIFY(!refused.ok());
        // The booking checks the balance the grid was built on against the stored one and refuses
        // when it has moved.
        QCOMPARE(refused.message, QStringLiteral("单据P1余额已发生变化，请重新计算"));
        QCOMPARE(balances(), (QStringList{"P1 500.00", "F1 300.00", "F2 0.00"}));

        WriteOffGrid again = book(a(), QStringLiteral("F1"), "300", "10");
        const JsdOutcome booked = post(a(), again);
        QVERIFY2(booked.ok(), qPrintable(booked.message + a().messages.lastText()));
        // On the listed 500: 300 settled plus a discount of 10 leaves 190.
        QCOMPARE(balances(), (QStringList{"P1 190.00", "F1 0.00", "F2 0.00"}));
    }

    // Two sessions on the same vendor: the second is refused the vendor
    // and the settlement while the first writes off; a list lock is all
    // or nothing.
    void twoSessions()
    {
        const qint64 id = addSettlement(QStringLiteral("F1"), "100", "100");
        const QStringList vendor{QStringLiteral("V01")};
        JsdLocks first(QStringLiteral("AP")), second(QStringLiteral("AP"));
        // each refusal names the clerk who holds the lock and what for
        const QString holder = a().values().cUserName + QStringLiteral("：结算");
        const QString busyVendor = QStringLiteral("此供应商正在被其他人独占操作，请稍候再试。（%1）").arg(holder);
        QCOMPARE(TakeSettlementForWriteOff(a(), first, QStringLiteral("49"), id), QString());
        QCOMPARE(TakeCounterparties(a(), first, vendor, false), QString());
        QCOMPARE(TakeCounterparties(m_b->ctx, second, vendor, false), busyVendor);
        QCOMPARE(TakeSettlementForWriteOff(m_b->ctx, second, QStringLiteral("49"), id), BusyRefusal(kJsdBusy, holder));
        // V02 is free but V01 is held, so the whole list is refused and no row for V02 is written.
        QCOMPARE(TakeCounterparties(m_b->ctx, second, {QStringLiteral("V02"), QStringLiteral("V01")}, true), busyVendor);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch WHERE ID = 'V02'")).toInt(), 0);
        // Releasing the first session's locks removes every lock row, the settlement's and the
        // vendor's.
        first.ReleaseJsdLocks(a());
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);
        db().Execute(QStringLiteral("DELETE FROM Ap_CloseBill"));
        // With the settlement gone, taking it returns kJsdVanished and writes no lock row.
        QCOMPARE(TakeSettlementForWriteOff(a(), first, QStringLiteral("49"), id), kJsdVanished);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 0);
    }

    // The list locks of open-item readers: all or none, an empty id passed
    // over, the task text after the side flag, invoice types under "25".
    void listLocks()
    {
        QVERIFY(LockVouchList(m_b->ctx, QStringLiteral("91"), QStringLiteral("结算"), QStringLiteral("李四"),
                              QStringLiteral("PC2"), {QStringLiteral("V03")}));
        // V03 is held by the other session, so the list is refused and neither V01 nor V02 is
        // locked.
        QVERIFY(!LockVouchList(a(), QStringLiteral("91"), QStringLiteral("结算"), QStringLiteral("张三"),
                               QStringLiteral("PC1"), {QStringLiteral("V01"), QStringLiteral("V02"), QStringLiteral("V03")}));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 1);
        // Type "02" is stored as '25' and cAuth holds the side flag followed by the task. The
        // empty id is skipped, so two rows are written.
        QVERIFY(LockVouchList(a(), QStringLiteral("02"), QStringLiteral("结算"), QStringLiteral("张三"),
                              QStringLiteral("PC1"), {QStringLiteral("A"), QString(), QStringLiteral("B")}));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch WHERE cVouchType = '25'"
                                            " AND cAuth = 'AP结算'")).toInt(),
                 2);
        // Type "05" also maps to '25', so A and B are removed; V03's row remains.
        QVERIFY(UnLockVouchList(a(), QStringLiteral("05"), {QStringLiteral("A"), QStringLiteral("B")}));
        // An empty list returns false and writes nothing.
        QVERIFY(!LockVouchList(a(), QStringLiteral("91"), QStringLiteral("结算"), {}, {}, {}));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM LockVouch")).toInt(), 1);
    }

    // Kinds over one vendor's ledger: invoices and documents, settlements,
    // every open item; a kind outside 0 to 6 is refused.
    void viewKinds()
    {
        addInvoice(QStringLiteral("P1"), {"400"});
        addSettlement(QStringLiteral("F3"), "300", "300");
        QVERIFY(BookAsPrepayment(a(), gridFor(QStringLiteral("F3"), "300").head).ok());
        const auto ids = [&](int kind) {
            CancelViewFilter f;
            f.dwCode = QStringLiteral("V01");
            const OpenItems::Query q = GetCancelViewSql(a(), f, QString(), kind);
            QStringList out;
            for (KdReader r = db().Query(q.sql + QStringLiteral(" ORDER BY cVouchID"), q.params); r.Next();)
                out << r.Text(QStringLiteral("cVouchID"));
            return out;
        };
        // Per these results, kinds 0, 1, 4 and 5 list P1. Kind 2 lists nothing. Kinds 3 to 6 list
        // the prepayment F3.
        QCOMPARE(ids(0), QStringList{"P1"});
        QCOMPARE(ids(1), QStringList{"P1"});
        QCOMPARE(ids(2), QStringList());
        QCOMPARE(ids(3), QStringList{"F3"});
        QCOMPARE(ids(4), (QStringList{"F3", "P1"}));
        QCOMPARE(ids(5), (QStringList{"F3", "P1"}));
        QCOMPARE(ids(6), QStringList{"F3"});
        QVERIFY_THROWS_EXCEPTION(KdError, ids(7));
        // An empty person does not make the booked settlement read as not written off.
        db().Execute(QStringLiteral("UPDATE Ap_CloseBill SET cCancelMan = ''"));
        const qint64 id = db().Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_CloseBill")).toLongLong();
        QVERIFY(IsCloseBillHx(a(), id));
        // An Auto_ID with no row reads as not written off.
        QVERIFY(!IsCloseBillHx(a(), id + 100));
    }

    // Cash-discount rates of payment terms: each limit holds its day,
    // a rate is a whole per cent.
    void cashDiscount_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("rate");
        QTest::newRow("on the first limit") << 10 << true << "T1" << 3;
        QTest::newRow("on the second") << 11 << true << "T1" << 2;
        QTest::newRow("beyond every limit") << 61 << true << "T1" << 0;
        QTest::newRow("unknown terms") << 1 << true << "T9" << 0;
        QTest::newRow("discount not shown") << 1 << false << "T1" << 0;
    }
    void cashDiscount()
    {
        QFETCH(int, days);
        QFETCH(bool, shown);
        QFETCH(QString, code);
        QFETCH(int, rate);
        db().Execute(QStringLiteral("DELETE FROM PayCondition"));
        // T1 grants 3 per cent up to day 10, 2.5 up to day 30 and 1 up to day 60.
        db().Execute(QStringLiteral("INSERT INTO PayCondition (cPayCode, cPayName, iPayCreDays, iPayFaDays1, iPayFaRate1,"
                                    " iPayFaDays2, iPayFaRate2, iPayFaDays3, iPayFaRate3)"
                                    " VALUES ('T1', '三/十', 60, 10, 3, 30, 2.5, 60, 1)"));
        m_a->options.bDispCurAgio = shown;
        // The code is passed with a trailing space. Day 11 falls under the 2.5 limit, which comes
        // back as 2. Unknown terms and the display option switched off both give 0.
        QCOMPARE(GetCashDiscRate(a(), code + QStringLiteral(" "), days), rate);
        m_a->options.bDispCurAgio = false;
    }

    // The intermediate-currency table: every refusal keeps what is stored;
    // a save replaces the rows of its intermediate currency.
    void midExchSettings()
    {
        midRates("0.5");
        QString errorText;
        ShownRows shown;
        // The error comes back as text with two decimals, "0.50", and the rows hold their rates as
        // text.
        QVector<MidExchRow> rows =
            LoadMidExchRows(a(), QStringLiteral("人民币"), QStringLiteral("人民币"), 1, errorText, shown);
        QCOMPARE(errorText, QStringLiteral("0.50"));
        QCOMPARE(rows.size(), 2);
        const auto row = [&](const QString &name) -> MidExchRow & {
            for (MidExchRow &r : rows)
                if (r.cExchName == name)
                    return r;
            return rows[0];
        };
        QCOMPARE(row(QStringLiteral("美元")).midRate, QStringLiteral("7"));
        // With the local currency as intermediate currency both columns follow.
        ValidateMidRateCell(QStringLiteral("人民币"), QStringLiteral("人民币"), QStringLiteral("人民币"), 1,
                            row(QStringLiteral("美元")), 2, QStringLiteral("6.8"));
        QCOMPARE(row(QStringLiteral("美元")).midRate, QStringLiteral("6.8"));
        // The local currency's own row keeps its rate of 1 when 3 is typed.
        ValidateMidRateCell(QStringLiteral("人民币"), QStringLiteral("人民币"), QStringLiteral("人民币"), 1,
                            row(QStringLiteral("人民币")), 1, QStringLiteral("3"));
        QCOMPARE(row(QStringLiteral("人民币")).midRate, QStringLiteral("1"));
        QCOMPARE(RateText(0.5), QStringLiteral("0.5"));

        row(QStringLiteral("美元")).midRate.clear();
        QCOMPARE(SaveMidExch(a(), QStringLiteral("人民币"), rows, QStringLiteral("1"), shown),
                 QStringLiteral("对应中间币种汇率没有设置!"));
        row(QStringLiteral("美元")).midRate = QStringLiteral("0");
        QCOMPARE(SaveMidExch(a(), QStringLiteral("人民币"), rows, QStringLiteral("1"), shown), QStringLiteral("汇率不能为0!"));
        row(QStringLiteral("美元")).exchRate.clear();
        row(QStringLiteral("美元")).midRate = QStringLiteral("6.8");
        QCOMPARE(SaveMidExch(a(), QStringLiteral("人民币"), rows, QStringLiteral("1"), shown),
                 QStringLiteral("对应本位币汇率没有设置!"));
        // The three refused saves left both stored rows as they were.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_MidExch")).toInt(), 2);
        row(QStringLiteral("美元")).midRate.clear();
        // With both rates of 美元 empty its row is dropped, so one row remains. The error text with
        // a thousands separator is stored as 1000.25.
        QCOMPARE(SaveMidExch(a(), QStringLiteral("人民币"), rows, QStringLiteral("1,000.25"), shown), QString());
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_MidExch")).toInt(), 1);
        MidRates mid;
        // With no stored 美元 row the load reports SettlementMissing but still fills the error.
        QCOMPARE(LoadMidRates(a(), QStringLiteral("人民币"), QStringLiteral("美元"), 7, mid),
                 MidRatesLoad::SettlementMissing);
        QCOMPARE(mid.iError, m("1000.25"));
        // An intermediate currency with no rows gives NoRows.
        QCOMPARE(LoadMidRates(a(), QStringLiteral("欧元"), QStringLiteral("美元"), 7, mid), MidRatesLoad::NoRows);
    }

    // Two clerks set the rates of one intermediate currency: the second
    // save, of rates read before the first was saved, is refused and the
    // first clerk's rates stand.
    void midExchSavedByAnotherClerkMeanwhile()
    {
        midRates("0.5");
        QString errorA, errorB;
        ShownRows shownA, shownB;
        const QString mid = QStringLiteral("人民币");
        QVector<MidExchRow> rowsA = LoadMidExchRows(a(), mid, mid, 1, errorA, shownA);
        QVector<MidExchRow> rowsB = LoadMidExchRows(m_b->ctx, mid, mid, 1, errorB, shownB);
        for (MidExchRow &r : rowsB)
            if (r.cExchName == QStringLiteral("美元"))
                r.midRate = r.exchRate = QStringLiteral("6.9");
        // ShownRows records the rows as each clerk read them; the second clerk saves first.
        QCOMPARE(SaveMidExch(m_b->ctx, mid, rowsB, errorB, shownB), QString());
        // The first clerk's save is checked against the rows it read, finds them changed and is
        // refused.
        QVERIFY(SaveMidExch(a(), mid, rowsA, QStringLiteral("2"), shownA).contains(QStringLiteral("已被其他人修改")));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT iMidExchRate FROM Ap_MidExch WHERE cExchName = '美元'")).toDouble(),
                 6.9);
        // Read again, the clerk's save goes through.
        rowsA = LoadMidExchRows(a(), mid, mid, 1, errorA, shownA);
        QCOMPARE(SaveMidExch(a(), mid, rowsA, QStringLiteral("2"), shownA), QString());
    }
};

QELMAR_TEST_MAIN(TestJsdWriteOff)
#include "tst_db_jsdwriteoff.moc"
