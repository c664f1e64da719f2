#include "detailledgerfixture.h"

#include "reports/statement.h"

// Statements of account on the fixture ledger: opening, movements and
// closing balance per vendor, the netting of open items, the item bounds.
class TestStatement : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    KeptRows build(const LedgerQuery &query, bool settled = true)
    {
        KeptRows kept;
        EngineContext &ctx = m_sides.of(QStringLiteral("AP"));
        ctx.messages.takeAll();
        if (!Statement::Build(ctx, query, kept, {settled}))
            qWarning() << messageTexts(ctx);
        return kept;
    }

    static QStringList labels(const KeptRows &kept)
    {
        QStringList out;
        for (const QStringList &row : kept.rows)
            out << row.value(StatementCol::Code) + QLatin1Char(' ')
                       + (row.value(StatementCol::VID).isEmpty() ? row.value(StatementCol::Digest).trimmed()
                                                                  : row.value(StatementCol::VID));
        return out;
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, QStringLiteral("statement"));
        insertReportArchives(m_sides.db());
        insertPayablesLedger(m_sides.db());
    }

    // Opening balance, each booked operation, closing balance; a vendor
    // whose opening nets to nothing starts from zero; one with only
    // movements of no amount shows nothing at all. The statement lists
    // the prepayment set against payables too.
    void openingAndClosingBalances()
    {
        const KeptRows kept = build(febToMarch());
        QCOMPARE(labels(kept), (QStringList{
            u"V01 期初余额:"_qs, u"V01 P002"_qs, u"V01 F001"_qs, u"V01 P003"_qs, u"V01 期末余额:"_qs,
            u"V010 P020"_qs, u"V010 期末余额:"_qs,
            u"V02 P010"_qs, u"V02 F009"_qs, u"V02 期末余额:"_qs,
            u"V04 P100"_qs, u"V04 P100"_qs, u"V04 期末余额:"_qs,
            u"V05 F200"_qs, u"V05 F200"_qs, u"V05 期末余额:"_qs}));
        const QStringList opening = kept.rows.at(0);
        QCOMPARE(opening.value(StatementCol::Name), u"甲"_qs);
        QCOMPARE(opening.value(StatementCol::IncAmount), u"1,000.00"_qs);
        QCOMPARE(opening.size(), 15);
        const QStringList p002 = kept.rows.at(1);
        // Month and day as every ledger shows them: two digits.
        QCOMPARE(p002.mid(0, 2), (QStringList{u"02"_qs, u"05"_qs}));
        QCOMPARE(p002.value(StatementCol::VType), u"专用发票"_qs);
        QCOMPARE(p002.value(StatementCol::IncAmount), u"500.00"_qs);
        QCOMPARE(p002.value(17), u"1,500.00"_qs);          // the running balance rides along
        QCOMPARE(kept.rows.at(2).value(StatementCol::DecAmount), u"400.00"_qs);
        const QStringList p003 = kept.rows.at(3);
        QCOMPARE(p003.value(StatementCol::Rate), u"7.00"_qs);
        QCOMPARE(p003.value(StatementCol::IncFor), u"20.00"_qs);
        const QStringList closing = kept.rows.at(4);
        QCOMPARE(closing.value(StatementCol::IncAmount), u"1,240.00"_qs);
        QCOMPARE(closing.value(StatementCol::IncFor), u"20.00"_qs);
        QCOMPARE(kept.where(StatementCol::Code, u"V02"_qs).last().value(StatementCol::IncAmount), u"220.00"_qs);
        QCOMPARE(kept.where(StatementCol::Code, u"V010"_qs).last().value(StatementCol::IncAmount), u"60.00"_qs);

        // An opening balance and no movement: the same balance twice.
        LedgerQuery april = febToMarch();
        april.IntMonth1 = april.IntMonth2 = 4;
        april.strCX = QStringLiteral("V01");
        const KeptRows quiet = build(april);
        QCOMPARE(labels(quiet), (QStringList{u"V01 期初余额:"_qs, u"V01 期末余额:"_qs}));
        QCOMPARE(quiet.rows.at(1).value(StatementCol::IncAmount), u"1,240.00"_qs);
    }

    // Without settled documents one row per open item, its amounts netted
    // onto the side they lean to, a refunded payment's too. The closing
    // balance moves by 600 either way.
    void nettedOpenItems()
    {
        LedgerQuery q = febToMarch();
        q.strCX = QStringLiteral("V04 V05");
        q.bCXFW = true;
        const KeptRows kept = build(q, false);
        QCOMPARE(labels(kept), (QStringList{u"V04 P100"_qs, u"V04 期末余额:"_qs, u"V05 F200"_qs, u"V05 期末余额:"_qs}));
        QCOMPARE(kept.rows.at(0).value(StatementCol::IncAmount), u"600.00"_qs);
        QCOMPARE(kept.rows.at(0).value(StatementCol::DecAmount), QString());
        QCOMPARE(kept.rows.at(2).value(StatementCol::IncAmount), u"600.00"_qs);
        QCOMPARE(kept.rows.at(2).value(StatementCol::DecAmount), QString());
        QCOMPARE(kept.rows.at(1).value(StatementCol::IncAmount), u"600.00"_qs);
        QCOMPARE(kept.rows.at(3).value(StatementCol::IncAmount), u"600.00"_qs);

        // An entry chosen in the window's combo narrows the range to it.
        q.chosenItem = QStringLiteral("V05");
        QCOMPARE(labels(build(q, false)), (QStringList{u"V05 F200"_qs, u"V05 期末余额:"_qs}));
    }

    // A partly paid foreign invoice nets into one row named by the invoice
    // itself and dated by its latest movement, the payment settled against
    // it lowering its increase in the local and the foreign cells alike.
    void nettedRowKeepsItsDocument()
    {
        const LedgerRow rows[] = {
            {"V03", 4, "2026-04-02", "01", "P031", "0", "2000", "美元发票", "D1", "", "美元", "250", 8},
            {"V03", 4, "2026-04-20", "49", "F031", "870", "0", "部分付款", "D1", "", "美元", "108.75", 8, "01", "P031"},
        };
        for (const LedgerRow &row : rows)
            insertLedgerRow(m_sides.db(), QStringLiteral("AP"), row);
        LedgerQuery q = febToMarch();
        q.IntMonth1 = q.IntMonth2 = 4;
        q.strCX = QStringLiteral("V03");
        const KeptRows kept = build(q, false);
        QCOMPARE(labels(kept), (QStringList{u"V03 P031"_qs, u"V03 期末余额:"_qs}));
        const QStringList item = kept.rows.at(0);
        QCOMPARE(item.mid(0, 2), (QStringList{u"04"_qs, u"20"_qs}));
        QCOMPARE(item.value(StatementCol::Digest), u"美元发票"_qs);
        QCOMPARE(item.value(StatementCol::VType), u"专用发票"_qs);
        QCOMPARE(item.value(StatementCol::IncAmount), u"1,130.00"_qs);
        QCOMPARE(item.value(StatementCol::IncFor), u"141.25"_qs);
        QCOMPARE(item.value(StatementCol::DecAmount), QString());
        QCOMPARE(item.value(StatementCol::DecFor), QString());
        QCOMPARE(kept.rows.at(1).value(StatementCol::IncAmount), u"1,130.00"_qs);
        QCOMPARE(kept.rows.at(1).value(StatementCol::IncFor), u"141.25"_qs);
    }

    // A payment of a month against an invoice of an earlier one: a decrease
    // of the payment's amount, standing at the payment's date after the
    // month's earlier invoice.
    void paymentAgainstEarlierInvoice()
    {
        const LedgerRow rows[] = {
            {"V03", 1, "2026-01-15", "01", "PI101", "0", "5000", "期初发票"},
            {"V03", 5, "2026-05-05", "01", "PI102", "0", "300", "五月发票"},
            {"V03", 5, "2026-05-10", "49", "F101", "5000", "0", "付款", "D1", "", "人民币", "0", 1, "01", "PI101"},
        };
        for (const LedgerRow &row : rows)
            insertLedgerRow(m_sides.db(), QStringLiteral("AP"), row);
        LedgerQuery q = febToMarch();
        q.IntMonth1 = q.IntMonth2 = 5;
        q.strCX = QStringLiteral("V03");
        const KeptRows kept = build(q, false);
        QCOMPARE(labels(kept), (QStringList{u"V03 期初余额:"_qs, u"V03 PI102"_qs, u"V03 PI101"_qs, u"V03 期末余额:"_qs}));
        const QStringList payment = kept.rows.at(2);
        QCOMPARE(payment.mid(0, 2), (QStringList{u"05"_qs, u"10"_qs}));
        QCOMPARE(payment.value(StatementCol::IncAmount), QString());
        QCOMPARE(payment.value(StatementCol::DecAmount), u"5,000.00"_qs);
        m_sides.db().Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cCoVouchID IN ('PI101', 'PI102')"));
    }

    // A single class code takes the classes below it; a range compares
    // codes as text, so 0102 lies outside 01 to 0101.
    void itemBounds_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("range");
        QTest::addColumn<QStringList>("vendors");
        QTest::newRow("class") << u"cDwCCode"_qs << u"01"_qs << false << QStringList{u"V01"_qs, u"V02"_qs};
        QTest::newRow("class range") << u"cDwCCode"_qs << u"01 0101"_qs << true << QStringList{u"V01"_qs};
        QTest::newRow("vendor") << u"cDwCode"_qs << u"V01"_qs << false << QStringList{u"V01"_qs};
        QTest::newRow("department") << u"cDeptCode"_qs << u"D2"_qs << false << QStringList{u"V01"_qs};
    }
    void itemBounds()
    {
        QFETCH(QString, item);
        QFETCH(QString, filter);
        QFETCH(bool, range);
        QFETCH(QStringList, vendors);
        LedgerQuery q = febToMarch();
        q.StrCXXM = item;
        q.strCX = filter;
        q.bCXFW = range;
        QStringList listed;
        for (const QStringList &row : build(q).rows)
            if (row.value(StatementCol::Digest).startsWith(u"期末余额"_qs))
                listed << row.value(StatementCol::Code);
        QCOMPARE(listed, vendors);
    }

    // One currency: its rows only, the balances in it.
    void oneCurrency()
    {
        LedgerQuery q = febToMarch();
        q.strExch = u"美元"_qs;
        const KeptRows kept = build(q);
        QCOMPARE(labels(kept), (QStringList{u"V01 P003"_qs, u"V01 期末余额:"_qs}));
        QCOMPARE(kept.rows.at(1).value(StatementCol::IncFor), u"20.00"_qs);
    }
};

QELMAR_TEST_MAIN(TestStatement)
#include "tst_db_statement.moc"
