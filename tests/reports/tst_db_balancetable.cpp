#include "../ledger/ledgerfixture.h"

#include "kit/kderror.h"
#include "reports/balancetable.h"
#include "reports/queryitems.h"

#include <QtTest>

namespace {

// A ledger row of the fixture: local amounts, and a foreign amount in its currency.
struct Row
{
    const char *flag;
    const char *dw;
    const char *dept;
    int period;
    const char *debit;
    const char *credit;
    const char *credit_f = "0";
    const char *currency = "人民币";
    double credit_s = 0;
    int iFlag = 0;
};

LedgerQuery byVendor()
{
    LedgerQuery q;
    q.StrCXXM = q.StrMXXM = QStringLiteral("cDwCode");
    q.FLName = q.MXName = QStringLiteral("cDwName");
    q.strExch = kAllCurrencies;
    q.IntMonth1 = q.IntMonth2 = 3;
    return q;
}

// A sink that loses its connection, as it were, after the first row.
class FailingSink : public RowsSink
{
public:
    void addRow(const QString &tabText) override
    {
        if (!rows.isEmpty())
            throw KdError(QStringLiteral("数据库连接已断开：server closed the connection"));
        RowsSink::addRow(tabText);
    }
};

QString line(const QString &code, const QString &name, const QStringList &cells)
{
    return code + QLatin1Char('\t') + name + QLatin1Char('\t') + cells.join(QLatin1Char('\t'));
}

// The twelve cells from the local figures (opening, increase, decrease,
// closing), foreign and quantity empty.
QStringList local(const char *open, const char *inc, const char *dec, const char *close)
{
    return {QString(), QString(), QLatin1String(open), QString(), QString(), QLatin1String(inc),
            QString(), QString(), QLatin1String(dec), QString(), QString(), QLatin1String(close)};
}

} // namespace

// The business balance table on a fixture ledger of period 3: opening rows,
// rows before, in and after the period, a foreign-currency row, a local row
// with a foreign amount filled, a quantity-only row, two vendors sharing a
// name, codes 01 and 010, departments 01 > 0101 and 02.
class TestBalanceTable : public QObject
{
    Q_OBJECT

    TestStore m_store;
    LedgerSides m_sides;

    QStringList build(const LedgerQuery &q, const QString &side = QStringLiteral("AP"))
    {
        RowsSink sink;
        EngineContext &ctx = m_sides.of(side);
        const bool ok = BuildBalanceTable(ctx, q, sink);
        if (!ok)
            qWarning() << takeMessageTexts(ctx);
        return sink.rows;
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, QStringLiteral("balancetable"));
        m_sides.ap->values.iQuanDecDgt = 2;
        m_sides.ar->values.iQuanDecDgt = 2;
        KdDatabase &db = m_sides.db();
        const struct
        {
            const char *code, *name, *abb;
        } vendors[] = {{"01", "甲公司", "甲"}, {"010", "乙公司", "乙"}, {"02", "丙公司", "同名"},
                       {"03", "丁公司", "同名"}, {"04", "戊公司", "量"}};
        for (const auto &v : vendors)
            db.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES (?, ?, ?)"),
                       {QLatin1String(v.code), QString::fromUtf8(v.name), QString::fromUtf8(v.abb)});
        db.Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES ('C01', '客户一', '客一'),"
                                  " ('C02', '客户二', '同名客'), ('C03', '客户三', '同名客')"));
        // Dispatch lists: audited (10 sent, 4 settled: 60 % open; one line
        // settled in full), unaudited; an unaudited sales invoice before the period.
        db.Execute(QStringLiteral("INSERT INTO DispatchList (DLID, cDLCode, dDate, cCusCode, cVerifier, cexch_name)"
                                  " VALUES (1, 'D1', ?, 'C01', '审核人', '人民币'), (2, 'D2', ?, 'C01', NULL, '人民币'),"
                                  " (3, 'D3', ?, 'C02', '审核人', '人民币')"),
                   {QDate(2026, 3, 10), QDate(2026, 3, 11), QDate(2026, 3, 12)});
        db.Execute(QStringLiteral("INSERT INTO DispatchLists (DLID, cInvCode, iTB, iQuantity, iSettleQuantity, iNatSum,"
                                  " iSum, bSettleAll) VALUES (1, 'I1', 0, 10, 4, ?, ?, 0), (1, 'I1', 0, 5, 5, ?, ?, 0),"
                                  " (2, 'I1', 0, 1, 0, ?, ?, 0), (3, 'I1', 0, 2, 0, ?, ?, 0)"),
                   {mv("1000"), mv("1000"), mv("500"), mv("500"), mv("70"), mv("70"), mv("90"), mv("90")});
        db.Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode, cexch_name)"
                                  " VALUES (1, '26', 'S1', ?, 'C01', '人民币')"),
                   {QDate(2026, 2, 5)});
        db.Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iNatSum, iSum)"
                                  " VALUES (1, 1, 'I1', 1, ?, ?)"),
                   {mv("200"), mv("200")});
        for (const auto &d : {std::pair{"01", "总部"}, std::pair{"0101", "采购部"}, std::pair{"02", "销售部"}})
            db.Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES (?, ?)"),
                       {QLatin1String(d.first), QString::fromUtf8(d.second)});
        const Row rows[] = {
            {"AP", "01", "0101", 0, "0", "1000"},
            {"AP", "01", "01", 2, "100", "0"},
            {"AP", "01", "0101", 3, "0", "500"},
            {"AP", "01", "0101", 3, "200", "0"},
            {"AP", "01", "0101", 4, "0", "999"},                       // after the period
            {"AP", "01", "0101", 3, "0", "777", "0", "人民币", 0, 3},   // not a business row
            {"AP", "010", "02", 3, "0", "2100", "300", "USD"},
            {"AP", "010", "02", 3, "0", "50", "50"},                    // local: its foreign amount counts nowhere
            {"AP", "02", "02", 3, "0", "40"},
            {"AP", "03", "02", 3, "0", "60"},
            {"AP", "04", "02", 3, "0", "0", "0", "人民币", 5},         // quantity only: not shown
            {"AR", "C01", "02", 3, "800", "0"},
            {"AR", "C01", "02", 3, "0", "300"},
            {"AR", "C03", "02", 3, "50", "0"},
        };
        for (const Row &r : rows)
            db.Execute(QStringLiteral("INSERT INTO Ap_Detail (cFlag, cDwCode, cDeptCode, iPeriod, iDAmount, iCAmount,"
                                      " iDAmount_f, iCAmount_f, cexch_name, iDAmount_s, iCAmount_s, iFlag, cVouchType,"
                                      " cVouchID) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, 0, ?, ?, 'P0', 'X')"),
                       {QLatin1String(r.flag), QLatin1String(r.dw), QLatin1String(r.dept), r.period, mv(r.debit),
                        mv(r.credit), mv(r.credit_f), QString::fromUtf8(r.currency), r.credit_s, r.iFlag});
    }

    // Per vendor: the credit is the increase, the debit the decrease,
    // closing = opening + increase - decrease; a row of the local currency
    // adds nothing to the foreign columns; a quantity-only line is left out
    // but counts in the total.
    void figuresPerVendorAndTotal()
    {
        const QStringList rows = build(byVendor());
        const QStringList expected{
            line(QStringLiteral("01"), QStringLiteral("甲"), local("900.00", "500.00", "200.00", "1,200.00")),
            line(QStringLiteral("010"), QStringLiteral("乙"),
                 {QString(), QString(), QString(), QStringLiteral("300.00"), QString(), QStringLiteral("2,150.00"),
                  QString(), QString(), QString(), QStringLiteral("300.00"), QString(), QStringLiteral("2,150.00")}),
            line(QStringLiteral("02"), QStringLiteral("同名"), local("", "40.00", "", "40.00")),
            line(QStringLiteral("03"), QStringLiteral("同名"), local("", "60.00", "", "60.00")),
            line(QStringLiteral(" 合计: "), QString(),
                 {QString(), QString(), QStringLiteral("900.00"), QStringLiteral("300.00"), QStringLiteral("5.00"),
                  QStringLiteral("2,750.00"), QString(), QString(), QStringLiteral("200.00"),
                  QStringLiteral("300.00"), QStringLiteral("5.00"), QStringLiteral("3,450.00")})};
        QCOMPARE(rows, expected);
    }

    // The receivables side: the debit is the increase (本期应收).
    void receivablesSide()
    {
        const QStringList rows = build(byVendor(), QStringLiteral("AR"));
        QCOMPARE(rows.value(0), line(QStringLiteral("C01"), QStringLiteral("客一"), local("", "800.00", "300.00", "500.00")));
        QCOMPARE(rows.size(), 3);
    }

    // The receivables side's include options: the open part of audited
    // dispatch lines as increase (and quantity), unaudited invoices before
    // the period in the opening (with their quantity); customers sharing a name stay apart.
    void receivablesIncludeOptions()
    {
        BalanceOptions options;
        options.includeDispatch = options.includeUnaudited = true;
        RowsSink sink;
        QVERIFY(BuildBalanceTable(m_sides.of(QStringLiteral("AR")), byVendor(), sink, options));
        QCOMPARE(sink.rows, (QStringList{
                                line(QStringLiteral("C01"), QStringLiteral("客一"),
                                     {QString(), QStringLiteral("1.00"), QStringLiteral("200.00"), QString(),
                                      QStringLiteral("6.00"), QStringLiteral("1,400.00"), QString(), QString(),
                                      QStringLiteral("300.00"), QString(), QStringLiteral("7.00"), QStringLiteral("1,300.00")}),
                                line(QStringLiteral("C02"), QStringLiteral("同名客"),
                                     {QString(), QString(), QString(), QString(), QStringLiteral("2.00"),
                                      QStringLiteral("90.00"), QString(), QString(), QString(), QString(),
                                      QStringLiteral("2.00"), QStringLiteral("90.00")}),
                                line(QStringLiteral("C03"), QStringLiteral("同名客"), local("", "50.00", "", "50.00")),
                                line(QStringLiteral(" 合计: "), QString(),
                                     {QString(), QStringLiteral("1.00"), QStringLiteral("200.00"), QString(),
                                      QStringLiteral("8.00"), QStringLiteral("1,540.00"), QString(), QString(),
                                      QStringLiteral("300.00"), QString(), QStringLiteral("9.00"), QStringLiteral("1,440.00")})}));
    }

    // A vendor code chosen, in range mode or not, is that vendor alone: 01
    // never pulls in 010.
    void codeNeverPullsInALongerCode_data()
    {
        QTest::addColumn<bool>("range");
        QTest::addColumn<QString>("strCX");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("one vendor") << false << "01" << "" << QStringList{"01", " 合计: "};
        QTest::newRow("range, 01 chosen") << true << "01 03" << "01" << QStringList{"01", " 合计: "};
        QTest::newRow("range 01-010") << true << "01 010" << "" << QStringList{"01", "010", " 合计: "};
        QTest::newRow("range from 02") << true << "02 " << "" << QStringList{"02", "03", " 合计: "};
        QTest::newRow("range to 01") << true << " 01" << "" << QStringList{"01", " 合计: "};
    }
    void codeNeverPullsInALongerCode()
    {
        QFETCH(bool, range);
        QFETCH(QString, strCX);
        QFETCH(QString, chosen);
        QFETCH(QStringList, codes);
        LedgerQuery q = byVendor();
        q.bCXFW = range;
        q.strCX = strCX;
        q.chosenItem = chosen;
        QStringList shown;
        for (const QString &row : build(q))
            shown << row.section(QLatin1Char('\t'), 0, 0);
        QCOMPARE(shown, codes);
    }

    // Department 01 covers its sub-department 0101 (not 02); per department
    // the vendor lines then "小计: " + code; summary mode one line per
    // department under its code. Vendors sharing a name stay apart.
    void departmentsWithSubtotals()
    {
        LedgerQuery q = byVendor();
        q.StrCXXM = QStringLiteral("cDeptCode");
        q.FLName = QStringLiteral("cDepName");
        q.strCX = QStringLiteral("01");
        q.bMX = true;
        const QStringList detail = build(q);
        QCOMPARE(detail, (QStringList{
                             line(QStringLiteral("01"), QStringLiteral("甲"), local("-100.00", "", "", "-100.00")),
                             line(QStringLiteral("小计: 01"), QStringLiteral("总部"), local("-100.00", "", "", "-100.00")),
                             line(QStringLiteral("01"), QStringLiteral("甲"), local("1,000.00", "500.00", "200.00", "1,300.00")),
                             line(QStringLiteral("小计: 0101"), QStringLiteral("采购部"),
                                  local("1,000.00", "500.00", "200.00", "1,300.00")),
                             line(QStringLiteral(" 合计: "), QString(), local("900.00", "500.00", "200.00", "1,200.00"))}));
        q.bMX = false;
        QStringList summary;
        for (const QString &row : build(q))
            summary << row.section(QLatin1Char('\t'), 0, 1);
        QCOMPARE(summary, (QStringList{"01\t总部", "0101\t采购部", " 合计: \t"}));

        q.strCX = QStringLiteral("02");
        q.bMX = true;
        QStringList names;
        for (const QString &row : build(q))
            names << row.section(QLatin1Char('\t'), 0, 1);
        QCOMPARE(names, (QStringList{"010\t乙", "02\t同名", "03\t同名", "小计: 02\t销售部", " 合计: \t"}));
    }

    // The closing-balance range: bounds read as numbers (digit grouping
    // too); a line outside is left out of its subtotal and the total.
    void balanceRange()
    {
        LedgerQuery q = byVendor();
        q.StrYE1 = QStringLiteral("50");
        q.StrYE2 = QStringLiteral("1,500");
        QStringList codes;
        for (const QString &row : build(q))
            codes << row.section(QLatin1Char('\t'), 0, 0);
        QCOMPARE(codes, (QStringList{"01", "03", " 合计: "}));
        QCOMPARE(build(q).constLast(), line(QStringLiteral(" 合计: "), QString(), local("900.00", "560.00", "200.00", "1,260.00")));
    }

    // One currency: only its rows.
    void oneCurrency()
    {
        LedgerQuery q = byVendor();
        q.strExch = QStringLiteral("USD");
        const QStringList rows = build(q);
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.at(0).startsWith(QStringLiteral("010\t乙\t\t\t\t300.00\t\t2,100.00")));
    }

    // No rows in the range: nothing, not even a total.
    void nothingInRange()
    {
        LedgerQuery q = byVendor();
        q.IntMonth1 = q.IntMonth2 = 1;
        q.strCX = QStringLiteral("02");
        QCOMPARE(build(q), QStringList());
    }

    // An object gone from its archive keeps its line, named "已被删除".
    void deletedObject()
    {
        KdDatabase &db = m_sides.db();
        db.Execute(QStringLiteral("INSERT INTO Ap_Detail (cFlag, cDwCode, iPeriod, iDAmount, iCAmount, iDAmount_f,"
                                  " iCAmount_f, cexch_name, iDAmount_s, iCAmount_s, iFlag, cVouchType, cVouchID)"
                                  " VALUES ('AP', '99', 3, 0, ?, 0, 0, '人民币', 0, 0, 0, 'P0', 'GONE')"),
                   {mv("7")});
        LedgerQuery q = byVendor();
        q.strCX = QStringLiteral("99");
        const QStringList rows = build(q);
        db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cVouchID = 'GONE'"));
        QCOMPARE(rows.value(0), line(QStringLiteral("99"), QStringLiteral("已被删除"), local("", "7.00", "", "7.00")));
    }

    // A failure halfway keeps nothing of the report and says so.
    void failureLeavesNothing()
    {
        FailingSink sink;
        EngineContext &ctx = m_sides.of(QStringLiteral("AP"));
        QVERIFY(!BuildBalanceTable(ctx, byVendor(), sink));
        QCOMPARE(sink.rows, QStringList());
        const QStringList messages = takeMessageTexts(ctx);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().startsWith(QStringLiteral("查询失败，请重新查询")));
        QVERIFY(messages.first().contains(QStringLiteral("数据库连接已断开")));
    }

    // A column no view has never reaches the SQL text.
    void unknownDimensionRefused()
    {
        LedgerQuery q = byVendor();
        q.StrCXXM = QStringLiteral("cDwCode; DROP TABLE Vendor");
        RowsSink sink;
        EngineContext &ctx = m_sides.of(QStringLiteral("AP"));
        QVERIFY(!BuildBalanceTable(ctx, q, sink));
        takeMessageTexts(ctx);
        QVERIFY(m_sides.db().TableExists(QStringLiteral("Vendor")));
    }
};

QELMAR_TEST_MAIN(TestBalanceTable)
#include "tst_db_balancetable.moc"
