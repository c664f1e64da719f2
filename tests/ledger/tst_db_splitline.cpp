/*
 * Checks SplitLineBalance, which spreads an amount and a tax amount over one document line's open
 * rows and returns the part it could not place. initTestCase books a fixed set of Ap_Detail rows
 * once into the store that m_sides opens. Each data row of split then calls the function under the
 * AP or AR context, renders the filled clsBillInvList as "kind: document currency/local/quantity"
 * strings, and compares those strings and the remainder.
 */
#include "ledgerfixture.h"
#include "ledger/transferposting.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

// Spreading an amount and a tax amount over the open balance of one
// document line, row kind by row kind, on both engines.
class TestSplitLine : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    KdDatabase &db() { return m_sides.db(); }

    // Books one Ap_Detail row on line lineId, stored as iBVid, with the same figures in local and
    // document currency, so the rows read at rate 1; the quantity goes to iDAmount_s or
    // iCAmount_s.
    void row(long lineId, int iFlag, const char *debit, const char *credit, double debitQty, double creditQty)
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, cDwCode, cFlag, cProcStyle,"
                                    " cCancelNo, iFlag, cCoVouchType, cCoVouchID, cInvCode, iBVid, iDAmount, iDAmount_f,"
                                    " iDAmount_s, iCAmount, iCAmount_f, iCAmount_s) VALUES (3, '01', 'P1', 'V01', 'AP',"
                                    " '01', 'JZ01P1', ?, '01', 'P1', 'I1', ?, ?, ?, ?, ?, ?, ?)"),
                     {iFlag, qlonglong(lineId), mv(debit), mv(debit), debitQty, mv(credit), mv(credit), creditQty});
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, QStringLiteral("splitline"));
        // Line 7 holds 80 open of kind 0 (100 booked, 20 settled; quantity
        // 8 of 10) and 13 of tax kind 1; a voucher copy (kind 3) and line 8
        // are no part of it.
        row(7, 0, "0", "100", 0, 10);
        // Debit 20 against the credit 100 above leaves 80 open, and the quantity 10 minus 2 leaves
        // 8.
        row(7, 0, "20", "0", 2, 0);
        row(7, 1, "0", "13", 0, 0);
        row(7, 3, "0", "50", 0, 5);
        row(8, 0, "0", "500", 0, 50);
    }

    void split_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<long>("line");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QStringList>("lines");   // kind: document currency / local / quantity
        QTest::addColumn<QString>("left");
        QTest::newRow("within both balances")
            << "AP" << 7L << "60" << "10" << 0.0 << QStringList{"0: 60.00/60.00/6", "1: 10.00/10.00/0"} << "0.00";
        // The excess stays unplaced: (100 − 80) + (20 − 13) = 27.
        QTest::newRow("more than the line holds")
            << "AP" << 7L << "100" << "20" << 0.0 << QStringList{"0: 80.00/80.00/8", "1: 13.00/13.00/0"} << "27.00";
        // The 90 fills kind 0's 80, and the remaining 10 goes to kind 1.
        QTest::newRow("no tax amount: the tax kind takes from the amount")
            << "AP" << 7L << "90" << "0" << 0.0 << QStringList{"0: 80.00/80.00/8", "1: 10.00/10.00/0"} << "0.00";
        // At rate 2, the 40 in document currency books 80 local; the quantity follows the
        // document-currency share, 40 of 80 open, so 4 of 8.
        QTest::newRow("at a rate")
            << "AP" << 7L << "40" << "5" << 2.0 << QStringList{"0: 40.00/80.00/4", "1: 5.00/10.00/0"} << "0.00";
        // Receivables read debit minus credit: these payables rows hold
        // nothing open for them.
        QTest::newRow("other side's direction")
            << "AR" << 7L << "40" << "5" << 0.0 << QStringList{"0: 0.00/0.00/0", "1: 0.00/0.00/0"} << "45.00";
        QTest::newRow("a line without rows") << "AP" << 9L << "40" << "5" << 0.0 << QStringList{} << "45.00";
    }
    void split()
    {
        QFETCH(QString, side);
        QFETCH(long, line);
        QFETCH(QString, amount);
        QFETCH(QString, tax);
        QFETCH(double, rate);
        QFETCH(QStringList, lines);
        QFETCH(QString, left);
        EngineContext &ctx = m_sides.of(side);
        clsBillInvList list;
        // Fills list and returns the part of amount plus tax that it could not spread.
        const Money rest = SplitLineBalance(ctx, list, QStringLiteral("01"), QStringLiteral("P1"), QStringLiteral("I1"),
                                            line, m(amount), m(tax), rate);
        QStringList got;
        // The list is indexed from 1.
        for (long i = 1; i <= list.Count(); ++i) {
            const clsBillInv &l = list.item(i);
            QCOMPARE(l.iInvID, line);
            QCOMPARE(l.cInvCode, QStringLiteral("I1"));
            got << QStringLiteral("%1: %2/%3/%4")
                       .arg(l.iFlag)
                       .arg(l.iAmount_f.toString(2), l.iAmount.toString(2))
                       .arg(l.iAmount_s);
        }
        QCOMPARE(got, lines);
        QCOMPARE(rest.toString(2), left);
    }
};

QELMAR_TEST_MAIN(TestSplitLine)
#include "tst_db_splitline.moc"
