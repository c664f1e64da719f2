/*
 * Runs the bad-debt functions against a real account database, with no window involved.
 * `initTestCase` builds the store and opens one `EngineSession`. `init` then empties the ledger,
 * receipt and parameter tables before every test. Each test seeds rows through `addRow` and
 * `addReceipt`, calls a `BadDebts` function, and compares its result rendered as text. `db()` and
 * `ctx()` dereference the session, so they can only be used after `initTestCase` has run.
 */
#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "../ledger/ledgerfixture.h"
#include "transfers/baddebts.h"
#include "testdb.h"

#include <QApplication>

using namespace BadDebts;

// The bad debts without a window: the receivables a customer may write
// off, the ticking of the list and the request it makes, the receipt a
// recovery takes, and the query's figures.
class TestBadDebts : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // Owns the single session shared by every test; `db()` and `ctx()` would dereference null
    // before `initTestCase` creates it.
    std::unique_ptr<EngineSession> m_ap;

    KdDatabase &db() { return m_ap->account; }
    EngineContext &ctx() { return m_ap->ctx; }

    // A ledger row of a document: side, type, number, customer, sign and
    // balance as a debit (a negative text for a credit).
    void addRow(const char *side, const char *type, const QString &id, const char *customer, const char *amount,
                const char *procStyle = nullptr, int iFlag = 0, const QDate &date = QDate(2026, 3, 10))
    {
        // The sign of the text picks the side. For example, "500" fills both debit columns with
        // 500 and leaves the credits at zero, while "-30" leaves the debits at zero and puts 30
        // into both credit columns.
        const Money a = m(amount);
        const bool debit = a > Money();
        // Every row is written into period 3 with cSign 'Z'. cCancelNo and the co-document columns
        // repeat the row's own type and number. cProcStyle falls back to the type when none is
        // given.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cDwCode, cFlag, cProcStyle,"
                                    " cCancelNo, iFlag, cSign, cexch_name, dRegDate, dVouchDate, iDAmount, iDAmount_f,"
                                    " iCAmount, iCAmount_f, cCoVouchType, cCoVouchID)"
                                    " VALUES (3, ?, ?, ?, ?, ?, ?, ?, 'Z', '人民币', ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {QLatin1String(type), id, QLatin1String(customer), QLatin1String(side),
                      procStyle ? QLatin1String(procStyle) : QLatin1String(type), id, iFlag, date, date,
                      QVariant::fromValue(debit ? a : Money()), QVariant::fromValue(debit ? a : Money()),
                      QVariant::fromValue(debit ? Money() : a.abs()), QVariant::fromValue(debit ? Money() : a.abs()),
                      QLatin1String(type), id});
    }

    // Writes a type '48' AR receipt dated 2026-03-15 at rate 1. The amount, foreign amount and
    // both remaining columns all get the same balance. cCancelMan stays null unless a value is
    // passed.
    void addReceipt(const QString &id, const char *customer, const char *balance, const QVariant &cancelMan = {},
                    int payForOther = 0, const char *currency = "人民币")
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, bPrepay,"
                                    " bStartFlag, iPayForOther, cCancelMan) VALUES ('48', ?, 'AR', ?, 3, ?, ?, 1,"
                                    " ?, ?, ?, ?, 0, 0, ?, ?)"),
                     {id, QDate(2026, 3, 15), QLatin1String(customer), QString::fromUtf8(currency), mv(balance),
                      mv(balance), mv(balance), mv(balance), payForOther, cancelMan});
    }

    // Renders each document as its number and two-decimal balance, such as "S1 500.00", so one
    // comparison checks membership, order and amount together.
    static QStringList ids(const QVector<OccurDoc> &docs)
    {
        QStringList out;
        for (const OccurDoc &d : docs)
            out << d.id + QLatin1Char(' ') + d.balance.toString(2);
        return out;
    }

    // Only type, number and balance are set; every other field keeps its default.
    static OccurDoc doc(const char *type, const char *id, const char *balance)
    {
        OccurDoc d;
        d.type = QLatin1String(type);
        d.id = QLatin1String(id);
        d.balance = m(balance);
        return d;
    }

private slots:
    void initTestCase()
    {
        // The store must exist before the session connects to it.
        const QString account = m_store.accountConnectString(QStringLiteral("baddebts"));
        createEngineStore(m_store.systemConnectString(), account);
        m_ap = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
    }

    void init()
    {
        // Emptying these tables before each test stops one test's rows from reaching the next.
        // Taking the messages clears texts left by earlier calls.
        clearTables(db(), {QStringLiteral("Ap_Detail"), QStringLiteral("Ap_CloseBill"), QStringLiteral("Ar_BadPara")});
        ctx().messages.takeAll();
    }

    // Only the customer's open blue receivables of the currency, narrowed
    // by the bounds; a typed bound is a value, never SQL.
    void openReceivables_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("idFrom");
        QTest::addColumn<QString>("balanceTo");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("all") << "" << "" << "" << QStringList{"S1 500.00", "S2 80.00", "RA 70.00"};
        QTest::newRow("sales invoices") << "2" << "" << "" << QStringList{"S1 500.00", "S2 80.00"};
        QTest::newRow("receivable documents") << "R" << "" << "" << QStringList{"RA 70.00"};
        QTest::newRow("number from") << "" << "S2" << "" << QStringList{"S2 80.00"};
        // The quoted text is taken only as a lower bound on the number. It sorts after "RA" and
        // before "S1", so S1 and S2 remain, whereas a condition spliced into the SQL would have
        // listed RA as well.
        QTest::newRow("quote in a bound") << "" << "S' OR '1'='1" << "" << QStringList{"S1 500.00", "S2 80.00"};
        // S1 drops out because its 500 exceeds the bound of 100.
        QTest::newRow("balance up to") << "" << "" << "100" << QStringList{"S2 80.00", "RA 70.00"};
    }
    void openReceivables()
    {
        QFETCH(QString, family);
        QFETCH(QString, idFrom);
        QFETCH(QString, balanceTo);
        QFETCH(QStringList, listed);
        // These are the three rows that can be listed for C01. The expected lists follow their
        // dates of the 10th, 11th and 12th.
        addRow("AR", "26", QStringLiteral("S1"), "C01", "500");
        addRow("AR", "26", QStringLiteral("S2"), "C01", "80", nullptr, 0, QDate(2026, 3, 11));
        addRow("AR", "R0", QStringLiteral("RA"), "C01", "70", nullptr, 0, QDate(2026, 3, 12));
        addRow("AR", "26", QStringLiteral("S9"), "C02", "900");      // another customer
        addRow("AP", "R0", QStringLiteral("RA"), "C01", "40");       // the payables side
        addRow("AR", "26", QStringLiteral("S3"), "C01", "60", nullptr, 3);   // outside the open items
        OccurSearch s;
        s.custCode = QStringLiteral("C01");
        s.currency = QStringLiteral("人民币");
        s.family = family;
        s.idFrom = idFrom;
        // An empty text leaves the upper bound on the balance unset.
        if (!balanceTo.isEmpty())
            s.balanceTo = m(balanceTo);
        QCOMPARE(ids(OpenReceivables(ctx(), s)), listed);
    }

    // Ticking a blue row brings the document's negative rows while its
    // balance covers them; a negative row alone is refused. Only rows with
    // an amount are posted: a row ticked along has none.
    void ticking()
    {
        OccurList list;
        // Rows 1 and 2 are S1's negative rows (-30 and -90) and row 3 is a separate document.
        list.reset({doc("26", "S1", "100"), doc("26", "S1", "-30"), doc("26", "S1", "-90"), doc("R0", "RA", "70")});
        // A negative row cannot be ticked on its own.
        QCOMPARE(list.toggle(1), Text::NegativeRow);
        // Ticking S1's blue row pulls in rows 1 and 2 but not RA.
        QCOMPARE(list.toggle(0), QString());
        QVERIFY(list.rows().at(1).ticked && list.rows().at(2).ticked && !list.rows().at(3).ticked);
        // The ticked balance is 100 - 30 - 90 = -20. The amount total stays at 100 because the
        // negative rows carry no amount.
        QCOMPARE(list.tickedBalance(), m("-20"));
        QCOMPARE(list.amountTotal(), m("100"));
        QCOMPARE(list.toggle(3), QString());
        QCOMPARE(list.toggle(0), QString());      // off again: its negative rows go with it
        QVERIFY(!list.rows().at(1).ticked && list.rows().at(3).ticked);

        // Amounts must be above zero and no more than the row's balance of 70, so 70.01 is refused
        // and 70 is accepted.
        QCOMPARE(list.checkAmount(3, Money()), Text::AmountNotPositive);
        QCOMPARE(list.checkAmount(3, m("70.01")), Text::AmountOverBalance);
        QCOMPARE(list.checkAmount(3, m("70")), QString());

        list.tickAll();
        list.setAmount(3, m("30"));
        // The currency is the home one, so the request carries a rate of exactly 1.
        const clsHzfs r = list.request(ctx(), QStringLiteral("C01"), QDate(2026, 3, 20), QStringLiteral("人民币"), 0,
                                       QString(), QString());
        QCOMPARE(r.iexchrate, 1.0);
        QStringList posted;
        // `CDJs` is indexed from 1 through `Count()` inclusive.
        for (long i = 1; i <= r.CDJs.Count(); ++i)
            posted << r.CDJs.item(i).cVouchID + QLatin1Char(' ') + r.CDJs.item(i).iAmount.toString(2);
        // S1's negative rows were ticked by `tickAll` but have no amount, so only S1 and RA's
        // partial 30 are posted.
        QCOMPARE(posted, (QStringList{"S1 100.00", "RA 30.00"}));

        // Posted: the full row goes, the partial one stays with the rest and no amount.
        list.applyPosted();
        // S1's fully posted blue row leaves the list while its two negative rows stay. RA is now
        // at index 2 with 70 - 30 = 40 and no amount.
        QCOMPARE(list.rows().size(), 3);
        QCOMPARE(list.rows().at(2).doc.balance, m("40"));
        QVERIFY(!list.rows().at(2).amount);
    }

    // The picker offers the open receipts of the customer and currency;
    // OK checks the one named, whatever was typed.
    void receipts_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("taken whole") << "SK1" << "300" << "";
        // A receipt is only taken whole; an amount differing by 0.01 is refused.
        QTest::newRow("another amount") << "SK1" << "299.99" << "结算单金额不等于收回金额";
        // SK2 has an empty cancel name rather than null, and it is refused as already written off.
        QTest::newRow("written off, empty name") << "SK2" << "50" << "结算单SK2已核销";
        QTest::newRow("split row of a payment for others") << "SK3" << "40" << "";
        QTest::newRow("payment for others") << "SK4" << "40" << "结算单SK4不存在";
        QTest::newRow("another customer") << "SK5" << "40" << "结算单SK5不存在";
        QTest::newRow("other currency") << "SK6" << "40" << "结算单币种与选择的不同";
        // The quote comes back verbatim inside the refusal text, showing it was matched as a
        // number and not run as SQL.
        QTest::newRow("quote") << "SK1' OR '1'='1" << "300" << "结算单SK1' OR '1'='1不存在";
    }
    void receipts()
    {
        QFETCH(QString, id);
        QFETCH(QString, amount);
        QFETCH(QString, refusal);
        addReceipt(QStringLiteral("SK1"), "C01", "300");
        // Passing an empty string, not the null default, is what distinguishes SK2.
        addReceipt(QStringLiteral("SK2"), "C01", "50", QString(""));
        // SK3 is marked 2 for paying for others and SK4 is marked 1. The check accepts SK3 and
        // reports SK4 as not existing.
        addReceipt(QStringLiteral("SK3"), "C01", "40", {}, 2);
        addReceipt(QStringLiteral("SK4"), "C01", "40", {}, 1);
        addReceipt(QStringLiteral("SK5"), "C02", "40");
        addReceipt(QStringLiteral("SK6"), "C01", "40", {}, 0, "美元");
        // SK7 has a zero balance.
        addReceipt(QStringLiteral("SK7"), "C01", "0");
        QCOMPARE(CheckReceipt(ctx(), QStringLiteral("C01"), id, QStringLiteral("人民币"), m(amount)), refusal);
        QStringList offered;
        for (const Receipt &r : OpenReceipts(ctx(), QStringLiteral("C01"), QStringLiteral("人民币")))
            offered << r.id + QLatin1Char(' ') + r.balance.toString(2);
        // The picker lists only SK1 and SK2, whatever the check accepted.
        QCOMPARE(offered, (QStringList{"SK1 300.00", "SK2 50.00"}));
    }

    // The summary and the detail read the receivables' bad-debt rows alone,
    // cancelled ones left out, the same way every time.
    void query()
    {
        // Against empty tables, the summary reports neither rows nor parameters.
        Summary empty = ReadSummary(ctx());
        QVERIFY(!empty.anyRows && !empty.parameters);
        // Process style 9G marks an occurrence and 9H a recovery. The 120 here is the only
        // occurrence that counts, since the cancelled 7 and the payables-side 99 are left out.
        addRow("AR", "26", QStringLiteral("S1"), "C01", "-120", "9G", 0, QDate(2026, 3, 5));
        addRow("AR", "26", QStringLiteral("S2"), "C01", "-7", "9G", 3);     // cancelled
        // The recovery pair of -45 and +45 for SK1 yields a recovered total of 45 and a single
        // detail line.
        addRow("AR", "48", QStringLiteral("SK1"), "C01", "-45", "9H", 0, QDate(2026, 3, 9));
        addRow("AR", "48", QStringLiteral("SK1"), "C01", "45", "9H", 0, QDate(2026, 3, 9));
        addRow("AP", "P0", QStringLiteral("PA"), "V01", "-99", "9G");
        // This parameter row supplies the opening (500), provided (200) and remaining (625)
        // figures.
        db().Execute(QStringLiteral("INSERT INTO Ar_BadPara (iJtStyle, nQcYe, iJtAmount, iRemainAmount) VALUES (1, ?, ?, ?)"),
                     {mv("500"), mv("200"), mv("625")});
        // C01 is replaced so the detail shows its full name, 甲公司, in place of the code.
        db().Execute(QStringLiteral("DELETE FROM Customer WHERE cCusCode = 'C01'"));
        db().Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '甲公司', '甲')"));
        const Summary s = ReadSummary(ctx());
        QVERIFY(s.anyRows && s.parameters);
        QCOMPARE((QStringList{s.occurred.toString(2), s.recovered.toString(2), s.opening.toString(2),
                              s.provided.toString(2), s.remain.toString(2)}),
                 (QStringList{"120.00", "45.00", "500.00", "200.00", "625.00"}));
        QStringList lines;
        for (const DetailLine &l : ReadDetail(ctx()))
            lines << l.date.toString(Qt::ISODate) + QLatin1Char(' ') + l.customer
                         + (l.recovery ? QStringLiteral(" 收回 ") : QStringLiteral(" 发生 ")) + l.amount.toString(2);
        QCOMPARE(lines, (QStringList{"2026-03-05 甲公司 发生 120.00", "2026-03-09 甲公司 收回 45.00"}));
    }
};

QELMAR_TEST_MAIN(TestBadDebts)
#include "tst_db_baddebts.moc"
