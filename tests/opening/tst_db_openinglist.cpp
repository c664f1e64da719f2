/*
 * Tests the opening-balance list that LoadOpeningList reads from the opening rows, its filters
 * from BuildOpeningFilter, its signed total and total text, and the type, kind and direction
 * look-ups. initTestCase seeds the store once: two vendors, three voucher types, two posted
 * documents, a posted payment and some raw Ap_Detail rows. Every later slot reads that same data,
 * so each expected list below depends on exactly those rows and on the order the list returns them
 * in.
 */
#include "../ledger/ledgerfixture.h"
#include "opening/openinglist.h"
#include "opening/openingposting.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

// Joins each row's shown fields with spaces so QCOMPARE prints a readable difference; an empty
// field leaves a double space, as in the C1 rows, which have no subject code.
QStringList texts(const QVector<OpeningListRow> &rows)
{
    QStringList all;
    for (const OpeningListRow &r : rows)
        all << QStringList{r.typeName, r.number, r.dwCode, r.dwName, r.code, r.direction, r.amount_f.toString(),
                           r.amount.toString()}
                   .join(QLatin1Char(' '));
    return all;
}

} // namespace

// The opening-balance list read from the opening rows: one row per
// document and counterparty with a balance, its filter and its total.
class TestOpeningList : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    KdDatabase &db() { return m_sides.db(); }
    EngineContext &ap() { return m_sides.ap->ctx; }

    // Posts as an addition (remove = false) straight into the store, with no transaction, and
    // reports PostBeginVouch's error text if it refuses.
    void post(const QString &type, const QString &number)
    {
        QString err;
        QVERIFY2(PostBeginVouch(ap(), type, number, false, &err), qPrintable(err));
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, QStringLiteral("acc"));
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲'),"
                                    " ('V02', '乙公司', '乙')"));
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag) VALUES"
                                    " ('P0', '其他应付单', '2', 'P'), ('49', '付款单', '3', 'RP'), ('51', '商业承兑汇票', '', 'RP')"));
        // A credit document of 100 and a debit one of 30 (its digest with a quote).
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("A1"), false, "100");
        // This UPDATE has no WHERE, so it reaches every Ap_Vouch row; it has to run before A2 is
        // inserted so that only A1 gets 220201.
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET cCode = '220201'"));
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("A2"), true, "30");
        // The doubled quote is the SQL literal for it's; the digest filter later matches it with
        // t's.
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET cDigest = 'it''s', cCode = '2203' WHERE cVouchID = 'A2'"));
        post(QStringLiteral("P0"), QStringLiteral("A1"));
        post(QStringLiteral("P0"), QStringLiteral("A2"));
        // A payment of 500 kept as a prepayment.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cexch_name, iExchRate, iAmount, iAmount_f, iPayForOther, cPreCode)"
                                    " VALUES ('49', 'B1', 'AP', ?, 0, 'V02', '人民币', 1, ?, ?, 0, '1123')"),
                     {QDate(2025, 12, 5), mv("500"), mv("500")});
        // Posting the type 49 payment gives the B1 row that the list shows as 预付款 on the debit
        // side (借).
        post(QStringLiteral("49"), QStringLiteral("B1"));
        // Opening rows of one document for two counterparties, and of one
        // whose rows balance out.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iDAmount, iCAmount, iDAmount_f, iCAmount_f, iSignSeq, cFlag) VALUES"
                                    " (0, 'P0', 'C1', '2025-12-01', 'V01', '人民币', 0, ?, 0, ?, 0, 'AP'),"
                                    " (0, 'P0', 'C1', '2025-12-01', 'V02', '人民币', 0, ?, 0, ?, 0, 'AP'),"
                                    " (0, 'P0', 'Z1', '2025-12-01', 'V01', '人民币', ?, ?, ?, ?, 0, 'AP'),"
                                    " (3, 'P0', 'L1', '2026-03-01', 'V01', '人民币', 0, ?, 0, ?, 1, 'AP')"),
                     {mv("10"), mv("10"), mv("20"), mv("20"), mv("5"), mv("5"), mv("5"), mv("5"), mv("7"), mv("7")});
    }

    void rowsAndTotal()
    {
        // The C1 document gives two rows, one per counterparty. Z1, whose debit 5 and credit 5
        // cancel, does not appear, and neither does L1, written in period 3. The debit document A2
        // is listed on the credit side (贷) with a negative amount.
        const QVector<OpeningListRow> rows = LoadOpeningList(ap());
        QCOMPARE(texts(rows), (QStringList{QStringLiteral("其他应付单 A1 V01 甲 220201 贷 100.00 100.00"),
                                           QStringLiteral("其他应付单 A2 V01 甲 2203 贷 -30.00 -30.00"),
                                           QStringLiteral("预付款 B1 V02 乙 1123 借 500.00 500.00"),
                                           QStringLiteral("其他应付单 C1 V01 甲  贷 10.00 10.00"),
                                           QStringLiteral("其他应付单 C1 V02 乙  贷 20.00 20.00")}));
        // 500 debit against 100 - 30 + 10 + 20 credit.
        QCOMPARE(OpeningListTotal(rows), m("400"));
        // A positive total reads as 借, a negative one as 贷 with its absolute value and thousands
        // grouping, and zero has no direction word.
        QCOMPARE(OpeningTotalText(m("400")), QStringLiteral("借 400.00"));
        QCOMPARE(OpeningTotalText(m("-1234.5")), QStringLiteral("贷 1,234.50"));
        QCOMPARE(OpeningTotalText(Money()), QStringLiteral("0.00"));
    }

    void filters_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QStringList>("numbers");
        // Expected numbers follow LoadOpeningList's order; C1 appears twice, once per
        // counterparty.
        QTest::newRow("nothing") << "nothing" << QStringList{"A1", "A2", "B1", "C1", "C1"};
        QTest::newRow("prepayments forward") << "prepay" << QStringList{"B1"};
        QTest::newRow("subject prefix") << "subject" << QStringList{"A1"};
        QTest::newRow("digest with a quote") << "digest" << QStringList{"A2"};
        QTest::newRow("negative") << "negative" << QStringList{"A2"};
        // amountFrom is inclusive and compares the signed local amount: A1 100, B1 500 and C1/V02
        // 20 pass, while A2 at -30 and C1/V01 at 10 are dropped.
        QTest::newRow("local from 20") << "amount" << QStringList{"A1", "B1", "C1"};
        // A1 falls below the number range and B1 belongs to V02, so only A2 and V01's C1 row
        // remain.
        QTest::newRow("vendor and number range") << "vendor" << QStringList{"A2", "C1"};
    }

    void filters()
    {
        QFETCH(QString, condition);
        QFETCH(QStringList, numbers);
        OpeningFilterFields f;
        // Kind, type 49 and debit direction together select only the payment B1.
        if (condition == QLatin1String("prepay")) {
            f.kind = QStringLiteral("预付款");
            f.typeCode = QStringLiteral("49");
            f.direction = 1;
        } else if (condition == QLatin1String("subject")) {
            // The subject works as a prefix: 2202 matches A1's 220201 but not A2's 2203.
            f.subject = QStringLiteral("2202");
        } else if (condition == QLatin1String("digest")) {
            // The quote inside the filter value must not break the query; t's matches inside A2's
            // it's.
            f.digest = QStringLiteral("t's");
        } else if (condition == QLatin1String("negative")) {
            // Kind 应付单 with direction -1 keeps only A2, the debit document listed at -30.
            f.kind = QStringLiteral("应付单");
            f.direction = -1;
        } else if (condition == QLatin1String("amount")) {
            f.amountFrom = m("20");
        } else if (condition == QLatin1String("vendor")) {
            f.dwCode = QStringLiteral("V01");
            f.numberFrom = QStringLiteral("A2");
            f.numberTo = QStringLiteral("C9");
        }
        // For the nothing row the fields keep their defaults, and the filtered load returns the
        // full list.
        QStringList got;
        for (const OpeningListRow &row : LoadOpeningList(ap(), BuildOpeningFilter(ap(), f)))
            got << row.number;
        QCOMPARE(got, numbers);
    }

    void typesAndDirections()
    {
        // 收款单 resolves to 48 even though this test seeds no type 48.
        QCOMPARE(OpeningTypeOfName(ap(), QStringLiteral("预付款")), QStringLiteral("49"));
        QCOMPARE(OpeningTypeOfName(ap(), QStringLiteral("收款单")), QStringLiteral("48"));
        QCOMPARE(OpeningTypeOfName(ap(), QStringLiteral("其他应付单")), QStringLiteral("P0"));
        // OpeningKindName maps a type code to its kind; a code with no opening kind, such as 80,
        // gives an empty string.
        QCOMPARE(OpeningKindName(QStringLiteral("03")), QStringLiteral("发票"));
        QCOMPARE(OpeningKindName(QStringLiteral("51")), QStringLiteral("应付票据"));
        QCOMPARE(OpeningKindName(QStringLiteral("80")), QString());
        // True for the credit document A1 and the payment B1. False for the debit A2, for a number
        // that does not exist, and for B1 looked up under the wrong type 48.
        QVERIFY(GetStoredDirection(ap(), QStringLiteral("P0"), QStringLiteral("A1")));
        QVERIFY(!GetStoredDirection(ap(), QStringLiteral("P0"), QStringLiteral("A2")));
        QVERIFY(!GetStoredDirection(ap(), QStringLiteral("P0"), QStringLiteral("NONE")));
        QVERIFY(GetStoredDirection(ap(), QStringLiteral("49"), QStringLiteral("B1")));
        QVERIFY(!GetStoredDirection(ap(), QStringLiteral("48"), QStringLiteral("B1")));
    }
};

QELMAR_TEST_MAIN(TestOpeningList)
#include "tst_db_openinglist.moc"
