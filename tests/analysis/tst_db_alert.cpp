/*
 * Tests Ap_Proc_Alert, the payables due-date alert, on one account that initTestCase fills once
 * for every slot: audited invoices A001 and A002, the unaudited U3 and a negative invoice R4. Each
 * slot copies base() for 2026-03-27, changes a few conditions, then checks either the listed
 * voucher IDs in the order returned or the grid made by gridRows. Conditions that cannot be used,
 * such as a non-numeric amount, an unknown flag or an impossible date, are expected to throw
 * KdError.
 */
#include "analysesfixture.h"
#include "analysis/alert.h"

using namespace Alert;

// The alert on 2026-03-27: 北方钢铁's invoice A001 of 500 (2026-02-01, 30
// days, discount within 10) and 南方化工's A002 of 300 (2026-03-20, the
// same terms), both audited; 东方机电's U3 of 90 not audited.
class TestAlert : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    AnalysesAccount m_acc;

    // The cases below show what these choices do: iCheck 1 lists the audited A001 and A002, iCheck
    // 2 only the unaudited U3, and iBill 1 lists nothing.
    static Conditions base()
    {
        Conditions c;
        c.cFlag = QStringLiteral("AP");
        c.dCurDate = QStringLiteral("2026-03-27");
        c.iCheck = 1;
        c.iBill = 3;
        return c;
    }

    // IDs keep the order Ap_Proc_Alert returns them in, so every comparison also checks that A001
    // comes before A002.
    QStringList listed(const Conditions &c)
    {
        QStringList ids;
        for (const Row &r : Ap_Proc_Alert(m_acc.ctx(), c))
            ids << r.cVouchID;
        return ids;
    }

private slots:
    void initTestCase()
    {
        m_acc.open(m_store, QStringLiteral("alert"));
        // The last argument is null only for U3, which the cases treat as the unaudited invoice.
        m_acc.invoice(1, "V01", "A001", QDate(2026, 2, 1), "500", "P30", "李四");
        m_acc.invoice(2, "V02", "A002", QDate(2026, 3, 20), "300", "P30", "李四");
        m_acc.invoice(3, "V03", "U3", QDate(2026, 3, 1), "90", "P30", nullptr);
        // Only A001 and A002 also get a row through row(), with the same amount and date as their
        // invoice.
        m_acc.row("V01", "01", "A001", "01", nullptr, "500", QDate(2026, 2, 1));
        m_acc.row("V02", "01", "A002", "01", nullptr, "300", QDate(2026, 3, 20));
        // A red invoice of V01 falling due with A001: a credit, never listed.
        m_acc.invoice(4, "V01", "R4", QDate(2026, 2, 1), "-200", "P30", "李四");
        // R4 is marked negative by direct SQL after it is created. It shares A001's date and
        // terms, yet no case lists it.
        m_acc.db().Execute(QStringLiteral("UPDATE PurBillVouch SET bNegative = 1 WHERE PBVID = 4"));
    }

    void dueWithinDays_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("check");
        QTest::addColumn<QStringList>("ids");
        const QString a1 = QStringLiteral("A001"), a2 = QStringLiteral("A002"), u3 = QStringLiteral("U3");
        // From 03-27: A001 fell due on 03-03 and A002 falls due on 04-19 (03-20 plus 30 days), so
        // 10 days reach only A001 and 23 days reach both. Discount ends are 02-11 and 03-30, so 0
        // days lists only A001 and 3 days reach 03-30.
        QTest::newRow("credit, 10 days") << 0 << 10 << 1 << QStringList{a1};
        QTest::newRow("credit, 23 days reach 04-19") << 0 << 23 << 1 << QStringList{a1, a2};
        QTest::newRow("discount, today") << 1 << 0 << 1 << QStringList{a1};
        QTest::newRow("discount, 3 days reach 03-30") << 1 << 3 << 1 << QStringList{a1, a2};
        QTest::newRow("unaudited only") << 0 << 10 << 2 << QStringList{u3};
    }

    void dueWithinDays()
    {
        QFETCH(int, type);
        QFETCH(int, days);
        QFETCH(int, check);
        QFETCH(QStringList, ids);
        Conditions c = base();
        c.iAlertType = type;
        c.iAlertDays = days;
        c.iCheck = check;
        QCOMPARE(listed(c), ids);
    }

    void conditionsNarrow()
    {
        Conditions c = base();
        c.iAlertDays = 30;
        // Equal lower and upper vendor codes pick a single vendor.
        c.cDwCode1 = c.cDwCode2 = QStringLiteral("V02");
        QCOMPARE(listed(c), QStringList{QStringLiteral("A002")});
        c = base();
        c.iAlertDays = 30;
        // A lower amount of 400 keeps A001 (500) and drops A002 (300).
        c.iRAmount1 = QStringLiteral("400");
        QCOMPARE(listed(c), QStringList{QStringLiteral("A001")});
        c.iRAmount1 = QStringLiteral("4x");
        QVERIFY_THROWS_EXCEPTION(KdError, listed(c));
        c = base();
        c.iBill = 1;    // no voucher made yet
        QVERIFY(listed(c).isEmpty());
    }

    // On the payables side what we owe a vendor is its credit used: 500 of a
    // line of 1,000 is the level from 50 % up.
    void listWithLevelAndTotal()
    {
        Conditions c = base();
        c.iAlertDays = 30;
        // Two data rows, one per vendor, and a total row.
        const QVector<QStringList> grid = gridRows(m_acc.ctx(), Ap_Proc_Alert(m_acc.ctx(), c));
        QCOMPARE(grid.size(), 3);
        // V01 has a credit line, so its row carries a 17th cell with the level; V02's row has no
        // line and one cell fewer.
        QCOMPARE(grid.at(0).size(), 17);
        // A001's due date is 02-01 plus 30 days.
        QCOMPARE(grid.at(0).at(14), QStringLiteral("2026-03-03"));
        QCOMPARE(grid.at(0).at(16), QStringLiteral("50以上"));
        QCOMPARE(grid.at(1).size(), 16);        // no credit line
        const QStringList total = grid.at(2);
        QCOMPARE(total.at(0), QStringLiteral("合计"));
        // Each of the last four cells sums 500 + 300; R4 adds nothing.
        QCOMPARE(total.mid(9), (QStringList(4, QStringLiteral("800.00"))));

        // With 0 days and vendor V01 only, the grid is A001 and the total.
        c.iAlertDays = 0;
        c.cDwCode1 = QStringLiteral("V01");
        QCOMPARE(gridRows(m_acc.ctx(), Ap_Proc_Alert(m_acc.ctx(), c)).size(), 2);
    }

    void badConditionsFail()
    {
        Conditions c = base();
        c.cFlag = QStringLiteral("XX");
        QVERIFY_THROWS_EXCEPTION(KdError, Ap_Proc_Alert(m_acc.ctx(), c));
        c = base();
        // February has no 30th, so the date text is rejected.
        c.dCurDate = QStringLiteral("2026-02-30");
        QVERIFY_THROWS_EXCEPTION(KdError, Ap_Proc_Alert(m_acc.ctx(), c));
    }
};

QELMAR_TEST_MAIN(TestAlert)
#include "tst_db_alert.moc"
