/*
 * Checks AccountGenerator, which fills an account with vendors and audited purchase invoices and,
 * on request, writes ledger rows for them. Each test opens a fresh account through newAccount and
 * generates from the small options: 7 vendors and 40 invoices of 3 lines each. Most checks are SQL
 * counts of offending rows that must come out 0, or exact Money sums compared with the Totals that
 * generate returns. dump and floorRows turn rows into '|'-joined strings so that whole result sets
 * can be compared at once.
 */
#include "db/accountgenerator.h"
#include "db/accountschema.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

// The generated account of the benchmarks: sizes, exact money, the same
// rows for the same seed, and the floor's ledger rows.
class TestAccountGenerator : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // Numbers the accounts gen1, gen2 and so on, so no two generations share rows.
    int m_accounts = 0;

    KdDatabase newAccount()
    {
        KdDatabase db;
        db.Open(m_store.accountConnectString(QStringLiteral("gen%1").arg(++m_accounts)));
        AccountSchema::create(db);
        return db;
    }

    static AccountGenerator::Options small()
    {
        AccountGenerator::Options options;
        options.vendors = 7;
        // 40 invoices of 3 lines each give the 120 lines counted by the tests; dates run from 1
        // February to 31 May 2026.
        options.invoices = 40;
        options.linesPerInvoice = 3;
        options.foreignShare = 0.3;
        options.from = QDate(2026, 2, 1);
        options.to = QDate(2026, 5, 31);
        // The seed fixes the generated values: sameSeedSameRows relies on seed 42 repeating and
        // seed 43 differing.
        options.seed = 42;
        return options;
    }

    static int count(KdDatabase &db, const QString &sql)
    {
        return db.Scalar(sql).toInt();
    }

    // Every generated value of the invoices, in order.
    static QStringList dump(KdDatabase &db)
    {
        QStringList rows;
        // Ordered by line ID so two accounts compare line by line; money is printed to 4 decimals
        // so equal amounts print alike.
        KdReader r = db.Query(QStringLiteral(
            "SELECT h.cPBVCode, h.dPBVDate, h.cUnitCode, h.cDepCode, h.cexch_name, h.cExchRate, l.cInvCode,"
            " l.iPBVQuantity, l.iOriCost, l.iOriSum, l.iSum FROM PurBillVouch h"
            " INNER JOIN PurBillVouchs l ON l.PBVID = h.PBVID ORDER BY l.ID"));
        while (r.Next()) {
            rows << QStringList{r.Text("cPBVCode"), r.Date("dPBVDate").toString(Qt::ISODate), r.Text("cUnitCode"),
                                r.Text("cDepCode"), r.Text("cexch_name"), QString::number(r.Double("cExchRate")),
                                r.Text("cInvCode"), QString::number(r.Double("iPBVQuantity")),
                                r.Amount("iOriCost").toString(4), r.Amount("iOriSum").toString(4),
                                r.Amount("iSum").toString(4)}
                        .join(QLatin1Char('|'));
        }
        return rows;
    }

private slots:
    void sizesAndExactMoney()
    {
        KdDatabase db = newAccount();
        const AccountGenerator::Totals totals = AccountGenerator::generate(db, small());
        QCOMPARE(totals.vendors, 7);
        QCOMPARE(totals.invoices, 40);
        QCOMPARE(totals.lines, 120);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Vendor"), 7);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM PurBillVouch"), 40);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM PurBillVouchs"), 120);
        QCOMPARE(count(db, "SELECT COUNT(DISTINCT PBVID) FROM PurBillVouchs"), 40);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Ap_Detail"), 0);   // audited, not posted
        QCOMPARE(count(db, "SELECT COUNT(*) FROM PurBillVouch WHERE cPBVVerifier IS NULL"), 0);
        // Every head points at an existing vendor, department and person.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM PurBillVouch h WHERE NOT EXISTS (SELECT 1 FROM Vendor v"
                           " WHERE v.cVenCode = h.cUnitCode) OR NOT EXISTS (SELECT 1 FROM Department d"
                           " WHERE d.cDepCode = h.cDepCode) OR NOT EXISTS (SELECT 1 FROM Person p"
                           " WHERE p.cPersonCode = h.cPersonCode)"),
                 0);
        // The foreign invoices look up their rate among these rows by month.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM exch WHERE cexch_name = '美元'"), 12);

        // Net plus tax is the gross amount on every line, in both currencies, exactly.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM PurBillVouchs WHERE iOriSum <> iOriMoney + iOriTaxPrice"
                           " OR iSum <> iMoney + iTaxPrice OR iOriTotal <> 0 OR iTotal <> 0 OR iSum <= 0"),
                 0);
        // The alias keeps the money column's name on the sum, since the kit tells money from other
        // numbers by the result column's name.
        QCOMPARE(db.Scalar("SELECT SUM(iSum) AS iSum FROM PurBillVouchs").value<Money>(), totals.sum);
        QCOMPARE(db.Scalar("SELECT SUM(iOriSum) AS iOriSum FROM PurBillVouchs").value<Money>(), totals.oriSum);
        // The heads carry their lines' sums as the account keeps them.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM PurBillVouch h WHERE iLinesPaid_f <> 0 OR iLinesPaid <> 0"
                           " OR iLinesAmount_f <> (SELECT SUM(l.iOriSum) FROM PurBillVouchs l WHERE l.PBVID = h.PBVID)"
                           " OR iLinesAmount <> (SELECT SUM(l.iSum) FROM PurBillVouchs l WHERE l.PBVID = h.PBVID)"),
                 0);

        // Local invoices at rate 1 with equal amounts; foreign ones at the month's rate.
        const int foreign = count(db, "SELECT COUNT(*) FROM PurBillVouch WHERE cexch_name = '美元'");
        QCOMPARE(foreign, totals.foreignInvoices);
        // Some invoices are foreign and some are not, so both branches of the checks below run.
        QVERIFY(foreign > 0 && foreign < 40);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM PurBillVouch h INNER JOIN PurBillVouchs l ON l.PBVID = h.PBVID"
                           " WHERE h.cexch_name = '人民币' AND (h.cExchRate <> 1 OR l.iSum <> l.iOriSum)"),
                 0);
        KdReader r = db.Query(QStringLiteral(
            "SELECT h.dPBVDate, h.cExchRate, l.iOriMoney, l.iMoney FROM PurBillVouch h INNER JOIN PurBillVouchs l"
            " ON l.PBVID = h.PBVID WHERE h.cexch_name = '美元'"));
        while (r.Next()) {
            const QDate date = r.Date("dPBVDate");
            QVERIFY(date >= QDate(2026, 2, 1) && date <= QDate(2026, 5, 31));
            // The rate for the invoice's month with itype 1, which cExchRate must equal exactly.
            const double rate = db.Scalar(QStringLiteral("SELECT nflat FROM exch WHERE cexch_name = '美元'"
                                                         " AND iPeriod = ? AND itype = 1"),
                                          {date.month()})
                                    .toDouble();
            QCOMPARE(r.Double("cExchRate"), rate);
            // Whole cents at a four-decimal rate, rounded to cents half up.
            const qint64 cents = r.Amount("iOriMoney").units() / 100;
            // Units are ten-thousandths, so units/100 gives cents; the rate is scaled to a whole
            // number, and adding 5000 before dividing by 10000 rounds half up. For example, 12.34
            // at 7.1234 gives 1234 × 71234 = 87,902,756; adding 5000 and dividing by 10000 gives
            // 8790 cents, and multiplying by 100 gives back the units of 87.90.
            QCOMPARE(r.Amount("iMoney"), Money::fromUnits((cents * qRound64(rate * 10000) + 5000) / 10000 * 100));
        }
    }

    void oneVendorHoldsEveryInvoice()
    {
        KdDatabase db = newAccount();
        AccountGenerator::Options options = small();
        options.oneVendor = true;
        AccountGenerator::generate(db, options);
        // All 7 vendors are still created, but every invoice carries G00001 in both vendor
        // columns.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Vendor"), 7);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM PurBillVouch WHERE cUnitCode = 'G00001' AND cVenCode = 'G00001'"),
                 40);
    }

    void sameSeedSameRows()
    {
        KdDatabase first = newAccount();
        KdDatabase second = newAccount();
        KdDatabase other = newAccount();
        AccountGenerator::generate(first, small());
        AccountGenerator::generate(second, small());
        AccountGenerator::Options options = small();
        options.seed = 43;
        AccountGenerator::generate(other, options);
        const QStringList rows = dump(first);
        QCOMPARE(rows.size(), 120);
        // The same seed gives the same rows in the same order; seed 43 must change at least one of
        // them.
        QCOMPARE(dump(second), rows);
        QVERIFY(dump(other) != rows);
    }

    static QStringList floorRows(KdDatabase &db)
    {
        QStringList rows;
        for (KdReader r = db.Query(QStringLiteral("SELECT * FROM Ap_Detail ORDER BY Auto_ID")); r.Next();) {
            QStringList fields;
            // Starts at the second column, so the first column's values play no part when rows
            // written again are compared.
            for (int i = 1; i < r.FieldCount(); ++i)
                fields << r.Text(r.FieldName(i));
            rows << fields.join(QLatin1Char('|'));
        }
        return rows;
    }

    // One credit row per line; each invoice's rows add up to its lines exactly.
    void floorRowsBalanceEachInvoice()
    {
        KdDatabase db = newAccount();
        AccountGenerator::generate(db, small());
        // One ledger row per invoice line: 40 invoices × 3 lines = 120.
        QCOMPARE(AccountGenerator::writeLedgerRows(db), qint64(120));
        // Every row is a credit, with debit amounts 0 and not Null, and each row names its own
        // voucher as co-voucher.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Ap_Detail WHERE cFlag <> 'AP' OR iFlag <> 0 OR cSign <> 'Z'"
                           " OR cVouchType <> '01' OR cProcStyle <> '01' OR cCoVouchType <> cVouchType"
                           " OR cCoVouchID <> cVouchID OR iDAmount IS NULL OR iDAmount <> 0 OR iDAmount_f IS NULL OR iDAmount_f <> 0"),
                 0);
        // The open-item view shows every invoice open for its whole amount.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM AP_Cancel1"), 40);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM AP_Cancel1 a INNER JOIN (SELECT h.cPBVCode, SUM(l.iOriSum) AS iOriSum"
                           " FROM PurBillVouch h INNER JOIN PurBillVouchs l ON l.PBVID = h.PBVID GROUP BY h.cPBVCode) i"
                           " ON i.cPBVCode = a.cVouchID WHERE a.iRAmount_f = i.iOriSum"),
                 40);
        // Each row is traced back to its line through iBVid: voucher code, cancel number 'JZ01'
        // followed by the code, period equal to the invoice's month, vendor, currency and both
        // credit amounts.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Ap_Detail d INNER JOIN PurBillVouchs l ON l.ID = d.iBVid"
                           " INNER JOIN PurBillVouch h ON h.PBVID = l.PBVID WHERE d.cVouchID <> h.cPBVCode"
                           " OR d.cCancelNo <> 'JZ01' || h.cPBVCode OR d.iPeriod <> MonthOf(h.dPBVDate)"
                           " OR d.cDwCode <> h.cUnitCode OR d.cexch_name <> h.cexch_name"
                           " OR d.iCAmount <> l.iSum OR d.iCAmount_f <> l.iOriSum"),
                 0);
        // LEFT JOIN so that an invoice with no ledger rows shows Null credits and is counted as a
        // failure too.
        const QString perInvoice = QStringLiteral(
            "SELECT COUNT(*) FROM (SELECT h.cPBVCode, SUM(l.iSum) AS iSum, SUM(l.iOriSum) AS iOriSum"
            " FROM PurBillVouch h INNER JOIN PurBillVouchs l ON l.PBVID = h.PBVID GROUP BY h.cPBVCode) i"
            " LEFT JOIN (SELECT cCoVouchID, SUM(iCAmount) AS iCAmount, SUM(iCAmount_f) AS iCAmount_f"
            " FROM Ap_Detail GROUP BY cCoVouchID) d ON d.cCoVouchID = i.cPBVCode"
            " WHERE d.iCAmount IS NULL OR d.iCAmount <> i.iSum OR d.iCAmount_f <> i.iOriSum");
        QCOMPARE(count(db, perInvoice), 0);
        // Read a few invoices at a time, the rows are the same, in the same order.
        const QStringList all = floorRows(db);
        db.Execute(QStringLiteral("DELETE FROM Ap_Detail"));
        // The second argument changes only how the invoices are read; the 120 rows must match the
        // default run in Auto_ID order.
        QCOMPARE(AccountGenerator::writeLedgerRows(db, 7), qint64(120));
        QCOMPARE(floorRows(db), all);
        // Written in one transaction: nothing is left after a rollback around it.
        db.BeginTrans();
        // A second run adds another 120 rows beside the existing ones, giving 240; the rollback
        // leaves the first 120, which shows the rows were written inside the caller's transaction.
        AccountGenerator::writeLedgerRows(db);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Ap_Detail"), 240);
        db.RollbackTrans();
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Ap_Detail"), 120);
    }

    void refusesNonsense()
    {
        KdDatabase db = newAccount();
        AccountGenerator::Options options = small();
        options.vendors = 0;
        // Zero vendors is refused with KdError, and no vendor row remains afterwards.
        QVERIFY_THROWS_EXCEPTION(KdError, AccountGenerator::generate(db, options));
        QCOMPARE(count(db, "SELECT COUNT(*) FROM Vendor"), 0);
    }
};

QELMAR_TEST_MAIN(TestAccountGenerator)
#include "tst_db_accountgenerator.moc"
