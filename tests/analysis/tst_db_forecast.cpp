/*
 * Tests Forecast::compute and gridRows for the window May 2003. V01 has 700 overdue (due 04-10),
 * 300 inside the window and 999 after it; V02 has 200 inside; V03 has a payment of 1,000 not yet
 * written off. base() forecasts by vendor with vendor detail; slots change the object, detail,
 * overdue rules, unaudited flag, sort or levels and compare rows found by FLCode. With unaudited
 * documents the computation uses the work table tempSkyc, which must be gone afterwards.
 */
#include "analysesfixture.h"
#include "analysis/forecast.h"

using namespace Forecast;

// The forecast of May 2003: 北方钢铁 has an invoice of 700 due 2003-04-10,
// one of 300 due 2003-05-10 (department 0101) and one of 999 due in June;
// 南方化工 an invoice of 200 due 2003-05-20 (department 0102); 东方机电 a
// payment of 1,000 not yet written off.
class TestForecast : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    AnalysesAccount m_acc;

    static Conditions base()
    {
        Conditions c;
        c.cYcObject = c.cMxObject = QStringLiteral("供应商");
        c.dYcDate1 = QDate(2003, 5, 1);
        c.dYcDate2 = QDate(2003, 5, 31);
        return c;
    }

    QVector<Row> run(const Conditions &c) { return compute(m_acc.ctx(), c); }

    // The pointer points into the vector passed in, so callers keep that vector alive, as a local,
    // while they use it.
    static const Row *rowOf(const QVector<Row> &rows, const char *code)
    {
        for (const Row &r : rows) {
            if (r.FLCode == QLatin1String(code))
                return &r;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        m_acc.open(m_store, QStringLiteral("forecast"));
        m_acc.row("V01", "01", "F1", "01", nullptr, "700", QDate(2003, 4, 10), "01");
        m_acc.row("V01", "01", "F2", "01", nullptr, "300", QDate(2003, 5, 10), "0101");
        m_acc.row("V01", "01", "F3", "01", nullptr, "999", QDate(2003, 6, 5), "0101");
        m_acc.row("V02", "01", "F4", "01", nullptr, "200", QDate(2003, 5, 20), "0102");
        m_acc.payment("V03", "K1", QDate(2003, 5, 12), "1000");
    }

    void overdueWindow_data()
    {
        QTest::addColumn<bool>("past");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("total");
        // Unlimited overdue takes 700 + 300. With 15 days, 04-10 becomes 04-25, before 05-01, so
        // the 700 drops. With 25 days, 05-05 is inside the window. Without overdue amounts only
        // the 300 remains; the June 999 never counts.
        QTest::newRow("overdue without a limit") << true << 0 << QStringLiteral("1000");
        QTest::newRow("15 days: 04-25 is before the first date") << true << 15 << QStringLiteral("300");
        QTest::newRow("25 days: 05-05 is not") << true << 25 << QStringLiteral("1000");
        QTest::newRow("no overdue amounts") << false << 0 << QStringLiteral("300");
    }

    void overdueWindow()
    {
        QFETCH(bool, past);
        QFETCH(int, days);
        QFETCH(QString, total);
        Conditions c = base();
        c.bPast = past;
        c.iDays = days;
        const QVector<Row> rows = run(c);
        const Row *v01 = rowOf(rows, "V01");
        QVERIFY(v01);
        QCOMPARE(v01->sums.Total, m(total));
        // V01 has only invoices, so its goods sum equals its total.
        QCOMPARE(v01->sums.Hk, m(total));
    }

    void unauditedPayment()
    {
        Conditions c = base();
        // V03 has only the unaudited payment, so it has no row unless bInc is set.
        QVERIFY(!rowOf(run(c), "V03"));
        c.bInc = true;
        const QVector<Row> rows = run(c);
        const Row *v03 = rowOf(rows, "V03");
        QVERIFY(v03);
        // The payment lowers the total and appears positive as a prepayment.
        QCOMPARE(v03->sums.Total, m("-1000"));
        QCOMPARE(v03->sums.Pre, m("1000"));
        QCOMPARE(rowOf(rows, "V02")->sums.Hk, m("200"));
        // The work table goes with the computation.
        QVERIFY(!m_acc.db().TableExists(QStringLiteral("tempSkyc")));
    }

    // The largest total first, from the ledger's own statement and from
    // the work table with unaudited documents.
    void topByTotal_data()
    {
        QTest::addColumn<bool>("unaudited");
        QTest::newRow("ledger") << false;
        QTest::newRow("with unaudited documents") << true;
    }

    void topByTotal()
    {
        QFETCH(bool, unaudited);
        Conditions c = base();
        c.bInc = unaudited;
        // Sort 1, descending, with one row kept: V01's 1,000 leads in both cases. Ascending, the
        // smallest is V02's 200, or V03's −1,000 once unaudited documents are included.
        c.iSort = 1;
        c.descending = true;
        c.iNum = 1;
        const QVector<Row> rows = run(c);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).FLCode, QStringLiteral("V01"));
        c.descending = false;
        QCOMPARE(run(c).at(0).FLCode, unaudited ? QStringLiteral("V03") : QStringLiteral("V02"));
    }

    // Each object's and detail's name is the one of its code, whichever
    // table holds it.
    void namesOfEachObject_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("rows");
        // Adds a case whose forecast object and detail object are the same.
        const auto same = [](const char *object, const QStringList &rows) {
            QTest::newRow(object) << QString::fromUtf8(object) << QString::fromUtf8(object) << rows;
        };
        same("供应商", {QStringLiteral("V01|北方钢铁|V01|北方钢铁|1000"), QStringLiteral("V02|南方化工|V02|南方化工|200")});
        // A single class, so 700 + 300 + 200 = 1200; the same sum holds for the one employee and
        // the one inventory below.
        same("供应商分类", {QStringLiteral("01|国内|01|国内|1200")});
        // Each department keeps its own rows: 01 has the overdue 700, 0101 the 300, 0102 the 200.
        same("部门", {QStringLiteral("01|采购部|01|采购部|700"), QStringLiteral("0101|采购一组|0101|采购一组|300"),
                      QStringLiteral("0102|采购二组|0102|采购二组|200")});
        same("业务员", {QStringLiteral("P1|王明|P1|王明|1200")});
        same("存货", {QStringLiteral("I1|钢板|I1|钢板|1200")});
        QTest::newRow("供应商 by 部门") << QStringLiteral("供应商") << QStringLiteral("部门")
                                      << QStringList{QStringLiteral("V01|北方钢铁|01|采购部|700"),
                                                     QStringLiteral("V01|北方钢铁|0101|采购一组|300"),
                                                     QStringLiteral("V02|南方化工|0102|采购二组|200")};
    }

    void namesOfEachObject()
    {
        QFETCH(QString, object);
        QFETCH(QString, detail);
        QFETCH(QStringList, rows);
        Conditions c = base();
        c.cYcObject = object;
        c.cMxObject = detail;
        QStringList got;
        for (const Row &r : run(c))
            got << QStringList{r.FLCode, r.FLName, r.MXCode, r.MXName, r.sums.Total.toString(0)}.join(QLatin1Char('|'));
        QCOMPARE(got, rows);
    }

    // A detail code keeps restricting by the detail object's own column
    // when the detail columns are folded away.
    void detailCodeWithoutDetail()
    {
        // Only F2 is in department 0101, so V01 keeps 300 although the department columns are not
        // shown.
        Conditions c = base();
        c.cMxObject = QStringLiteral("部门");
        c.MXCode1 = QStringLiteral("0101");
        c.bDetail = false;
        const QVector<Row> rows = run(c);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).FLCode, QStringLiteral("V01"));
        QCOMPARE(rows.at(0).sums.Total, m("300"));
    }

    void kindsLeftOut()
    {
        Conditions c = base();
        // Without goods V01 has nothing left.
        c.bHk = false;
        QVERIFY(rowOf(run(c), "V01") == nullptr);
    }

    // Detail 部门 with documents: each department's documents, its 小计,
    // the vendor's 小计 over its departments, and the 合计.
    void gridSubtotals()
    {
        Conditions c = base();
        c.cMxObject = QStringLiteral("部门");
        // Shows the documents under each department.
        c.bOpen = true;
        const QVector<QStringList> grid = gridRows(c, run(c), true, 2);
        QStringList firstCells;
        for (const QStringList &r : grid)
            firstCells << r.at(0) + QLatin1Char('|') + r.at(1) + QLatin1Char('|') + r.at(3);
        QCOMPARE(firstCells, (QStringList{QStringLiteral("V01|北方钢铁|采购部"), QStringLiteral("V01|北方钢铁|小计"),
                                          QStringLiteral("V01|北方钢铁|采购一组"), QStringLiteral("V01|北方钢铁|小计"),
                                          QStringLiteral("V01|小计|"), QStringLiteral("V02|南方化工|采购二组"),
                                          QStringLiteral("V02|南方化工|小计"), QStringLiteral("V02|小计|"),
                                          QStringLiteral("合计||")}));
        // The vendor subtotal 700 + 300; the final total adds V02's 200.
        QCOMPARE(grid.at(4).at(13), QStringLiteral("1,000.00"));
        QCOMPARE(grid.last().at(13), QStringLiteral("1,200.00"));
        // A document row shows its own amount even when its total is zero elsewhere.
        QCOMPARE(grid.at(0).at(5), QStringLiteral("F1"));
        QCOMPARE(grid.at(0).at(10), QStringLiteral("700.00"));

        // No rows give no grid, not even a total row.
        QVERIFY(gridRows(c, {}, true, 2).isEmpty());
    }

    void levels()
    {
        QCOMPARE(levelEntries(m_acc.ctx(), QStringLiteral("Department")),
                 (QStringList{QStringLiteral("第一级[2位]"), QStringLiteral("第二级[4位]")}));
        // Department level 1 to 1: 采购部 sums its subtree into one row per vendor.
        Conditions c = base();
        c.cYcObject = QStringLiteral("部门");
        // With levels 1 to 1, departments 0101 and 0102 are summed under their first-level code
        // 01.
        c.iLvl1 = c.iLvl2 = 1;
        const QVector<Row> rows = run(c);
        const Row *dept = rowOf(rows, "01");
        QVERIFY(dept);
        QCOMPARE(dept->iGrd, 1);
    }
};

QELMAR_TEST_MAIN(TestForecast)
#include "tst_db_forecast.moc"
