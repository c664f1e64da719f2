/*
 * Checks the list queries over the Ap_PurBill and Ap_APVch views (row reading, paged readers,
 * aggregates and the invoice and document filters) and the document list of a cash settlement.
 * initTestCase seeds one account that every case reads: invoices I1 to I3, other payables Q1 to
 * Q3, their vendors and their type names. pagesKeepTheOrder adds I4 and I5 and sets verifiers
 * within a KdTransaction held for that case. cashSettlement adds Ap_Detail rows under the cancel
 * number XJ1. Expected orders depend on the engine, chosen by db().Engine().
 */
#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "../ledger/ledgerfixture.h"
#include "documents/querylist.h"
#include "documents/xjlist.h"
#include "testdb.h"

#include <QtTest>

// The invoice and document queries over their views and the documents of
// a cash settlement, on both engines.
class TestQueryList : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    std::unique_ptr<EngineSession> m_a;

    EngineContext &a() { return m_a->ctx; }
    KdDatabase &db() { return m_a->account; }

    // Reads the view's ids in ascending order; the callback returns true for every row and keeps
    // only its first cell.
    QStringList ids(const QString &view, const QueryFilter &filter)
    {
        QStringList out;
        RunQueryList(a(), {view, {QStringLiteral("cVouchID")}, {QStringLiteral("cVouchID ASC")}, filter},
                     [&out](const QStringList &cells) {
                         out << cells.first();
                         return true;
                     });
        return out;
    }

    // The numbers in the order of `orderBy`: read at once (0), or a page
    // of `pageRows` at a time by a reader per page, as the result list
    // fetches, or by one reader that reads on page after page.
    QStringList ordered(const QStringList &orderBy, int pageRows, bool oneReader)
    {
        // The statement reads only the id column of Ap_PurBill with no filter, so the order comes
        // from orderBy alone.
        const QueryListStatement s{QStringLiteral("Ap_PurBill"), {QStringLiteral("cVouchID")}, orderBy, {}};
        QStringList out;
        // A pageRows of 0 reads everything at once; oneReader lets a single reader go on from page
        // to page.
        if (pageRows == 0 || oneReader) {
            QueryListReader reader(a(), s, pageRows);
            for (QStringList cells; reader.next(cells);)
                out << cells.first();
            return out;
        }
        // Each page takes a fresh reader that starts after the previous page's last key. The loop
        // stops at the first short page: with 5 rows and pages of 2 it reads 2, 2, then 1. The cap
        // of 100 ends a loop that would otherwise repeat rows.
        QVariantList after;
        for (int read = pageRows; read == pageRows && out.size() < 100;) {
            QueryListReader reader(a(), s, pageRows, after);
            read = 0;
            for (QStringList cells; read < pageRows && reader.next(cells); ++read)
                out << cells.first();
            after = reader.lastKey();
        }
        return out;
    }

    // Every document is P0, dated 2026-03-02, for vendor V01 and department D1 at rate 1; red sets
    // bD_C to 1, and the amount and balance fill both the original and the local columns.
    void otherDocument(const char *id, const char *digest, const char *amount, const char *balance, bool red = false)
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cDeptCode,"
                                    " cDigest, cexch_name, iExchRate, bD_C, iAmount_f, iAmount, iRAmount_f, iRAmount,"
                                    " cFlag, bStartFlag) VALUES (?, 'P0', ?, ?, 'V01', 'D1', ?, '人民币', 1, ?, ?, ?, ?, ?,"
                                    " 'AP', 0)"),
                     {QStringLiteral("P0") + QLatin1String(id), QLatin1String(id), QDate(2026, 3, 2),
                      QString::fromUtf8(digest), red ? 1 : 0, mv(amount), mv(amount), mv(balance), mv(balance)});
    }

    // Every row carries cancel number XJ1 and style XJ, which is what LoadXjList(a(), "XJ1")
    // reads.
    void ledgerRow(const char *type, const char *id, const char *coType, const char *coId, const char *dw)
    {
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, cCoVouchType, cCoVouchID, cFlag,"
                                    " cDwCode, cCancelNo, cProcStyle, iFlag) VALUES (?, ?, ?, ?, 'AP', ?, 'XJ1', 'XJ', 0)"),
                     {QLatin1String(type), QLatin1String(id), QLatin1String(coType), QLatin1String(coId), QLatin1String(dw)});
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("querylist"));
        createEngineStore(m_store.systemConnectString(), account);
        m_a = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));
        // LoadXjList shows documents by these type names.
        db().Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName, cTypeClass, cFlag) VALUES"
                                    " ('01', '专用发票', 'FP', 'PR'), ('49', '付款单', '3', 'RP'),"
                                    " ('P0', '其他应付单', '2', 'P')"));
        // V01 has an empty full name, so 甲公司 appears only through its abbreviation.
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES"
                                    " ('V01', '', '甲公司'), ('V02', '乙有限公司', '乙')"));
        // I1: 1,000 with 400 settled; I2: red, -300; I3: 0 settled, two lines.
        insertPurInvoice(db(), 1, QStringLiteral("I1"), QDate(2026, 3, 1), 0);
        // The balance is 1000 − 400 = 600.
        insertPurLine(db(), 1, 1, {.amount_f = m("1000"), .amount = m("1000"), .settled_f = m("400"), .settled = m("400")});
        insertPurInvoice(db(), 2, QStringLiteral("I2"), QDate(2026, 3, 1), 0, true);
        insertPurLine(db(), 2, 2, {.amount_f = m("-300"), .amount = m("-300")});
        insertPurInvoice(db(), 3, QStringLiteral("I3"), QDate(2026, 3, 1), 0);
        insertPurLine(db(), 3, 3, {.invCode = QStringLiteral("A1"), .amount_f = m("100"), .amount = m("100")});
        insertPurLine(db(), 4, 3, {.invCode = QStringLiteral("B_2"), .amount_f = m("50"), .amount = m("50")});
        // Q1's digest holds a literal "%"; Q2 has 50 of 200 left; Q3 is red at 800.
        otherDocument("Q1", "预付100%货款", "200", "200");
        otherDocument("Q2", "预付1000货款", "200", "50");
        otherDocument("Q3", "退货", "800", "800", true);
    }

    // A negative of 0 means all, 1 negative only and 2 positive only. At the bound of 150.00, I1's
    // 1,000 is above it, while I2's -300 and I3's lines of 100 and 50 are not.
    void invoices_data()
    {
        QTest::addColumn<int>("negative");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<QString>("inventory");
        QTest::addColumn<QString>("amountTo");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all") << 0 << false << "" << "" << QStringList{"I1", "I2", "I3"};
        QTest::newRow("negative") << 1 << false << "" << "" << QStringList{"I2"};
        QTest::newRow("positive") << 2 << false << "" << "" << QStringList{"I1", "I3"};
        QTest::newRow("settled in part") << 0 << true << "" << "" << QStringList{"I1"};
        QTest::newRow("an inventory of any line") << 0 << false << "B_2" << "" << QStringList{"I3"};
        QTest::newRow("amount bound") << 0 << false << "" << "150.00" << QStringList{"I2", "I3"};
    }

    void invoices()
    {
        QFETCH(int, negative);
        QFETCH(bool, settled);
        QFETCH(QString, inventory);
        QFETCH(QString, amountTo);
        QFETCH(QStringList, expected);
        InvoiceConditions c;
        c.negative = negative;
        c.settled = settled;
        c.cInvCode = inventory;
        c.amount2 = amountTo;
        QCOMPARE(ids(QStringLiteral("Ap_PurBill"), InvoiceQueryFilter(c, false)), expected);
    }

    // One row per invoice with the sums of its lines and its balance.
    void invoiceRow()
    {
        // The balance shows 1,000.00 − 400.00 = 600.00.
        QStringList row;
        RunQueryList(a(), {QStringLiteral("Ap_PurBill"),
                           {QStringLiteral("cVouchID"), QStringLiteral("cDwName"), QStringLiteral("iAmount_f"),
                            QStringLiteral("iRAmount_f")},
                           {},
                           {QStringLiteral(" WHERE cVouchID = 'I1'"), {}}},
                     [&row](const QStringList &cells) {
                         row = cells;
                         return true;
                     });
        QCOMPARE(row, (QStringList{"I1", "甲公司", "1,000.00", "600.00"}));
    }

    // A red document (debit on payables) shows negative, as in the ledger,
    // and its balance counts against the others in the totals.
    void redDocumentIsNegative()
    {
        // The documents add to 200 + 200 − 800 = -400.00.
        QStringList row;
        const QueryListTotals totals = RunQueryList(
            a(), {QStringLiteral("Ap_APVch"), {QStringLiteral("cVouchID"), QStringLiteral("iAmount"), QStringLiteral("iRAmount")},
                  {QStringLiteral("cVouchID ASC")}, {}},
            [&row](const QStringList &cells) {
                if (cells.first() == QLatin1String("Q3"))
                    row = cells;
                return true;
            });
        QCOMPARE(row, (QStringList{"Q3", "-800.00", "-800.00"}));
        QCOMPARE(QueryTotalText(totals.sums[QueryTotalFields().indexOf(QStringLiteral("iAmount"))]), QStringLiteral("-400.00"));
    }

    // Pages come in the order of one reading and each row once, whatever
    // their size: Nulls where the engine sorts them (SQLite first,
    // PostgreSQL last), rows alike by their id, a page's end inside a tie
    // or among Nulls.
    void pagesKeepTheOrder_data()
    {
        // After the update, I1 and I3 have verifier A, I4 has B, and I2 and I5 are Null; the
        // view's cCheckMan follows cPBVVerifier. Ties fall back to ascending id even in a
        // descending order, as in I1 before I3.
        QTest::addColumn<QStringList>("orderBy");
        QTest::addColumn<QStringList>("sqlite");
        QTest::addColumn<QStringList>("pg");
        const QStringList byId{"I1", "I2", "I3", "I4", "I5"};
        QTest::newRow("all alike") << QStringList{"dVouchDate ASC"} << byId << byId;
        QTest::newRow("no order") << QStringList{} << byId << byId;
        QTest::newRow("Nulls, ascending") << QStringList{"cCheckMan ASC"} << QStringList{"I2", "I5", "I1", "I3", "I4"}
                                          << QStringList{"I1", "I3", "I4", "I2", "I5"};
        QTest::newRow("Nulls, descending") << QStringList{"cCheckMan DESC"} << QStringList{"I4", "I1", "I3", "I2", "I5"}
                                           << QStringList{"I2", "I5", "I4", "I1", "I3"};
        QTest::newRow("two terms") << QStringList{"cCheckMan DESC", "cVouchID DESC"}
                                   << QStringList{"I4", "I3", "I1", "I5", "I2"} << QStringList{"I5", "I2", "I4", "I3", "I1"};
    }

    void pagesKeepTheOrder()
    {
        QFETCH(QStringList, orderBy);
        QFETCH(QStringList, sqlite);
        QFETCH(QStringList, pg);
        KdTransaction undone(db());
        insertPurInvoice(db(), 4, QStringLiteral("I4"), QDate(2026, 3, 1), 0, false, QStringLiteral("V02"));
        insertPurInvoice(db(), 5, QStringLiteral("I5"), QDate(2026, 3, 1), 0);
        // The CASE gives PBVID 4 the value 'B' and PBVIDs 1 and 3 the value 'A'.
        db().Execute(QStringLiteral("UPDATE PurBillVouch SET cPBVVerifier = CASE PBVID WHEN 4 THEN 'B' ELSE 'A' END"
                                    " WHERE PBVID IN (1, 3, 4)"));
        const QStringList expected = db().Engine() == SqlEngine::SQLite ? sqlite : pg;
        QCOMPARE(ordered(orderBy, 0, false), expected);
        // With pages of 1, every row ends a page; with pages of 2, the first page ends inside the
        // Null pair on PostgreSQL when sorting descending.
        for (int pageRows : {1, 2})
            QCOMPARE(ordered(orderBy, pageRows, false), expected);
        QCOMPARE(ordered(orderBy, 2, true), expected);
    }

    // The aggregate counts and totals what the rows add up to: a red
    // document against the others, the filter applied, a total field the
    // statement does not show left at 0.
    void aggregateIsTheRowsSum_data()
    {
        // Invoices add to 1,000 − 300 + 150 = 850.00; settled in part leaves only Q2, at 200.00.
        // Without iAmount in the fields, its total stays 0, and the row expects empty text for it.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("settledOnly");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("amount");
        const QStringList all = QStringList{"cVouchID"} + QueryTotalFields();
        QTest::newRow("invoices") << "Ap_PurBill" << all << false << 3 << "850.00";
        QTest::newRow("documents, one red") << "Ap_APVch" << all << false << 3 << "-400.00";
        QTest::newRow("documents settled in part") << "Ap_APVch" << all << true << 1 << "200.00";
        QTest::newRow("balances only") << "Ap_PurBill" << QStringList{"cVouchID", "iRAmount"} << false << 3 << "";
    }

    void aggregateIsTheRowsSum()
    {
        QFETCH(QString, view);
        QFETCH(QStringList, fields);
        QFETCH(bool, settledOnly);
        QFETCH(int, count);
        QFETCH(QString, amount);
        DocumentConditions c;
        c.settled = settledOnly;
        const QueryListStatement s{view, fields, {QStringLiteral("cVouchID ASC")},
                                   settledOnly ? DocumentQueryFilter(c) : QueryFilter{}};
        // The callback keeps no rows; only the totals of reading every row are compared with those
        // of the aggregate query.
        const QueryListTotals read = RunQueryList(a(), s, [](const QStringList &) { return true; });
        const QueryListTotals aggregate = QueryListAggregate(a(), s);
        QCOMPARE(aggregate.count, count);
        QCOMPARE(read.count, count);
        for (int t = 0; t < 4; ++t)
            QCOMPARE(aggregate.sums[t], read.sums[t]);
        QCOMPARE(QueryTotalText(aggregate.sums[1]), amount);
    }

    // A digest's own "%" is text; "已结算" is a balance unlike the amount.
    void documents()
    {
        // A wildcard "100%" would also match Q2's "预付1000货款"; only Q1 is expected.
        DocumentConditions c;
        c.cDigest = QStringLiteral("100%");
        QCOMPARE(ids(QStringLiteral("Ap_APVch"), DocumentQueryFilter(c)), QStringList{"Q1"});
        c = {};
        c.settled = true;
        QCOMPARE(ids(QStringLiteral("Ap_APVch"), DocumentQueryFilter(c)), QStringList{"Q2"});
        c = {};
        // "D" finds all three documents in department D1, while "_" finds none, so it is not taken
        // as a one-character wildcard.
        c.cDeptCode = QStringLiteral("D");
        QCOMPARE(ids(QStringLiteral("Ap_APVch"), DocumentQueryFilter(c)), (QStringList{"Q1", "Q2", "Q3"}));
        c.cDeptCode = QStringLiteral("_");
        QCOMPARE(ids(QStringLiteral("Ap_APVch"), DocumentQueryFilter(c)), QStringList());
    }

    // One invoice paid by two payments: three documents, each once; a
    // vendor without a full name by its abbreviation.
    void cashSettlement()
    {
        // F2 appears twice in the ledger but is listed once; the rows are sorted before the
        // compare.
        ledgerRow("49", "F1", "01", "I1", "V01");
        ledgerRow("49", "F2", "01", "I1", "V01");
        ledgerRow("49", "F2", "01", "I1", "V01");
        QStringList rows;
        for (const XjListRow &r : LoadXjList(a(), QStringLiteral("XJ1")))
            rows << r.cVT + QLatin1Char('/') + r.cVId + QLatin1Char('/') + r.cDWName;
        rows.sort();
        QCOMPARE(rows, (QStringList{"专用发票/I1/甲公司", "付款单/F1/甲公司", "付款单/F2/甲公司"}));
        // An unknown cancel number gives an empty list.
        QVERIFY(LoadXjList(a(), QStringLiteral("NONE")).isEmpty());
    }
};

QTEST_MAIN(TestQueryList)
#include "tst_db_querylist.moc"
