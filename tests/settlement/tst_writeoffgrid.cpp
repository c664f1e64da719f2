#include "../common/testmoney.h"
#include "settlement/writeoffgrid.h"
#include "testdb.h"

#include <QApplication>
#include <QtTest>

// The write-off grid's arithmetic on rows laid out by hand: free amounts,
// the automatic spread in grid order, red lines, the cell checks with their
// messages, the double click and the intermediate currency.
class TestWriteOffGrid : public QObject
{
    Q_OBJECT

private:
    // "P1:400" a blue invoice line, "P1:-50" a red line of the same
    // document, "P2:200:USD" a line in dollars; optional discount "P1:400:d8".
    static WriteOffGrid grid(const QStringList &lines, const char *amount = "1000")
    {
        WriteOffGrid g;
        g.head.cExchName = QStringLiteral("人民币");
        g.head.amount = m(amount);
        g.head.dDate = QDate(2026, 3, 20);
        for (const QString &line : lines) {
            const QStringList p = line.split(QLatin1Char(':'));
            HxRow r;
            r.typeText = QStringLiteral("01  专用发票");
            r.vouchId = p.at(0);
            r.key = QStringLiteral("01") + p.at(0);
            r.amount = r.balance = m(p.at(1));
            r.date = QDate(2026, 3, 1 + int(g.rows.size()));
            for (int i = 2; i < p.size(); ++i) {
                if (p.at(i).startsWith(QLatin1Char('d')))
                    r.discAvail = m(p.at(i).mid(1));
                else
                    r.exch = p.at(i) == QLatin1String("USD") ? QStringLiteral("美元") : QStringLiteral("人民币");
            }
            r.open = r.balance > Money();
            g.rows << r;
        }
        return g;
    }

    // The amounts settled, one text per row: "400.00", "" for none; a
    // discount taken shows as "+d".
    static QStringList settled(const WriteOffGrid &g)
    {
        QStringList out;
        for (const HxRow &r : g.rows) {
            QString s = HxMoneyText(r.settle);
            if (r.disc)
                s += QStringLiteral("+") + r.disc->toString(2);
            if (r.mid)
                s += QStringLiteral("|") + r.mid->toString(2);
            out << s;
        }
        return out;
    }

    // Dollars at 7 through the local currency (error 0.50), or through
    // dollars themselves.
    static void dollars(WriteOffGrid &g, bool midIsLocal = true)
    {
        g.head.bSameHx = false;
        g.head.mid.cLocalExch = QStringLiteral("人民币");
        g.head.mid.cMidExch = midIsLocal ? QStringLiteral("人民币") : QStringLiteral("美元");
        g.head.mid.iError = m("0.5");
        if (midIsLocal)
            g.head.mid.rates = {{QStringLiteral("人民币"), 1, 1, true}, {QStringLiteral("美元"), 7, 7, true}};
        else
            g.head.mid.rates = {{QStringLiteral("人民币"), 1.0 / 7, 1, true}, {QStringLiteral("美元"), 1, 7, true}};
    }

private slots:
    // Auto spreads the payment over whole documents from the top; the last
    // one reached is settled in part, the rest stay empty.
    void autoInGridOrder_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("prePay");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two invoices, the second in part")
            << QStringList{"P1:400", "P2:800", "P3:100"} << "1000" << "" << QStringList{"400.00", "600.00", ""};
        QTest::newRow("a red line enlarges the pool of its document")
            << QStringList{"P1:400", "P1:-50", "P2:800"} << "500" << "" << QStringList{"400.00", "-50.00", "150.00"};
        QTest::newRow("pool smaller than the first document")
            << QStringList{"P1:400", "P1:300", "P2:100"} << "500" << "" << QStringList{"400.00", "100.00", ""};
        QTest::newRow("cash discount taken with the row")
            << QStringList{"P1:400:d8", "P2:800"} << "500" << "" << QStringList{"392.00+8.00", "108.00"};
        QTest::newRow("prepayment used adds to the pool")
            << QStringList{"P1:400", "P2:800"} << "500" << "300" << QStringList{"400.00", "400.00"};
    }
    void autoInGridOrder()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, amount);
        QFETCH(QString, prePay);
        QFETCH(QStringList, expected);
        WriteOffGrid g = grid(lines, qPrintable(amount));
        g.head.prePay = m(prePay);
        g.AutoWriteOff();
        QCOMPARE(settled(g), expected);
        const auto sums = g.SumGrid();
        Money total;
        for (const HxRow &r : g.rows)
            total += r.settle.value_or(Money());
        QCOMPARE(sums[4], total);
    }

    // A refund takes no cash discount; after a sort by due date Auto
    // follows the new order.
    void autoAfterSortAndRefund()
    {
        WriteOffGrid g = grid({"P1:400:d8", "P2:300"}, "300");
        g.rows[0].due = QDate(2026, 5, 1);
        g.rows[1].due = QDate(2026, 4, 1);
        g.AutoWriteOff();
        QCOMPARE(settled(g), (QStringList{"300.00+8.00", ""}));
        g.SortByColumn(HxCol::Due);
        g.AutoWriteOff();
        QCOMPARE(g.rows[0].vouchId, QStringLiteral("P2"));
        QCOMPARE(settled(g), (QStringList{"300.00", ""}));

        WriteOffGrid refund = grid({"P1:400:d8"}, "400");
        refund.head.cRPType = QStringLiteral("48");
        refund.AutoWriteOff();
        QCOMPARE(settled(refund), QStringList{"400.00"});
        QVERIFY(!refund.rows[0].discAvail);

        WriteOffGrid one = grid({"P1:400"});
        one.rows[0].due = QDate(2026, 5, 1);
        one.SortByColumn(HxCol::Due);
        QVERIFY(one.rows[0].sortKey.isEmpty());    // one row: no sort
    }

    // Free amount of a row: the settlement less every other row's amount,
    // the red lines of its own document counted with their whole balance.
    void remain()
    {
        WriteOffGrid g = grid({"P1:400", "P1:-50", "P2:800"}, "1000");
        g.rows[0].settle = m("300");
        g.rows[1].settle = m("-50");
        g.rows[2].settle = m("200");
        QCOMPARE(g.GetRemainSame(-1), m("550"));
        QCOMPARE(g.GetRemainSame(0), m("850"));     // 1000 + 50 − 200
        QCOMPARE(g.GetRemainSame(2), m("750"));     // 1000 − 300 + 50
    }

    // Red lines follow the blue settlement of their document when the
    // current cell moves; clearing the blue empties them.
    void redLinesOffset()
    {
        WriteOffGrid g = grid({"P1:400", "P1:-150", "P1:-100", "P2:50"});
        QVERIFY(g.ValidateCell(0, HxCol::Settle, QStringLiteral("200")).ok);
        QCOMPARE(settled(g), (QStringList{"200.00", "-150.00", "-50.00", ""}));
        QVERIFY(g.ValidateCell(0, HxCol::Settle, QStringLiteral("0")).ok);
        QCOMPARE(settled(g), (QStringList{"", "", "", ""}));
    }

    // Every refusal of a typed amount, with its message; the cell keeps
    // what it held.
    void cellChecks_data()
    {
        QTest::addColumn<bool>("same");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");
        QTest::newRow("negative discount") << true << 15 << "-1" << "折扣金额不能为负数，请重新输入。" << "100.00";
        QTest::newRow("discount equal to the balance")
            << true << 15 << "400" << "折扣金额必须小于单据余额，请重新输入。" << "100.00";
        QTest::newRow("discount a cent less is taken") << true << 15 << "399.99" << "" << "0.01+399.99";
        QTest::newRow("negative amount") << true << 16 << "-5" << "本次结算金额不能为负数，请重新输入。" << "100.00";
        QTest::newRow("a cent above the free amount")
            << true << 16 << "700.01" << "结算单金额不足，请重新输入。" << "100.00";
        QTest::newRow("the free amount itself") << true << 16 << "400" << "" << "400.00";
        QTest::newRow("above the balance")
            << true << 16 << "400.01" << "本次结算金额不能大于单据余额，请重新输入。" << "100.00";
        QTest::newRow("zero empties the row") << true << 16 << "0" << "" << "";
        QTest::newRow("intermediate: within the error")
            << false << 17 << "700.40" << "" << "100.06|700.40";
        QTest::newRow("intermediate: beyond the error")
            << false << 17 << "700.51" << "结算单金额不足，请重新输入。" << "100.00|700.00";
        QTest::newRow("intermediate: negative")
            << false << 17 << "-1" << "本次结算金额不能为负数，请重新输入。" << "100.00|700.00";
        QTest::newRow("intermediate: an amount in the row's currency")
            << false << 16 << "90" << "" << "90.00|630.00";
        QTest::newRow("intermediate: more than the settlement holds")
            << false << 16 << "600" << "结算单金额不足，请重新输入。" << "100.00|700.00";
    }
    void cellChecks()
    {
        QFETCH(bool, same);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, after);
        // A payment of 1000 with 300 on the second row: 700 free for the
        // first (a row of dollars at 7 in the intermediate mode).
        WriteOffGrid g = same ? grid({"P1:400", "P2:300"}, "1000") : grid({"P1:400:USD", "P2:300"}, "1000");
        if (same) {
            g.rows[1].settle = m("300");
            g.rows[0].settle = m("100");
        } else {
            dollars(g);
            g.head.cExchName = QStringLiteral("人民币");
            g.head.hxAmount = m("1000");
            g.rows[1].exch = QStringLiteral("人民币");
            g.rows[1].mid = g.rows[1].settle = m("300");
            g.rows[0].settle = m("100");
            g.rows[0].mid = m("700");
        }
        const CellCheck c = g.ValidateCell(0, column, typed);
        QCOMPARE(c.message, message);
        QCOMPARE(c.ok, message.isEmpty());
        QCOMPARE(settled(g).first(), after);
    }

    // A double click fills the row with the smaller of the free amount and
    // balance − discount, a second one empties it; with nothing free it
    // does nothing.
    void doubleClick()
    {
        WriteOffGrid g = grid({"P1:400:d8", "P2:800"}, "500");
        g.DblClick(1);
        QCOMPARE(settled(g), (QStringList{"", "500.00"}));
        g.DblClick(0);
        QCOMPARE(settled(g), (QStringList{"", "500.00"}));
        QCOMPARE(g.EditStartWarning(0), QStringLiteral("结算单无剩余金额！"));
        g.DblClick(1);
        g.DblClick(0);
        QCOMPARE(settled(g), (QStringList{"392.00+8.00", ""}));
        g.DblClick(0, HxCol::Settle);      // in an amount column the click is the cell's
        QCOMPARE(settled(g), (QStringList{"392.00+8.00", ""}));
    }

    // Through the intermediate currency: Auto fills the intermediate
    // amount and converts it back; the balance check passes within the
    // error and refuses beyond it; nothing allocated passes too.
    void intermediateCurrency()
    {
        WriteOffGrid g = grid({"P1:600:USD", "P2:300"}, "1000");
        dollars(g, false);
        g.rows[1].exch = QStringLiteral("人民币");
        g.head.cExchName = QStringLiteral("美元");
        g.head.hxAmount = m("100");          // 100 dollars
        QString label;
        QVERIFY(g.CheckHxAmount(&label).ok);
        QCOMPARE(label, QStringLiteral("100.00"));
        QVERIFY(g.CheckMidDiff());
        g.AutoWriteOff();
        // 100 dollars: 600 dollars of P1 take all of it
        QCOMPARE(settled(g), (QStringList{"100.00|100.00", ""}));
        QVERIFY(g.CheckMidDiff());
        g.rows[0].mid = m("99.40");
        QVERIFY(!g.CheckMidDiff());
        g.head.mid.iError = m("0.60");
        QVERIFY(g.CheckMidDiff());
        QCOMPARE(g.RowToLocal(m("10"), QStringLiteral("美元")), m("70"));
        QCOMPARE(g.ToMidAmount(m("70"), QStringLiteral("人民币"), true), m("10"));

        QString error;
        QCOMPARE(g.ToMidAmount(m("70"), QStringLiteral("欧元"), true, &error), Money());
        QVERIFY(!error.isEmpty());
    }

    // A currency worth less than the intermediate one: the rounded
    // intermediate amount converted back would exceed the open balance;
    // Auto, a double click and a typed intermediate amount all stop at it,
    // and a typed settlement above it is refused.
    void intermediateBelowOne_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("auto") << "auto";
        QTest::newRow("double click") << "dblclick";
        QTest::newRow("typed") << "typed";
        QTest::newRow("typed settlement") << "settle";
    }
    void intermediateBelowOne()
    {
        QFETCH(QString, how);
        WriteOffGrid g = grid({"P1:10000.10"}, "1000");
        dollars(g);
        g.rows[0].exch = QStringLiteral("日元");
        g.head.mid.rates << MidRate{QStringLiteral("日元"), 0.0634, 0.0634, true};
        g.head.hxAmount = m("1000");
        if (how == QLatin1String("auto"))
            g.AutoWriteOff();
        else if (how == QLatin1String("dblclick"))
            g.DblClick(0);
        else if (how == QLatin1String("typed"))
            QVERIFY(g.ValidateCell(0, HxCol::Mid, QStringLiteral("634.01")).ok);
        else {
            // 10,000.16 yen rounds to the same 634.01 as the balance
            const CellCheck over = g.ValidateCell(0, HxCol::Settle, QStringLiteral("10000.16"));
            QVERIFY(!over.ok);
            QCOMPARE(over.message, QStringLiteral("本次结算金额不能大于单据余额，请重新输入。"));
            QVERIFY(g.ValidateCell(0, HxCol::Settle, QStringLiteral("10000.10")).ok);
        }
        QCOMPARE(settled(g), QStringList{"10,000.10|634.01"});
    }

    void checkHxAmount_data()
    {
        QTest::addColumn<QString>("hx");
        QTest::addColumn<bool>("payFor");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero") << "0" << false << "本次结算金额不能小于0，请重新输入。";
        QTest::newRow("above the settlement") << "1000.01" << false << "本次结算金额不能大于结算单金额，请重新输入。";
        QTest::newRow("above a pay-for part") << "300.01" << true << "本次结算金额不能大于结算单代付金额，请重新输入。";
        QTest::newRow("the whole settlement") << "1000" << false << "";
    }
    void checkHxAmount()
    {
        QFETCH(QString, hx);
        QFETCH(bool, payFor);
        QFETCH(QString, message);
        WriteOffGrid g = grid({"P1:400"});
        dollars(g);
        g.head.hxAmount = m(hx);
        g.head.payForParent = payFor;
        g.head.amountFor = m("300");
        QCOMPARE(g.CheckHxAmount().message, message);
        g.head.bSameHx = true;
        QVERIFY(!g.CheckHxAmount().ok);      // the same-currency mode has no such amount
    }

    // After booking only the rows written off stay, the first row too when
    // it was not written off.
    void blankRowsRemoved()
    {
        WriteOffGrid g = grid({"P1:400", "P2:300", "P3:100"});
        g.rows[1].settle = m("300");
        g.DeleteBlankRow(HxCol::Settle);
        QCOMPARE(g.count(), 1);
        QCOMPARE(g.rows[0].vouchId, QStringLiteral("P2"));
    }
};

QELMAR_TEST_MAIN(TestWriteOffGrid)
#include "tst_writeoffgrid.moc"
