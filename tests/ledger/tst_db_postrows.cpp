/*
 * Checks, on a real account database built by createEngineStore, what each kind of posting writes
 * to Ap_Detail and what it leaves open. Each test seeds purchase invoices
 * (PurBillVouch/PurBillVouchs), payable documents (Ap_Vouch) or payments (Ap_CloseBill), posts
 * them through PostInvoice, PostApVouch or PostCancel, and turns the booked rows into one compact
 * string per row with rows(), so whole postings compare as string lists. openItems() reads the
 * balances from the AP_Cancel1 view. Most write-off tests take a table snapshot just before the
 * write-off and require UndoProcess to restore it exactly. init empties the tables before each
 * test, and cleanup checks the ledger balances after it.
 */
#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "ledger/posting.h"
#include "ledger/undo.h"
#include "ledger/writeoffposting.h"
#include "ledger/writeoffsession.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>
#include <QRegularExpression>

// The ledger rows of each kind of posting, column by column as they are
// stored (an unset text is Null, an unset amount is 0), the open balances
// as the open-item view shows them, and undo giving back every table.
class TestPostRows : public QObject
{
    Q_OBJECT

private:
    // Supplies the system and account connect strings that initTestCase uses to build the store
    // and open the session.
    TestStore m_store;
    // Created only in initTestCase; a() and db() dereference it, so no helper may run before that
    // slot.
    std::unique_ptr<EngineSession> m_a;
    // Shared by invoice heads and lines and never reset between tests. An invoice with two lines
    // takes three consecutive values: the head first, then each line in order.
    int m_nextId = 1;

    EngineContext &a() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }

    // The tables that init empties and that snapshot() compares; undo must bring all of them back,
    // SO_SOMain included.
    const QStringList kTables{QStringLiteral("Ap_Detail"), QStringLiteral("PurBillVouch"),
                              QStringLiteral("PurBillVouchs"), QStringLiteral("Ap_Vouch"),
                              QStringLiteral("Ap_CloseBill"), QStringLiteral("SO_SOMain")};

    // Prints Null as "~" and not as empty text, so an expected row can tell an unset column from
    // an empty one.
    static QString cell(const KdReader &r, const char *column)
    {
        const QString name = QLatin1String(column);
        return r.Value(name).isNull() ? QStringLiteral("~") : r.Text(name);
    }
    // Two decimals, so 300 prints as "300.00"; Null prints as "~", as it does in cell.
    static QString amount(const KdReader &r, const QString &column)
    {
        return r.Value(column).isNull() ? QStringLiteral("~") : r.Amount(column).toString(2);
    }
    // QString::number drops trailing zeros, so a quantity of 2.0 prints as "2", which is why the
    // expected rows end their amount groups with "/2" or "/0".
    static QString quantity(const KdReader &r, const QString &column)
    {
        return r.Value(column).isNull() ? QStringLiteral("~") : QString::number(r.Double(column));
    }

    // Each row of a process, in order:
    //   type:co[/inventory] D local/original/quantity C local/original/quantity
    //   sign order style flag [P] reg-date
    // "~" stands for Null; "9O"/"9Q" numbers are left out.
    QStringList rows(const QString &cancelNo)
    {
        QStringList out;
        // Only the rows of the process whose number the posting returned; ordering by Auto_ID
        // keeps the order in which the posting inserted them.
        for (KdReader r = db().Query(QStringLiteral("SELECT * FROM Ap_Detail WHERE cCancelNo = ? ORDER BY Auto_ID"),
                                     {cancelNo});
             r.Next();) {
            QString type = r.Text(QStringLiteral("cVouchType"));
            // The prefix is the posting voucher's type joined to cCoVouchID. In a write-off by
            // payment F1 a row reads "49:P1", because it carries the payment's type and the
            // invoice it settles.
            QString s = type + QLatin1Char(':') + r.Text(QStringLiteral("cCoVouchID"));
            // Only line-level rows carry an inventory code, so document-level rows have no "/"
            // part.
            if (!r.Text(QStringLiteral("cInvCode")).isEmpty())
                s += QLatin1Char('/') + r.Text(QStringLiteral("cInvCode"));
            // The debit side and then the credit side, each as local/original/quantity taken from
            // iDAmount, iDAmount_f and iDAmount_s (or the C columns). For example
            // "C300.00/300.00/2".
            for (const char *side : {"D", "C"}) {
                const QString c = QStringLiteral("i%1Amount").arg(QLatin1String(side));
                s += QStringLiteral(" %1%2/%3/%4")
                         .arg(QLatin1String(side), amount(r, c), amount(r, c + QStringLiteral("_f")),
                              quantity(r, c + QStringLiteral("_s")));
            }
            // iFlag is printed with an "f" prefix and is never treated as Null, unlike the three
            // text columns before it.
            s += QStringLiteral(" %1 %2 %3 f%4").arg(cell(r, "cSign"), cell(r, "cOrderNo"), cell(r, "cSSCode"),
                                                    r.Text(QStringLiteral("iFlag")));
            if (r.Bool(QStringLiteral("bPrepay")))
                s += QStringLiteral(" P");
            // Only month and day are printed; every date in these tests falls in 2026.
            s += QLatin1Char(' ') + r.Date(QStringLiteral("dRegDate")).toString(QStringLiteral("MM-dd"));
            out << s;
        }
        return out;
    }

    // Open balances as the settlement reads them, straight from the view:
    // the items with a balance (a Null one shows as "~").
    QStringList openItems()
    {
        QStringList out;
        // Zero balances are filtered out but a Null balance is kept and shown as "~". Sorting by
        // type and id keeps the list stable across engines.
        for (KdReader r = db().Query(QStringLiteral("SELECT cVouchType, cVouchID, iRAmount_f FROM AP_Cancel1"
                                                    " WHERE iRAmount_f IS NULL OR iRAmount_f <> 0"
                                                    " ORDER BY cVouchType, cVouchID"));
             r.Next();)
            out << r.Text(QStringLiteral("cVouchType")) + QLatin1Char(':') + r.Text(QStringLiteral("cVouchID"))
                       + QLatin1Char(' ') + amount(r, QStringLiteral("iRAmount_f"));
        return out;
    }

    QStringList snapshot() { return tableSnapshot(db(), kTables); }

    // Undoes the process and requires every table in kTables to equal the snapshot taken before
    // it; the session's last message is the failure text.
    void undoRestores(const QString &procStyle, const QString &cancelNo, const QStringList &before)
    {
        QVERIFY2(UndoProcess(a(), procStyle, cancelNo), qPrintable(a().messages.lastText()));
        QCOMPARE(snapshot(), before);
    }

    // A purchase invoice head; lines given as original:local amounts.
    void addInvoice(const QString &code, const QStringList &lines, const QString &currency = QStringLiteral("人民币"),
                    double rate = 1, bool red = false)
    {
        const int head = m_nextId++;
        // Every head is dated 03-05 for vendor V01 and department D1 with tax rate 0; bNegative is
        // set only for a red invoice.
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode,"
                                    " cDepCode, cexch_name, cExchRate, bNegative, iPBVTaxRate, cPBVMemo)"
                                    " VALUES (?, '01', ?, ?, 'V01', 'D1', ?, ?, ?, 0, '采购发票')"),
                     {head, code, QDate(2026, 3, 5), currency, rate, red ? 1 : 0});
        for (const QString &l : lines) {
            // Each line is written as "original:local". Without a colon both sections are the
            // whole string, so "300" gives 300 original and 300 local.
            const QString f = l.section(QLatin1Char(':'), 0, 0), n = l.section(QLatin1Char(':'), -1);
            // Every line has quantity 2, which is the "/2" in the expected line rows.
            insertPurLine(db(), m_nextId++, head,
                          {.quantity = 2, .amount_f = m(qPrintable(f)), .amount = m(qPrintable(n))});
        }
    }

    QString audit(const QString &code)
    {
        QString err;
        const QString no = PostInvoice(a(), QStringLiteral("01"), code, true, &err);
        // QVERIFY returns from the function it expands in, so it sits in a void lambda. A failure
        // is still recorded while audit returns the empty number.
        [&] { QVERIFY2(!no.isEmpty(), qPrintable(err)); }();
        return no;
    }

    void addPayment(const QString &id, const char *amount_f, const char *amount, const QString &type = QStringLiteral("49"),
                    const QString &currency = QStringLiteral("人民币"), double rate = 1)
    {
        // The whole amount is open (iRAmount equals iAmount), in period 3 and dated 03-20. cNoteNo
        // 'N1' and cSSCode '1' are the "N1 1" seen in the write-off rows.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cDigest, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cSSCode, cNoteNo)"
                                    " VALUES (?, ?, 'AP', ?, 3, 'V01', '付款', ?, ?, ?, ?, ?, ?, 0, 0, 0, '1', 'N1')"),
                     {type, id, QDate(2026, 3, 20), currency, rate, mv(amount), mv(amount_f), mv(amount), mv(amount_f)});
    }

    // Header of a write-off by the given payment for vendor V01, dated 03-22. That date appears as
    // the register date of the prepayment remainder rows.
    static cLsCancel session(const QString &payment, const QString &type = QStringLiteral("49"),
                             const QString &currency = QStringLiteral("人民币"), double rate = 1)
    {
        cLsCancel o;
        o.cRPFlag = type;
        o.cJSDNum = payment;
        o.dJSDDate = QDate(2026, 3, 22);
        o.cDwCode = QStringLiteral("V01");
        o.cExchname = currency;
        o.iexchrate = rate;
        return o;
    }

    // Every write-off row is dated 03-05 and takes the header's currency and rate. The discount is
    // used for both the local and the original amount.
    static Vouch &addRow(cLsCancel &o, const QString &type, const QString &code, const char *amount_f,
                         const char *amount, const char *dis = "0")
    {
        // The key is the code plus the current count, so a second row for the same document gets a
        // distinct key (P10, then P11).
        Vouch &v = o.Vouchs.Add(code + QString::number(o.Vouchs.Count()));
        v.cVouchType = type;
        v.cVouchCode = code;
        v.dVouchDate = QDate(2026, 3, 5);
        v.iCancelAmount = m(amount);
        v.iCancelAmount_f = m(amount_f);
        v.iDisAmount = v.iDisAmount_f = m(dis);
        v.cExchname = o.cExchname;
        v.iexchrate = o.iexchrate;
        return v;
    }

    // A write-off number is expected to start with "HX"; on failure the session's last message is
    // reported. The lambda works as it does in audit.
    QString post(cLsCancel &o, bool sameCurrency = true)
    {
        const QString no = PostCancel(a(), o, false, sameCurrency);
        [&] { QVERIFY2(no.startsWith(QLatin1String("HX")), qPrintable(a().messages.lastText())); }();
        return no;
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("postrows"));
        // Builds the engine schema in the account database before the session that uses it is
        // opened.
        createEngineStore(m_store.systemConnectString(), account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        // Voucher types, vendor V01 and dollars with two decimals are set up once for the whole
        // run, because init does not empty these tables.
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass) VALUES"
                                    " ('01', '专用发票', 'FP'), ('49', '付款单', 'FK'), ('48', '收款单', 'SK'),"
                                    " ('P0', '其他应付单', 'QT')"));
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '一号', '一号')"));
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec) VALUES ('美元', 1, 2)"));
    }

    void init()
    {
        clearTables(db(), kTables);
        // Clears earlier messages so that lastText in a failure belongs to this test.
        a().messages.takeAll();
    }

    void cleanup() { checkLedgerBalances(db()); }

    // A document's own posting: its amounts on its side, 0 on the other,
    // its direction in cSign; the view shows it open for its amount.
    void documentPostings_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("open");
        // Lines of 300 and 200 each credit their own amount with sign Z, and the view shows the
        // invoice open for 500.
        QTest::newRow("blue invoice") << "invoice"
                                      << QStringList{"01:P1/I1 D0.00/0.00/0 C300.00/300.00/2 Z ~ ~ f0 03-05",
                                                     "01:P1/I1 D0.00/0.00/0 C200.00/200.00/2 Z ~ ~ f0 03-05"}
                                      << QStringList{"01:P1 500.00"};
        // A red line books C-80 with sign F, yet the view shows 80.00 open, so the open balance is
        // not the signed credit.
        QTest::newRow("red invoice") << "red"
                                     << QStringList{"01:P2/I1 D0.00/0.00/0 C-80.00/-80.00/2 F ~ ~ f0 03-05"}
                                     << QStringList{"01:P2 80.00"};
        QTest::newRow("payable document") << "payable"
                                          << QStringList{"P0:Q1 D0.00/0.00/0 C250.00/250.00/2 Z ~ ~ f0 03-12"}
                                          << QStringList{"P0:Q1 250.00"};
        // A document against the side books a negative amount and a negative quantity (-2) with
        // sign F.
        QTest::newRow("document against the side")
            << "against" << QStringList{"P0:Q2 D0.00/0.00/0 C-90.00/-90.00/-2 F ~ ~ f0 03-12"}
            << QStringList{"P0:Q2 90.00"};
    }
    void documentPostings()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, open);
        const QStringList before = snapshot();
        QString no, err;
        if (kind == QLatin1String("invoice")) {
            addInvoice(QStringLiteral("P1"), {"300", "200"});
            no = audit(QStringLiteral("P1"));
        } else if (kind == QLatin1String("red")) {
            addInvoice(QStringLiteral("P2"), {"-80"}, QStringLiteral("人民币"), 1, true);
            no = audit(QStringLiteral("P2"));
        } else {
            const QString id = kind == QLatin1String("payable") ? QStringLiteral("Q1") : QStringLiteral("Q2");
            // The fourth argument is true only for the "against" case; the amount is 250 for a
            // plain payable document and 90 otherwise.
            insertApVouch(db(), QStringLiteral("P0"), id, kind != QLatin1String("payable"),
                          kind == QLatin1String("payable") ? "250" : "90");
            // Payable documents go through PostApVouch rather than the invoice audit; the error
            // text is reported if no number comes back.
            no = PostApVouch(a(), QStringLiteral("P0"), id, false, &err);
            QVERIFY2(!no.isEmpty(), qPrintable(err));
        }
        QCOMPARE(rows(no), expected);
        QCOMPARE(openItems(), open);
        Q_UNUSED(before)
    }

    // Same currency with a cash discount: only document rows carry a sign;
    // the discount row names neither note nor style; whole-invoice lines
    // take the payment's date as their in-stock date, not the login date.
    void sameCurrencyWithDiscount()
    {
        // Invoice of 500 in total; the payment of 1000 settles it with 480 written off plus a 20
        // discount.
        addInvoice(QStringLiteral("P1"), {"400", "100"});
        audit(QStringLiteral("P1"));
        addPayment(QStringLiteral("F1"), "1000", "1000");
        const QStringList before = snapshot();
        cLsCancel o = session(QStringLiteral("F1"));
        addRow(o, QStringLiteral("01"), QStringLiteral("P1"), "480", "480", "20");
        const QString no = post(o);
        QStringList got = rows(no);
        // Line rows of D400 and D100 (480 + 20 = 500), a discount row crediting 20, the payment
        // row crediting 1000, and a remainder D520 (1000 − 480) marked P and dated at the header's
        // 03-22.
        QCOMPARE(got, (QStringList{"49:P1/I1 D400.00/400.00/2 C0.00/0.00/0 Z N1 1 f0 03-20",
                                   "49:P1/I1 D100.00/100.00/2 C0.00/0.00/0 Z N1 1 f0 03-20",
                                   "9O:9O D0.00/0.00/0 C20.00/20.00/0 ~ ~ ~ f7 03-20",
                                   "49:F1 D0.00/0.00/0 C1000.00/1000.00/0 ~ N1 1 f6 03-20",
                                   "49:F1 D520.00/520.00/0 C0.00/0.00/0 ~ N1 1 f0 P 03-22"}
                       .replaceInStrings(QStringLiteral("9O:9O"), got.value(2).section(u' ', 0, 0))));
        // The 520 left over stays open on the payment, shown as −520.00.
        QCOMPARE(openItems(), (QStringList{"49:F1 -520.00"}));
        // Both invoice lines now carry the payment's date, 03-20, as their in-stock date.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouchs WHERE dInDate = ?"),
                             {QDate(2026, 3, 20)})
                     .toInt(),
                 2);
        undoRestores(QStringLiteral("9P"), no, before);
    }

    // A refund from the vendor ("48" on the payables side) against a red
    // invoice: the document rows say "F", the settlement row has no sign.
    void reverseDirection()
    {
        // A red invoice of −60 settled by a receipt of type "48" for 60: the line row debits −60
        // and the receipt row credits −60, so nothing stays open.
        addInvoice(QStringLiteral("P5"), {"-60"}, QStringLiteral("人民币"), 1, true);
        audit(QStringLiteral("P5"));
        addPayment(QStringLiteral("R1"), "60", "60", QStringLiteral("48"));
        const QStringList before = snapshot();
        cLsCancel o = session(QStringLiteral("R1"), QStringLiteral("48"));
        addRow(o, QStringLiteral("01"), QStringLiteral("P5"), "60", "60");
        const QString no = post(o);
        QCOMPARE(rows(no), (QStringList{"48:P5/I1 D-60.00/-60.00/2 C0.00/0.00/0 F N1 1 f0 03-20",
                                        "48:R1 D0.00/0.00/0 C-60.00/-60.00/0 ~ N1 1 f6 03-20"}));
        QCOMPARE(openItems(), QStringList{});
        undoRestores(QStringLiteral("9P"), no, before);
    }

    // Dollars at 7.2 against lines booked at 7.0 and 7.1: each line taken
    // whole is worth its dollars at 7.2; the 30.00 exchange difference stays
    // open in local currency instead of landing on the first line. Three
    // lines of 33.33 leave a true rounding remainder of a cent on one line.
    void foreignLinesAtTheWriteOffsRate_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("writeOff");    // original:local
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("settled");  // local settled per line
        // 100 dollars at 7.0 gives 700 and at 7.1 gives 710, 1410 in all. Written off at 7.2 each
        // line is worth 720, so 1440 is taken, and the 30 difference is not pushed onto the first
        // line.
        QTest::newRow("exchange difference")
            << QStringList{"100:700", "100:710"} << "200:1440"
            << QStringList{"49:P1/I1 D720.00/100.00/2", "49:P1/I1 D720.00/100.00/2"}
            << QStringList{"720.00", "720.00"};
        // 33.33 × 7.2 = 239.976 rounds to 239.98 per line, while 99.99 × 7.2 = 719.928 rounds to
        // 719.93. Three lines of 239.98 make 719.94, so the first line takes 239.97.
        QTest::newRow("rounding remainder")
            << QStringList{"33.33:239.98", "33.33:239.98", "33.33:239.98"} << "99.99:719.93"
            << QStringList{"49:P1/I1 D239.97/33.33/2", "49:P1/I1 D239.98/33.33/2", "49:P1/I1 D239.98/33.33/2"}
            << QStringList{"239.97", "239.98", "239.98"};
    }
    void foreignLinesAtTheWriteOffsRate()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, writeOff);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, settled);
        // The head's rate is 7, but each line keeps the local amount given in the data row.
        addInvoice(QStringLiteral("P1"), lines, QStringLiteral("美元"), 7);
        audit(QStringLiteral("P1"));
        addPayment(QStringLiteral("F1"), qPrintable(writeOff.section(u':', 0, 0)),
                   qPrintable(writeOff.section(u':', 1)), QStringLiteral("49"), QStringLiteral("美元"), 7.2);
        const QStringList before = snapshot();
        cLsCancel o = session(QStringLiteral("F1"), QStringLiteral("49"), QStringLiteral("美元"), 7.2);
        addRow(o, QStringLiteral("01"), QStringLiteral("P1"), qPrintable(writeOff.section(u':', 0, 0)),
               qPrintable(writeOff.section(u':', 1)));
        const QString no = post(o);
        QStringList got;
        // Keeps only the invoice line rows, cut to their prefix and debit group.
        for (const QString &row : rows(no))
            if (row.contains(QLatin1String("/I1")))
                got << row.section(u' ', 0, 1);
        QCOMPARE(got, expected);
        QStringList lineSettled;
        // iTotal on each invoice line holds the local amount settled on that line.
        for (KdReader r = db().Query(QStringLiteral("SELECT iTotal FROM PurBillVouchs ORDER BY ID")); r.Next();)
            lineSettled << r.Amount(QStringLiteral("iTotal")).toString(2);
        QCOMPARE(lineSettled, settled);
        undoRestores(QStringLiteral("9P"), no, before);
    }

    // An earlier receipt booked as a prepayment and bound to a sales order,
    // then used: the used row has no sign; undo restores both.
    void prepaymentUsed()
    {
        addInvoice(QStringLiteral("P1"), {"300"});
        audit(QStringLiteral("P1"));
        addPayment(QStringLiteral("F0"), "100", "100");
        cLsCancel pre = session(QStringLiteral("F0"));
        // Writing off with no rows binds the payment to order SO1 and leaves it all as a
        // prepayment.
        pre.cOrderNo = QStringLiteral("SO1");
        const QString preNo = post(pre);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT OrderNo FROM Ap_CloseBill WHERE cVouchID = 'F0'")).toString(),
                 QStringLiteral("SO1"));
        // The prepayment is booked as a matching debit and credit of 100, both marked P.
        QCOMPARE(rows(preNo), (QStringList{"49:F0 D100.00/100.00/0 C0.00/0.00/0 ~ N1 1 f0 P 03-20",
                                           "49:F0 D0.00/0.00/0 C100.00/100.00/0 ~ N1 1 f6 P 03-20"}));
        QCOMPARE(openItems(), (QStringList{"01:P1 300.00", "49:F0 -100.00"}));

        addPayment(QStringLiteral("F1"), "200", "200");
        const QStringList before = snapshot();
        cLsCancel o = session(QStringLiteral("F1"));
        addRow(o, QStringLiteral("01"), QStringLiteral("P1"), "300", "300");
        // F0's 100 is used together with F1's 200 to settle P1's 300. The used row debits −100,
        // keeps P and is dated at the header's date.
        PreBill &p = o.PreBills.Add(QStringLiteral("F0"));
        p.cJSDNum = QStringLiteral("F0");
        p.iUsedAmount = p.iUsedAmount_f = m("100");
        const QString no = post(o);
        QCOMPARE(rows(no), (QStringList{"49:P1/I1 D300.00/300.00/2 C0.00/0.00/0 Z N1 1 f0 03-20",
                                        "49:F1 D0.00/0.00/0 C200.00/200.00/0 ~ N1 1 f6 03-20",
                                        "49:F0 D-100.00/-100.00/0 C0.00/0.00/0 ~ N1 1 f0 P 03-22"}));
        QCOMPARE(openItems(), QStringList{});
        undoRestores(QStringLiteral("9P"), no, before);
    }

    // A payable document written off whole and undone: its remaining
    // quantity comes back with its amount.
    void undoRestoresQuantity()
    {
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q1"), false, "250");
        QString err;
        QVERIFY2(!PostApVouch(a(), QStringLiteral("P0"), QStringLiteral("Q1"), false, &err).isEmpty(), qPrintable(err));
        addPayment(QStringLiteral("F1"), "250", "250");
        const QStringList before = snapshot();
        cLsCancel o = session(QStringLiteral("F1"));
        addRow(o, QStringLiteral("P0"), QStringLiteral("Q1"), "250", "250");
        const QString no = post(o);
        QCOMPARE(rows(no).value(0), QStringLiteral("49:Q1 D250.00/250.00/2 C0.00/0.00/0 Z N1 1 f0 03-20"));
        // After the whole write-off no quantity is left open on the document.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT iRAmount_s FROM Ap_Vouch")).toDouble(), 0.0);
        undoRestores(QStringLiteral("9P"), no, before);
        // The quantity 2 that insertApVouch gave the document comes back with its amount.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT iRAmount_s FROM Ap_Vouch")).toDouble(), 2.0);
    }

    // More than a document holds open is refused in either mode, through
    // an intermediate currency too; nothing is booked.
    void overCutRefused_data()
    {
        QTest::addColumn<bool>("sameCurrency");
        QTest::newRow("same currency") << true;
        QTest::newRow("intermediate currency") << false;
    }
    void overCutRefused()
    {
        QFETCH(bool, sameCurrency);
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q1"), false, "3580");
        QString err;
        QVERIFY2(!PostApVouch(a(), QStringLiteral("P0"), QStringLiteral("Q1"), false, &err).isEmpty(), qPrintable(err));
        // 500 dollars at 7.2 worth 3600, against a document open for 3580.
        addPayment(QStringLiteral("F1"), "500", "3600", QStringLiteral("49"), QStringLiteral("美元"), 7.2);
        const QStringList before = snapshot();
        cLsCancel o = session(QStringLiteral("F1"), QStringLiteral("49"), QStringLiteral("美元"), 7.2);
        Vouch &v = addRow(o, QStringLiteral("P0"), QStringLiteral("Q1"), "3600", "3600");
        // The row is in local currency at rate 1 while the header is in dollars, so 3600 exceeds
        // the 3580 open by 20.
        v.cExchname = QStringLiteral("人民币");
        v.iexchrate = 1;
        // The header totals match the row and the payment, so only the amount open on the document
        // can cause the refusal.
        o.iJsdHxAmount = m("3600");
        o.iJsdHxAmount_f = m("500");
        // An empty number means the write-off was refused; the comparison with the snapshot then
        // shows nothing was booked.
        QVERIFY(PostCancel(a(), o, false, sameCurrency).isEmpty());
        QCOMPARE(a().messages.lastText(), WriteOffText::TooMuch);
        QCOMPARE(snapshot(), before);
    }
};

QELMAR_TEST_MAIN(TestPostRows)
#include "tst_db_postrows.moc"
