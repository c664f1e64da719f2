/*
 * Drives ledger posting end to end on one test account opened by two engine sessions, where the
 * second session only holds or takes the posting lock against the first. Helpers insert purchase
 * and sales invoices with ids drawn from one counter. Each test then calls PostInvoice,
 * PostApVouch, RunPosting, LoadBill, WriteBill or UpdateRemain through session A and reads back
 * Ap_Detail, the source document tables and Ap_CloseBill. Before every test, init empties those
 * tables and reopens all months; after every test, cleanup runs the ledger balance check and
 * requires the posting lock to be free.
 */
#include "common/locklease.h"
#include "../common/enginefixture.h"
#include "ledgerfixture.h"
#include "ledgerinvariant.h"
#include "common/vouchlocks.h"
#include "ledger/posting.h"
#include "kit/kderror.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

// One invoice line of a fixture: document currency, local, quantity, unit cost.
struct Line
{
    // Document-currency amount as decimal text, turned into money by m() for the line; amount
    // below is the local-currency one.
    const char *amount_f;
    const char *amount;
    // Defaults to one unit, so a Line of only two amounts is a one-unit line at cost 0 with
    // nothing settled.
    double quantity = 1;
    // Unit cost; postPurchaseInvoice expects iPrice to be the first line's cost times 1.13, e.g.
    // "50" gives 56.50.
    const char *cost = "0";
    // Amounts already settled on the line (document and local); loadRequestedAmount and
    // cashSettlement use them to make a line partly or fully paid.
    const char *settled_f = "0";
    const char *settled = "0";
};

} // namespace

// Registers Line with the meta-type system so QTest data columns can carry QList<Line>.
Q_DECLARE_METATYPE(Line)

// Posting documents to the ledger on both engines, with the balance of
// every posted document checked against its ledger rows after each test.
class TestPosting : public QObject
{
    Q_OBJECT

private:
    // Supplies the system and account connection strings that initTestCase and the extra
    // receivable-side session connect with.
    TestStore m_store;
    QString m_account;
    // Session A does every posting and direct SQL; session B, on the same account under another
    // user, exists to hold or seize the posting lock.
    std::unique_ptr<EngineSession> m_a;
    std::unique_ptr<EngineSession> m_b;
    // One counter for heads and lines of both invoice kinds; init never resets it, so ids only
    // grow over the run and later lines always get larger ids than earlier ones.
    int m_nextId = 1;

    // a() and db() both refer to session A, so every query in the tests sees A's account
    // connection.
    EngineContext &a() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }

    void addPurInvoice(const QString &code, const QList<Line> &lines, bool red = false,
                       const QDate &date = QDate(2026, 3, 10), const QString &type = QStringLiteral("01"),
                       const QString &currency = QStringLiteral("人民币"), double rate = 1, const QVariant &clue = {})
    {
        // The head's id is taken before the loop so that its lines' ids are all greater.
        const int head = m_nextId++;
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode,"
                                    " cDepCode, cPersonCode, cexch_name, cExchRate, cPayCode, bNegative, iPBVTaxRate,"
                                    " cPBVMemo, cDefine1, cClue) VALUES (?, ?, ?, ?, 'V01', 'D1', '', ?, ?, 'P30', ?, 13,"
                                    " '采购发票', '甲', ?)"),
                     {head, type, code, date, currency, rate, red ? 1 : 0, clue});
        for (const Line &l : lines) {
            // Each line's inventory code is built from its own id, which is why
            // postPurchaseInvoice expects every cInvCode to start with 'I'.
            insertPurLine(db(), m_nextId, head,
                          {QStringLiteral("I%1").arg(m_nextId), l.quantity, m(l.cost), m(l.amount_f), m(l.amount),
                           m(l.settled_f), m(l.settled)});
            ++m_nextId;
        }
    }

    // Inserts one sales invoice of one line, 2 units at 50 totalling 100; red negates quantity and
    // both sums and sets bReturnFlag. reviewed fills cChecker, else it is NULL, which
    // refusedPostings relies on for its not-reviewed row. The order, item and memo values reappear
    // in Ap_Detail in postSalesInvoiceOnTheReceivableSide.
    void addSaleInvoice(const QString &code, bool reviewed, bool red = false)
    {
        const int head = m_nextId++;
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode, cexch_name,"
                                    " iExchRate, bReturnFlag, cChecker, cSOCode, cItem_Class, cItemCode, cMemo)"
                                    " VALUES (?, '26', ?, ?, 'C01', '人民币', 1, ?, ?, 'SO1', '01', 'X1', '销售')"),
                     {head, code, QDate(2026, 3, 10), red ? 1 : 0,
                      reviewed ? QVariant(QStringLiteral("王五")) : QVariant()});
        // The line takes the next counter value, so one sales invoice consumes two ids.
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iTaxUnitPrice, iSum,"
                                    " iNatSum) VALUES (?, ?, 'S1', ?, ?, ?, ?)"),
                     {m_nextId++, head, red ? -2 : 2, mv("50"), red ? mv("-100") : mv("100"),
                      red ? mv("-100") : mv("100")});
    }

    // Counts every Ap_Detail row of both sides; refusal and rollback tests expect 0.
    int ledgerRows() { return db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(); }

    // Asks from session B, not A, so a posting lock that A failed to release is still seen as
    // taken.
    bool postingLockFree() { return canTakePostingLock(m_b->ctx); }

    void checkBalances() { checkLedgerBalances(db()); }

private slots:
    // Creates the account store once for the whole run and opens both sessions on it under
    // different users. Both post in year 2026, which makes a 2027 document count as next year. The
    // voucher types give class FP to 01 and QT to P0, which is what cVouchSType reads back.
    void initTestCase()
    {
        m_account = m_store.accountConnectString(QStringLiteral("posting"));
        createEngineStore(m_store.systemConnectString(), m_account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("张三"));
        m_b = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("李四"));
        for (EngineSession *s : {m_a.get(), m_b.get()})
            s->values.iYear = 2026;
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass) VALUES"
                                    " ('01', '专用发票', 'FP'), ('P0', '其他应付单', 'QT')"));
    }

    // Clears every table the tests write, so each test starts from an empty ledger with no
    // documents, settlements, vouchers or account codes.
    void init()
    {
        for (const char *table : {"Ap_Detail", "PurBillVouch", "PurBillVouchs", "SaleBillVouch", "SaleBillVouchs",
                                  "Ap_Vouch", "Ap_CloseBill", "GL_accvouch", "Code"})
            db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // The session's last closed period and the stored month closing are reset together;
        // refusedPostings and loginDateBooking change them.
        m_a->values.iLastClosedPeriod = 0;
        closeMonthsThrough(db(), 0);
        // Style 0 books by the document's own date; loginDateBooking switches it to 1.
        m_a->options.iRegDateStyle = 0;
        // Emptying the message queue makes messages.lastText() reflect only the current test.
        a().messages.takeAll();
    }

    // Runs after every test function and data row, so each row's postings must leave Ap_Detail
    // balanced and the posting lock released.
    void cleanup()
    {
        checkBalances();
        QVERIFY(postingLockFree());
    }

    // clsDJList is indexed from 1 and Add returns a reference to the stored element, so setting
    // cVouchID on it changes the list's own copy.
    void keyedLists()
    {
        clsDJList list;
        for (const char *id : {"A", "B", "C"})
            list.Add(clsDJ(QStringLiteral("AP"))).cVouchID = QLatin1String(id);
        QCOMPARE(list.Count(), 3L);
        QCOMPARE(list.item(3).cVouchID, QStringLiteral("C"));
        QCOMPARE(list.item(1).cFlag, QStringLiteral("AP"));
        list.Remove(2);
        // After Remove(2), adding another element throws logic_error, and item(2) throws
        // out_of_range rather than returning C, so keys are not renumbered.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, list.Add(clsDJ()));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.item(2));
    }

    // Rows go out in batches: an invoice of more lines than a batch (and a
    // line below half a cent in the middle) books each line once, in order.
    void invoiceOfManyLines()
    {
        QList<QByteArray> texts;
        for (int i = 1; i <= 150; ++i)
            texts << (i == 70 ? QByteArray("0.004") : QByteArray::number(i) + ".25");
        QList<Line> lines;
        QStringList amounts;
        for (const QByteArray &text : texts) {
            lines << Line{text.constData(), text.constData()};
            amounts << QString::fromLatin1(text);
        }
        addPurInvoice(QStringLiteral("P900"), lines);
        // A posting returns its cancel number, "JZ" plus type plus code: "JZ01P900".
        QCOMPARE(PostInvoice(a(), QStringLiteral("01"), QStringLiteral("P900"), true), QStringLiteral("JZ01P900"));
        amounts.removeAt(69);
        QStringList got;
        qlonglong lastLine = 0;
        // Rows read in Auto_ID order must carry strictly increasing iBVid, i.e. lines are booked
        // in insertion order across batch boundaries.
        for (KdReader r = db().Query(QStringLiteral("SELECT iBVid, iCAmount FROM Ap_Detail ORDER BY Auto_ID")); r.Next();) {
            // toString(2) formats to two decimals so "12.25" compares with the source text as
            // written.
            got << r.Amount(QStringLiteral("iCAmount")).toString(2);
            QVERIFY(r.Value(QStringLiteral("iBVid")).toLongLong() > lastLine);
            lastLine = r.Value(QStringLiteral("iBVid")).toLongLong();
        }
        QCOMPARE(got, amounts);
    }

    // A blue and a red purchase invoice in local and foreign currency: one
    // row per line of at least half a cent, credit side, own process number.
    void postPurchaseInvoice_data()
    {
        // Each expected entry is document amount/local amount/sign of one Ap_Detail row, in
        // Auto_ID order.
        QTest::addColumn<bool>("red");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<QStringList>("expected");   // per row: amount_f/amount/sign
        // The 0.003 middle line is below half a cent and yields no row, so three lines give two
        // rows, both credit with sign Z.
        QTest::newRow("blue") << false << "人民币" << 1.0
                              << QList<Line>{{"113.00", "113.00", 2, "50"}, {"0.003", "0.003"}, {"50.50", "50.50", 1, "50"}}
                              << QStringList{"113.00/113.00/Z", "50.50/50.50/Z"};
        // A red invoice keeps its negative amounts and books them with sign F.
        QTest::newRow("red") << true << "人民币" << 1.0 << QList<Line>{{"-80.00", "-80.00", -1, "80"}}
                             << QStringList{"-80.00/-80.00/F"};
        // Foreign currency at rate 7.1: 10.00 in the document becomes 71.00 local.
        QTest::newRow("foreign") << false << "美元" << 7.1 << QList<Line>{{"10.00", "71.00", 1, "10"}}
                                 << QStringList{"10.00/71.00/Z"};
    }
    void postPurchaseInvoice()
    {
        QFETCH(bool, red);
        QFETCH(QString, currency);
        QFETCH(double, rate);
        QFETCH(QList<Line>, lines);
        QFETCH(QStringList, expected);
        // Same code P001 in every row; init has emptied the tables so there is never a duplicate.
        addPurInvoice(QStringLiteral("P001"), lines, red, QDate(2026, 3, 10), QStringLiteral("01"), currency, rate);
        QString err;
        // With the err pointer given, a successful posting leaves err empty.
        QCOMPARE(PostInvoice(a(), QStringLiteral("01"), QStringLiteral("P001"), true, &err), QStringLiteral("JZ01P001"));
        QVERIFY(err.isEmpty());
        KdReader r = db().Query(QStringLiteral("SELECT * FROM Ap_Detail ORDER BY Auto_ID"));
        QStringList got;
        while (r.Next()) {
            got << r.Amount(QStringLiteral("iCAmount_f")).toString() + QLatin1Char('/')
                       + r.Amount(QStringLiteral("iCAmount")).toString() + QLatin1Char('/') + r.Text(QStringLiteral("cSign"));
            QCOMPARE(r.Value(QStringLiteral("iDAmount")).value<Money>(), Money());   // the other side is 0, not Null
            QCOMPARE(r.Text(QStringLiteral("cProcStyle")), QStringLiteral("01"));
            QCOMPARE(r.Text(QStringLiteral("cCancelNo")), QStringLiteral("JZ01P001"));
            QCOMPARE(r.Text(QStringLiteral("cCoVouchType")) + r.Text(QStringLiteral("cCoVouchID")), QStringLiteral("01P001"));
            QCOMPARE(r.Text(QStringLiteral("cVouchSType")), QStringLiteral("FP"));
            // Period 3 comes from the March document date, since init set booking by document
            // date.
            QCOMPARE(r.Int(QStringLiteral("iPeriod")), 3);
            QCOMPARE(r.Int(QStringLiteral("iFlag")), 0);
            QCOMPARE(r.Text(QStringLiteral("cFlag")), QStringLiteral("AP"));
            QCOMPARE(r.Text(QStringLiteral("cexch_name")), currency);
            QCOMPARE(r.Double(QStringLiteral("iExchRate")), rate);
            QCOMPARE(r.Text(QStringLiteral("cDwCode")), QStringLiteral("V01"));
            QCOMPARE(r.Text(QStringLiteral("cDefine1")), QStringLiteral("甲"));
            // The head was inserted with an empty cPersonCode, yet the row's cPerson must be NULL.
            QVERIFY(r.Value(QStringLiteral("cPerson")).isNull());
            QVERIFY(r.Int(QStringLiteral("iBVid")) > 0);
            QVERIFY(r.Text(QStringLiteral("cInvCode")).startsWith(QLatin1Char('I')));
            // A special invoice's unit price carries its tax.
            QCOMPARE(r.Amount(QStringLiteral("iPrice")), m(lines.first().cost).multipliedBy(1.13));
        }
        QCOMPARE(got, expected);
        // Posting stamps the invoice head's verifier with session A's user.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cPBVVerifier FROM PurBillVouch")).toString(), QStringLiteral("张三"));
    }

    // A special invoice's unit price carries its line's own tax rate, else
    // its head's, else none; a rate of 0 is a rate. The posting and the
    // loader, which read heads and lines apart and together, agree.
    void specialInvoicePriceCarriesTheTaxRate_data()
    {
        // Rates are QVariant so a null QVariant binds NULL and "no rate" is a case of its own.
        QTest::addColumn<QVariant>("lineRate");
        QTest::addColumn<QVariant>("headRate");
        QTest::addColumn<QString>("price");
        // Line rate 17 wins over head 13: 100 * 1.17 = 117.00; a line rate of 0 likewise wins and
        // leaves 100.00.
        QTest::newRow("the line's") << QVariant(17.0) << QVariant(13.0) << "117.00";
        QTest::newRow("the head's") << QVariant() << QVariant(13.0) << "113.00";
        QTest::newRow("the line's 0") << QVariant(0.0) << QVariant(13.0) << "100.00";
        QTest::newRow("none") << QVariant() << QVariant() << "100.00";
    }
    void specialInvoicePriceCarriesTheTaxRate()
    {
        QFETCH(QVariant, lineRate);
        QFETCH(QVariant, headRate);
        QFETCH(QString, price);
        addPurInvoice(QStringLiteral("P001"), {{"100.00", "100.00", 1, "100"}});
        // Overwrites the 13 that addPurInvoice put on the head; the next statement does the same
        // for every line.
        db().Execute(QStringLiteral("UPDATE PurBillVouch SET iPBVTaxRate = ?"), {headRate});
        db().Execute(QStringLiteral("UPDATE PurBillVouchs SET iTaxRate = ?"), {lineRate});
        clsBill loaded;
        // LoadBill is called with the posting's own cancel number, rate 0 and type 01, and must
        // price the line as the posting will.
        QVERIFY(LoadBill(a(), QStringLiteral("JZ01P001"), clsDJ(QStringLiteral("AP"), QStringLiteral("01"),
                                                                QStringLiteral("P001")),
                         loaded, 0, QStringLiteral("01")));
        // InvList is 1-based; item(1) is the invoice's single line.
        QCOMPARE(loaded.InvList->item(1).iPrice, m(price));
        QCOMPARE(PostInvoice(a(), QStringLiteral("01"), QStringLiteral("P001"), true), QStringLiteral("JZ01P001"));
        // The posted row's iPrice must equal the loaded price, so posting and loader agree for
        // each rate combination.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT iPrice FROM Ap_Detail")).value<Money>(), m(price));
    }

    // On the receivable side a sales invoice posts to the debit columns;
    // a red one with its negative amounts and "F".
    void postSalesInvoiceOnTheReceivableSide_data()
    {
        // Expected is debit amount/debit quantity/sign of the single row.
        QTest::addColumn<bool>("red");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blue") << false << "100.00/2/Z";
        QTest::newRow("red") << true << "-100.00/-2/F";
    }
    void postSalesInvoiceOnTheReceivableSide()
    {
        QFETCH(bool, red);
        QFETCH(QString, expected);
        addSaleInvoice(QStringLiteral("S001"), true, red);
        // A separate session with the AR flag posts the sales invoice; its user, not session A's,
        // must be stamped as verifier.
        EngineSession ar(m_store.systemConnectString(), m_account, QStringLiteral("赵六"), QStringLiteral("AR"));
        ar.values.iYear = 2026;
        QCOMPARE(PostInvoice(ar.ctx, QStringLiteral("26"), QStringLiteral("S001"), true), QStringLiteral("JZ26S001"));
        // Receivable rows go into the same Ap_Detail table, told apart by cFlag.
        KdReader r = db().Query(QStringLiteral("SELECT * FROM Ap_Detail"));
        QVERIFY(r.Next());
        QCOMPARE(r.Value(QStringLiteral("iCAmount")).value<Money>(), Money());   // the other side is 0, not Null
        QCOMPARE(r.Amount(QStringLiteral("iDAmount")).toString() + QLatin1Char('/')
                     + QString::number(r.Double(QStringLiteral("iDAmount_s"))) + QLatin1Char('/')
                     + r.Text(QStringLiteral("cSign")),
                 expected);
        QCOMPARE(r.Text(QStringLiteral("cFlag")) + r.Text(QStringLiteral("cOrderNo")) + r.Text(QStringLiteral("cItemCode"))
                     + r.Text(QStringLiteral("cDigest")),
                 QStringLiteral("ARSO1X1销售"));
        // iPrice is the line's tax-inclusive unit price of 50, with no further tax added as on
        // special purchase invoices.
        QCOMPARE(r.Amount(QStringLiteral("iPrice")), m("50"));
        QVERIFY(!r.Next());
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cVerifier FROM SaleBillVouch")).toString(), QStringLiteral("赵六"));
    }

    // Other payable documents: with the side, against it (negated, "F"),
    // and below half a cent (no row, still stamped and numbered).
    void postApVouch_data()
    {
        // debit true makes the document stand against its side; expected is credit amount/sign, or
        // empty when no row may exist.
        QTest::addColumn<bool>("debit");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("expected");   // credit/sign, "" for no row
        QTest::newRow("with its side") << false << "250.00" << "250.00/Z";
        // Against its side the 40.00 is booked on the credit side negated with F, and its quantity
        // column becomes -2.
        QTest::newRow("against its side") << true << "40.00" << "-40.00/F";
        QTest::newRow("below half a cent") << false << "0.004" << "";
    }
    void postApVouch()
    {
        QFETCH(bool, debit);
        QFETCH(QString, amount);
        QFETCH(QString, expected);
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q1"), debit, amount.toLatin1().constData());
        // PostApVouch returns "JZ" plus type plus id even when no row is written.
        QCOMPARE(PostApVouch(a(), QStringLiteral("P0"), QStringLiteral("Q1")), QStringLiteral("JZP0Q1"));
        // Done is reported even for the below-half-a-cent row.
        QCOMPARE(a().messages.lastText(), PostText::Done);
        KdReader r = db().Query(QStringLiteral("SELECT * FROM Ap_Detail"));
        QString got;
        // Only read when a row exists; for the 0.004 row got stays empty and must equal the empty
        // expectation.
        if (r.Next()) {
            got = r.Amount(QStringLiteral("iCAmount")).toString() + QLatin1Char('/') + r.Text(QStringLiteral("cSign"));
            QCOMPARE(r.Double(QStringLiteral("iCAmount_s")), debit ? -2.0 : 2.0);
            QCOMPARE(r.Text(QStringLiteral("cDigest")), QStringLiteral("其他应付"));
        }
        QCOMPARE(got, expected);
        // The document's check man is stamped in every case, including when nothing was booked.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cCheckMan FROM Ap_Vouch")).toString(), QStringLiteral("张三"));
    }

    // Refusals and failures leave no row, no stamp and the lock free.
    void refusedPostings_data()
    {
        // Every row inserts the same three documents, then posts only the one named by type and
        // id.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("closed");
        QTest::addColumn<QString>("error");
        // Closing through March refuses the March invoice P001; the message is the period number
        // followed by the closed-month text.
        QTest::newRow("closed month") << "01" << "P001" << 3 << QString(QStringLiteral("3") + PostText::MonthClosed);
        // P002 is dated 2027 while both sessions post in 2026.
        QTest::newRow("next year") << "01" << "P002" << 0 << PostText::NextYear;
        // S001 was added unreviewed, so its cChecker is NULL.
        QTest::newRow("not reviewed") << "26" << "S001" << 0 << PostText::NotReviewed;
        QTest::newRow("missing invoice") << "01" << "NONE" << 0 << PostText::NotFound;
        QTest::newRow("missing document") << "P0" << "NONE" << 0 << PostText::NotFound;
    }
    void refusedPostings()
    {
        QFETCH(QString, type);
        QFETCH(QString, id);
        QFETCH(int, closed);
        QFETCH(QString, error);
        addPurInvoice(QStringLiteral("P001"), {{"10.00", "10.00"}});
        addPurInvoice(QStringLiteral("P002"), {{"10.00", "10.00"}}, false, QDate(2027, 1, 5));
        addSaleInvoice(QStringLiteral("S001"), false);
        m_a->values.iLastClosedPeriod = closed;
        // Closes months both in the session and in the stored closing, so either check can refuse.
        closeMonthsThrough(db(), closed);
        QString err;
        // Type P0 goes to PostApVouch; every other type goes to PostInvoice.
        const QString result = type == QLatin1String("P0") ? PostApVouch(a(), type, id, true, &err)
                                                           : PostInvoice(a(), type, id, true, &err);
        QCOMPARE(result, QString());
        QCOMPARE(err, error);
        QCOMPARE(ledgerRows(), 0);
        // A refused posting must not stamp the purchase invoice's verifier either.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM PurBillVouch WHERE cPBVVerifier IS NOT NULL")).toInt(), 0);
    }

    // With the booking date taken from the login, a document of a closed
    // month posts into the login month.
    void loginDateBooking()
    {
        // February invoice with February closed only in the session; under style 1 it still posts.
        addPurInvoice(QStringLiteral("P001"), {{"10.00", "10.00"}}, false, QDate(2026, 2, 10));
        m_a->values.iLastClosedPeriod = 2;
        m_a->options.iRegDateStyle = 1;
        QCOMPARE(PostInvoice(a(), QStringLiteral("01"), QStringLiteral("P001"), true), QStringLiteral("JZ01P001"));
        KdReader r = db().Query(QStringLiteral("SELECT iPeriod, dRegDate, dVouchDate FROM Ap_Detail"));
        QVERIFY(r.Next());
        // The row falls into period 3 and its registration date is 2026-03-27, while dVouchDate
        // keeps the document's 2026-02-10.
        QCOMPARE(r.Int(QStringLiteral("iPeriod")), 3);
        QCOMPARE(r.Date(QStringLiteral("dRegDate")), QDate(2026, 3, 27));
        QCOMPARE(r.Date(QStringLiteral("dVouchDate")), QDate(2026, 2, 10));
    }

    // A balance cut that finds nothing decides the posting: the rows
    // written before it and the stamps are rolled back.
    void failureInTheMiddleRollsBack()
    {
        addPurInvoice(QStringLiteral("P001"), {{"10.00", "10.00"}});
        // RunPosting takes the cancel number and a body; an empty result means the body's work was
        // not committed.
        const QString result = RunPosting(a(), QStringLiteral("JZ01P001"), [&](QString &cancelNo) {
            clsDJ dj(QStringLiteral("AP"));
            dj.cVouchType = QStringLiteral("01");
            dj.cVouchID = QStringLiteral("P001");
            clsBill bill;
            // These three steps succeed, so a row and the verifier stamp exist before the failing
            // cut.
            if (!LoadBill(a(), cancelNo, dj, bill, 0, QStringLiteral("01")) || !WriteBill(a(), bill)
                || !SetVerifier(a(), dj, true))
                return false;
            // A cut of 5 against a P0 document that does not exist fails and reports NotFound.
            RemainRequest cut;
            cut.cVouchType = QStringLiteral("P0");
            cut.cVouchID = QStringLiteral("NONE");
            cut.iAmount = cut.iAmount_f = m("5");
            return UpdateRemain(a(), cut);
        });
        QCOMPARE(result, QString());
        QCOMPARE(a().messages.lastText(), PostText::NotFound);
        QCOMPARE(ledgerRows(), 0);
        // The verifier is NULL again, so the stamp was undone together with the written row.
        QVERIFY(db().Scalar(QStringLiteral("SELECT cPBVVerifier FROM PurBillVouch")).isNull());
        // A database error in the middle: the same.
        QString err;
        // Here the body reports success, yet the failed query on a missing table still yields an
        // empty result, an error text and no ledger row.
        QCOMPARE(RunPosting(
                     a(), QStringLiteral("X"),
                     [&](QString &) {
                         clsBill bill;
                         bill.cVouchType = QStringLiteral("01");
                         bill.iAmount = bill.iAmount_f = m("1");
                         WriteBill(a(), bill);
                         db().Execute(QStringLiteral("SELECT * FROM NoSuchTable"));
                         return true;
                     },
                     &err),
                 QString());
        QVERIFY(!err.isEmpty());
        QCOMPARE(ledgerRows(), 0);
    }

    // Another session's posting lock, held past the wait, refuses a posting
    // as busy; the refused one does not free it; afterwards the posting
    // goes through.
    void postingWaitsForTheLock()
    {
        addPurInvoice(QStringLiteral("P001"), {{"10.00", "10.00"}});
        {
            // Session B holds the posting lock until the end of this block.
            NamedTaskLock held(m_b->ctx, TaskLock::Posting);
            QVERIFY(held.granted());
            // Both posting kinds are refused with an empty result while the lock is held
            // elsewhere.
            QCOMPARE(PostInvoice(a(), QStringLiteral("01"), QStringLiteral("P001"), true), QString());
            QCOMPARE(PostApVouch(a(), QStringLiteral("P0"), QStringLiteral("Q1")), QString());
            // The busy message names the holding session's user.
            QCOMPARE(a().messages.lastText(), BusyRefusal(PostText::LockBusy, QStringLiteral("李四")));
            a().messages.takeAll();
            QString why;
            // With an err pointer the same busy text is returned through it.
            QCOMPARE(PostInvoice(a(), QStringLiteral("01"), QStringLiteral("P001"), true, &why), QString());
            QCOMPARE(why, BusyRefusal(PostText::LockBusy, QStringLiteral("李四")));
            // The refused postings did not release the lock B still holds.
            QVERIFY(!m_a->tasks->isLockFree(TaskLock::Posting));
            QCOMPARE(ledgerRows(), 0);
        }
        // Once the block ends and B's lock is released, the same invoice posts normally.
        QCOMPARE(PostInvoice(a(), QStringLiteral("01"), QStringLiteral("P001"), true), QStringLiteral("JZ01P001"));
    }

    // A session that lost its posting lock to another (taken for dead in
    // the middle of a long posting) rolls back instead of committing.
    void postingThatLostItsLockRollsBack()
    {
        addPurInvoice(QStringLiteral("P001"), {{"10.00", "10.00"}});
        std::unique_ptr<NamedTaskLock> thief;
        const QString result = RunPosting(a(), QStringLiteral("JZ01P001"), [&](QString &cancelNo) {
            clsDJ dj(QStringLiteral("AP"));
            dj.cVouchType = QStringLiteral("01");
            dj.cVouchID = QStringLiteral("P001");
            clsBill bill;
            // Loader and writer results are ignored; only the lock outcome decides this posting.
            LoadBill(a(), cancelNo, dj, bill, 0, QStringLiteral("01"));
            WriteBill(a(), bill);
            // Deleting A's own lock row from the system table lets B take the lock while A is
            // still inside its posting.
            m_a->system.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_TaskLock WHERE iSession_Id = ?"),
                                {m_a->tasks->sessionId()});
            thief = std::make_unique<NamedTaskLock>(m_b->ctx, TaskLock::Posting);
            // The body returns true when B got the lock, yet RunPosting must still refuse to
            // commit.
            return thief->granted();
        });
        QCOMPARE(result, QString());
        QCOMPARE(a().messages.lastText(), LockLease::lostMessage());
        QCOMPARE(ledgerRows(), 0);
        // The loser's release leaves the new holder's lock alone.
        QVERIFY(!m_a->tasks->isLockFree(TaskLock::Posting));
        // Releases B's lock so the check in cleanup finds it free.
        thief.reset();
    }

    // An invoice whose voucher was made in purchasing: its rows are linked
    // to that voucher and the result is one blank.
    void linkedPurchaseVoucher()
    {
        // The head's cClue PZ-7 names a voucher already made in purchasing.
        addPurInvoice(QStringLiteral("P001"), {{"10.00", "10.00"}}, false, QDate(2026, 3, 10), QStringLiteral("01"),
                      QStringLiteral("人民币"), 1, QStringLiteral("PZ-7"));
        // Account code 2121 carries AP in cother, and the general-ledger row ties voucher PZ-7 to
        // that code and to item X1.
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, cother) VALUES ('2121', '应付账款', 'AP')"));
        db().Execute(QStringLiteral("INSERT INTO GL_accvouch (ccode, coutno_id, ioutperiod, cItem_Class, citem_id)"
                                    " VALUES ('2121', 'PZ-7', 3, '01', 'X1')"));
        // A linked posting returns a single blank instead of its own JZ number.
        QCOMPARE(PostInvoice(a(), QStringLiteral("01"), QStringLiteral("P001"), true), QStringLiteral(" "));
        KdReader r = db().Query(QStringLiteral("SELECT cPZID, cCode, iSignSeq, cItem_Class, cItemCode FROM Ap_Detail"));
        QVERIFY(r.Next());
        // The row takes the voucher number, the account code and the item from the general-ledger
        // row; iSignSeq must be 3.
        QCOMPARE(r.Text(QStringLiteral("cPZID")) + r.Text(QStringLiteral("cCode")) + r.Text(QStringLiteral("cItemCode")),
                 QStringLiteral("PZ-72121X1"));
        QCOMPARE(r.Int(QStringLiteral("iSignSeq")), 3);

        // The link may sit on the lines only: the first line's counts.
        addPurInvoice(QStringLiteral("P002"), {{"10.00", "10.00"}, {"5.00", "5.00"}});
        // Only P002's lines get the clue PZ-8 and its head's cClue stays NULL; both of its rows
        // still carry PZ-8.
        db().Execute(QStringLiteral("UPDATE PurBillVouchs SET cClue = ? WHERE PBVID = (SELECT PBVID FROM PurBillVouch"
                                    " WHERE cPBVCode = 'P002')"),
                     {QStringLiteral("PZ-8")});
        QCOMPARE(PostInvoice(a(), QStringLiteral("01"), QStringLiteral("P002"), true), QStringLiteral(" "));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cVouchID = 'P002' AND cPZID = 'PZ-8'"))
                     .toInt(),
                 2);
        // Without a link the posting keeps its own number.
        addPurInvoice(QStringLiteral("P003"), {{"10.00", "10.00"}});
        QCOMPARE(PostInvoice(a(), QStringLiteral("01"), QStringLiteral("P003"), true), QStringLiteral("JZ01P003"));
        // Balances are checked here as well, with all three linked and unlinked postings in place.
        checkLedgerBalances(db());
    }

    // Entries without lines: nothing below half a cent in both currencies;
    // a field-by-field row may carry both sides.
    void writers()
    {
        // The whole test runs in a transaction rolled back at its end, so cleanup sees none of
        // these rows.
        KdTransaction t(db());
        clsBill bill;
        bill.cVouchType = QStringLiteral("P0");
        bill.cVouchID = QStringLiteral("W1");
        // 0.004 local and 0.003 document amount are both below half a cent, so nothing is written.
        bill.iAmount = m("0.004");
        bill.iAmount_f = m("0.003");
        WriteBill(a(), bill);
        QCOMPARE(ledgerRows(), 0);
        // Raising local to 0.005 reaches half a cent; one row is written, with iCAmount rounded to
        // 0.01 and bPrepay kept.
        bill.iAmount = m("0.005");
        bill.bPrepay = true;
        WriteBill(a(), bill);
        QCOMPARE(ledgerRows(), 1);
        ClsDetailList details;
        ClsDetail &d = details.Add(ClsDetail());
        d.cVouchType = QStringLiteral("P0");
        d.cVouchID = QStringLiteral("W2");
        // A detail row written field by field keeps both its debit 3 and its credit 1.25, and its
        // cVouchID reappears as cCoVouchID.
        d.iDAmount = d.iDAmount_f = m("3");
        d.iCAmount = d.iCAmount_f = m("1.25");
        WriteDetailList(a(), details);
        KdReader r = db().Query(QStringLiteral("SELECT * FROM Ap_Detail ORDER BY Auto_ID"));
        QVERIFY(r.Next());
        QCOMPARE(r.Amount(QStringLiteral("iCAmount")), m("0.01"));
        QCOMPARE(r.Int(QStringLiteral("bPrepay")), 1);
        QVERIFY(r.Next());
        QCOMPARE(r.Amount(QStringLiteral("iDAmount")), m("3"));
        QCOMPARE(r.Amount(QStringLiteral("iCAmount_f")), m("1.25"));
        QCOMPARE(r.Text(QStringLiteral("cCoVouchID")), QStringLiteral("W2"));
        t.rollback();
    }

    // The loader's share of a requested amount: opposite-sign lines whole,
    // then the invoice's own lines in order; more than is open is refused.
    void loadRequestedAmount_data()
    {
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("opposite line first") << QList<Line>{{"100", "100", 10}, {"-20", "-20", -2}} << "50"
                                             << QStringList{"-20.00", "70.00"};
        QTest::newRow("exactly the first line") << QList<Line>{{"60", "60"}, {"60", "60"}} << "60"
                                                << QStringList{"60.00"};
        QTest::newRow("partly settled line") << QList<Line>{{"60", "60", 1, "0", "50", "50"}, {"60", "60"}} << "30"
                                             << QStringList{"10.00", "20.00"};
        // 70 against 60 open is refused, so LoadBill returns false and no lines are read.
        QTest::newRow("more than is open") << QList<Line>{{"60", "60"}} << "70" << QStringList{};
    }
    void loadRequestedAmount()
    {
        QFETCH(QList<Line>, lines);
        QFETCH(QString, request);
        QFETCH(QStringList, expected);
        addPurInvoice(QStringLiteral("P001"), lines);
        clsDJ dj(QStringLiteral("AP"));
        dj.cVouchType = QStringLiteral("01");
        dj.cVouchID = QStringLiteral("P001");
        // The request is set in both currencies; the local-currency invoice keeps them equal.
        dj.iAmount = dj.iAmount_f = Money::fromString(request);
        clsBill bill;
        QString err;
        // Loads with cancel number HX1, rate 0 and type 9P, with an err pointer.
        const bool ok = LoadBill(a(), QStringLiteral("HX1"), dj, bill, 0, QStringLiteral("9P"), &err);
        QCOMPARE(ok, !expected.isEmpty());
        QStringList got;
        // ok guards the loop, so a refused load contributes no lines.
        for (long i = 1; ok && i <= bill.InvList->Count(); ++i)
            got << bill.InvList->item(i).iAmount_f.toString();
        QCOMPARE(got, expected);
        QCOMPARE(bill.iPeriod, 0);   // not the document's own posting
    }

    // Cuts of a payment's remainder: using it up, part of it, an opening
    // payment, and the undo of a write-off.
    void updateSettlementRemain_data()
    {
        // An empty marker sets bCancel and cuts the remainder; "UnHx" in cInvCode undoes a
        // write-off instead. Expected is iRAmount/bPrepay/cCancelMan.
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("opening");
        QTest::addColumn<QString>("remainBefore");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("expected");   // iRAmount/bPrepay/cCancelMan
        QTest::newRow("used up") << "" << false << "80" << "80" << "0.00/0/张三";
        // 80 less 30 leaves 50 and marks the payment as an advance; used up, 80 less 80 leaves 0
        // with bPrepay 0.
        QTest::newRow("partly") << "" << false << "80" << "30" << "50.00/1/张三";
        // An opening payment keeps bPrepay 1 even when used up.
        QTest::newRow("opening, used up") << "" << true << "80" << "80" << "0.00/1/张三";
        // Undo adds back and clears cCancelMan: 0 + 80 = 80, 50 + 30 = 80.
        QTest::newRow("undo of the whole") << "UnHx" << false << "0" << "80" << "80.00/0/";
        QTest::newRow("undo of a part") << "UnHx" << false << "50" << "30" << "80.00/0/";
    }
    void updateSettlementRemain()
    {
        QFETCH(QString, marker);
        QFETCH(bool, opening);
        QFETCH(QString, remainBefore);
        QFETCH(QString, amount);
        QFETCH(QString, expected);
        // cCancelMan is preset only for undo rows; iAmount is 80 and both remainders start at
        // remainBefore.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, cDwCode, iAmount,"
                                    " iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag, iPayForOther, cCancelMan)"
                                    " VALUES ('49', 'F1', 'AP', ?, 'V01', ?, ?, ?, ?, 0, ?, 0, ?)"),
                     {QDate(2026, 3, 1), mv("80"), mv("80"), QVariant::fromValue(Money::fromString(remainBefore)),
                      QVariant::fromValue(Money::fromString(remainBefore)), opening ? 1 : 0,
                      marker.isEmpty() ? QVariant() : QVariant(QStringLiteral("张三"))});
        RemainRequest req;
        req.cVouchType = QStringLiteral("49");
        req.cVouchID = QStringLiteral("F1");
        req.cInvCode = marker;
        req.bCancel = marker.isEmpty();
        req.iAmount = req.iAmount_f = Money::fromString(amount);
        QVERIFY(UpdateRemain(a(), req));
        KdReader r = db().Query(QStringLiteral("SELECT iRAmount, iRAmount_f, bPrepay, cCancelMan FROM Ap_CloseBill"));
        QVERIFY(r.Next());
        // Both remainders start equal and get equal cuts, so they must still be equal.
        QCOMPARE(r.Amount(QStringLiteral("iRAmount_f")), r.Amount(QStringLiteral("iRAmount")));
        QCOMPARE(r.Amount(QStringLiteral("iRAmount")).toString() + QLatin1Char('/')
                     + QString::number(r.Int(QStringLiteral("bPrepay"))) + QLatin1Char('/')
                     + r.Text(QStringLiteral("cCancelMan")),
                 expected);
    }

    // A given rate converts every local amount; a currency the account
    // does not keep is refused rather than converted by a guess.
    void loadAtGivenRate()
    {
        addPurInvoice(QStringLiteral("P001"), {{"10", "70"}, {"5", "35"}}, false, QDate(2026, 3, 10),
                      QStringLiteral("01"), QStringLiteral("美元"), 7);
        clsDJ dj(QStringLiteral("AP"));
        dj.cVouchType = QStringLiteral("01");
        dj.cVouchID = QStringLiteral("P001");
        clsBill unknown;
        // Loading at a given rate 7.5 throws KdError while the account has no foreigncurrency row
        // for the dollar.
        QVERIFY_THROWS_EXCEPTION(KdError, LoadBill(a(), QStringLiteral("HX1"), dj, unknown, 7.5));
        // Posting at the document's own rate still works without that row.
        QCOMPARE(PostInvoice(a(), QStringLiteral("01"), QStringLiteral("P001"), true), QStringLiteral("JZ01P001"));
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, bcal, idec) VALUES ('美元', 1, 2)"));
        clsBill bill;
        // A request of 12 takes the first line whole, 10 * 7.5 = 75, then 2 of the second, 2 * 7.5
        // = 15.
        dj.iAmount_f = m("12");
        QVERIFY(LoadBill(a(), QStringLiteral("HX1"), dj, bill, 7.5));
        QCOMPARE(bill.InvList->Count(), 2L);
        QCOMPARE(bill.InvList->item(1).iAmount, m("75"));
        QCOMPARE(bill.InvList->item(2).iAmount, m("15"));
        QCOMPARE(bill.iexchrate, 7.5);
        // Removed by hand because init does not clear foreigncurrency.
        db().Execute(QStringLiteral("DELETE FROM foreigncurrency"));
    }

    // Balance cuts of invoice lines: distribution, the local remainder on
    // the first line, settle in full of every line, and a cut larger than
    // the open lines refused.
    void updateInvoiceRemain_data()
    {
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<QString>("amount_f");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("ok");
        // Expected per line, in ID order, is settled document/settled local amount.
        QTest::addColumn<QStringList>("settled");   // per line: settled_f/settled
        // 100 over two lines of 60 settles the first fully and 40 of the second.
        QTest::newRow("100 over 60 and 60") << QList<Line>{{"60", "60"}, {"60", "60"}} << "100" << "100" << true
                                            << QStringList{"60.00/60.00", "40.00/40.00"};
        QTest::newRow("opposite line first") << QList<Line>{{"100", "100"}, {"-20", "-20"}} << "50" << "50" << true
                                             << QStringList{"70.00/70.00", "-20.00/-20.00"};
        // Local 142.02 against 2 * 71: the second line gets 71.00 and the extra 0.02 goes onto the
        // first.
        QTest::newRow("local remainder on the first line")
            << QList<Line>{{"10", "71"}, {"10", "71"}} << "20" << "142.02" << true
            << QStringList{"10.00/71.02", "10.00/71.00"};
        // A cut of 0 settles every line in full, the negative one included.
        QTest::newRow("settle in full") << QList<Line>{{"60", "60"}, {"-5", "-5"}, {"30", "30"}} << "0" << "0" << true
                                        << QStringList{"60.00/60.00", "-5.00/-5.00", "30.00/30.00"};
        // 70 against 60 open fails and the rollback leaves the line unsettled.
        QTest::newRow("more than is open") << QList<Line>{{"60", "60"}} << "70" << "70" << false
                                           << QStringList{"0.00/0.00"};
    }
    void updateInvoiceRemain()
    {
        QFETCH(QList<Line>, lines);
        QFETCH(QString, amount_f);
        QFETCH(QString, amount);
        QFETCH(bool, ok);
        QFETCH(QStringList, settled);
        addPurInvoice(QStringLiteral("P001"), lines);
        // The test commits or rolls back by UpdateRemain's result, so a refused cut leaves no
        // partial settlement.
        KdTransaction t(db());
        RemainRequest req;
        req.cVouchType = QStringLiteral("01");
        req.cVouchID = QStringLiteral("P001");
        req.iAmount_f = Money::fromString(amount_f);
        req.iAmount = Money::fromString(amount);
        QCOMPARE(UpdateRemain(a(), req), ok);
        if (ok)
            t.commit();
        else
            t.rollback();
        QStringList got;
        for (KdReader r = db().Query(QStringLiteral("SELECT iOriTotal, iTotal, dInDate FROM PurBillVouchs ORDER BY ID"));
             r.Next();) {
            got << r.Amount(QStringLiteral("iOriTotal")).toString() + QLatin1Char('/')
                       + r.Amount(QStringLiteral("iTotal")).toString();
            // A successful cut stamps dInDate with 2026-03-27 on each line.
            if (ok)
                QCOMPARE(r.Date(QStringLiteral("dInDate")), QDate(2026, 3, 27));
        }
        QCOMPARE(got, settled);
    }

    // An invoice settled when it was entered is booked as "XJ" under an
    // "HX" number: the settlements applied (kind 5, co-document the
    // invoice), their left-over parts as advances, and its unpaid lines.
    void cashSettlement_data()
    {
        QTest::addColumn<QString>("paid");              // what the invoice's line records as paid
        QTest::addColumn<QStringList>("settlements");   // type:amount
        QTest::addColumn<QString>("error");
        // Each row is iFlag, D or C by which document-currency side is non-zero, that amount, sign
        // and co-document.
        QTest::addColumn<QStringList>("rows");          // iFlag side amount sign co-document
        QTest::addColumn<QStringList>("remains");       // per settlement: iRAmount/bPrepay
        QTest::newRow("paid in full") << "1000" << QStringList{"49:1000"} << ""
                                      << QStringList{"5 D 1000.00 Z P001"} << QStringList{"0.00/0"};
        // A 1200 payment for a 1000 invoice books 1200 under kind 5 and its 200 excess as a kind 0
        // row on F1, left as an advance of 200.
        QTest::newRow("paid too much") << "1000" << QStringList{"49:1200"} << ""
                                       << QStringList{"5 D 1200.00 Z P001", "0 D 200.00 Z F1"}
                                       << QStringList{"200.00/1"};
        // Payment 1500 and refund 500 net to 1000; the refund is booked negative with F, and both
        // remainders end at 0.
        QTest::newRow("refund first") << "1000" << QStringList{"49:1500", "48:500"} << ""
                                      << QStringList{"5 D 1500.00 Z P001", "5 D -500.00 F P001"}
                                      << QStringList{"0.00/0", "0.00/0"};
        // Paid 600 of 1000: 600 applied under kind 5, the unpaid 400 booked on the credit side
        // against P001.
        QTest::newRow("partly paid") << "600" << QStringList{"49:600"} << ""
                                     << QStringList{"5 D 600.00 Z P001", "0 C 400.00 Z P001"} << QStringList{"0.00/0"};
        // The line records 600 paid but the settlement holds only 500: refused, nothing booked,
        // the remainder stays 500.
        QTest::newRow("paid more than the payments hold")
            << "600" << QStringList{"49:500"} << "发票已收付金额超过其结算单的余额，不能审核。" << QStringList{}
            << QStringList{"500.00/0"};
    }
    void cashSettlement()
    {
        QFETCH(QString, paid);
        QFETCH(QStringList, settlements);
        QFETCH(QString, error);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, remains);
        const QByteArray paidText = paid.toLatin1();
        // One line of 1000 for 10 units at 100, with paid in both settled fields.
        addPurInvoice(QStringLiteral("P001"), {{"1000", "1000", 10, "100", paidText.constData(), paidText.constData()}});
        int n = 0;
        // Settlements get ids F1, F2 in order, each tied to invoice P001.
        for (const QString &s : settlements)
            insertSettlement(db(), s.section(QLatin1Char(':'), 0, 0), QStringLiteral("F%1").arg(++n),
                             s.section(QLatin1Char(':'), 1).toLatin1().constData(), QStringLiteral("P001"));
        QString err;
        const QString result = PostInvoice(a(), QStringLiteral("01"), QStringLiteral("P001"), true, &err);
        QCOMPARE(err, error);
        // A successful cash-settled posting returns a number starting with HX; a refused one does
        // not.
        QCOMPARE(result.startsWith(QLatin1String("HX")), error.isEmpty());
        QStringList got;
        for (KdReader r = db().Query(QStringLiteral("SELECT * FROM Ap_Detail ORDER BY Auto_ID")); r.Next();) {
            // Side is decided by a non-zero debit document amount, so the negative refund row
            // still counts as debit.
            const bool debit = !r.Amount(QStringLiteral("iDAmount_f")).isZero();
            got << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(r.Int(QStringLiteral("iFlag")))
                       .arg(debit ? QLatin1Char('D') : QLatin1Char('C'))
                       .arg(r.Amount(debit ? QStringLiteral("iDAmount_f") : QStringLiteral("iCAmount_f")).toString(),
                            r.Text(QStringLiteral("cSign")), r.Text(QStringLiteral("cCoVouchID")));
            QCOMPARE(r.Text(QStringLiteral("cProcStyle")), QStringLiteral("XJ"));
            // Every row carries the HX number as its cancel number and XJ as process style.
            QCOMPARE(r.Text(QStringLiteral("cCancelNo")), result);
        }
        QCOMPARE(got, rows);
        QStringList remainsGot;
        for (KdReader r = db().Query(QStringLiteral("SELECT iRAmount, bPrepay, cCancelMan FROM Ap_CloseBill ORDER BY Auto_ID"));
             r.Next();) {
            remainsGot << r.Amount(QStringLiteral("iRAmount")).toString() + QLatin1Char('/')
                              + QString::number(r.Int(QStringLiteral("bPrepay")));
            // cCancelMan is filled on every settlement after success and stays NULL after a
            // refusal.
            QCOMPARE(r.Value(QStringLiteral("cCancelMan")).isNull(), !error.isEmpty());
        }
        QCOMPARE(remainsGot, remains);
    }

    // Balance cuts of other documents and of payments.
    void updateOtherRemain()
    {
        // Other payable document Q1 of 100 on the credit side.
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("Q1"), false, "100");
        // Payment F1 on the AP side with 80 remaining.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, cDwCode,"
                                    " iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag, iPayForOther)"
                                    " VALUES ('49', ?, 'AP', ?, 'V01', ?, ?, ?, ?, 0, ?, 0)"),
                     {QStringLiteral("F1"), QDate(2026, 3, 1), mv("80"), mv("80"), mv("80"), mv("80"), 0});
        // A payment of the same type and number F1 on the AR side, with iPayForOther 2; it must
        // stay untouched.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, cDwCode,"
                                    " iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay, bStartFlag, iPayForOther)"
                                    " VALUES ('49', ?, 'AR', ?, 'C01', ?, ?, ?, ?, 0, 0, 2)"),
                     {QStringLiteral("F1"), QDate(2026, 3, 1), mv("80"), mv("80"), mv("80"), mv("80")});
        KdTransaction t(db());
        RemainRequest doc;
        doc.cVouchType = QStringLiteral("P0");
        doc.cVouchID = QStringLiteral("Q1");
        doc.iAmount = doc.iAmount_f = m("25");
        // A cut of 25 on Q1 leaves 75, and the request's cFlag is still empty afterwards.
        QVERIFY(UpdateRemain(a(), doc));
        QVERIFY(doc.cFlag.isEmpty());
        RemainRequest pay;
        pay.cVouchType = QStringLiteral("49");
        pay.cVouchID = QStringLiteral("F1");
        pay.bCancel = true;
        // bCancel with no amount uses up the AP payment: remainder 0, bPrepay 0, cCancelMan set to
        // session A's user.
        QVERIFY(UpdateRemain(a(), pay));
        t.commit();
        KdReader v = db().Query(QStringLiteral("SELECT iRAmount, iRAmount_f, iRAmount_s FROM Ap_Vouch"));
        QVERIFY(v.Next());
        QCOMPARE(v.Amount(QStringLiteral("iRAmount_f")), m("75"));
        QCOMPARE(v.Double(QStringLiteral("iRAmount_s")), 2.0);   // no quantity decimals kept
        // Ordering by cFlag reads the AP row first and the AR row second.
        KdReader p = db().Query(QStringLiteral("SELECT cFlag, iRAmount, bPrepay, cCancelMan FROM Ap_CloseBill ORDER BY cFlag"));
        QVERIFY(p.Next());
        QCOMPARE(p.Text(QStringLiteral("cFlag")), QStringLiteral("AP"));
        QCOMPARE(p.Amount(QStringLiteral("iRAmount")), Money());
        QCOMPARE(p.Int(QStringLiteral("bPrepay")), 0);
        QCOMPARE(p.Text(QStringLiteral("cCancelMan")), QStringLiteral("张三"));
        // The other side's document of the same number is left alone.
        QVERIFY(p.Next());
        QVERIFY(p.Value(QStringLiteral("cCancelMan")).isNull());
    }
};

// Entry point that runs the TestPosting slots.
QELMAR_TEST_MAIN(TestPosting)
#include "tst_db_posting.moc"
