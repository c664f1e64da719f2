/*
 * Tests write-off posting against payables by building the data straight in the account database:
 * posted purchase invoices, open payment rows in Ap_CloseBill and a cLsCancel session listing what
 * to write off. Each test posts with PostCancel and then reads the result back three ways. rows()
 * gives the Ap_Detail rows of one write-off number as compact strings. balances() gives the open
 * amounts of invoice lines and payments. state() gives the columns that UndoProcess with "9P" must
 * put back exactly. Two sessions share one account under different users. m_a does all the
 * posting. m_b only holds or probes the posting lock. init empties the four data tables, and
 * cleanup checks the ledger invariant and a free lock after every test.
 */
#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "common/vouchlocks.h"
#include "ledger/posting.h"
#include "ledger/undo.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>
#include <QRegularExpression>

// Booking write-offs on both engines: the rows of each case, the balances
// of documents and payments, and all or nothing on failure. After every
// test each document's open balance equals its ledger balance.
class TestWriteOff : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // Does every posting and undo, and owns the connection that db() returns; its user name is the
    // one expected in cCancelMan.
    std::unique_ptr<EngineSession> m_a;
    // A second user on the same account, used only to take or probe the posting lock from outside
    // m_a.
    std::unique_ptr<EngineSession> m_b;
    int m_nextId = 1;

    EngineContext &a() { return m_a->ctx; }
    // All fixture SQL runs through m_a's account connection. That is the same account m_b opens,
    // so m_b sees these rows too.
    KdDatabase &db() { return m_a->account; }

    // A posted purchase invoice of vendor `dw` with lines of local currency.
    void addInvoice(const QString &code, const QStringList &lines, const QString &dw = QStringLiteral("V01"),
                    bool red = false)
    {
        // The head id is drawn before the loop, so the invoice's lines get the ids that follow it.
        const int head = m_nextId++;
        insertPurInvoice(db(), head, code, QDate(2026, 3, 5), 0, red, dw);
        for (const QString &l : lines)
            insertPurLine(db(), m_nextId++, head, {.amount_f = m(l), .amount = m(l)});
        // QCOMPARE on failure returns only from this helper. The calling test goes on, but it is
        // already marked failed.
        QCOMPARE(PostInvoice(a(), QStringLiteral("01"), code, true), QStringLiteral("JZ01") + code);
    }

    // Note that amount_f comes before amount. Example: addPayment("F1", "150", "1050", 0, "V01",
    // "AP", "美元", 7) is 150 dollars worth 1050 local.
    void addPayment(const QString &id, const char *amount_f, const char *amount, int payFor = 0,
                    const QString &dw = QStringLiteral("V01"), const QString &flag = QStringLiteral("AP"),
                    const QString &currency = QStringLiteral("人民币"), double rate = 1,
                    const QString &type = QStringLiteral("49"))
    {
        // The payment is inserted wholly open: iRAmount and iRAmount_f start equal to the full
        // amounts, and bPrepay starts at 0. payFor lands in iPayForOther; the pay-for tests use 1
        // for the parent row and 2 for each vendor's share.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cSSCode, cNoteNo)"
                                    " VALUES (?, ?, ?, ?, 3, ?, '付款', ?, ?, ?, ?, ?, ?, 0, 0, ?, '1', 'N1')"),
                     {type, id, flag, QDate(2026, 3, 20), dw, currency, rate, mv(amount), mv(amount_f), mv(amount),
                      mv(amount_f), payFor});
    }

    // Adds one row to write off against an invoice of type "01". The row is dated the same day as
    // the invoice, in local currency at rate 1. The row is returned so a caller can point it at a
    // specific line, as the "line" failure case does.
    static Vouch &addRow(Vouchs &rows, const QString &code, const char *amount, const char *dis = "0",
                         const char *amount_f = nullptr)
    {
        // Count() is read before Add runs, so keys are the code plus the row's position, e.g.
        // "P10" then "P21". Two rows for the same invoice still get distinct keys.
        Vouch &v = rows.Add(code + QString::number(rows.Count()));
        v.cVouchType = QStringLiteral("01");
        v.cVouchCode = code;
        v.dVouchDate = QDate(2026, 3, 5);
        v.iCancelAmount = m(amount);
        // Without an explicit original amount, the original amount equals the local one. The
        // discount is the same in both currencies.
        v.iCancelAmount_f = m(amount_f ? amount_f : amount);
        v.iDisAmount = v.iDisAmount_f = m(dis);
        v.cExchname = QStringLiteral("人民币");
        v.iexchrate = 1;
        return v;
    }

    cLsCancel session(const QString &payment, const QString &currency = QStringLiteral("人民币"), double rate = 1)
    {
        // Returns a session for payment `payment` of type "49" and vendor V01. Tests change
        // cRPFlag to "48" for refunds and clear cDwCode when the vendors come from pay-for
        // buckets.
        cLsCancel o;
        o.cRPFlag = QStringLiteral("49");
        o.cJSDNum = payment;
        o.dJSDDate = QDate(2026, 3, 20);
        o.cDwCode = QStringLiteral("V01");
        o.cExchname = currency;
        o.iexchrate = rate;
        return o;
    }

    // The write-off's rows in order: type:source[/line] D|C local/original [fN] [P].
    QStringList rows(const QString &cancelNo)
    {
        QStringList out;
        // Ordering by Auto_ID lists the rows in the order the write-off inserted them. The
        // expected lists in the tests depend on that order.
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cCoVouchID, cInvCode, iFlag, bPrepay, cDwCode,"
                                                    " cProcStyle, iDAmount, iDAmount_f, iCAmount, iCAmount_f"
                                                    " FROM Ap_Detail WHERE cCancelNo = ? ORDER BY Auto_ID"),
                                     {cancelNo});
             r.Next();) {
            // Any row booked under another processing code replaces the whole result with one
            // marker string, so the comparison fails on that marker.
            if (r.Text(QStringLiteral("cProcStyle")) != QLatin1String("9P"))
                return {QStringLiteral("wrong processing code")};
            // A row counts as debit if either debit column is non-zero. A currency-difference row
            // such as "9Q D10.00/0.00" is therefore still debit. A row with both debit columns
            // zero prints as credit.
            const bool debit = !r.Amount(QStringLiteral("iDAmount")).isZero() || !r.Amount(QStringLiteral("iDAmount_f")).isZero();
            QString s = r.Text(QStringLiteral("cVouchType")) + QLatin1Char(':') + r.Text(QStringLiteral("cCoVouchID"));
            if (!r.Text(QStringLiteral("cInvCode")).isEmpty())
                s += QLatin1Char('/') + r.Text(QStringLiteral("cInvCode"));
            s += debit ? QStringLiteral(" D") : QStringLiteral(" C");
            s += r.Amount(debit ? QStringLiteral("iDAmount") : QStringLiteral("iCAmount")).toString(2) + QLatin1Char('/')
                 + r.Amount(debit ? QStringLiteral("iDAmount_f") : QStringLiteral("iCAmount_f")).toString(2);
            // iFlag is shown only when set, e.g. " f6" on the settlement row, " f7" on a discount
            // row and " f4" on a difference row.
            if (r.Int(QStringLiteral("iFlag")))
                s += QStringLiteral(" f%1").arg(r.Int(QStringLiteral("iFlag")));
            if (r.Bool(QStringLiteral("bPrepay")))
                s += QStringLiteral(" P");
            // The counterparty is appended only when it is not the default vendor, so pay-for
            // buckets show " V02" or " V03".
            if (r.Text(QStringLiteral("cDwCode")) != QLatin1String("V01"))
                s += QLatin1Char(' ') + r.Text(QStringLiteral("cDwCode"));
            out << s;
        }
        return out;
    }

    // Open balances: "P1 400.00/0.00" per invoice (local per line), "F1 0.00" per payment row.
    QStringList balances()
    {
        QStringList out;
        for (KdReader r = db().Query(QStringLiteral("SELECT h.cPBVCode, l.iSum - l.iTotal AS iSum FROM PurBillVouch h"
                                                    " INNER JOIN PurBillVouchs l ON h.PBVID = l.PBVID"
                                                    " ORDER BY h.cPBVCode, l.ID"));
             r.Next();)
            out << r.Text(QStringLiteral("cPBVCode")) + QLatin1Char(' ') + r.Amount(QStringLiteral("iSum")).toString(2);
        // Payment rows are sorted by cFlag before Auto_ID, so AP rows come before AR rows. Flag
        // and vendor are glued together, as in "F2 APV02 200.00".
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchID, cFlag, cDwCode, iRAmount FROM Ap_CloseBill"
                                                    " ORDER BY cFlag, Auto_ID"));
             r.Next();)
            out << r.Text(QStringLiteral("cVouchID")) + QLatin1Char(' ') + r.Text(QStringLiteral("cFlag"))
                       + r.Text(QStringLiteral("cDwCode")) + QLatin1Char(' ')
                       + r.Amount(QStringLiteral("iRAmount")).toString(2);
        return out;
    }

    void checkBalances() { checkLedgerBalances(db()); }

    // Everything a write-off changes: ledger rows, invoice lines settled in
    // both currencies, settlements' balances and marks.
    QStringList state()
    {
        QStringList out;
        // Reads every column as text by its field name and joins each row with '|'. Any differing
        // cell then shows up as a differing string.
        auto dump = [&](const QString &sql) {
            for (KdReader r = db().Query(sql); r.Next();) {
                QStringList cells;
                for (int i = 0; i < r.FieldCount(); ++i)
                    cells << r.Text(r.FieldName(i));
                out << cells.join(QLatin1Char('|'));
            }
        };
        // Auto_ID is part of the snapshot, so an undo must delete exactly the ledger rows it added
        // and renumber nothing.
        dump(QStringLiteral("SELECT Auto_ID, cProcStyle, cCancelNo FROM Ap_Detail ORDER BY Auto_ID"));
        dump(QStringLiteral("SELECT ID, iTotal, iOriTotal FROM PurBillVouchs ORDER BY ID"));
        // cCancelMan and bPrepay are compared too, so the undo has to clear the marks the
        // write-off set, not only the balances.
        dump(QStringLiteral("SELECT Auto_ID, iRAmount, iRAmount_f, bPrepay, cCancelMan FROM Ap_CloseBill ORDER BY Auto_ID"));
        return out;
    }

    // Undoing the write-off gives back exactly the state before it.
    void undoRestores(const QString &cancelNo, const QStringList &before)
    {
        // If the undo is refused, QVERIFY2 leaves this helper with the last message shown, and the
        // state comparison does not run.
        QVERIFY2(UndoProcess(a(), QStringLiteral("9P"), cancelNo), qPrintable(a().messages.lastText()));
        QCOMPARE(state(), before);
    }

    // Probes the lock through m_b, the session that did not post.
    bool postingLockFree() { return canTakePostingLock(m_b->ctx); }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("writeoffpost"));
        // Both sessions are opened on the account that was just created. Their year 2026 matches
        // every date the fixture writes.
        createEngineStore(m_store.systemConnectString(), account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("李四"));
        for (EngineSession *s : {m_a.get(), m_b.get()})
            s->values.iYear = 2026;
        // Adds the two document types the tests use: "01" for invoices and "49" for payments.
        // These rows and the dollar currency below are not removed by init, so they last for the
        // whole run.
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass) VALUES"
                                    " ('01', '专用发票', 'FP'), ('49', '付款单', 'FK')"));
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec) VALUES ('美元', 1, 2)"));
    }

    void init()
    {
        // Only the data tables are emptied. The types, the currency and the id counter carry over
        // between tests.
        for (const char *table : {"Ap_Detail", "PurBillVouch", "PurBillVouchs", "Ap_CloseBill"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Drains m_a's messages so each test sees only the messages of its own calls.
        a().messages.takeAll();
    }

    void cleanup()
    {
        checkBalances();
        QVERIFY(postingLockFree());
    }

    // Same currency: document rows spread over whole invoices, one cash
    // discount row, the settlement row, the left-over and prepayments used.
    void sameCurrency_data()
    {
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QStringList>("writeOff");     // invoice:amount[:discount]
        QTest::addColumn<QString>("prepay");            // used amount of F0, "" for none
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("after");

        // Trace: 1000 pays 400 of P1 and 200 of P2, and the 20 discount comes from the invoice,
        // not the payment. So 1000 - 400 - 200 = 400 is left over as prepayment "D400.00 P", and
        // F1 stays open at 400.
        QTest::newRow("two invoices, discount, left-over")
            << "1000" << QStringList{"P1:400:20", "P2:200"} << ""
            << QStringList{"49:P1/I1 D400.00/400.00", "49:P1/I1 D20.00/20.00", "49:P2/I1 D200.00/200.00",
                           "9O:9O C20.00/20.00 f7", "49:F1 C1000.00/1000.00 f6", "49:F1 D400.00/400.00 P"}
            << QStringList{"P1 0.00", "P1 80.00", "P2 0.00", "F1 APV01 400.00"};
        // Trace: P1 is paid whole (400 + 100) and P2 200, 700 in all. With F0's 300 used, 1000 -
        // 700 + 300 = 600 is left on F1, and F0 ends at 0.
        QTest::newRow("prepayment covers the rest")
            << "1000" << QStringList{"P1:500", "P2:200"} << "-300"
            << QStringList{"49:P1/I1 D400.00/400.00", "49:P1/I1 D100.00/100.00", "49:P2/I1 D200.00/200.00",
                           "49:F1 C1000.00/1000.00 f6", "49:F1 D600.00/600.00 P", "49:F0 D-300.00/-300.00 P"}
            << QStringList{"P1 0.00", "P1 0.00", "P2 0.00", "F0 APV01 0.00", "F1 APV01 600.00"};
    }
    void sameCurrency()
    {
        QFETCH(QString, payment);
        QFETCH(QStringList, writeOff);
        QFETCH(QString, prepay);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, after);
        addInvoice(QStringLiteral("P1"), {"400", "100"});
        addInvoice(QStringLiteral("P2"), {"200"});
        // The rows are filled later, after the before-state is taken; addRow only touches the
        // session, not the database.
        cLsCancel o = session(QStringLiteral("F1"));
        if (!prepay.isEmpty()) {
            // An earlier advance of 300 booked as a prepayment, used up here.
            addPayment(QStringLiteral("F0"), "300", "300");
            // Posting F0 with no document rows turns its 300 into the prepayment that F1's session
            // then uses.
            cLsCancel pre = session(QStringLiteral("F0"));
            QVERIFY(!PostCancel(a(), pre, false).isEmpty());
            PreBill &p = o.PreBills.Add(QStringLiteral("F0"));
            p.cJSDNum = QStringLiteral("F0");
            // mid(1) drops the sign, so "-300" sets a used amount of 300. The expected ledger row
            // for F0 shows it as -300.
            p.iUsedAmount = p.iUsedAmount_f = Money::fromString(prepay.mid(1));
        }
        addPayment(QStringLiteral("F1"), "1000", "1000");
        // Taken after F0's own posting and F1's insert, so undoing F1's write-off must leave F0's
        // prepayment as it was.
        const QStringList before = state();
        for (const QString &entry : writeOff) {
            const QStringList p = entry.split(QLatin1Char(':'));
            // The third field is an optional discount and defaults to "0".
            addRow(o.Vouchs, p.at(0), qPrintable(p.at(1)), p.size() > 2 ? qPrintable(p.at(2)) : "0");
        }
        const QString no = PostCancel(a(), o, true);
        // A successful post returns the new write-off number, which starts with "HX". Every
        // failure case below returns an empty string instead.
        QVERIFY(no.startsWith(QLatin1String("HX")));
        QStringList got = rows(no);
        // The discount row carries its own "ZK" number.
        for (QString &s : got)
            s.replace(QRegularExpression(QStringLiteral("^9O:ZK\\S*")), QStringLiteral("9O:9O"));
        QCOMPARE(got, expected);
        QCOMPARE(balances(), after);
        // The payment is marked with the name of the posting user (m_a), not with the other
        // session's user.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cCancelMan FROM Ap_CloseBill WHERE cVouchID = 'F1'")).toString(),
                 QStringLiteral("张三"));
        undoRestores(no, before);
    }

    // A refund received from the vendor ("48" on the payables side)
    // against a red invoice: the document row follows the red lines, the
    // settlement row is negated.
    void reverseDirection()
    {
        // A red invoice with negative lines, which a refund of 100 clears exactly: -60 + -40 =
        // -100.
        addInvoice(QStringLiteral("P5"), {"-60", "-40"}, QStringLiteral("V01"), true);
        addPayment(QStringLiteral("R1"), "100", "100", 0, QStringLiteral("V01"), QStringLiteral("AP"),
                   QStringLiteral("人民币"), 1, QStringLiteral("48"));
        cLsCancel o = session(QStringLiteral("R1"));
        // The session type has to match the payment row, which was inserted as "48".
        o.cRPFlag = QStringLiteral("48");
        addRow(o.Vouchs, QStringLiteral("P5"), "100");
        const QStringList before = state();
        const QString no = PostCancel(a(), o, false);
        QVERIFY(no.startsWith(QLatin1String("HX")));
        QCOMPARE(rows(no), (QStringList{"48:P5/I1 D-60.00/-60.00", "48:P5/I1 D-40.00/-40.00",
                                        "48:R1 C-100.00/-100.00 f6"}));
        QCOMPARE(balances(), (QStringList{"P5 0.00", "P5 0.00", "R1 APV01 0.00"}));
        undoRestores(no, before);
    }

    // More invoices than one read of lines takes: each is written off whole
    // but the last, which keeps 2.00 open on its second line.
    void manyInvoices()
    {
        // Trace: 519 invoices are written off whole at 5 each, and the last one at 3 of its 5.
        // That is 519 × 5 + 3 = 2598, exactly the payment. The last invoice's 3 covers only its
        // first line, so 2 × 520 - 1 = 1039 document rows are booked with iFlag 0.
        constexpr int count = 520;
        addPayment(QStringLiteral("F1"), "2598", "2598");
        cLsCancel o = session(QStringLiteral("F1"));
        // The fixture's 520 invoice postings run inside one transaction, committed before the
        // write-off begins.
        KdTransaction setUp(db());   // one commit for the postings of the fixture
        for (int i = 1; i <= count; ++i) {
            // Codes are zero-padded to three digits, M001 to M520, so they sort in the same order
            // as they were created.
            const QString code = QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'));
            addInvoice(code, {"3", "2"});
            addRow(o.Vouchs, code, i == count ? "3" : "5");
        }
        setUp.commit();
        const QString no = PostCancel(a(), o, false);
        QVERIFY(no.startsWith(QLatin1String("HX")));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cCancelNo = ? AND iFlag = 0"), {no})
                     .toInt(),
                 2 * count - 1);
        QStringList open;
        for (KdReader r = db().Query(QStringLiteral("SELECT h.cPBVCode, l.iSum - l.iTotal AS iSum FROM PurBillVouch h"
                                                    " INNER JOIN PurBillVouchs l ON h.PBVID = l.PBVID"
                                                    " WHERE l.iTotal <> l.iSum ORDER BY l.ID"));
             r.Next();)
            open << r.Text(QStringLiteral("cPBVCode")) + QLatin1Char(' ') + r.Amount(QStringLiteral("iSum")).toString(2);
        QCOMPARE(open, QStringList{QStringLiteral("M520 2.00")});
        // The only payment sorts after every invoice line, so it is the last entry.
        QCOMPARE(balances().constLast(), QStringLiteral("F1 APV01 0.00"));
    }

    // A write-off of hundreds of invoices (rows copied, line cuts staged on
    // PostgreSQL) gives each invoice exactly the ledger rows and line
    // balances that writing it off alone gives it.
    void manyItemsAsOneByOne_data()
    {
        QTest::addColumn<bool>("sameCurr");
        QTest::addColumn<bool>("prepay");
        QTest::newRow("same currency") << true << false;
        QTest::newRow("same currency, prepayment used") << true << true;
        QTest::newRow("through the local currency") << false << false;
    }
    void manyItemsAsOneByOne()
    {
        QFETCH(bool, sameCurr);
        QFETCH(bool, prepay);
        constexpr int count = 300;
        KdTransaction setUp(db());
        for (int i = 1; i <= count; ++i)
            addInvoice(QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), {"4", "3"});
        setUp.commit();
        if (prepay) {
            addPayment(QStringLiteral("F0"), "300", "300");
            cLsCancel pre = session(QStringLiteral("F0"));
            // Books F0's 300 as a prepayment, the same way sameCurrency does.
            QVERIFY(!PostCancel(a(), pre, false).isEmpty());
        }
        // Through the local currency the payment is 500 dollars worth 3500 local.
        if (sameCurr)
            addPayment(QStringLiteral("F1"), "3000", "3000");
        else
            addPayment(QStringLiteral("F1"), "500", "3500", 0, QStringLiteral("V01"), QStringLiteral("AP"),
                       QStringLiteral("美元"), 7);
        // Whole, partly, and whole with a cash discount.
        const auto addItem = [](cLsCancel &o, int i) {
            const QString code = QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'));
            if (i % 5 == 0)
                addRow(o.Vouchs, code, "6", "1");
            else
                addRow(o.Vouchs, code, i % 3 == 0 ? "5" : "7");
        };
        // Converts local to dollars at rate 7, rounded to cents. Example: 7 gives 1.00 and 5 gives
        // 0.71.
        const auto dollars = [](Money local) { return local.multipliedBy(1.0 / 7).rounded(2); };
        // Through the local currency, the session's settled amount is the sum of its rows, and its
        // dollar side is converted from that sum. The fourth argument tells PostCancel whether the
        // payment is in the documents' currency.
        const auto book = [&](cLsCancel &o) {
            if (!sameCurr) {
                o.iJsdHxAmount = o.Vouchs.sumCancelAmount();
                o.iJsdHxAmount_f = dollars(o.iJsdHxAmount);
            }
            return PostCancel(a(), o, false, sameCurr);
        };
        const auto newSession = [&](const QString &payment) {
            return sameCurr ? session(payment) : session(payment, QStringLiteral("美元"), 7);
        };
        // The invoices' own rows of write-offs, and their lines; the process
        // and the payment are each write-off's own.
        const auto booked = [&] {
            // Only the document rows on invoices and the invoice lines are compared. Row ids,
            // write-off numbers and voucher ids differ between one combined write-off and 300
            // separate ones, so those columns are left out.
            return tableSnapshot(db(), {QStringLiteral("Ap_Detail WHERE cProcStyle = '9P' AND cCoVouchType = '01'"),
                                        QStringLiteral("PurBillVouchs")},
                                 {QStringLiteral("Auto_ID"), QStringLiteral("cCancelNo"), QStringLiteral("cVouchID")});
        };

        const QStringList before = state();
        cLsCancel all = newSession(QStringLiteral("F1"));
        for (int i = 1; i <= count; ++i)
            addItem(all, i);
        if (prepay) {
            PreBill &p = all.PreBills.Add(QStringLiteral("F0"));
            p.cJSDNum = QStringLiteral("F0");
            p.iUsedAmount = p.iUsedAmount_f = m("100");
        }
        const QString no = book(all);
        QVERIFY2(!no.isEmpty(), qPrintable(a().messages.lastText()));
        const QStringList together = booked();
        // 300 invoices × 2 lines gives 600 ledger rows, plus the 600 line rows of PurBillVouchs.
        QCOMPARE(together.size(), 2 * count + 2 * count);   // a row per line written off, and the lines
        // The combined write-off is undone first, so the one-by-one pass starts from the same open
        // invoices.
        undoRestores(no, before);

        for (int i = 1; i <= count; ++i) {
            // Each item gets its own payment, Q1 to Q300.
            const QString payment = QStringLiteral("Q%1").arg(i);
            cLsCancel one = newSession(payment);
            addItem(one, i);
            // Through the local currency a payment is used whole.
            const Money local = one.Vouchs.sumCancelAmount();
            if (sameCurr)
                addPayment(payment, "10", "10");
            else
                addPayment(payment, qPrintable(dollars(local).toString(2)), qPrintable(local.toString(2)), 0,
                           QStringLiteral("V01"), QStringLiteral("AP"), QStringLiteral("美元"), 7);
            // Each single write-off must succeed on its own, or the final comparison would mix in
            // unbooked invoices.
            QVERIFY2(!book(one).isEmpty(), qPrintable(a().messages.lastText()));
        }
        QCOMPARE(booked(), together);
    }

    // Documents at their own rate, the payment in dollars through the
    // local currency: the difference of 10.00 becomes a "9Q" row.
    void currencyDifference()
    {
        // The invoices total 900 for P1 and 200 for P2.
        addInvoice(QStringLiteral("P1"), {"600", "300"});
        addInvoice(QStringLiteral("P2"), {"200"});
        addPayment(QStringLiteral("F1"), "150", "1050", 0, QStringLiteral("V01"), QStringLiteral("AP"),
                   QStringLiteral("美元"), 7);
        cLsCancel o = session(QStringLiteral("F1"), QStringLiteral("美元"), 7);
        // Trace: 890 plus a 10 discount clears P1's 900, and 150 leaves 50 on P2. The rows cut 890
        // + 150 = 1040 local against 1050 settled, so the 10 difference is booked as "9Q
        // D10.00/0.00".
        addRow(o.Vouchs, QStringLiteral("P1"), "890", "10");
        addRow(o.Vouchs, QStringLiteral("P2"), "150");
        o.iJsdHxAmount = m("1050");
        // The settled amount is stated in both currencies: 150 dollars is 1050 local at rate 7.
        o.iJsdHxAmount_f = m("150");
        const QStringList before = state();
        const QString no = PostCancel(a(), o, false, false);
        QVERIFY(no.startsWith(QLatin1String("HX")));
        // PostCancel writes the computed difference back into the session, so it can be read from
        // o afterwards.
        QCOMPARE(o.iConvertDiff, m("10"));
        QStringList got = rows(no);
        for (QString &s : got)
            s.replace(QRegularExpression(QStringLiteral("^(9O|9Q):\\S*")), QStringLiteral("\\1"));
        QCOMPARE(got, (QStringList{"49:P1/I1 D600.00/600.00", "49:P1/I1 D300.00/300.00", "9O C10.00/10.00 f7",
                                   "49:P2/I1 D150.00/150.00", "9Q D10.00/0.00 f4", "49:F1 C1050.00/150.00 f6"}));
        QCOMPARE(balances(), (QStringList{"P1 0.00", "P1 0.00", "P2 50.00", "F1 APV01 0.00"}));
        // The difference row is in the local currency even though the payment is in dollars.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cexch_name FROM Ap_Detail WHERE cVouchType = '9Q'")).toString(),
                 QStringLiteral("人民币"));
        undoRestores(no, before);
    }

    // A payment for two vendors: one bucket writes off an invoice, the
    // other books its share as a prepayment. The parent is cut once per
    // bucket and marked; the other side's document of that number is not.
    void payFor()
    {
        addInvoice(QStringLiteral("P3"), {"200"}, QStringLiteral("V02"));
        // Payment F2 has a parent row of 300 for V01, with iPayForOther 1. Its shares are 200 for
        // V02 and 100 for V03, with iPayForOther 2. An AR row for C01 shares the same number and
        // must stay untouched.
        addPayment(QStringLiteral("F2"), "300", "300", 1);
        addPayment(QStringLiteral("F2"), "200", "200", 2, QStringLiteral("V02"));
        addPayment(QStringLiteral("F2"), "100", "100", 2, QStringLiteral("V03"));
        addPayment(QStringLiteral("F2"), "300", "300", 1, QStringLiteral("C01"), QStringLiteral("AR"));
        cLsCancel o = session(QStringLiteral("F2"));
        // With pay-for, the vendors come from the buckets in Customers, not from the session.
        o.cDwCode.clear();
        o.bPayFor = true;
        Customer &v2 = o.Customers.Add(QStringLiteral("V02"));
        v2.iAmountFor = m("200");
        addRow(v2.Vouchs, QStringLiteral("P3"), "200");
        // V03's bucket has no rows, so its 100 is booked as a prepayment: the "D100.00 P" and
        // "C100.00 f6 P" rows.
        Customer &v3 = o.Customers.Add(QStringLiteral("V03"));
        v3.iAmountFor = m("100");
        const QStringList before = state();
        const QString no = PostCancel(a(), o, false);
        QVERIFY(no.startsWith(QLatin1String("HX")));
        QCOMPARE(rows(no), (QStringList{"49:P3/I1 D200.00/200.00 V02", "49:F2 C200.00/200.00 f6 V02",
                                        "49:F2 D100.00/100.00 P V03", "49:F2 C100.00/100.00 f6 P V03"}));
        QCOMPARE(balances(), (QStringList{"P3 0.00", "F2 APV01 100.00", "F2 APV02 200.00", "F2 APV03 100.00",
                                          "F2 ARC01 300.00"}));
        QStringList marks;
        // Sorting by cFlag puts the three AP rows first and the AR row last. Only the AP rows are
        // expected to carry bPrepay 1 and the user's name.
        for (KdReader r = db().Query(QStringLiteral("SELECT bPrepay, cCancelMan FROM Ap_CloseBill ORDER BY cFlag, Auto_ID"));
             r.Next();)
            marks << QString::number(r.Int(QStringLiteral("bPrepay"))) + r.Text(QStringLiteral("cCancelMan"));
        QCOMPARE(marks, (QStringList{"1张三", "1张三", "1张三", "0"}));
        undoRestores(no, before);
    }

    // A dollar payment for two vendors through the local currency: each
    // bucket books its own difference and settlement row, and the undo
    // gives both back.
    void payForIntermediateCurrency()
    {
        addInvoice(QStringLiteral("P3"), {"700"}, QStringLiteral("V02"));
        addInvoice(QStringLiteral("P4"), {"350"}, QStringLiteral("V03"));
        // All rows are at rate 7: the parent is 150 dollars = 1050 local, V02's share is 100 =
        // 700, and V03's is 50 = 350.
        addPayment(QStringLiteral("F2"), "150", "1050", 1, QStringLiteral("V01"), QStringLiteral("AP"),
                   QStringLiteral("美元"), 7);
        addPayment(QStringLiteral("F2"), "100", "700", 2, QStringLiteral("V02"), QStringLiteral("AP"),
                   QStringLiteral("美元"), 7);
        addPayment(QStringLiteral("F2"), "50", "350", 2, QStringLiteral("V03"), QStringLiteral("AP"),
                   QStringLiteral("美元"), 7);
        cLsCancel o = session(QStringLiteral("F2"), QStringLiteral("美元"), 7);
        o.cDwCode.clear();
        o.bPayFor = true;
        Customer &v2 = o.Customers.Add(QStringLiteral("V02"));
        v2.iAmountFor = m("100");
        v2.iJsdHxAmount = m("700");
        v2.iJsdHxAmount_f = m("100");
        // Trace: V02 settles 700 local but cuts only 690 of P3, so V02 gets its own 10 "9Q" row
        // and P3 keeps 10 open. V03 cuts exactly 350 and books no difference.
        addRow(v2.Vouchs, QStringLiteral("P3"), "690");
        Customer &v3 = o.Customers.Add(QStringLiteral("V03"));
        v3.iAmountFor = m("50");
        v3.iJsdHxAmount = m("350");
        v3.iJsdHxAmount_f = m("50");
        addRow(v3.Vouchs, QStringLiteral("P4"), "350");
        const QStringList before = state();
        const QString no = PostCancel(a(), o, false, false);
        QVERIFY2(no.startsWith(QLatin1String("HX")), qPrintable(a().messages.lastText()));
        QStringList got = rows(no);
        for (QString &s : got)
            s.replace(QRegularExpression(QStringLiteral("^9Q:\\S*")), QStringLiteral("9Q"));
        QCOMPARE(got, (QStringList{"49:P3/I1 D690.00/690.00 V02", "9Q D10.00/0.00 f4 V02", "49:F2 C700.00/100.00 f6 V02",
                                   "49:P4/I1 D350.00/350.00 V03", "49:F2 C350.00/50.00 f6 V03"}));
        QCOMPARE(balances(), (QStringList{"P3 10.00", "P4 0.00", "F2 APV01 0.00", "F2 APV02 700.00", "F2 APV03 350.00"}));
        undoRestores(no, before);
    }

    // A refund from a vendor that another vendor's red invoice takes, with
    // a discount: the discount reaches the ledger as the cut does, and the
    // undo restores the red lines instead of cutting them again.
    void payForReverseDirection()
    {
        // The red invoice belongs to V02, while the refund's parent row is V01's. The refund is 90
        // in both the parent row and V02's share.
        addInvoice(QStringLiteral("P5"), {"-60", "-40"}, QStringLiteral("V02"), true);
        addPayment(QStringLiteral("R2"), "90", "90", 1, QStringLiteral("V01"), QStringLiteral("AP"),
                   QStringLiteral("人民币"), 1, QStringLiteral("48"));
        addPayment(QStringLiteral("R2"), "90", "90", 2, QStringLiteral("V02"), QStringLiteral("AP"),
                   QStringLiteral("人民币"), 1, QStringLiteral("48"));
        cLsCancel o = session(QStringLiteral("R2"));
        o.cRPFlag = QStringLiteral("48");
        o.cDwCode.clear();
        o.bPayFor = true;
        Customer &v2 = o.Customers.Add(QStringLiteral("V02"));
        v2.iAmountFor = m("90");
        // 90 plus a 10 discount clears the red lines' 100. The parent row drops to 0, and V02's
        // share stays at 90.
        addRow(v2.Vouchs, QStringLiteral("P5"), "90", "10");
        const QStringList before = state();
        const QString no = PostCancel(a(), o, false);
        QVERIFY2(no.startsWith(QLatin1String("HX")), qPrintable(a().messages.lastText()));
        QCOMPARE(balances(), (QStringList{"P5 0.00", "P5 0.00", "R2 APV01 0.00", "R2 APV02 90.00"}));
        // A single discount row is expected.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cVouchType = '9O'")).toInt(), 1);
        // Checked here while the write-off is still booked, and again by cleanup after the undo.
        checkBalances();
        undoRestores(no, before);
    }

    // A settlement used up before, booked as a prepayment: no row of 0,
    // and it is not marked as an open prepayment.
    void prepaymentWithNothingLeft()
    {
        addPayment(QStringLiteral("F1"), "300", "300");
        // Marks the payment as already used up before the write-off runs.
        db().Execute(QStringLiteral("UPDATE Ap_CloseBill SET iRAmount = 0, iRAmount_f = 0"));
        cLsCancel o = session(QStringLiteral("F1"));
        const QString no = PostCancel(a(), o, false);
        QVERIFY(no.startsWith(QLatin1String("HX")));
        // The post still succeeds and returns a number, but it writes no ledger row for a zero
        // remainder.
        QCOMPARE(rows(no), QStringList());
        QCOMPARE(db().Scalar(QStringLiteral("SELECT bPrepay FROM Ap_CloseBill")).toInt(), 0);
    }

    // What rests on a write-off keeps it: the left-over used as a
    // prepayment by a later write-off, and the invoice's own posting.
    void undoRefusals()
    {
        addInvoice(QStringLiteral("P1"), {"400"});
        addInvoice(QStringLiteral("P2"), {"300"});
        addPayment(QStringLiteral("F1"), "1000", "1000");
        // Trace: F1's 1000 pays P1's 400, so 600 is left on F1 as a prepayment. F2 is inserted
        // only after the first write-off.
        cLsCancel first = session(QStringLiteral("F1"));
        addRow(first.Vouchs, QStringLiteral("P1"), "400");
        const QString hx1 = PostCancel(a(), first, false);
        QVERIFY(!hx1.isEmpty());
        addPayment(QStringLiteral("F2"), "100", "100");
        const QStringList afterFirst = state();

        // While P1 is written off, undoing the invoice's own posting ("JZ01P1") is refused.
        QVERIFY(!UndoProcess(a(), QStringLiteral("01"), QStringLiteral("JZ01P1")));
        QCOMPARE(a().messages.takeAll().constFirst().text, UndoText::WrittenOff);
        // Its voucher made: the voucher is why.
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = 'PZ1' WHERE cCancelNo = ?"), {hx1});
        QVERIFY(!UndoProcess(a(), QStringLiteral("9P"), hx1));
        QCOMPARE(a().messages.takeAll().constFirst().text, UndoText::Vouchered);
        db().Execute(QStringLiteral("UPDATE Ap_Detail SET cPZID = NULL WHERE cCancelNo = ?"), {hx1});
        // An exchange gain booked on the invoice since.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cDwCode, cFlag, cProcStyle,"
                                    " cCancelNo, iFlag, cCoVouchType, cCoVouchID, iDAmount, iDAmount_f)"
                                    " VALUES (3, '9M', 'HD1', 'V01', 'AP', '9M', 'HD1', 0, '01', 'P1', ?, 0)"),
                     {mv("5")});
        QVERIFY(!UndoProcess(a(), QStringLiteral("9P"), hx1));
        QCOMPARE(a().messages.takeAll().constFirst().text, UndoText::RevaluedSince);
        db().Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cCancelNo = 'HD1'"));

        cLsCancel second = session(QStringLiteral("F2"));
        addRow(second.Vouchs, QStringLiteral("P2"), "300");
        // The second write-off clears P2's 300 with F2's 100 plus 200 of F1's 600 left-over. That
        // use makes hx2 depend on hx1.
        PreBill &p = second.PreBills.Add(QStringLiteral("F1"));
        p.cJSDNum = QStringLiteral("F1");
        p.iUsedAmount = p.iUsedAmount_f = m("200");
        const QString hx2 = PostCancel(a(), second, false);
        QVERIFY2(!hx2.isEmpty(), qPrintable(a().messages.lastText()));

        // Undoes must run in reverse order: hx1 stays while hx2 uses its left-over, hx2 then
        // undoes back to afterFirst, and only after both is the invoice posting free to undo.
        QVERIFY(!UndoProcess(a(), QStringLiteral("9P"), hx1));
        QCOMPARE(a().messages.takeAll().constFirst().text, UndoText::AdvanceUsedAp);
        QVERIFY(UndoProcess(a(), QStringLiteral("9P"), hx2));
        QCOMPARE(state(), afterFirst);
        QVERIFY(UndoProcess(a(), QStringLiteral("9P"), hx1));
        QVERIFY2(UndoProcess(a(), QStringLiteral("01"), QStringLiteral("JZ01P1")), qPrintable(a().messages.lastText()));
    }

    // Failures book nothing: no row, no balance moved, the lock free, and
    // a lock held by another session stays with it.
    void failureLeavesNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing document") << "missing" << PostText::NotFound;
        QTest::newRow("missing invoice line") << "line" << PostText::NotFound;
        QTest::newRow("more than the payment") << "over" << WriteOffText::OverSettlement;
        QTest::newRow("more than the invoice") << "surplus" << WriteOffText::TooMuch;
        QTest::newRow("foreign currency at rate 0") << "rate" << QStringLiteral("汇率不能为0!");
        QTest::newRow("missing payment") << "nopay" << WriteOffText::NoSettlement;
        // not read as 0, which would settle the whole invoice
        QTest::newRow("a line under half a cent") << "subcent" << PostText::RoundsToNothing;
        QTest::newRow("lock held elsewhere") << "lock" << QString();
    }
    void failureLeavesNothing()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        addInvoice(QStringLiteral("P1"), {"400", "100"});
        addInvoice(QStringLiteral("P2"), {"200"});
        addPayment(QStringLiteral("F1"), "1000", "1000");
        // "nopay" points the session at F9, which is never inserted.
        cLsCancel o = session(what == QLatin1String("nopay") ? QStringLiteral("F9") : QStringLiteral("F1"));
        // Every case starts with a valid row of 500 that clears both of P1's lines. Rejecting the
        // whole post means that row must not be booked either.
        addRow(o.Vouchs, QStringLiteral("P1"), "500");
        if (what == QLatin1String("missing"))
            addRow(o.Vouchs, QStringLiteral("P9"), "100");
        else if (what == QLatin1String("line")) {
            Vouch &v = addRow(o.Vouchs, QStringLiteral("P2"), "100");
            v.cInvCode = QStringLiteral("I1");
            // An invoice line id that no line has.
            v.iInvID = 9999;
        }
        else if (what == QLatin1String("over")) {
            addInvoice(QStringLiteral("P3"), {"600"});
            // 500 + 600 = 1100, more than the payment's 1000.
            addRow(o.Vouchs, QStringLiteral("P3"), "600");
        }
        else if (what == QLatin1String("surplus"))
            addRow(o.Vouchs, QStringLiteral("P2"), "300");
        else if (what == QLatin1String("subcent"))
            addRow(o.Vouchs, QStringLiteral("P2"), "0.004");
        else if (what == QLatin1String("rate"))
            o.cExchname = QStringLiteral("美元"), o.iexchrate = 0;
        const int before = db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt();
        const QStringList balancesBefore = balances();
        bool granted = false;
        if (what == QLatin1String("lock"))
            QVERIFY(m_b->ctx.tasks->TaskExec(TaskLock::Posting, -1, 0, granted) && granted);
        QCOMPARE(PostCancel(a(), o, false), QString());
        if (what == QLatin1String("lock")) {
            // Still the other session's: the refused post did not free it.
            bool mine = true;
            // The call itself succeeds, but mine comes back false, so the lock is still m_b's.
            // cleanup then checks through m_b that the lock ends up free.
            QVERIFY(a().tasks->TaskExec(TaskLock::Posting, -1, 0, mine));
            QVERIFY(!mine);
            QVERIFY(m_b->ctx.tasks->TaskExec(TaskLock::Posting, 0, 0, granted));
        } else {
            // contains, not equals, because the expected text may come with other messages.
            const QStringList texts = messageTexts(a());
            QVERIFY2(texts.contains(message), qPrintable(texts.join(QLatin1Char('|'))));
        }
        // The same row count and the same balances show nothing was written, not even the valid P1
        // row.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), before);
        QCOMPARE(balances(), balancesBefore);
        // In every case the single payment row in Ap_CloseBill is F1, and a refused post must not
        // mark it with a user.
        QVERIFY(db().Scalar(QStringLiteral("SELECT cCancelMan FROM Ap_CloseBill")).isNull());
    }
};

QELMAR_TEST_MAIN(TestWriteOff)
#include "tst_db_writeoff.moc"
