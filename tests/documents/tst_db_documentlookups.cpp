/*
 * Runs the document lookup functions against one account store that initTestCase seeds with raw
 * rows. The lookups cover whether a number exists for a type, a document's auto id, its audit
 * state, whether its lines balance its head, which control subject applies to a vendor, a
 * customer's credit used and grouped amount text. Every lookup goes through the session's context,
 * and every seed row is written through exec on the same account connection. QtTest runs the slots
 * in declaration order, so the later rows in Ap_Vouch and Ap_CloseBill from creditUsed arrive
 * after codeExists and autoIds have run.
 */
#include "../common/enginefixture.h"
#include "../common/testmoney.h"
#include "documents/documentlookups.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

// Lookups of documents by number and id, audit state, balance, control
// subject and credit used, on both engines.
class TestDocumentLookups : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    // Built in initTestCase; ctx() and db() dereference it, so they are valid only from then on.
    std::unique_ptr<EngineSession> m_s;

    EngineContext &ctx() { return m_s->ctx; }
    KdDatabase &db() { return m_s->account; }

    // Binds params to the ? marks in order and discards any result.
    void exec(const char *sql, const QVariantList &params = {}) { db().Execute(QLatin1String(sql), params); }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("doclookups"));
        createEngineStore(m_store.systemConnectString(), account);
        m_s = std::make_unique<EngineSession>(m_store.systemConnectString(), account, QStringLiteral("张三"));

        // F001 has a NULL verifier and F002 an empty one, so audited can tell the two apart. F003
        // exists only under type 02.
        exec("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, cPBVVerifier) VALUES"
             " (1, '01', 'F001', NULL), (2, '01', 'F002', ''), (3, '02', 'F003', '李四')");
        // K001 is on the AR side only. K002 has one parent row (iPayForOther 1) and two split rows
        // (iPayForOther 2), so autoIds has both a parent and a lowest split id to find.
        exec("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, iPayForOther) VALUES"
             " ('49', 'K001', 'AR', 0), ('49', 'K002', 'AP', 1), ('49', 'K002', 'AP', 2), ('49', 'K002', 'AP', 2)");
        exec("INSERT INTO Ap_Note (cLink, cVouchType, cVouchID, cFlag) VALUES ('AP50N001', '50', 'N001', 'AP')");
        // The head of 100 on side 0 is matched by the two side-1 lines of 60 and 40 below.
        // balanced edits these amounts.
        exec("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, cFlag, bD_C, iAmount, cCheckMan) VALUES"
             " ('P0D001', 'P0', 'D001', 'AP', 0, ?, NULL)",
             {mv("100")});
        exec("INSERT INTO Ap_Vouchs (cLink, bD_C, iAmount) VALUES ('P0D001', 1, ?), ('P0D001', 1, ?)",
             {mv("60"), mv("40")});
    }

    // A number is unique per type, and receipts/payments per side.
    void codeExists_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("exists");
        QTest::newRow("invoice of its type") << "F001" << "01" << true;
        QTest::newRow("invoice asked for the other type") << "F001" << "02" << false;
        // Lower-case p0 still finds D001, so the type comparison here ignores case.
        QTest::newRow("other document, lower-case type") << "D001" << "p0" << true;
        // K001 exists only with cFlag AR, so an AP-side lookup does not see it.
        QTest::newRow("payment of the other side only") << "K001" << "49" << false;
        QTest::newRow("payment of this side") << "K002" << "49" << true;
        QTest::newRow("note of this side") << "N001" << "50" << true;
        QTest::newRow("unknown type") << "F001" << "60" << false;
        // A quote in the number must not break the query; it simply matches nothing.
        QTest::newRow("quote in the number") << "F'001" << "01" << false;
    }
    void codeExists()
    {
        QFETCH(QString, code);
        QFETCH(QString, type);
        QFETCH(bool, exists);
        QCOMPARE(IsVouchCodeExist(ctx(), code, type), exists);
    }

    void autoIds()
    {
        // Expected ids are read back from the tables because the store assigns Auto_ID; the
        // inserts do not fix it.
        const auto idOf = [&](const char *sql) { return db().Scalar(QLatin1String(sql)).toLongLong(); };
        // F002 was seeded with PBVID 2, so an invoice's id is its PBVID column.
        QCOMPARE(GetDjAutoID(ctx(), QStringLiteral("01"), QStringLiteral("F002")), 2);
        QCOMPARE(GetDjAutoID(ctx(), QStringLiteral("P0"), QStringLiteral("D001")),
                 idOf("SELECT Auto_ID FROM Ap_Vouch WHERE cVouchID = 'D001'"));
        // a payment made for other units: its parent, or with the flag its first split row
        QCOMPARE(GetDjAutoID(ctx(), QStringLiteral("49"), QStringLiteral("K002")),
                 idOf("SELECT Auto_ID FROM Ap_CloseBill WHERE cVouchID = 'K002' AND iPayForOther = 1"));
        // With the flag set, the lower Auto_ID of the two iPayForOther 2 rows is returned.
        QCOMPARE(GetDjAutoID(ctx(), QStringLiteral("49"), QStringLiteral("K002"), true),
                 idOf("SELECT MIN(Auto_ID) FROM Ap_CloseBill WHERE cVouchID = 'K002' AND iPayForOther = 2"));
        QCOMPARE(GetDjAutoID(ctx(), QStringLiteral("49"), QStringLiteral("K001")), 0);   // the other side's
        QCOMPARE(GetDjAutoID(ctx(), QStringLiteral("50"), QStringLiteral("N001")),
                 idOf("SELECT Auto_ID FROM Ap_Note WHERE cVouchID = 'N001'"));
        // An unknown number and an unknown type both give 0, the same not-found id that balanced
        // passes.
        QCOMPARE(GetDjAutoID(ctx(), QStringLiteral("01"), QStringLiteral("nowhere")), 0);
        QCOMPARE(GetDjAutoID(ctx(), QStringLiteral("60"), QStringLiteral("F001")), 0);
    }

    void audited()
    {
        QVERIFY(!IsVouchAudited(ctx(), QStringLiteral("01"), QStringLiteral("F001")));   // Null
        QVERIFY(IsVouchAudited(ctx(), QStringLiteral("01"), QStringLiteral("F002")));    // '' counts
        QVERIFY(IsVouchAudited(ctx(), QStringLiteral("02"), QStringLiteral("F003")));
        QVERIFY(!IsVouchAudited(ctx(), QStringLiteral("01"), QStringLiteral("F003")));   // other type
        // D001 was seeded with a NULL cCheckMan, so it reads as not audited.
        QVERIFY(!IsVouchAudited(ctx(), QStringLiteral("P0"), QStringLiteral("D001")));
    }

    void balanced()
    {
        const qint64 id = GetDjAutoID(ctx(), QStringLiteral("P0"), QStringLiteral("D001"));
        QVERIFY(IsVouchBalanced(ctx(), 0));                      // no such document
        QVERIFY(IsVouchBalanced(ctx(), id));                     // credit 100.00 against 60.00 + 40.00
        exec("UPDATE Ap_Vouchs SET iAmount = ? WHERE cLink = 'P0D001' AND iAmount = ?", {mv("39.99"), mv("40")});
        QVERIFY(!IsVouchBalanced(ctx(), id));
        // a credit line counts against the debit lines
        exec("INSERT INTO Ap_Vouchs (cLink, bD_C, iAmount) VALUES ('P0D001', 0, ?)", {mv("-0.01")});
        QVERIFY(IsVouchBalanced(ctx(), id));
    }

    void controlSubject_data()
    {
        // Per the rows, basis 1 keys Ap_CtrlCode by the vendor's cVCCode, 2 by its code and 3 by
        // its cDCCode. Any other basis, or a miss, falls back to Ap_InputCode's cApCode.
        QTest::addColumn<int>("basis");
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("subject");
        QTest::newRow("by class") << 1 << "V01" << "220201";
        QTest::newRow("by vendor") << 2 << "V01" << "220203";
        QTest::newRow("by district") << 3 << "V01" << "220202";
        // V02 has a basis-2 row only with flag AR, so the AP lookup misses it and takes the
        // default.
        QTest::newRow("no row for the key: default") << 2 << "V02" << "2202";
        // V03's class 0101 has no row, and the row for 01 is not used in its place.
        QTest::newRow("parent class not tried") << 1 << "V03" << "2202";
        // V02's NULL district matches the iTag 3 row whose key is empty.
        QTest::newRow("no district: the row with an empty key") << 3 << "V02" << "220209";
        QTest::newRow("other basis: default") << 0 << "V01" << "2202";
    }
    void controlSubject()
    {
        QFETCH(int, basis);
        QFETCH(QString, vendor);
        QFETCH(QString, subject);
        // All three tables are refilled for each row, so every row starts from the same data
        // whatever the previous row set.
        exec("DELETE FROM Vendor");
        exec("DELETE FROM Ap_CtrlCode");
        exec("DELETE FROM Ap_InputCode");
        exec("INSERT INTO Vendor (cVenCode, cVenName, cVCCode, cDCCode) VALUES"
             " ('V01', '甲', '01', '11'), ('V02', '乙', NULL, NULL), ('V03', '丙', '0101', NULL)");
        exec("INSERT INTO Ap_CtrlCode (iTag, cKeyCode, cFlag, cCtrlCode) VALUES"
             " (1, '01', 'AP', '220201'), (3, '11', 'AP', '220202'), (2, 'V01', 'AP', '220203'),"
             " (3, '', 'AP', '220209'), (2, 'V02', 'AR', '1122')");
        exec("INSERT INTO Ap_InputCode (cNum, cApCode, cArCode) VALUES ('31', '2202', '1122')");
        // The basis comes from the session options and is set just before the lookup.
        m_s->options.iSetBasis = basis;
        QCOMPARE(GetVouchCtrlCode(ctx(), vendor), subject);
    }

    void creditUsed()
    {
        // No rows exist for C01 yet, so the result is a default Money.
        QCOMPARE(GetCusCreUsed(ctx(), QStringLiteral("C01"), {}, {}), Money());
        exec("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, cCusCode, cDepCode) VALUES"
             " (7, '26', 'S1', 'C01', 'D1'), (8, '26', 'S2', 'C01', 'D2')");
        // Each sale line counts iNatSum less iMoneySum, with NULL as nothing: 300 - 100 = 200 and
        // 50 - 0 = 50.
        exec("INSERT INTO SaleBillVouchs (AutoID, SBVID, iNatSum, iMoneySum) VALUES (1, 7, ?, ?), (2, 8, ?, NULL)",
             {mv("300"), mv("100"), mv("50")});
        exec("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, cFlag, cDwCode, bD_C, iRAmount) VALUES"
             " ('R0X1', 'R0', 'X1', 'AR', 'C01', 1, ?), ('R0X2', 'R0', 'X2', 'AR', 'C01', 0, ?)",
             {mv("80"), mv("30")});
        // Type 26 debits and type 48 credits count (1000 - 400 = 600), while the 9H row's 500 does
        // not.
        exec("INSERT INTO Ap_Detail (cDwCode, cProcStyle, iFlag, cFlag, iDAmount, iCAmount) VALUES"
             " ('C01', '26', 0, 'AR', ?, 0), ('C01', '9H', 0, 'AR', ?, 0), ('C01', '48', 0, 'AR', 0, ?)",
             {mv("1000"), mv("500"), mv("400")});
        // The iPayForOther 0 row subtracts its 20; the iPayForOther 1 row's 999 is not counted.
        exec("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, cDwCode, iPayForOther, iRAmount) VALUES"
             " ('48', 'G1', 'AR', 'C01', 0, ?), ('48', 'G2', 'AR', 'C01', 1, ?)",
             {mv("20"), mv("999")});
        // a 200 + 50, b 80 - 30, c 1000 - 400, d -20
        QCOMPARE(GetCusCreUsed(ctx(), QStringLiteral("C01"), {}, {}), Money::fromString(QStringLiteral("880")));
        // The fourth argument 7 leaves sale bill 7 and its 200 out, so 880 - 200 = 680.
        QCOMPARE(GetCusCreUsed(ctx(), QStringLiteral("C01"), {}, QStringLiteral("7")),
                 Money::fromString(QStringLiteral("680")));
    }

    void groupedText()
    {
        // Thousands are grouped with commas, and a third decimal of 5 rounds up to .01.
        QCOMPARE(GroupedAmountText(Money::fromString(QStringLiteral("1234567.005"))), QStringLiteral("1,234,567.01"));
        // A negative amount keeps its sign in front and is padded to two decimals.
        QCOMPARE(GroupedAmountText(Money::fromString(QStringLiteral("-700"))), QStringLiteral("-700.00"));
        QCOMPARE(GroupedAmountText(Money()), QStringLiteral("0.00"));
    }
};

QELMAR_TEST_MAIN(TestDocumentLookups)
#include "tst_db_documentlookups.moc"
