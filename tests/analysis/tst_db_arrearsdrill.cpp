/*
 * Tests ArrearsDrill and two lookup helpers on an account with V01's goods, payable document and
 * prepayment in department 0101, V02's goods in 0102, and one district. SetArrearsConditions
 * chooses a side's code column and table. FillArrearsFlexGrid takes those conditions and a list of
 * (code, name) list rows and breaks each row down by counterparty. CopyArrearsFlexGrid turns the
 * raw cells into display text with a grand total. SumDetailByKind returns month movement sums by
 * kind.
 */
#include "analysesfixture.h"
#include "analysis/analysislookups.h"
#include "analysis/arrearsdrill.h"

using namespace ArrearsDrill;

// The breakdown of an arrears list by counterparty and the display copy,
// on the arrears account: department 0101 has 北方钢铁's 600, department
// 0102 南方化工's 300; and the movement sums of the ledger.
class TestArrearsDrill : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    AnalysesAccount m_acc;

    // Same cut-off as the arrears tests, so the figures match: V01 owes 600 and V02 300.
    static Arrears::Conditions base()
    {
        Arrears::Conditions c;
        c.cutOff = QDate(2026, 3, 27);
        return c;
    }

private slots:
    void initTestCase()
    {
        m_acc.open(m_store, QStringLiteral("arrearsdrill"));
        const QDate d(2026, 3, 1);
        m_acc.row("V01", "01", "F1", "01", nullptr, "500", d, "0101");
        m_acc.row("V01", "P1", "Y1", "P1", nullptr, "200", d, "0101");
        m_acc.row("V01", "49", "K1", "49", "100", nullptr, d, "0101");
        m_acc.row("V02", "01", "F2", "01", nullptr, "300", d, "0102");
        m_acc.db().Execute(QStringLiteral("INSERT INTO DistrictClass (cDCCode, cDCName) VALUES ('01', '华北')"));
    }

    void conditionsBySide()
    {
        // The department side reads cDepCode from Department.
        const DrillConditions d = SetArrearsConditions(m_acc.ctx(), Department, QStringLiteral("01"));
        QCOMPARE(d.strcode, QStringLiteral("cDepCode"));
        QCOMPARE(d.strcodeT, QStringLiteral("Department"));
        // The payables side reads vendors, also month by month.
        QCOMPARE(SetArrearsMonthConditions(m_acc.ctx(), CounterpartyClass, {}, 3).strcodeT, QStringLiteral("Vendor"));
        // Side 7 is not a known side, and its kind comes back as −1.
        QCOMPARE(SetArrearsConditions(m_acc.ctx(), 7, {}).kind, -1);
    }

    // Department 01 takes both groups below it once per list row.
    void breakdownByCounterparty()
    {
        const DrillConditions d = SetArrearsConditions(m_acc.ctx(), Department, {});
        // Each pair is one list row. The result is V01's row and 采购一组's subtotal, then V02's row
        // and 采购二组's subtotal, four rows in all.
        const QVector<QStringList> rows = FillArrearsFlexGrid(
            m_acc.ctx(), base(), d, {{QStringLiteral("0101"), QStringLiteral("采购一组")}, {QStringLiteral("0102"), QStringLiteral("采购二组")}});
        QCOMPARE(rows.size(), 4);
        // Raw amounts keep their unformatted text, such as " 600". The copy below turns them into
        // "900.00" style.
        QCOMPARE(rows.at(0).mid(0, 3), (QStringList{QStringLiteral("V01"), QStringLiteral("北方钢铁"), QStringLiteral(" 600")}));
        QCOMPARE(rows.at(0).at(5), QStringLiteral("83.33%"));
        QCOMPARE(rows.at(1).at(1), QStringLiteral("采购一组  小计:"));
        QCOMPARE(rows.at(3).at(2), QStringLiteral(" 300"));

        const QVector<QStringList> shown = CopyArrearsFlexGrid(0, true, rows);
        QCOMPARE(shown.last().at(1), QStringLiteral("总  计："));
        // 600 + 300; adding the subtotals would count each amount twice.
        QCOMPARE(shown.last().at(2), QStringLiteral("900.00"));       // subtotals not counted
        QCOMPARE(shown.at(0).at(4), QStringLiteral("400.00"));        // the credit left of 1,000
        QCOMPARE(CopyArrearsFlexGrid(9, false, rows).first().at(0), QStringLiteral("0102"));
    }

    void goodsByInventory()
    {
        const QVector<QStringList> rows = FillInvGoodsFlexGrid(m_acc.ctx(), base(), SetArrearsConditions(m_acc.ctx(), Counterparty, {}),
                                                               {{QStringLiteral("V01"), QStringLiteral("北方钢铁")}});
        // Only V01's type 01 goods of 500 reach inventory I1; the payable document and prepayment
        // do not.
        QCOMPARE(rows.at(0).mid(0, 3), (QStringList{QStringLiteral("I1"), QStringLiteral("钢板"), QStringLiteral(" 500")}));
        QCOMPARE(rows.at(0).at(5), QStringLiteral("100.00%"));
    }

    void lookups()
    {
        QCOMPARE(Analysis::GetTypeNameByCode(m_acc.ctx(), QStringLiteral("49")), QStringLiteral("付款单"));
        // The district is inserted in initTestCase; the unknown code 02 gives an empty name.
        QCOMPARE(Analysis::GetDistrictCodeByName(m_acc.ctx(), QStringLiteral("华北")), QStringLiteral("01"));
        QCOMPARE(Analysis::GetDistrictNameByCode(m_acc.ctx(), QStringLiteral("02")), QString());
    }

    void movementSums_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sum");
        // For March: kind 0 is 100 − (500 + 200 + 300) = −900; kind 1 is 500 + 200 + 300; kind 4
        // is the two 01 invoices, 500 + 300; kind 6 is the P1 document of 200.
        QTest::newRow("0: debit minus credit, also here") << 0 << QStringLiteral("-900");
        QTest::newRow("1: raised by invoices and documents") << 1 << QStringLiteral("1000");
        QTest::newRow("4: invoices") << 4 << QStringLiteral("800");
        QTest::newRow("6: other documents") << 6 << QStringLiteral("200");
    }

    void movementSums()
    {
        QFETCH(int, kind);
        QFETCH(QString, sum);
        Analysis::MovementQuery q;
        q.kind = kind;
        q.month1 = q.month2 = 3;
        QCOMPARE(Analysis::SumDetailByKind(m_acc.ctx(), q), m(sum));
    }
};

QELMAR_TEST_MAIN(TestArrearsDrill)
#include "tst_db_arrearsdrill.moc"
