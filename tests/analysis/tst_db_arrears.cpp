/*
 * Tests Arrears::computeRows and gridRows, boundOf, GetLastBusiness and Alert's alarm levels on
 * one account filled in initTestCase. That account holds posted rows for three vendors in
 * departments 0101, 0102 and 02, one row after the cut-off and one unaudited invoice. Each row's
 * qk is hk + ysk − skd, that is goods plus payable documents minus prepayments. Each slot copies
 * base(), changes one condition and compares object codes, money parts or formatted grid cells.
 * lastBusiness adds an invoice and deletes it again from both invoice tables.
 */
#include "analysesfixture.h"
#include "analysis/alert.h"
#include "analysis/arrears.h"

using namespace Arrears;

// The arrears at 2026-03-27: 北方钢铁 owes 500 of goods and 200 of a
// payable document and has paid 100 in advance (600 of a line of 1,000);
// 南方化工 300 of goods without a credit line; 东方机电 only a prepayment of 50.
class TestArrears : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    AnalysesAccount m_acc;

    // Only the cut-off is set. The remaining defaults include payable documents and prepayments,
    // as componentsMakeTheArrears shows by turning them off, and leave unaudited documents out.
    static Conditions base()
    {
        Conditions c;
        c.cutOff = QDate(2026, 3, 27);
        return c;
    }

    QVector<Row> run(const Conditions &c) { return computeRows(m_acc.ctx(), c); }

    // fl is each row's grouping code: the vendor code by default, the department code when
    // dimension is 4.
    static QStringList codes(const QVector<Row> &rows)
    {
        QStringList out;
        for (const Row &r : rows)
            out << r.fl;
        return out;
    }

private slots:
    void initTestCase()
    {
        m_acc.open(m_store, QStringLiteral("arrears"));
        const QDate d(2026, 3, 1);
        // Type 49 rows carry their amount in the fifth argument rather than the sixth. The tests
        // count them as prepayments (skd) and subtract them.
        m_acc.row("V01", "01", "F1", "01", nullptr, "500", d, "0101");
        m_acc.row("V01", "P1", "Y1", "P1", nullptr, "200", d, "0101");
        m_acc.row("V01", "49", "K1", "49", "100", nullptr, d, "0101");
        m_acc.row("V02", "01", "F2", "01", nullptr, "300", d, "0102");
        m_acc.row("V03", "49", "K3", "49", "50", nullptr, d, "02");
        // After the cut-off: never.
        m_acc.row("V02", "01", "F9", "01", nullptr, "900", QDate(2026, 3, 28), "0102");
        // Not audited: an invoice of 60 of 南方化工.
        m_acc.invoice(1, "V02", "U1", QDate(2026, 3, 20), "60", "P30", nullptr);
    }

    void alarmLevels_data()
    {
        // Levels are 0-50 and 50以上. A ratio of exactly 0.5 goes to the upper level, 3.0 stays in
        // the open top level, and a negative ratio gets no level.
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("level");
        QTest::newRow("exactly 50 %") << 0.5 << QStringLiteral("50以上");
        QTest::newRow("just below") << 0.4999 << QStringLiteral("0-50");
        QTest::newRow("open upper level") << 3.0 << QStringLiteral("50以上");
        QTest::newRow("negative") << -0.1 << QString();
    }

    void alarmLevels()
    {
        QFETCH(double, ratio);
        QFETCH(QString, level);
        QCOMPARE(Alert::GetAlarmLevel(m_acc.ctx(), ratio), level);
        // Checked in each case, so the level table read by GetAlarmLevel is present for every
        // ratio.
        QVERIFY(Alert::GetAlarmLevels(m_acc.ctx()));
    }

    void componentsMakeTheArrears()
    {
        const QVector<Row> rows = run(base());
        QCOMPARE(codes(rows), (QStringList{QStringLiteral("V01"), QStringLiteral("V02"), QStringLiteral("V03")}));
        const Row &v01 = rows.at(0);
        QCOMPARE(v01.hk, m("500"));
        QCOMPARE(v01.ysk, m("200"));
        QCOMPARE(v01.skd, m("100"));
        // For V01: 500 + 200 − 100 = 600. V03 has only a prepayment of 50, so its arrears are −50.
        QCOMPARE(v01.qk, v01.hk + v01.ysk - v01.skd);
        QCOMPARE(rows.at(2).qk, m("-50"));

        Conditions goodsOnly = base();
        goodsOnly.ysk = goodsOnly.skd = false;
        // With payable documents and prepayments off, V01 keeps only its goods.
        QCOMPARE(run(goodsOnly).at(0).qk, m("500"));
    }

    void topAndOrder_data()
    {
        QTest::addColumn<bool>("highest");
        QTest::addColumn<QStringList>("expected");
        // Arrears are V01 600, V02 300 and V03 −50, and count 2 keeps two rows: descending gives
        // V01 and V02, ascending gives V03 and V02.
        QTest::newRow("高") << true << QStringList{QStringLiteral("V01"), QStringLiteral("V02")};
        QTest::newRow("低: a prepayment alone comes first") << false << QStringList{QStringLiteral("V03"), QStringLiteral("V02")};
    }

    void topAndOrder()
    {
        QFETCH(bool, highest);
        QFETCH(QStringList, expected);
        Conditions c = base();
        c.highest = highest;
        c.count = 2;
        QCOMPARE(codes(run(c)), expected);
    }

    // The range tests an object's whole figure: 300 posted and 60 unaudited
    // are 360, inside 350 to 400, though neither part is.
    void rangeAfterGrouping()
    {
        Conditions c = base();
        // Neither V02's posted 300 nor its unaudited 60 lies in 350–400, so the filter must act on
        // the summed figure.
        c.low = boundOf(QStringLiteral("350"));
        c.high = boundOf(QStringLiteral("400"));
        QVERIFY(run(c).isEmpty());
        c.unaudited = true;
        const QVector<Row> rows = run(c);
        QCOMPARE(codes(rows), QStringList{QStringLiteral("V02")});
        QCOMPARE(rows.at(0).qk, m("360"));
    }

    void boundsAreNumbers()
    {
        // A bare minus sign and empty text mean no bound. Text that is not a number throws KdError
        // instead of being used.
        QVERIFY(!boundOf(QStringLiteral("-")).has_value());
        QVERIFY(!boundOf(QString()).has_value());
        QVERIFY_THROWS_EXCEPTION(KdError, boundOf(QStringLiteral("0) OR (1=1")));
    }

    void creditFilter()
    {
        Conditions c = base();
        c.creditFilter = CreditFilter::Over;
        // V01's 600 stays within its 1,000 line, and V03's −50 does not exceed a zero line.
        QCOMPARE(codes(run(c)), QStringList{QStringLiteral("V02")});   // 300 over a line of 0
        c.creditFilter = CreditFilter::Within;
        QCOMPARE(codes(run(c)), (QStringList{QStringLiteral("V01"), QStringLiteral("V03")}));
    }

    // A department takes the departments below it.
    void departmentPrefix()
    {
        Conditions c = base();
        // Dimension 4 groups by department. Code 01 matches 0101 and 0102 as a prefix but not
        // V03's 02, while 0102 matches only itself.
        c.dimension = 4;
        c.selCode = QStringLiteral("01");
        QCOMPARE(codes(run(c)), (QStringList{QStringLiteral("0101"), QStringLiteral("0102")}));
        c.selCode = QStringLiteral("0102");
        QCOMPARE(codes(run(c)), QStringList{QStringLiteral("0102")});
    }

    void gridCells()
    {
        Conditions c = base();
        c.alarm = true;
        const QVector<QStringList> grid = gridRows(m_acc.ctx(), c, run(c));
        // Three vendor rows and the total row.
        QCOMPARE(grid.size(), 4);
        const QStringList v01 = grid.at(0);
        QCOMPARE(v01.size(), 14);
        QCOMPARE(v01.mid(4, 3), (QStringList{QStringLiteral("600.00"), QStringLiteral("1,000.00"), QStringLiteral("400.00")}));
        QCOMPARE(v01.at(12), QStringLiteral("-16.67"));
        // 600 of a 1,000 line is a ratio of 0.6, above 0.5.
        QCOMPARE(v01.at(13), QStringLiteral("50以上"));
        // Credit line 0: no line and no level; the credit left is -QK.
        const QStringList v02 = grid.at(1);
        QCOMPARE(v02.at(5), QString());
        QCOMPARE(v02.at(6), QStringLiteral("-300.00"));
        QCOMPARE(v02.at(13), QString());
        const QStringList total = grid.last();
        QCOMPARE(total.at(0), QStringLiteral("总计"));
        // 600 + 300 − 50 = 850.
        QCOMPARE(total.at(4), QStringLiteral("850.00"));
        // The prepayments of 100 and 50.
        QCOMPARE(total.at(11), QStringLiteral("150.00"));

        c.selCode = QStringLiteral("V99");
        // A code that matches no object gives an empty grid, without even a total row.
        QVERIFY(gridRows(m_acc.ctx(), c, run(c)).isEmpty());
    }

    void lastBusiness()
    {
        // Invoice 2 is V01's latest invoice; nothing is settled, so settleDate stays invalid.
        m_acc.invoice(2, "V01", "A2", QDate(2026, 3, 5), "80", "P30", "李四");
        const LastBusiness last = GetLastBusiness(m_acc.ctx(), QStringLiteral("V01"), {}, false);
        QCOMPARE(last.invoiceDate, QDate(2026, 3, 5));
        QCOMPARE(last.invoiceAmount, m("80"));
        QVERIFY(!last.settleDate.isValid());
        // The unaudited invoice of 南方化工 counts only when asked.
        QVERIFY(!GetLastBusiness(m_acc.ctx(), QStringLiteral("V02"), {}, false).invoiceDate.isValid());
        QCOMPARE(GetLastBusiness(m_acc.ctx(), QStringLiteral("V02"), {}, true).invoiceAmount, m("60"));
        // Removes invoice 2 from both invoice tables.
        m_acc.db().Execute(QStringLiteral("DELETE FROM PurBillVouch WHERE PBVID = 2"));
        m_acc.db().Execute(QStringLiteral("DELETE FROM PurBillVouchs WHERE PBVID = 2"));
    }
};

QELMAR_TEST_MAIN(TestArrears)
#include "tst_db_arrears.moc"
