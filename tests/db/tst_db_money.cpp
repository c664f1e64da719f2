/*
 * Checks that amounts written to and summed in the account's Ap_Detail table come back exact on
 * both engines. initTestCase opens one connection and builds the account schema once, and init
 * empties the table before every test, so each test and data row counts only its own rows. Amounts
 * are always bound as Money through bound, and read back through a recordset's Amount or the sum
 * helper. The tests cover sums that cancel, repeated deductions, many small inserts, bound
 * thresholds, extreme values, refused doubles and the naming rule for computed sums.
 */
#include "db/accountschema.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/money.h"

#include "testdb.h"

#include <QApplication>

// Money must be exact in SQL on both engines: open items are found by
// "SUM(...) <> 0" and balances kept by "x = x - ?". The account's own ledger
// table is used, made by the account set-up on this very connection.
class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the whole class: the schema is created a single time on this connection, not
    // per test.
    void initTestCase();
    void init();

    void documentRowsSumToExactlyZero_data();
    void documentRowsSumToExactlyZero();
    void tenThousandDeductionsEndAtZero();
    void hundredThousandCentsMakeExactlyOneThousand();
    void thresholdsAreBoundAmounts_data();
    void thresholdsAreBoundAmounts();
    void extremeAmountsRoundTrip_data();
    void extremeAmountsRoundTrip();
    void doubleBoundToMoneyIsRefused();
    void computedMoneyNeedsAMoneyName();

private:
    // credit defaults to an empty Money, so a one-sided row is a debit only.
    void insert(const QString &document, Money debit, Money credit = {});
    Money sum(const QString &column, const QString &document);

    std::unique_ptr<TestStore> m_store;
    KdDatabase m_db;
};

namespace {

// Wraps the Money itself rather than a double; doubleBoundToMoneyIsRefused shows that a double
// bound to a money column fails.
QVariant bound(Money m)
{
    return QVariant::fromValue(m);
}

Money yuan(const QString &text)
{
    bool ok = false;
    const Money m = Money::fromString(text, &ok);
    // A malformed literal in a test aborts the run rather than going on with an amount that is not
    // valid.
    if (!ok)
        qFatal("not an amount: %s", qPrintable(text));
    return m;
}

} // namespace

void TestMoney::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    m_db.Open(m_store->accountConnectString(QStringLiteral("acc_money")));
    AccountSchema::create(m_db);
}

void TestMoney::init()
{
    // Without this, rows from earlier tests or data rows would be counted, e.g. the COUNT(*) of
    // 100000 or the GROUP BY checks that expect one document.
    m_db.Execute(QStringLiteral("DELETE FROM Ap_Detail"));
}

void TestMoney::insert(const QString &document, Money debit, Money credit)
{
    m_db.Execute(QStringLiteral("INSERT INTO Ap_Detail (cFlag, cVouchID, iDAmount, iCAmount) VALUES (?, ?, ?, ?)"),
                 {QStringLiteral("AP"), document, bound(debit), bound(credit)});
}

Money TestMoney::sum(const QString &column, const QString &document)
{
    // checkedName admits only the two listed columns before the name is spliced into the SQL; the
    // alias repeats the column name so Amount reads the sum as money, and COALESCE yields 0 for a
    // document with no rows.
    const QString name = KdDatabase::checkedName(column, {QStringLiteral("iDAmount"), QStringLiteral("iCAmount")});
    const KdRecordsetPtr rs = m_db.OpenRecordset(
        QStringLiteral("SELECT COALESCE(SUM(%1), 0) AS %1 FROM Ap_Detail WHERE cVouchID = ?").arg(name), {document});
    return rs->Amount(name);
}

void TestMoney::documentRowsSumToExactlyZero_data()
{
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QString>("remaining");

    QTest::newRow("0.10 + 0.20 - 0.30") << QStringList{"0.10", "0.20", "-0.30"} << "0";
    QTest::newRow("1.1 + 2.2 - 3.3") << QStringList{"1.1", "2.2", "-3.3"} << "0";
    QTest::newRow("ten tenths less one") << QStringList{"0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1",
                                                        "0.1", "0.1", "-1"}
                                         << "0";
    // 99999999999.9999 - 99999999999.9998 - 0.0001 = 0 at the largest value a row holds.
    QTest::newRow("largest less itself in parts")
        << QStringList{"99999999999.9999", "-99999999999.9998", "-0.0001"} << "0";
    // 0.10 + 0.20 - 0.2999 leaves 0.0001 open on the debit side.
    QTest::newRow("one ten-thousandth open") << QStringList{"0.10", "0.20", "-0.2999"} << "0.0001";
    // 0.3 - 0.1 - 0.2 - 0.0001 leaves the balance in credit, so the expected difference is
    // negative.
    QTest::newRow("open in credit") << QStringList{"0.3", "-0.1", "-0.2", "-0.0001"} << "-0.0001";
}

// One document's rows: its open balance is the difference of the sums.
void TestMoney::documentRowsSumToExactlyZero()
{
    QFETCH(QStringList, amounts);
    QFETCH(QString, remaining);
    const QString document = QStringLiteral("0000000001");
    for (const QString &amount : amounts) {
        const Money m = yuan(amount);
        // A negative amount is stored as a positive credit, so SUM(iDAmount) - SUM(iCAmount) gives
        // back the signed total.
        if (m < Money())
            insert(document, {}, -m);
        else
            insert(document, m);
    }

    // The difference is aliased iDAmount so that Amount accepts it as a money column.
    const KdRecordsetPtr open = m_db.OpenRecordset(
        QStringLiteral("SELECT cVouchID, SUM(iDAmount) - SUM(iCAmount) AS iDAmount FROM Ap_Detail "
                       "GROUP BY cVouchID HAVING SUM(iDAmount) - SUM(iCAmount) <> 0"));
    const Money expected = yuan(remaining);
    // With nothing open, HAVING must drop the only document; otherwise exactly one row carries the
    // open balance.
    if (expected.isZero()) {
        QVERIFY2(open->IsEmpty(), qPrintable(open->GetString()));
    } else {
        QCOMPARE(open->RecordCount(), 1);
        QCOMPARE(open->Amount(QStringLiteral("iDAmount")), expected);
    }
    // The same balance formed in the client from two separate sums.
    QCOMPARE(sum(QStringLiteral("iDAmount"), document) - sum(QStringLiteral("iCAmount"), document), expected);
    // the same balance tested against a bound amount
    QCOMPARE(m_db.Scalar(QStringLiteral("SELECT cVouchID FROM Ap_Detail GROUP BY cVouchID "
                                        "HAVING SUM(iDAmount) - SUM(iCAmount) = ?"),
                         {bound(expected)}).toString(),
             document);
}

// A balance kept by "x = x - ?": in floating point 10,000 deductions of 0.07
// from 700 drift away from zero.
void TestMoney::tenThousandDeductionsEndAtZero()
{
    const Money step = yuan(QStringLiteral("0.07"));
    insert(QStringLiteral("B1"), yuan(QStringLiteral("700")));

    // All 10,000 updates go in one transaction rather than committing each statement.
    KdTransaction transaction(m_db);
    // 10,000 × 0.07 = 700, so the row ends at exactly 0 only if every subtraction is exact.
    for (int i = 0; i < 10000; ++i)
        m_db.Execute(QStringLiteral("UPDATE Ap_Detail SET iDAmount = iDAmount - ? WHERE cVouchID = ?"),
                     {bound(step), QStringLiteral("B1")});
    transaction.commit();

    // Tested with = 0 in SQL as well as by reading the value back.
    QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE iDAmount = 0")).toInt(), 1);
    const KdRecordsetPtr rs = m_db.OpenRecordset(QStringLiteral("SELECT iDAmount FROM Ap_Detail"));
    QCOMPARE(rs->Amount(QStringLiteral("iDAmount")), Money());
}

void TestMoney::hundredThousandCentsMakeExactlyOneThousand()
{
    constexpr int rowsPerStatement = 100;
    // One statement carries 100 rows of three placeholders, so values below holds 300 values.
    QStringList rows(rowsPerStatement, QStringLiteral("(?, ?, ?)"));
    const QString sql = QStringLiteral("INSERT INTO Ap_Detail (cFlag, cVouchID, iDAmount) VALUES ")
                        + rows.join(QStringLiteral(", "));
    QVariantList values;
    for (int i = 0; i < rowsPerStatement; ++i)
        values << QStringLiteral("AP") << QStringLiteral("C1") << bound(yuan(QStringLiteral("0.01")));

    KdTransaction transaction(m_db);
    // 100000 / 100 = 1000 statements, giving 100,000 rows of 0.01 that must sum to 1000.00.
    for (int i = 0; i < 100000 / rowsPerStatement; ++i)
        m_db.Execute(sql, values);
    transaction.commit();

    QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), 100000);
    QCOMPARE(sum(QStringLiteral("iDAmount"), QStringLiteral("C1")), yuan(QStringLiteral("1000.00")));
    QCOMPARE(m_db.Scalar(QStringLiteral("SELECT cVouchID FROM Ap_Detail GROUP BY cVouchID HAVING SUM(iDAmount) = ?"),
                         {bound(yuan(QStringLiteral("1000")))}).toString(),
             QStringLiteral("C1"));
}

void TestMoney::thresholdsAreBoundAmounts_data()
{
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<int>("below");

    // rows: 0, ±0.0049, ±0.005, 0.0051, 1
    QTest::newRow("below 0.005") << "0.005" << 3;
    // The comparison is strict: at 0.005 the rows ±0.005 are left out, leaving 0 and ±0.0049 for
    // 3; at 0.0051 they join for 5; 0.0001 keeps only 0, 0 keeps none, and 1.0001 keeps all 7.
    QTest::newRow("below 0.0051") << "0.0051" << 5;
    QTest::newRow("below 0.0001") << "0.0001" << 1;
    QTest::newRow("below 0") << "0" << 0;
    QTest::newRow("below 1.0001") << "1.0001" << 7;
}

void TestMoney::thresholdsAreBoundAmounts()
{
    QFETCH(QString, threshold);
    QFETCH(int, below);
    // All seven rows go under one document with the amount on the debit side.
    for (const char *amount : {"0", "0.0049", "-0.0049", "0.005", "-0.005", "0.0051", "1"})
        insert(QStringLiteral("T1"), yuan(QLatin1String(amount)));

    QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE ABS(iDAmount) < ?"),
                         {bound(yuan(threshold))}).toInt(),
             below);
}

void TestMoney::extremeAmountsRoundTrip_data()
{
    QTest::addColumn<QString>("amount");

    QTest::newRow("largest") << "99999999999.9999";
    QTest::newRow("most negative") << "-99999999999.9999";
    QTest::newRow("one ten-thousandth") << "0.0001";
    QTest::newRow("less one ten-thousandth") << "-0.0001";
    QTest::newRow("a cent below a round sum") << "12345678900.99";
    QTest::newRow("zero") << "0";
}

// Each amount, its twice (a sum beyond one row) and its negation come back exact.
void TestMoney::extremeAmountsRoundTrip()
{
    QFETCH(QString, amount);
    const Money m = yuan(amount);
    // Each row holds m as debit and -m as credit; for the largest amount the two-row sum,
    // 199999999999.9998, has more digits than any single row holds.
    insert(QStringLiteral("E1"), m, -m);
    insert(QStringLiteral("E1"), m, -m);

    // Both rows are the same, so reading whichever comes first is enough.
    const KdRecordsetPtr rs = m_db.OpenRecordset(QStringLiteral("SELECT iDAmount, iCAmount FROM Ap_Detail"));
    QCOMPARE(rs->Amount(QStringLiteral("iDAmount")), m);
    QCOMPARE(rs->Amount(QStringLiteral("iCAmount")), -m);
    // The text form of the stored amount must parse back to the same value.
    QCOMPARE(Money::fromString(rs->Text(QStringLiteral("iDAmount"))), m);
    QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE iDAmount = ?"), {bound(m)}).toInt(), 2);
    QCOMPARE(sum(QStringLiteral("iDAmount"), QStringLiteral("E1")), m + m);
    QCOMPARE(sum(QStringLiteral("iCAmount"), QStringLiteral("E1")), -(m + m));
    // m + (-m) is 0 in every row, zero included, so both rows match.
    QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE iDAmount + iCAmount = 0")).toInt(), 2);
}

// A double in a money column is a fault of the program: it fails at once on
// both engines. Written through a recordset field, a number becomes Money.
void TestMoney::doubleBoundToMoneyIsRefused()
{
    const QString sql = QStringLiteral("INSERT INTO Ap_Detail (cFlag, cVouchID, iDAmount) VALUES (?, ?, ?)");
    // The third value is a plain double, not Money, so the binder refuses it.
    QVERIFY_THROWS_EXCEPTION(KdError, m_db.Execute(sql, {QStringLiteral("AP"), QStringLiteral("D1"), 0.1}));
    QVERIFY_THROWS_EXCEPTION(KdError, m_db.Execute(sql, {QStringLiteral("AP"), QStringLiteral("D1"), -1234.5678}));
    // Neither refused statement left a row behind.
    QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), 0);

    const KdRecordsetPtr rs = m_db.OpenTable(QStringLiteral("Ap_Detail"));
    rs->AddNew();
    rs->SetValue(QStringLiteral("cFlag"), QStringLiteral("AP"));
    rs->SetValue(QStringLiteral("cVouchID"), QStringLiteral("R1"));
    // Through a recordset field a double and a string are both accepted and stored as Money.
    rs->SetValue(QStringLiteral("iDAmount"), 0.3);
    rs->SetValue(QStringLiteral("iCAmount"), QStringLiteral("0.1"));
    rs->Update();
    QCOMPARE(rs->Amount(QStringLiteral("iDAmount")), yuan(QStringLiteral("0.3")));
    QCOMPARE(sum(QStringLiteral("iCAmount"), QStringLiteral("R1")), yuan(QStringLiteral("0.1")));
    // 0.3 - 0.1 must equal a bound 0.2 exactly in SQL.
    QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE iDAmount - iCAmount = ?"),
                         {bound(yuan(QStringLiteral("0.2")))}).toInt(),
             1);
}

// A sum under a name that is no money column would read 10,000 times too
// large: the first read says so instead.
void TestMoney::computedMoneyNeedsAMoneyName()
{
    insert(QStringLiteral("N1"), yuan(QStringLiteral("2.5")));

    const KdRecordsetPtr unnamed =
        m_db.OpenRecordset(QStringLiteral("SELECT SUM(iDAmount) AS total FROM Ap_Detail"));
    // The alias total is not a money column name, so Amount refuses to read it.
    QVERIFY_THROWS_EXCEPTION(KdError, unnamed->Amount(QStringLiteral("total")));
    const KdRecordsetPtr named =
        m_db.OpenRecordset(QStringLiteral("SELECT SUM(iDAmount) AS iDAmount FROM Ap_Detail"));
    QCOMPARE(named->Amount(QStringLiteral("iDAmount")), yuan(QStringLiteral("2.5")));
    // Under a money column name both the Money and the double reading give 2.5.
    QCOMPARE(named->Double(QStringLiteral("iDAmount")), 2.5);
}

QELMAR_TEST_MAIN(TestMoney)
#include "tst_db_money.moc"
