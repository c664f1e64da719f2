/*
 * Checks the arithmetic of invoice lines, the reading of a typed tax rate and the agreement of a
 * document's figures before it is written. All cases share one engine session, made once in
 * initTestCase. Each case builds a FakeDocument with header cells and a single line, calls the
 * function under test, and then checks three things: the boolean it returned, the messages drained
 * from the context, and the cells read back as text. init drains messages first, so each case sees
 * only its own.
 */
#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "documents/documentchecks.h"
#include "documents/invoicelines.h"
#include "fakedocument.h"
#include "testdb.h"

// The line arithmetic of invoices and the agreement of a document's figures
// before it is written.
class TestInvoiceLines : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    QString m_account;
    // Made once in initTestCase and shared by every case; its price and quantity decimals are set
    // to 2 there.
    std::unique_ptr<EngineSession> m_s;

    EngineContext &ctx() { return m_s->ctx; }
    KdDatabase &db() { return m_s->account; }

    static FakeDocument line(const KdDatabase &db, const QString &type, const QStringList &head, const QStringList &cells)
    {
        FakeDocument doc(db, type);
        doc.set(head);
        doc.addLine(cells);
        return doc;
    }

    // Taking the messages empties the context, so a case that expects none compares against an
    // empty string.
    QString messages()
    {
        QStringList texts;
        for (const EngineMessage &m : ctx().messages.takeAll())
            texts << m.text;
        return texts.join(u'|');
    }

private slots:
    void initTestCase()
    {
        m_account = m_store.accountConnectString(QStringLiteral("invlines"));
        createEngineStore(m_store.systemConnectString(), m_account);
        m_s = std::make_unique<EngineSession>(m_store.systemConnectString(), m_account, QStringLiteral("张三"));
        // The expected texts in the data rows are written at two decimals.
        m_s->values.iPriceDecDgt = 2;
        m_s->values.iQuanDecDgt = 2;
        // The 美元 currency that foreignLineAtItsRate and two agreement rows put in their headers.
        db().Execute(QStringLiteral("INSERT INTO foreigncurrency (cexch_name, cexch_code, bcal, idec) VALUES"
                                    " ('美元', 'USD', 1, 4)"));
    }

    void init() { ctx().messages.takeAll(); }

    // One changed cell: the line's columns afterwards ("" = empty), or the
    // refusal's message with nothing written.
    // A typed tax rate: whole percent, halves to the even one; no number,
    // or one outside 0 to 255, is refused.
    void taxPercent()
    {
        // full-width digits as an input method gives them are digits
        const QList<std::pair<const char *, int>> taken{{"", 0},        {"13", 13},    {"12.5", 12},
                                                        {"13.5", 14},   {"1,00", 100}, {"１３", 13}};
        for (const auto &[text, expected] : taken) {
            // Starts at -1, so a call that returned true without writing a percent fails the
            // compare.
            int percent = -1;
            QVERIFY2(InvTaxPercent(QString::fromUtf8(text), &percent), text);
            QCOMPARE(percent, expected);
        }
        // Only the refusal is checked here; the percent is not compared.
        for (const char *text : {"abc", "-1", "256", "nan", "inf"}) {
            int percent = -1;
            QVERIFY2(!InvTaxPercent(QString::fromLatin1(text), &percent), text);
        }
    }

    // Cells are set before the call; field and value are what is typed; expected pairs are read
    // back as "name=text"; message is the refusal, or "" when the call must succeed.
    void calcInvLine_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("message");

        // 10 × 100.00 = 1,000.00, with tax at 17% of 170.00 and a sum of 1,170.00; original
        // columns carry thousands separators, local ones do not.
        QTest::newRow("01 by price")
            << "01" << QStringList{"iTaxRateB=17", "iPBVQuantityB=10"} << "iOriCost" << 100.0
            << QStringList{"iOriMoneyB=1,000.00", "iOriTaxPriceB=170.00", "iOriSumB=1,170.00", "iMoneyB=1000.00",
                           "iTaxPriceB=170.00", "iSumB=1170.00", "iCostB=100.00"}
            << "";
        // The price 3650 stays: 5 × 3650 = 18,250.00, tax at 13% = 2,372.50, sum 20,622.50.
        QTest::newRow("01 quantity changed keeps the price")
            << "01" << QStringList{"iTaxRateB=13", "iPBVQuantityB=4", "iOriCostB=3650", "iOriMoneyB=14,600.00"}
            << "iPBVQuantity" << 5.0 << QStringList{"iOriMoneyB=18,250.00", "iOriTaxPriceB=2,372.50",
                                                    "iOriSumB=20,622.50"}
            << "";
        // At 10% the tax comes off the sum: 10 × 100 = 1,000.00 sum, 100.00 tax, 900.00 amount.
        QTest::newRow("02 deduction rate")
            << "02" << QStringList{"iTaxRateB=10", "iPBVQuantityB=10"} << "iOriCost" << 100.0
            << QStringList{"iOriSumB=1,000.00", "iOriMoneyB=900.00", "iOriTaxPriceB=100.00", "iSumB=1000.00",
                           "iMoneyB=900.00", "iTaxPriceB=100.00"}
            << "";
        // A typed amount on an ordinary line without quantity and price is kept.
        QTest::newRow("02 amount typed alone")
            << "02" << QStringList{"iTaxRateB=10"} << "iOriSum" << 500.0
            << QStringList{"iOriSumB=500.00", "iOriMoneyB=450.00", "iOriTaxPriceB=50.00", "iPBVQuantityB="}
            << "";
        // The price includes tax: 10 × 117 = 1,170.00, split at 17% into 1,000.00 and 170.00, so
        // the unit price is 100.00.
        QTest::newRow("27 by price with tax")
            << "27" << QStringList{"iTaxRateB=17", "iQuantityB=10"} << "iTaxUnitPrice" << 117.0
            << QStringList{"iSumB=1,170.00", "iMoneyB=1,000.00", "iTaxB=170.00", "iUnitPriceB=100.00"}
            << "";
        // 17% of 1,000.00 is 170.00; the typed 170.99 is 0.99 away and is kept, giving a sum of
        // 1,170.99.
        QTest::newRow("26 tax within 1")
            << "26" << QStringList{"iTaxRateB=17", "iMoneyB=1,000.00"} << "iTax" << 170.99
            << QStringList{"iSumB=1,170.99", "iNatSumB=1170.99", "iNatTaxB=170.99"} << "";
        // 171.00 is exactly 1 away and is refused, so the sum stays empty.
        QTest::newRow("26 tax 1 away")
            << "26" << QStringList{"iTaxRateB=17", "iMoneyB=1,000.00"} << "iTax" << 171.0
            << QStringList{"iSumB="} << InvLineText::TaxTooFar;
        // Dividing -500 by 4 makes the quantity -4.00 and the price 125.00.
        QTest::newRow("amount typed negative")
            << "01" << QStringList{"iTaxRateB=0", "iPBVQuantityB=4", "iOriCostB=10"} << "iOriMoney" << -500.0
            << QStringList{"iPBVQuantityB=-4.00", "iOriCostB=125.00", "iOriSumB=-500.00"} << "";
        // 300 lies outside 0 to 255, so even the typed price stays unwritten.
        QTest::newRow("rate out of range writes nothing")
            << "01" << QStringList{"iTaxRateB=300", "iPBVQuantityB=10"} << "iOriCost" << 100.0
            << QStringList{"iOriMoneyB=", "iOriCostB="} << InvLineText::Overflow;
        QTest::newRow("rate of letters names the rate")
            << "01" << QStringList{"iTaxRateB=abc", "iPBVQuantityB=10"} << "iOriCost" << 100.0
            << QStringList{"iOriMoneyB="} << "税率必须是数字，请重新输入。";
    }

    // The header is in local currency at rate 1; the last argument is the line number.
    void calcInvLine()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, cells);
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);
        // Each expected pair is rebuilt from its key, so a mismatch shows which cell differs.
        FakeDocument doc = line(db(), type, {"cExch_NameT=人民币", "cExchRateT=1", "iExchRateT=1"}, cells);
        QCOMPARE(CalcInvLine(ctx(), type, doc, field, value, 1), message.isEmpty());
        QCOMPARE(messages(), message);
        for (const QString &e : expected)
            QCOMPARE(e.section(u'=', 0, 0) + u'=' + doc.LineText(e.section(u'=', 0, 0), 1), e);
    }

    // Local columns are the line's own amounts at the rate, the local tax
    // their difference.
    void foreignLineAtItsRate()
    {
        // 3 × 33.33 = 99.99, with 17.00 tax and a 116.99 sum; at 8.27 the local amount is 826.92
        // and the sum 967.51, so the local tax is 967.51 − 826.92 = 140.59.
        FakeDocument doc = line(db(), QStringLiteral("01"), {"cExch_NameT=美元", "cExchRateT=8.27"},
                                {"iTaxRateB=17", "iPBVQuantityB=3"});
        QVERIFY(CalcInvLine(ctx(), QStringLiteral("01"), doc, QStringLiteral("iOriCost"), 33.33, 1));
        QCOMPARE(doc.LineText(QStringLiteral("iOriMoneyB"), 1), QStringLiteral("99.99"));
        QCOMPARE(doc.LineText(QStringLiteral("iOriSumB"), 1), QStringLiteral("116.99"));
        QCOMPARE(doc.LineText(QStringLiteral("iMoneyB"), 1), QStringLiteral("826.92"));   // 99.99 x 8.27
        QCOMPARE(doc.LineText(QStringLiteral("iSumB"), 1), QStringLiteral("967.51"));     // 116.99 x 8.27
        QCOMPARE(doc.LineText(QStringLiteral("iTaxPriceB"), 1), QStringLiteral("140.59"));
    }

    // Before the checks and the save, the derived figures follow the typed
    // ones whatever path they took; contradictions are refused.
    void agreementBeforeWriting_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("head");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("expected");   // "key=" header, "1:key=" line 1
        QTest::addColumn<QString>("message");

        // The local amount is empty at rate 1, so the header amount, both balances and the line's
        // local amount all become 11,300.00.
        QTest::newRow("other local amount filled")
            << "P0" << QStringList{"cExch_NameT=人民币", "iExchRateT=1", "iAmount_fT=11,300.00", "iAmountT="}
            << QStringList{"cExch_NameB=人民币", "iExchRateB=1", "iAmount_fB=11300", "iAmountB=0"}
            << QStringList{"iAmountT=11,300.00", "iRAmount_fT=11,300.00", "iRAmountT=11,300.00",
                           "1:iAmountB=11,300.00"}
            << "";
        // The stale local 4,160.00 is 640 × 6.5; the typed 700 gives 700 × 6.5 = 4,550.00, and
        // both balances follow.
        QTest::newRow("other in dollars changed")
            << "P0"
            << QStringList{"cExch_NameT=美元", "iExchRateT=6.5", "iAmount_fT=700.00", "iAmountT=4,160.00",
                           "iRAmount_fT=640.00", "iRAmountT=4,160.00"}
            << QStringList{"cExch_NameB=美元", "iExchRateB=6.5", "iAmount_fB=700", "iAmountB=4160"}
            << QStringList{"iAmountT=4,550.00", "iRAmount_fT=700.00", "iRAmountT=4,550.00", "1:iAmountB=4,550.00"}
            << "";
        QTest::newRow("invoice quantity changed, amount stale")
            << "01" << QStringList{"cExch_NameT=人民币", "cExchRateT=1"}
            << QStringList{"iTaxRateB=13", "iPBVQuantityB=5", "iOriCostB=3650", "iOriMoneyB=14600",
                           "iOriTaxPriceB=1898", "iOriSumB=16498"}
            << QStringList{} << QStringLiteral("第1行金额与数量、单价不符，请重新输入。");
        // 3 × 33.33 = 99.99 plus 13.00 tax gives a 112.99 sum; at 6.5 the local amount is 649.94,
        // the sum 734.44, the tax 84.50 and the cost 216.65, replacing the stale local 99.99.
        QTest::newRow("invoice local amounts and sum follow")
            << "01" << QStringList{"cExch_NameT=美元", "cExchRateT=6.5"}
            << QStringList{"iTaxRateB=13", "iPBVQuantityB=3", "iOriCostB=33.33", "iOriMoneyB=99.99",
                           "iOriTaxPriceB=13.00", "iOriSumB=", "iMoneyB=99.99", "iSumB="}
            << QStringList{"1:iOriSumB=112.99", "1:iMoneyB=649.94", "1:iSumB=734.44", "1:iTaxPriceB=84.50",
                           "1:iCostB=216.65"}
            << "";
        // 13% of 100 is 13.00; the typed 14.00 is 1 away.
        QTest::newRow("invoice tax too far")
            << "01" << QStringList{"cExch_NameT=人民币", "cExchRateT=1"}
            << QStringList{"iTaxRateB=13", "iPBVQuantityB=1", "iOriCostB=100", "iOriMoneyB=100",
                           "iOriTaxPriceB=14.00"}
            << QStringList{} << InvLineText::TaxTooFar;
        QTest::newRow("ordinary split by the rate")
            << "02" << QStringList{"cExch_NameT=人民币", "cExchRateT=1"}
            << QStringList{"iTaxRateB=10", "iPBVQuantityB=10", "iOriCostB=100", "iOriSumB=1000"}
            << QStringList{"1:iOriMoneyB=900.00", "1:iOriTaxPriceB=100.00", "1:iSumB=1000.00"} << "";
    }

    void agreementBeforeWriting()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, head);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);
        FakeDocument doc = line(db(), type, head, cells);
        VouchCard card;
        card.cTypeCode = type;
        VouchFocus focus;
        QCOMPARE(AgreeDocumentAmounts(ctx(), card, doc, &focus), message.isEmpty());
        QCOMPARE(messages(), message);
        if (!message.isEmpty())
            QCOMPARE(focus.line, 1);
        for (const QString &e : expected) {
            const bool isLine = e.startsWith(QLatin1String("1:"));
            const QString key = (isLine ? e.mid(2) : e).section(u'=', 0, 0);
            const QString actual = isLine ? doc.LineText(key, 1) : doc.ItemText(key);
            QCOMPARE(key + u'=' + actual, (isLine ? e.mid(2) : e));
        }
    }
};

// No window is opened; QApplication is not needed.
QTEST_GUILESS_MAIN(TestInvoiceLines)
#include "tst_db_invoicelines.moc"
