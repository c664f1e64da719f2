#include "../ledger/ledgerfixture.h"

#include "reports/generalledger.h"

#include <QtTest>

namespace {

struct Row
{
    const char *flag;
    const char *dw;
    int period;
    const char *debit;
    const char *credit;
    const char *credit_f = "0";
    const char *currency = "人民币";
    int iFlag = 0;
};

LedgerQuery vendor(const char *code, int first, int last)
{
    LedgerQuery q;
    q.StrCXXM = QStringLiteral("cDwCode");
    q.strCX = QLatin1String(code);
    q.strExch = kAllCurrencies;
    q.IntMonth1 = first;
    q.IntMonth2 = last;
    return q;
}

// A grid line from its twelve cells given as local figures (increase,
// decrease, balance) and the two rates; foreign and quantity cells empty.
QString line(const char *month, const char *inc, const char *dec, const char *bal, const char *rate,
             const char *yearRate)
{
    return QStringList{QString::fromUtf8(month), QString(), QString(), QLatin1String(inc), QString(), QString(),
                       QLatin1String(dec), QString(), QString(), QLatin1String(bal), QLatin1String(rate),
                       QLatin1String(yearRate)}
        .join(QLatin1Char('\t'));
}

} // namespace

// The business general ledger on a small fixture ledger: vendor 01 with an
// opening document, months with and without movement, a month missing, a
// row that is no business row and one after the range; vendor 010 in US
// dollars; vendor 02 moved only before the range.
class TestGeneralLedger : public QObject
{
    Q_OBJECT

    TestStore m_store;
    LedgerSides m_sides;

    QStringList build(const LedgerQuery &q, const QString &side = QStringLiteral("AP"),
                      const GeneralLedgerOptions &options = {})
    {
        RowsSink sink;
        EngineContext &ctx = m_sides.of(side);
        if (!BuildGeneralLedger(ctx, q, sink, options))
            qWarning() << takeMessageTexts(ctx);
        return sink.rows;
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, QStringLiteral("generalledger"));
        m_sides.ap->values.iQuanDecDgt = 2;
        m_sides.ar->values.iQuanDecDgt = 2;
        KdDatabase &db = m_sides.db();
        db.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('01', '甲公司', '甲'),"
                                  " ('010', '乙公司', '乙'), ('02', '丙公司', '丙')"));
        db.Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '客户一', '客一')"));
        // An audited dispatch note of March, 4 of 10 settled (600.00 open),
        // and an unaudited sales invoice of February.
        db.Execute(QStringLiteral("INSERT INTO DispatchList (DLID, cDLCode, dDate, cCusCode, cVerifier, cexch_name)"
                                  " VALUES (1, 'D1', ?, 'C01', '审核人', '人民币')"),
                   {QDate(2026, 3, 10)});
        db.Execute(QStringLiteral("INSERT INTO DispatchLists (DLID, cInvCode, iTB, iQuantity, iSettleQuantity, iNatSum,"
                                  " iSum, bSettleAll) VALUES (1, 'I1', 0, 10, 4, ?, ?, 0)"),
                   {mv("1000"), mv("1000")});
        db.Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode, cexch_name)"
                                  " VALUES (1, '26', 'S1', ?, 'C01', '人民币')"),
                   {QDate(2026, 2, 5)});
        db.Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iNatSum, iSum)"
                                  " VALUES (1, 1, 'I1', 1, ?, ?)"),
                   {mv("200"), mv("200")});
        const Row rows[] = {
            {"AP", "01", 0, "0", "1000"},   // opening document
            {"AP", "01", 1, "100", "0"},
            {"AP", "01", 2, "0", "200"},
            {"AP", "01", 2, "50", "0"},
            {"AP", "01", 4, "150", "0"},    // a payment only: no month rate
            {"AP", "01", 5, "0", "777", "0", "人民币", 3},   // not a business row
            {"AP", "01", 6, "80", "80"},    // moves, nets to 0
            {"AP", "01", 7, "0", "999"},    // after the range
            {"AP", "010", 2, "0", "2100", "300", "USD"},
            {"AP", "02", 1, "0", "40"},
            {"AR", "C01", 3, "800", "0"},
            {"AR", "C01", 3, "0", "300"},
        };
        for (const Row &r : rows)
            db.Execute(QStringLiteral("INSERT INTO Ap_Detail (cFlag, cDwCode, iPeriod, iDAmount, iCAmount, iDAmount_f,"
                                      " iCAmount_f, cexch_name, iDAmount_s, iCAmount_s, iFlag, cVouchType, cVouchID)"
                                      " VALUES (?, ?, ?, ?, ?, 0, ?, ?, 0, 0, ?, 'P0', 'X')"),
                       {QLatin1String(r.flag), QLatin1String(r.dw), r.period, mv(r.debit), mv(r.credit),
                        mv(r.credit_f), QString::fromUtf8(r.currency), r.iFlag});
    }

    // Vendor 01, months 2 to 6: the opening of periods 0 and 1, one line
    // per month present (3 and 5 have none), rates of the month and of
    // the range so far, the total; 01 never pulls in 010.
    void monthsOfAVendor()
    {
        QCOMPARE(build(vendor("01", 2, 6)),
                 (QStringList{line("期初", "", "", "900.00", "", ""),
                              line("2", "200.00", "50.00", "1,050.00", "25.00", "25.00"),
                              line("4", "", "150.00", "900.00", "", "100.00"),
                              line("6", "80.00", "80.00", "900.00", "100.00", "100.00"),
                              line("合计", "280.00", "280.00", "900.00", "100.00", "100.00")}));
    }

    void edgesOfTheRange_data()
    {
        QTest::addColumn<LedgerQuery>("query");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("first month 1: the opening documents alone")
            << vendor("01", 1, 1)
            << QStringList{line("期初", "", "", "1,000.00", "", ""), line("1", "", "100.00", "900.00", "", ""),
                           line("合计", "", "100.00", "900.00", "", "")};
        QTest::newRow("every row before the range")
            << vendor("02", 2, 6)
            << QStringList{line("期初", "", "", "40.00", "", ""), line("合计", "", "", "40.00", "", "")};
        QTest::newRow("no ledger row at all") << vendor("99", 1, 12) << QStringList();
    }

    void edgesOfTheRange()
    {
        QFETCH(LedgerQuery, query);
        QFETCH(QStringList, rows);
        QCOMPARE(build(query), rows);
    }

    // One currency over all vendors: the foreign columns carry it, the
    // local-currency rows are left out, no opening line at balance 0.
    void oneForeignCurrency()
    {
        LedgerQuery q = vendor("", 1, 6);
        q.strExch = QStringLiteral("USD");
        const QString cells = QStringLiteral("300.00\t\t2,100.00\t\t\t\t300.00\t\t2,100.00\t\t");
        QCOMPARE(build(q), (QStringList{QStringLiteral("2\t") + cells, QStringLiteral("合计\t") + cells}));
    }

    // The receivables side: the debit is the increase; with its options the
    // unaudited February invoice joins the opening and the open part of
    // the audited March dispatch note the March increase.
    void receivablesWithOptions()
    {
        LedgerQuery q = vendor("C01", 3, 3);
        QCOMPARE(build(q, QStringLiteral("AR")),
                 (QStringList{line("3", "800.00", "300.00", "500.00", "37.50", "37.50"),
                              line("合计", "800.00", "300.00", "500.00", "37.50", "37.50")}));
        GeneralLedgerOptions options;
        options.includeDispatch = options.includeUnaudited = true;
        QCOMPARE(build(q, QStringLiteral("AR"), options),
                 (QStringList{QStringLiteral("期初\t\t\t\t\t\t\t\t1.00\t200.00\t\t"),
                              QStringLiteral("3\t\t6.00\t1,400.00\t\t\t300.00\t\t7.00\t1,300.00\t21.43\t21.43"),
                              QStringLiteral("合计\t\t6.00\t1,400.00\t\t\t300.00\t\t7.00\t1,300.00\t21.43\t21.43")}));
    }

    // Unaudited invoices and dispatch notes of the range fall into the
    // month of their own dates, not into one month line.
    void optionRowsByTheirMonth()
    {
        GeneralLedgerOptions options;
        options.includeDispatch = options.includeUnaudited = true;
        const QStringList rows = build(vendor("C01", 2, 3), QStringLiteral("AR"), options);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).split(QLatin1Char('\t')).mid(0, 4),
                 (QStringList{QStringLiteral("2"), QString(), QStringLiteral("1.00"), QStringLiteral("200.00")}));
        QCOMPARE(rows.at(1).split(QLatin1Char('\t')).mid(0, 4),
                 (QStringList{QStringLiteral("3"), QString(), QStringLiteral("6.00"), QStringLiteral("1,400.00")}));
    }

    // A column no view has never reaches the SQL text: refused with the message.
    void unknownDimensionRefused()
    {
        LedgerQuery q = vendor("01", 1, 1);
        q.StrCXXM = QStringLiteral("cDwCode; DROP TABLE Vendor");
        RowsSink sink;
        EngineContext &ctx = m_sides.of(QStringLiteral("AP"));
        QVERIFY(!BuildGeneralLedger(ctx, q, sink));
        QVERIFY(takeMessageTexts(ctx).value(0).startsWith(QStringLiteral("查询失败，请重新查询")));
        QVERIFY(m_sides.db().TableExists(QStringLiteral("Vendor")));
    }
};

QELMAR_TEST_MAIN(TestGeneralLedger)
#include "tst_db_generalledger.moc"
