/*
 * Checks the views that AccountSchema::create builds over the payables ledger, the notes and the
 * purchase invoices, on one small account store. initTestCase creates the schema once and loads
 * the reference rows that the views join for names and payment terms. Each test slot then adds
 * ledger rows under voucher numbers of its own and reads them back through one view. The
 * connection stays open across slots, so rows from earlier slots remain in the store. That is why
 * every slot filters by its own cVouchID.
 */
#include "db/accountschema.h"
#include "db/schemaviews.h"
#include "kit/kddatabase.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

// Parses the text as Money and wraps it in a QVariant, so an amount can be bound as a query
// parameter like any other value.
QVariant money(const char *text)
{
    return QVariant::fromValue(Money::fromString(QLatin1String(text)));
}

} // namespace

// The views over the ledger, documents and notes on a small account.
class TestViews : public QObject
{
    Q_OBJECT

private:
    // Supplies the connection string of the account store that m_db opens.
    TestStore m_store;
    // One connection, opened in initTestCase and shared by every slot; nothing is removed between
    // slots.
    KdDatabase m_db;

    // One ledger row of the payables side; amounts in the document's currency.
    void addRow(const QString &vouchId, int iFlag, const QString &sign, const char *debit, const char *credit,
                const QString &vendor = QStringLiteral("V01"), const QString &payCode = {})
    {
        // Every row is in period 3, has voucher type '01' and is dated 2026-03-10. Its counterpart
        // voucher number equals its own, its foreign and local amounts are equal, it is flagged
        // 'AP', and it has settlement style '1'. An empty payCode is stored as NULL, so the due
        // date has to come from the vendor's default terms.
        m_db.Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, cDwCode,"
                                    " cCoVouchType, cCoVouchID, iDAmount_f, iCAmount_f, iDAmount, iCAmount, iFlag,"
                                    " cSign, cFlag, cDigest, cPayCode, cSSCode)"
                                    " VALUES (3, '01', ?, ?, ?, '01', ?, ?, ?, ?, ?, ?, ?, 'AP', '采购', ?, '1')"),
                     {vouchId, QDate(2026, 3, 10), vendor, vouchId, money(debit), money(credit), money(debit),
                      money(credit), iFlag, sign, payCode.isEmpty() ? QVariant() : payCode});
    }

    // Sorting by iFlag puts a document's base row (kind 0) ahead of its tax row (kind 1), which
    // the tests read in that order.
    KdRecordsetPtr openItems(const QString &vouchId)
    {
        return m_db.OpenRecordset(
            QStringLiteral("SELECT * FROM AP_Cancel1 WHERE cVouchID = ? ORDER BY iFlag"), {vouchId});
    }

private slots:
    // The rows added here are the ones the views join for names. They are vendor class '01';
    // vendor V01 with default terms P30; terms P30 (30 days) and P10 (10 days); settlement style
    // '1'; and voucher type '01'.
    void initTestCase()
    {
        m_db.Open(m_store.accountConnectString(QStringLiteral("views")));
        AccountSchema::create(m_db);
        m_db.Execute(QStringLiteral("INSERT INTO VendorClass (cVCCode, cVCName) VALUES ('01', '原料供应商')"));
        m_db.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVCCode, cVenPayCond)"
                                    " VALUES ('V01', '北方钢铁有限公司', '北方钢铁', '01', 'P30')"));
        m_db.Execute(QStringLiteral("INSERT INTO PayCondition (cPayCode, cPayName, iPayCreDays) VALUES"
                                    " ('P30', '月结30天', 30), ('P10', '10天', 10)"));
        m_db.Execute(QStringLiteral("INSERT INTO SettleStyle (cSSCode, cSSName) VALUES ('1', '现金')"));
        m_db.Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName) VALUES ('01', '专用发票')"));
    }

    // Every view in Schema::accountViews() must exist as a table or view, and the count of 20
    // fixes the list's length, so adding or dropping a view changes this test.
    void everyViewOfBothSidesExists()
    {
        for (const Schema::View &view : Schema::accountViews())
            QVERIFY2(m_db.TableExists(view.name), qPrintable(view.name));
        QCOMPARE(Schema::accountViews().size(), 20);
    }

    // A red document shows its amount negated; tax rows are a row of their
    // own, digested "税款"; rows of kind 3 and above are never open items.
    void openItemsPerDocument()
    {
        // A credit of 100 with sign F is a red document, so the view must show -100.
        addRow(QStringLiteral("R1"), 0, QStringLiteral("F"), "0", "100");
        // T1 has four rows: a credit of 1000 and a debit of 300 of kind 0, a tax credit of 170 of
        // kind 1, and a credit of 999 of kind 3.
        addRow(QStringLiteral("T1"), 0, QString(), "0", "1000");
        addRow(QStringLiteral("T1"), 1, QString(), "0", "170");
        addRow(QStringLiteral("T1"), 0, QString(), "300", "0");
        addRow(QStringLiteral("T1"), 3, QString(), "0", "999");

        auto red = openItems(QStringLiteral("R1"));
        QCOMPARE(red->RecordCount(), 1);
        QCOMPARE(red->Amount(QStringLiteral("iAmount_f")), Money::fromString(QStringLiteral("-100")));
        QCOMPARE(red->Text(QStringLiteral("cSign")), QStringLiteral("F"));

        auto invoice = openItems(QStringLiteral("T1"));
        // The two kind-0 rows of T1 become one open item, and the kind-3 row is left out. That
        // leaves two items: the base item and the tax item.
        QCOMPARE(invoice->RecordCount(), 2);
        QCOMPARE(invoice->Amount(QStringLiteral("iAmount_f")), Money::fromString(QStringLiteral("1000")));
        // The remaining amount is the credit minus the debit of the same document: 1000 - 300 =
        // 700.
        QCOMPARE(invoice->Amount(QStringLiteral("iRAmount_f")), Money::fromString(QStringLiteral("700")));
        QCOMPARE(invoice->Text(QStringLiteral("cDigest")), QStringLiteral("采购"));
        // The counterparty name is the vendor's abbreviated name (cVenAbbName), not its full name.
        QCOMPARE(invoice->Text(QStringLiteral("cDwName")), QStringLiteral("北方钢铁"));
        QCOMPARE(invoice->Text(QStringLiteral("cSSName")), QStringLiteral("现金"));
        invoice->MoveNext();
        QCOMPARE(invoice->Int(QStringLiteral("iFlag")), 1);
        QCOMPARE(invoice->Text(QStringLiteral("cDigest")), QStringLiteral("税款"));
        QCOMPARE(invoice->Amount(QStringLiteral("iRAmount_f")), Money::fromString(QStringLiteral("170")));

        // AP_Cancel3 lists two rows for T1.
        const QVariant lines = m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM AP_Cancel3 WHERE cVouchID = 'T1'"));
        QCOMPARE(lines.toInt(), 2);
        // Every ledger row inserted so far is flagged 'AP', so the receivables open-item view must
        // be empty.
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM AR_Cancel1")).toInt(), 0);
    }

    // Due dates by the row's own terms (none: the document date) and by the
    // vendor's default terms; the names the ledgers group by.
    void ledgerRowsWithNames()
    {
        // D1 carries its own terms P10, so it is due 10 days after 2026-03-10, on 2026-03-20.
        // Under the vendor's default terms P30 it is due 30 days after that date, on 2026-04-09.
        addRow(QStringLiteral("D1"), 0, QString(), "0", "50", QStringLiteral("V01"), QStringLiteral("P10"));
        addRow(QStringLiteral("D2"), 0, QString(), "0", "60", QStringLiteral("V01"));
        const auto rows = m_db.OpenRecordset(QStringLiteral("SELECT * FROM Ap_DetailVend WHERE cVouchID IN ('D1', 'D2')"
                                                           " ORDER BY cVouchID"));
        QCOMPARE(rows->RecordCount(), 2);
        QCOMPARE(rows->Date(QStringLiteral("dExpireDate")), QDate(2026, 3, 20));
        QCOMPARE(rows->Date(QStringLiteral("dExpireDate_DW")), QDate(2026, 4, 9));
        // cDWCName comes from the vendor's class and cCoTypeName from Ap_VouchType '01'.
        QCOMPARE(rows->Text(QStringLiteral("cDWCName")), QStringLiteral("原料供应商"));
        QCOMPARE(rows->Text(QStringLiteral("cPayName")), QStringLiteral("10天"));
        QCOMPARE(rows->Text(QStringLiteral("cCoTypeName")), QStringLiteral("专用发票"));
        QCOMPARE(rows->Amount(QStringLiteral("iCAmount_f")), Money::fromString(QStringLiteral("50")));
        rows->MoveNext();
        // D2 has no terms of its own, so its due date is the document date itself.
        QCOMPARE(rows->Date(QStringLiteral("dExpireDate")), QDate(2026, 3, 10));
    }

    // A payables note is listed without its vendor; a receivables note
    // needs its customer.
    void notesWithAndWithoutCounterparty()
    {
        // Both notes name the counterparty 'NOBODY', which is neither a vendor nor a customer.
        // Whether a note is listed then depends on which side's view is read.
        const QString insert = QStringLiteral("INSERT INTO Ap_Note (cLink, cVouchType, cVouchID, cDwCode, iAmount, cFlag)"
                                              " VALUES (?, '01', ?, 'NOBODY', ?, ?)");
        m_db.Execute(insert, {QStringLiteral("L1"), QStringLiteral("N1"), money("10"), QStringLiteral("AP")});
        m_db.Execute(insert, {QStringLiteral("L2"), QStringLiteral("N2"), money("10"), QStringLiteral("AR")});
        const auto ap = m_db.OpenRecordset(QStringLiteral("SELECT * FROM Ap_NoteVend WHERE cVouchID = 'N1'"));
        QCOMPARE(ap->RecordCount(), 1);
        QCOMPARE(ap->Amount(QStringLiteral("iAmount1")).toString(), QStringLiteral("10.00"));
        // With no processing style stored, cProcStyle reads as NULL rather than as an empty text.
        QVERIFY(ap->IsNull(QStringLiteral("cProcStyle")));
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_NoteCust WHERE cVouchID = 'N2'")).toInt(), 0);
    }

    // One name, two meanings: the ledger's voucher number and the invoice
    // view's line tax. Each column keeps its own kind.
    void sameNameKeepsItsOwnKind()
    {
        // The ledger row gets ino_id 7. Invoice I1 of vendor V01 gets one line whose iTaxPrice is
        // 17.00.
        addRow(QStringLiteral("I1"), 0, QString(), "0", "117");
        m_db.Execute(QStringLiteral("UPDATE Ap_Detail SET ino_id = 7 WHERE cVouchID = 'I1'"));
        m_db.Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode)"
                                    " VALUES (1, '01', 'I1', ?, 'V01')"), {QDate(2026, 3, 10)});
        m_db.Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iSum, iOriSum, iTaxPrice)"
                                    " VALUES (1, 1, 'A', ?, ?, ?)"), {money("117"), money("117"), money("17")});
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT ino_id FROM Ap_DetailVend WHERE cVouchID = 'I1'")).toInt(), 7);
        const auto line = m_db.OpenRecordset(QStringLiteral("SELECT * FROM Ap_PurBillVend WHERE cVouchID = 'I1'"));
        // The invoice view's ino_id holds the line tax as money (17.00), while the ledger view's
        // ino_id above stays the integer 7.
        QCOMPARE(line->Amount(QStringLiteral("ino_id")), Money::fromString(QStringLiteral("17")));
        QCOMPARE(line->Amount(QStringLiteral("iAmount")), Money::fromString(QStringLiteral("117")));
        // The invoice's due date comes from vendor V01's default terms P30: 2026-03-10 + 30 days =
        // 2026-04-09.
        QCOMPARE(line->Date(QStringLiteral("dExpireDate_DW")), QDate(2026, 4, 9));
    }

    // The first set-up brings old rows to form; later ones leave rows alone.
    void laterSetUpsRewriteNothing()
    {
        // A kind-1 row written before create() runs again; the second set-up must leave its iFlag
        // at 1.
        addRow(QStringLiteral("K1"), 1, QString(), "0", "17");
        AccountSchema::create(m_db);
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT iFlag FROM Ap_Detail WHERE cVouchID = 'K1'")).toInt(), 1);
        // The second set-up keeps the AR view version marker that the schema records in
        // AccInformation.
        QCOMPARE(m_db.Scalar(QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = 'AR'"
                                            " AND cName = 'ViewVersion'")).toString(),
                 QStringLiteral("8.13A"));
    }
};

QELMAR_TEST_MAIN(TestViews)
#include "tst_db_views.moc"
