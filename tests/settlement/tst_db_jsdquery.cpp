/*
 * Tests the settlement query against one account built by the engine fixture. initTestCase seeds
 * one voucher type and seven close-bill rows (six AP, one AR) that differ in written-off person,
 * balance, prepay flag and pay-for-other value. Each test reads them back through RunQueryList
 * over the "Ap_Payment" statement, through FindQueryVoucher, or through the cancel-man repair
 * pair. closeBill, ids and manOf all work on the fixture session's database. The voucher test adds
 * ledger rows, and the repair test changes S4 and S6 in place.
 */
#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "documents/querylist.h"
#include "settlement/jsdquery.h"
#include "testdb.h"

#include <QtTest>

// The settlement query's rows on both engines, the list's totals, its
// voucher lookup and the write-off person repair.
class TestJsdQuery : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // Created in initTestCase; a() and db() dereference it, so neither may be called before that
    // slot runs.
    std::unique_ptr<EngineSession> m_a;

    EngineContext &a() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }

    // Every row is type '49', vendor V01, dated 2026-03-05, at rate 1, with the same figure in the
    // local and original columns. A typed null QVariant for man is stored as NULL, and an empty
    // QString is stored as an empty person; S2 and S4 tell the two apart.
    void closeBill(const char *id, const char *amount, const char *balance, const QVariant &man, int prepay,
                   int payForOther = 0, const char *flag = "AP")
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, cDwCode,"
                                    " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, cCancelMan,"
                                    " bPrepay, iPayForOther) VALUES ('49', ?, ?, ?, 'V01', '人民币', 1, ?, ?, ?, ?, ?, ?, ?)"),
                     {QLatin1String(id), QLatin1String(flag), QDate(2026, 3, 5), mv(amount), mv(amount), mv(balance),
                      mv(balance), man, prepay, payForOther});
    }

    // Only cVouchID is read, in ascending order, so a data row can list its expected ids in order.
    // The callback returns true to keep reading to the last row.
    QStringList ids(const QueryFilter &filter)
    {
        QStringList out;
        RunQueryList(a(), {QStringLiteral("Ap_Payment"), {QStringLiteral("cVouchID")}, {QStringLiteral("cVouchID ASC")}, filter},
                     [&out](const QStringList &cells) {
                         out << cells.first();
                         return true;
                     });
        return out;
    }

    QString manOf(const char *id)
    {
        const QVariant v = db().Scalar(QStringLiteral("SELECT cCancelMan FROM Ap_CloseBill WHERE cVouchID = ?"),
                                       {QLatin1String(id)});
        // Maps NULL to "<null>" so that a NULL person and an empty one compare differently.
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("jsdquery"));
        createEngineStore(m_store.systemConnectString(), account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag) VALUES"
                                    " ('49', '付款单', '3', 'RP')"));
        // A null variant typed as a string, so the bound parameter is SQL NULL rather than the
        // empty string given to S4.
        const QVariant none(QMetaType(QMetaType::QString));
        closeBill("S1", "1000", "0", QStringLiteral("张三"), 0);
        closeBill("S2", "500", "500", none, 0);
        closeBill("S3", "800", "800", QStringLiteral("李四"), 1);
        closeBill("S4", "300", "100", QString(), 0);
        // S5 (iPayForOther 2) and R1 (flag AR) appear in none of the expected lists below, so the
        // filters leave both out.
        closeBill("S5", "200", "200", none, 0, 2);
        closeBill("S6", "600", "600", none, 1);
        closeBill("R1", "400", "0", none, 0, 0, "AR");
    }

    void filters_data()
    {
        QTest::addColumn<bool>("writtenOff");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("prepay");
        QTest::addColumn<QString>("amountFrom");
        QTest::addColumn<QStringList>("expected");
        // With both boxes ticked, S6 (a prepayment with no person) is listed but S5 and R1 are
        // not. With only the open box ticked, S6 drops out. The last row shows that amount1 is
        // read with its thousands separator and matches only S1's 1000.
        QTest::newRow("both boxes") << true << true << false << "" << QStringList{"S1", "S2", "S3", "S4", "S6"};
        QTest::newRow("written off only") << true << false << false << "" << QStringList{"S1", "S3"};
        QTest::newRow("open only: no prepayments") << false << true << false << "" << QStringList{"S2", "S4"};
        QTest::newRow("prepayments") << true << false << true << "" << QStringList{"S3"};
        QTest::newRow("amount with separators") << true << true << false << "1,000.00" << QStringList{"S1"};
    }

    void filters()
    {
        QFETCH(bool, writtenOff);
        QFETCH(bool, open);
        QFETCH(bool, prepay);
        QFETCH(QString, amountFrom);
        QFETCH(QStringList, expected);
        SettlementConditions c;
        c.writtenOff = writtenOff;
        c.open = open;
        c.prepay = prepay;
        c.amount1 = amountFrom;
        QCOMPARE(ids(SettlementQueryFilter(c)), expected);
    }

    // A quote typed into a number is searched for as text.
    void typedQuoteIsAValue()
    {
        // If the quote were spliced into the SQL, the OR would match every row; an empty list
        // shows the text is bound as a value.
        SettlementConditions c;
        c.cVouchID1 = QStringLiteral("S' OR '1'='1");
        c.cVouchID2 = c.cVouchID1;
        QCOMPARE(ids(SettlementQueryFilter(c)), QStringList());
    }

    void boxes_data()
    {
        QTest::addColumn<QString>("before");    // written off, open, prepay
        QTest::addColumn<int>("box");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("after");
        // Strings give written off, open and prepay in that order. Unticking open when it is the
        // only ticked box ticks written off instead (010 to 100). Ticking open clears prepay (101
        // to 110).
        QTest::newRow("untick written off") << "110" << int(WriteOffBoxes::WrittenOff) << false << "010";
        QTest::newRow("untick open") << "110" << int(WriteOffBoxes::Open) << false << "100";
        QTest::newRow("untick open after written off") << "010" << int(WriteOffBoxes::Open) << false << "100";
        QTest::newRow("tick prepay") << "110" << int(WriteOffBoxes::Prepay) << true << "101";
        QTest::newRow("tick open unticks prepay") << "101" << int(WriteOffBoxes::Open) << true << "110";
    }

    void boxes()
    {
        QFETCH(QString, before);
        QFETCH(int, box);
        QFETCH(bool, ticked);
        QFETCH(QString, after);
        // Each character maps to one box; '1' means ticked.
        WriteOffBoxes b{before[0] == u'1', before[1] == u'1', before[2] == u'1'};
        b.toggle(WriteOffBoxes::Box(box), ticked);
        QCOMPARE(QString::number(b.writtenOff) + QString::number(b.open) + QString::number(b.prepay), after);
    }

    // A cell of 0 shows "0.00", a total of 0 stays empty.
    void totals()
    {
        // The id is bound as a parameter, so only S1's row is read.
        QueryFilter f{QStringLiteral(" WHERE cVouchID = ?"), {QStringLiteral("S1")}};
        QStringList row;
        const QueryListTotals t = RunQueryList(
            a(), {QStringLiteral("Ap_Payment"), {QStringLiteral("cVouchID"), QStringLiteral("iAmount"), QStringLiteral("iRAmount")}, {}, f},
            [&row](const QStringList &cells) {
                row = cells;
                return true;
            });
        QCOMPARE(t.count, 1);
        // Cells come formatted to two decimals with thousands separators; a zero cell still shows
        // "0.00".
        QCOMPARE(row, (QStringList{"S1", "1,000.00", "0.00"}));
        // QueryTotalText formats a nonzero total the same way as a cell and gives an empty string
        // for a zero total.
        QCOMPARE(QueryTotalText(t.sums[1]), QStringLiteral("1,000.00"));
        QCOMPARE(QueryTotalText(t.sums[3]), QString());
        QCOMPARE(QueryTotalText(t.sums[0]), QString());     // no column, no total
    }

    void statementRefusesNames()
    {
        // sql() throws for a column that is not a bare name, for a table the statement does not
        // accept, and for an order clause with an extra term.
        QueryListStatement s{QStringLiteral("Ap_Payment"), {QStringLiteral("cVouchID; DROP TABLE x")}, {}, {}};
        QVERIFY_THROWS_EXCEPTION(KdError, s.sql());
        s = {QStringLiteral("Ap_CloseBill"), {QStringLiteral("cVouchID")}, {}, {}};
        QVERIFY_THROWS_EXCEPTION(KdError, s.sql());
        s = {QStringLiteral("Ap_Payment"), {QStringLiteral("cVouchID")}, {QStringLiteral("cVouchID ASC, 1")}, {}};
        QVERIFY_THROWS_EXCEPTION(KdError, s.sql());
    }

    // The view names the voucher of a row; "记-12" finds it, a number the
    // ledger lacks does not.
    void voucher()
    {
        // A ledger voucher with sign 记, number 12, dated 2026-03-05 and outer id PZ12. The
        // Ap_Detail row links S1 to it through cPZID.
        db().Execute(QStringLiteral("INSERT INTO GL_accvouch (csign, ino_id, doutbilldate, coutno_id, iperiod)"
                                    " VALUES ('记', 12, ?, 'PZ12', 3)"),
                     {QDate(2026, 3, 5)});
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, cFlag, cDwCode, cPZID, iFlag)"
                                    " VALUES ('49', 'S1', 'AP', 'V01', 'PZ12', 0)"));
        QStringList row;
        RunQueryList(a(), {QStringLiteral("Ap_Payment"), {QStringLiteral("cPZNum"), QStringLiteral("doutbilldate")}, {},
                           {QStringLiteral(" WHERE cVouchID = 'S1'"), {}}},
                     [&row](const QStringList &cells) {
                         row = cells;
                         return true;
                     });
        // The view joins sign and number with a dash, giving "记-12", and shows the voucher's date.
        QCOMPARE(row, (QStringList{"记-12", "2026-03-05"}));
        QCOMPARE(FindQueryVoucher(a(), row.at(0), row.at(1)).value_or(QString()), QStringLiteral("PZ12"));
        // The lookup needs the sign, the number and the date to match. A number the ledger lacks,
        // a non-numeric number and a different date each give an empty optional.
        QVERIFY(!FindQueryVoucher(a(), QStringLiteral("记-13"), row.at(1)));
        QVERIFY(!FindQueryVoucher(a(), QStringLiteral("记-x"), row.at(1)));
        QVERIFY(!FindQueryVoucher(a(), QStringLiteral("记-12"), QStringLiteral("2026-03-06")));
    }

    // The side's rows lacking a person; a save writes the changed rows only
    // and keeps a person another user gave meanwhile.
    void repair()
    {
        // Of the seeded rows with no person, only S4 (balance 100 of 300, empty person) and S6
        // (prepayment, NULL person) are listed; S2, S5 and R1 are not.
        QList<CancelManRow> rows = LoadCancelManRepair(a());
        QStringList listed;
        for (const CancelManRow &r : rows)
            listed << r.cVouchID;
        QCOMPARE(listed, (QStringList{"S4", "S6"}));
        QCOMPARE(rows.first().cTypeName, QStringLiteral("付款单"));
        // 100 is S4's remaining balance as seeded.
        QCOMPARE(rows.first().iRAmount, m("100"));

        rows[0].cCancelMan = QStringLiteral("王五");
        // The save returns the rows it did not write, so an empty list means the one changed row
        // was stored.
        QCOMPARE(SaveCancelManRepair(a(), {rows[0]}).size(), 0);
        QCOMPARE(manOf("S4"), QStringLiteral("王五"));
        // Only the row passed in is written; S6 and the AR row R1 keep their NULL.
        QCOMPARE(manOf("S6"), QStringLiteral("<null>"));
        QCOMPARE(manOf("R1"), QStringLiteral("<null>"));

        // Stands in for another user setting S6's person after the list was loaded.
        db().Execute(QStringLiteral("UPDATE Ap_CloseBill SET cCancelMan = '赵六' WHERE cVouchID = 'S6'"));
        rows[1].cCancelMan = QStringLiteral("王五");
        // The stored person is kept. The row comes back with the stored value 赵六, not the 王五 given
        // here.
        const QList<CancelManRow> kept = SaveCancelManRepair(a(), {rows[1]});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().cVouchID, QStringLiteral("S6"));
        QCOMPARE(kept.first().cCancelMan, QStringLiteral("赵六"));
        QCOMPARE(manOf("S6"), QStringLiteral("赵六"));
    }
};

QTEST_MAIN(TestJsdQuery)
#include "tst_db_jsdquery.moc"
