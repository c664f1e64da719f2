#include "../common/testmoney.h"
#include "settlement/payselect.h"

#include <QtTest>

// The selection list's rows without a database: taking and dropping rows,
// the discount, the negative lines paid out of their document, the typed
// amounts and their refusals.
class TestPaySelectList : public QObject
{
    Q_OBJECT

private:
    // Rows "doc:balance[:dDISC]" of vendor V01.
    static SelectPayList list(const QStringList &rows)
    {
        SelectPayList l;
        for (const QString &row : rows) {
            const QStringList p = row.split(QLatin1Char(':'));
            PayRow r;
            r.dwCode = QStringLiteral("V01");
            r.type = QStringLiteral("P0");
            r.vouchId = p.at(0);
            r.balance = m(p.at(1));
            if (p.size() > 2)
                r.discAvail = m(p.at(2).mid(1));
            l.rows << r;
        }
        return l;
    }

    static QStringList paid(const SelectPayList &l)
    {
        QStringList out;
        for (const PayRow &r : l.rows)
            out << (r.pay ? r.pay->toString(2) : QString()) + (r.disc ? QStringLiteral("+") + r.disc->toString(2) : QString());
        return out;
    }

private slots:
    void selectAndRebalance()
    {
        // discount 5.00 on 100.00: payment 95.00; a typed discount of 10.00 gives 90.00
        SelectPayList l = list({"A:100:d5"});
        l.SelectRow(0, true);
        QCOMPARE(paid(l), QStringList{"95.00+5.00"});
        QVERIFY(l.ValidateCell(0, true, QStringLiteral("10")).isEmpty());
        QCOMPARE(paid(l), QStringList{"90.00+10.00"});

        // paid 100.00 with a negative line of -30.00: 70.00 in all
        l = list({"A:100", "A:-30", "B:-20"});
        l.SelectAll(true);
        QCOMPARE(paid(l), (QStringList{"100.00", "-30.00", ""}));
        QCOMPARE(l.SumPayments(), m("70"));
        // paying the positive line 20.00 only: the negative line takes -20.00
        QVERIFY(l.ValidateCell(0, false, QStringLiteral("20")).isEmpty());
        QCOMPARE(paid(l), (QStringList{"20.00", "-20.00", ""}));
        QCOMPARE(l.SumPayments(), Money());
        // dropping the positive line empties the negative one
        l.SelectRow(0, false);
        QCOMPARE(paid(l), (QStringList{"", "", ""}));
        // a negative line is never taken by itself
        l.SelectRow(1, true);
        QCOMPARE(paid(l), (QStringList{"", "", ""}));
    }

    // A discount of 0.00 is an amount, shown and taken, not none.
    void zeroDiscountIsAnAmount()
    {
        SelectPayList l = list({"A:100:d0"});
        QVERIFY(l.rows[0].discAvail);
        l.SelectRow(0, true);
        QCOMPARE(paid(l), QStringList{"100.00+0.00"});
        l.SelectRow(0, false);
        QCOMPARE(paid(l), QStringList{""});
    }

    void cellRefusals_data()
    {
        QTest::addColumn<bool>("discount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("negative discount") << true << "-1" << "折扣不能为负数！";
        QTest::newRow("discount the whole balance") << true << "100" << "折扣必须小于余额！";
        QTest::newRow("negative payment") << false << "-1" << "付款金额不能为负数！";
        QTest::newRow("payment above balance less discount") << false << "96" << "付款金额不能大于单据余额！";
        QTest::newRow("payment up to it") << false << "95" << "";
    }
    void cellRefusals()
    {
        QFETCH(bool, discount);
        QFETCH(QString, text);
        QFETCH(QString, message);
        SelectPayList l = list({"A:100:d5"});
        l.SelectRow(0, true);
        QCOMPARE(l.ValidateCell(0, discount, text), message);
        if (!message.isEmpty())
            QCOMPARE(paid(l), QStringList{"95.00+5.00"});
        // a payment of 0 drops payment and discount
        QVERIFY(l.ValidateCell(0, false, QStringLiteral("0")).isEmpty());
        QCOMPARE(paid(l), QStringList{""});
    }

    // One payment per vendor code, whatever the order of the rows; a
    // vendor whose payments add up to 0 gets none.
    void vendorPayments()
    {
        SelectPayList l = list({"A:100", "B:50"});
        l.rows[1].dwCode = QStringLiteral("V02");
        l.rows << l.rows[0];
        l.rows[2].vouchId = QStringLiteral("C");
        l.rows << l.rows[1];
        l.rows[3].dwCode = QStringLiteral("V03");
        l.SelectAll(true);
        l.rows[3].pay = Money();
        QStringList out;
        for (const VendorPayment &v : l.VendorPayments())
            out << v.dwCode + QLatin1Char(' ') + v.amount.toString(2);
        QCOMPARE(out, (QStringList{"V01 200.00", "V02 50.00"}));
    }
};

QTEST_APPLESS_MAIN(TestPaySelectList)
#include "tst_payselectlist.moc"
