/*
 * Tests PostBeginVouch, which writes and removes the Ap_Detail opening rows of each kind of
 * opening document, and the close-bill and note look-ups that sit beside it. init empties every
 * touched table and resets the separate-tax option before each slot. The data-driven slots build a
 * document, post it through post(), which wraps the call in a KdTransaction, compare each written
 * row as text through openingRows, and then remove it again and expect no rows left. Other slots
 * cover refusals and their rollback, quoted values, the receivables side through m_sides.ar, and
 * the Ap_CloseBill and Ap_Note look-ups.
 */
#include "../ledger/ledgerfixture.h"
#include "opening/openingposting.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

namespace {

// Every table the slots write to; init clears them all so rows from one slot or data row never
// reach the next.
const QStringList kTables{QStringLiteral("Ap_Detail"),     QStringLiteral("PurBillVouch"),
                          QStringLiteral("PurBillVouchs"), QStringLiteral("Ap_Vouch"),
                          QStringLiteral("Ap_CloseBill"),  QStringLiteral("Ap_Note"),
                          QStringLiteral("Ap_Note_Sub"),   QStringLiteral("SaleBillVouch"),
                          QStringLiteral("SaleBillVouchs")};

// The opening rows of a document as text, in the order they were written.
QStringList openingRows(KdDatabase &db, const QString &type, const QString &number)
{
    QStringList rows;
    // Ordering by Auto_ID gives the order in which the rows were inserted, which the expected
    // lists rely on, for example a tax row following its net row.
    for (KdReader r = db.Query(QStringLiteral("SELECT * FROM Ap_Detail WHERE cVouchType = ? AND cVouchID = ?"
                                              " ORDER BY Auto_ID"),
                               {type, number});
         r.Next();) {
        QStringList f;
        // The fields follow the column legend in purchaseInvoice_data; a null cSign or a null
        // co-document prints as "-" so it stays distinct from empty text, and the co-document
        // prints as type and number joined.
        f << r.Text(QStringLiteral("iPeriod")) + QLatin1Char('/') + r.Text(QStringLiteral("iSignSeq"))
          << r.Text(QStringLiteral("cVouchSType")) << r.Text(QStringLiteral("cInvCode"))
          << r.Text(QStringLiteral("iBVid")) << (r.IsNull(QStringLiteral("cSign")) ? QStringLiteral("-")
                                                                                    : r.Text(QStringLiteral("cSign")))
          << r.Amount(QStringLiteral("iPrice")).toString() << r.Text(QStringLiteral("cexch_name"))
          << r.Amount(QStringLiteral("iDAmount")).toString() << r.Amount(QStringLiteral("iCAmount")).toString()
          << r.Amount(QStringLiteral("iDAmount_f")).toString() << r.Amount(QStringLiteral("iCAmount_f")).toString()
          << r.Text(QStringLiteral("iCAmount_s")) << r.Text(QStringLiteral("bPrepay"))
          << r.Text(QStringLiteral("iFlag")) << r.Text(QStringLiteral("cProcStyle"))
          << r.Text(QStringLiteral("cCancelNo"))
          << (r.IsNull(QStringLiteral("cCoVouchID")) ? QStringLiteral("-") : r.Text(QStringLiteral("cCoVouchType"))
                                                                                 + r.Text(QStringLiteral("cCoVouchID")))
          << r.Text(QStringLiteral("cFlag"));
        rows << f.join(QLatin1Char(' '));
    }
    return rows;
}

} // namespace

// The opening rows of every kind of opening document, written and removed
// inside the caller's transaction, and the look-ups beside them.
class TestOpeningPosting : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    LedgerSides m_sides;

    KdDatabase &db() { return m_sides.db(); }
    EngineContext &ap() { return m_sides.ap->ctx; }

    // A purchase invoice of three lines in a foreign currency at rate 2;
    // `badLine` leaves the inventory of the third line empty.
    void addInvoice(const QString &type, const QString &number, bool red, bool badLine = false)
    {
        // The counter is static, so it survives init's table clearing: invoices get PBVID 101,
        // 102, 103 and so on in call order, and line IDs head*10+line such as 1011 to 1013. The
        // hard-coded line IDs in purchaseInvoice_data depend on this order.
        static int head = 100;
        ++head;
        db().Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, dSDate,"
                                    " cUnitCode, cDepCode, cexch_name, cExchRate, bNegative, iPBVTaxRate, cPBVMemo,"
                                    " cHeadCode, cItem_Class, cItemCode, cOrderCode, cPayCode, bFirst)"
                                    " VALUES (?, ?, ?, ?, ?, 'V01', 'D1', '美元', 2, ?, 17, '期初发票', '2121', '00',"
                                    " 'X1', 'PO1', 'T1', 1)"),
                     {head, type, number, QDate(2025, 12, 20), QDate(2025, 12, 21), red ? 1 : 0});
        const int sign = red ? -1 : 1;
        for (int line = 1; line <= 3; ++line) {
            const Money money = Money::fromUnits(sign * line * 1000000);  // 100 per line step
            const Money tax = money.multipliedBy(0.17);
            db().Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost,"
                                        " iOriMoney, iOriTaxPrice, iOriSum, iMoney, iTaxPrice, iSum, iTaxRate,"
                                        " cItem_Class, cItemCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 17, '97',"
                                        " 'LINE')"),
                         {head * 10 + line, head, (badLine && line == 3) ? QVariant() : QVariant(QStringLiteral("I%1").arg(line)),
                          sign * line, mv("100"), QVariant::fromValue(money), QVariant::fromValue(tax),
                          QVariant::fromValue(money + tax), QVariant::fromValue(money.multipliedBy(2)),
                          QVariant::fromValue(tax.multipliedBy(2)), QVariant::fromValue((money + tax).multipliedBy(2))});
        }
    }

    // Runs the posting inside a transaction as its callers do: committed on
    // true, rolled back on false.
    bool post(const QString &type, const QString &number, bool remove, QString *err = nullptr)
    {
        KdTransaction transaction(db());
        const bool ok = PostBeginVouch(ap(), type, number, remove, err);
        if (ok)
            transaction.commit();
        return ok;
    }

private slots:
    void initTestCase()
    {
        m_sides.open(m_store, QStringLiteral("acc"));
    }

    void init()
    {
        clearTables(db(), kTables);
        // purchaseInvoice sets this option per data row; resetting it here keeps the other slots
        // on gross posting.
        m_sides.ap->values.bJSFL = false;
    }

    // Purchase invoices give one row per line, with a tax row after each
    // when price and tax are kept apart; removal takes both rows of a line.
    void purchaseInvoice_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("separateTax");
        QTest::addColumn<bool>("red");
        QTest::addColumn<QStringList>("rows");
        // period/seq stype inv line sign price currency iD iC iD_f iC_f qty prepay flag proc cancelno co side
        QTest::newRow("special, gross") << QStringLiteral("01") << false << false << QStringList{
            QStringLiteral("0/0 1 I1 1011 Z 117.00 美元 0.00 234.00 0.00 117.00 1 0 0 01 JZ01F1 01F1 AP"),
            QStringLiteral("0/0 1 I2 1012 Z 117.00 美元 0.00 468.00 0.00 234.00 2 0 0 01 JZ01F1 01F1 AP"),
            QStringLiteral("0/0 1 I3 1013 Z 117.00 美元 0.00 702.00 0.00 351.00 3 0 0 01 JZ01F1 01F1 AP")};
        QTest::newRow("special, tax apart") << QStringLiteral("01") << true << false << QStringList{
            QStringLiteral("0/0 1 I1 1021 Z 117.00 美元 0.00 200.00 0.00 100.00 1 0 0 01 JZ01F1 01F1 AP"),
            QStringLiteral("0/0 1 I1 1021 Z 117.00 美元 0.00 34.00 0.00 17.00 1 0 1 01 JZ01F1 01F1 AP"),
            QStringLiteral("0/0 1 I2 1022 Z 117.00 美元 0.00 400.00 0.00 200.00 2 0 0 01 JZ01F1 01F1 AP"),
            QStringLiteral("0/0 1 I2 1022 Z 117.00 美元 0.00 68.00 0.00 34.00 2 0 1 01 JZ01F1 01F1 AP"),
            QStringLiteral("0/0 1 I3 1023 Z 117.00 美元 0.00 600.00 0.00 300.00 3 0 0 01 JZ01F1 01F1 AP"),
            QStringLiteral("0/0 1 I3 1023 Z 117.00 美元 0.00 102.00 0.00 51.00 3 0 1 01 JZ01F1 01F1 AP")};
        // An ordinary invoice keeps the price as entered; a red one its
        // stored negative amounts.
        QTest::newRow("ordinary red") << QStringLiteral("02") << false << true << QStringList{
            QStringLiteral("0/0 1 I1 1031 F 100.00 美元 0.00 -234.00 0.00 -117.00 -1 0 0 02 JZ02F1 02F1 AP"),
            QStringLiteral("0/0 1 I2 1032 F 100.00 美元 0.00 -468.00 0.00 -234.00 -2 0 0 02 JZ02F1 02F1 AP"),
            QStringLiteral("0/0 1 I3 1033 F 100.00 美元 0.00 -702.00 0.00 -351.00 -3 0 0 02 JZ02F1 02F1 AP")};
    }

    void purchaseInvoice()
    {
        QFETCH(QString, type);
        QFETCH(bool, separateTax);
        QFETCH(bool, red);
        QFETCH(QStringList, rows);
        // The option must be set before posting, because the rows are shaped by it.
        m_sides.ap->values.bJSFL = separateTax;
        addInvoice(type, QStringLiteral("F1"), red);
        QString err;
        QVERIFY2(post(type, QStringLiteral("F1"), false, &err), qPrintable(err));
        QCOMPARE(openingRows(db(), type, QStringLiteral("F1")), rows);
        // The header's project, date and posting date, not the line's.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cItem_Class = '00' AND cItemCode = 'X1'"
                                            " AND cCode = '2121' AND cDeptCode = 'D1' AND cOrderNo = 'PO1'"
                                            " AND cPayCode = 'T1' AND dVouchDate = ? AND dRegDate = ?"
                                            " AND cDigest = '期初发票' AND cDwCode = 'V01'"),
                                  {QDate(2025, 12, 20), QDate(2025, 12, 21)})
                     .toInt(),
                 rows.size());
        // Removal runs in a transaction of its own, after the addition was committed.
        QVERIFY2(post(type, QStringLiteral("F1"), true, &err), qPrintable(err));
        QCOMPARE(openingRows(db(), type, QStringLiteral("F1")), QStringList());
    }

    // The other kinds give one row each; their signs and columns.
    void singleRowKinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("row");
        // A credit document: stype 2, sign Z, 100 in the credit columns.
        QTest::newRow("credit document") << QStringLiteral("P0")
                                         << QStringLiteral("0/0 2  0 Z 0.00 人民币 0.00 100.00 0.00 100.00 0 0 0 P0 JZP0D1 P0D1 AP");
        // A debit document (insertApVouch with true) keeps the credit column but goes negative
        // with sign F.
        QTest::newRow("debit document") << QStringLiteral("P1")
                                        << QStringLiteral("0/0 2  0 F 0.00 人民币 0.00 -100.00 0.00 -100.00 0 0 0 P1 JZP1D1 P1D1 AP");
        // A payment: stype 3, null sign, 500 in the debit columns, prepay flag 1.
        QTest::newRow("payment") << QStringLiteral("49")
                                 << QStringLiteral("0/0 3  0 - 0.00 人民币 500.00 0.00 500.00 0.00 0 1 0 49 JZ49D1 49D1 AP");
        // A receipt mirrors the payment with -500 in the debit columns.
        QTest::newRow("receipt") << QStringLiteral("48")
                                 << QStringLiteral("0/0 3  0 - 0.00 人民币 -500.00 0.00 -500.00 0.00 0 1 0 48 JZ48D1 48D1 AP");
        // A note writes its iRAmount of 700, not its iAmount of 1000, with stype 7 and proc style
        // 3, and has no co-document.
        QTest::newRow("note") << QStringLiteral("51")
                              << QStringLiteral("0/0 7  0 - 0.00 人民币 0.00 700.00 0.00 700.00 0 0 3 51 JZ51D1 - AP");
    }

    void singleRowKinds()
    {
        QFETCH(QString, type);
        QFETCH(QString, row);
        const QString number = QStringLiteral("D1");
        // Types starting with P go to Ap_Vouch, and only P1 is inserted as a debit.
        if (type.startsWith(QLatin1Char('P'))) {
            insertApVouch(db(), type, number, type == QLatin1String("P1"), "100");
        } else if (type == QLatin1String("51")) {
            // The foreign currency of the note is not asked: notes stand in local currency.
            db().Execute(QStringLiteral("INSERT INTO Ap_Note (cLink, cVouchType, cVouchID, cDwCode, cCode, iAmount,"
                                        " iRAmount, dSignDate, bStartFlag, cFlag) VALUES ('AP51D1', '51', 'D1', 'V01',"
                                        " '2122', ?, ?, ?, 1, 'AP')"),
                         {mv("1000"), mv("700"), QDate(2025, 11, 2)});
        } else {
            // Payment and receipt share this Ap_CloseBill row; only the bound type differs.
            db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod,"
                                        " cDwCode, cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f,"
                                        " bPrepay, bStartFlag, iPayForOther, cPreCode, cSSCode, cNoteNo)"
                                        " VALUES (?, 'D1', 'AP', ?, 0, 'V01', '人民币', 1, ?, ?, ?, ?, 1, 1, 0, '1123',"
                                        " '1', 'N9')"),
                         {type, QDate(2025, 12, 2), mv("500"), mv("500"), mv("500"), mv("500")});
        }
        QString err;
        QVERIFY2(post(type, number, false, &err), qPrintable(err));
        QCOMPARE(openingRows(db(), type, number), QStringList{row});
        if (type == QLatin1String("48") || type == QLatin1String("49")) {
            // Posting a payment or receipt also writes the operator into the close bill's
            // cCancelMan.
            QCOMPARE(db().Scalar(QStringLiteral("SELECT cCancelMan FROM Ap_CloseBill")).toString(), QStringLiteral("张三"));
            // The concatenation 1123 + 1 + N9 shows that cPreCode lands in cCode, cSSCode is
            // copied as it is, and cNoteNo lands in cOrderNo.
            QCOMPARE(db().Scalar(QStringLiteral("SELECT cCode || cSSCode || cOrderNo FROM Ap_Detail")).toString(),
                     QStringLiteral("11231N9"));
        }
        QVERIFY2(post(type, number, true, &err), qPrintable(err));
        QCOMPARE(openingRows(db(), type, number), QStringList());
    }

    // Removal touches the opening rows of that document on this side only.
    void removalKeepsOtherRows()
    {
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("K1"), false, "80");
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("K2"), false, "90");
        QVERIFY(post(QStringLiteral("P0"), QStringLiteral("K1"), false));
        QVERIFY(post(QStringLiteral("P0"), QStringLiteral("K2"), false));
        // A later row of the same document (a posting in period 3) stays.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, iBVid, cFlag, iSignSeq)"
                                    " VALUES (3, 'P0', 'K1', 0, 'AP', 1)"));
        // Only K1's opening row goes: the count of 1 is the period 3 row, and K2 keeps its single
        // row.
        QVERIFY(post(QStringLiteral("P0"), QStringLiteral("K1"), true));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail WHERE cVouchID = 'K1'")).toInt(), 1);
        QCOMPARE(openingRows(db(), QStringLiteral("P0"), QStringLiteral("K2")).size(), 1);
    }

    // Refusals write nothing: a kind without opening rows, a document that
    // is not there, and an invoice whose third line lacks its inventory
    // (the first two rows go with the caller's rollback).
    void refusals()
    {
        // BAD's third line has no inventory, so posting BAD writes two rows and then fails on the
        // third.
        addInvoice(QStringLiteral("01"), QStringLiteral("BAD"), false, true);
        QString err;
        // Type 80 has no opening rows, so it is refused.
        QVERIFY(!post(QStringLiteral("80"), QStringLiteral("Z1"), false, &err));
        QVERIFY(!post(QStringLiteral("01"), QStringLiteral("NONE"), false, &err));
        QCOMPARE(err, QStringLiteral("内部错误：NO Find!"));
        // Removing a document that is not there is also refused.
        QVERIFY(!post(QStringLiteral("P0"), QStringLiteral("NONE"), true, &err));
        QVERIFY(!post(QStringLiteral("01"), QStringLiteral("BAD"), false, &err));
        QVERIFY(err.contains(QLatin1String("cInvCode")));
        // Nothing remains, which shows that post() left BAD's partial rows uncommitted.
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), 0);
    }

    // A text with quotes is a value like any other.
    void quotedTexts()
    {
        // The document number itself carries a quote, and the digest is set through a bound
        // parameter.
        insertApVouch(db(), QStringLiteral("P0"), QStringLiteral("O'1"), false, "10");
        db().Execute(QStringLiteral("UPDATE Ap_Vouch SET cDigest = ?"), {QStringLiteral("it's 'quoted'")});
        QVERIFY(post(QStringLiteral("P0"), QStringLiteral("O'1"), false));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT cDigest FROM Ap_Detail")).toString(), QStringLiteral("it's 'quoted'"));
        QVERIFY(post(QStringLiteral("P0"), QStringLiteral("O'1"), true));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), 0);
    }

    // Sales invoices of the receivables side: the amounts in the debit columns.
    void saleInvoice()
    {
        // The receivables side reads SaleBillVouch/SaleBillVouchs; the line's AutoID 71 becomes
        // the line ID and iTaxUnitPrice 58.50 the price.
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode,"
                                    " cexch_name, iExchRate, bReturnFlag, cHeadCode, cSOCode)"
                                    " VALUES (7, '26', 'S1', ?, 'C01', '人民币', 1, 0, '1122', 'SO1')"),
                     {QDate(2025, 12, 1)});
        db().Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iTaxUnitPrice,"
                                    " iMoney, iNatMoney, iSum, iNatSum, iTax, iNatTax) VALUES (71, 7, 'I1', 2, ?, ?, ?,"
                                    " ?, ?, ?, ?)"),
                     {mv("58.50"), mv("100"), mv("100"), mv("117"), mv("117"), mv("17"), mv("17")});
        // The ar context is used directly, without post()'s transaction, and with separate tax on
        // its own side: net 100 and tax 17 land in the debit columns, marked AR.
        EngineContext &ar = m_sides.ar->ctx;
        m_sides.ar->values.bJSFL = true;
        QVERIFY(PostBeginVouch(ar, QStringLiteral("26"), QStringLiteral("S1"), false));
        QCOMPARE(openingRows(db(), QStringLiteral("26"), QStringLiteral("S1")),
                 (QStringList{QStringLiteral("0/0 1 I1 71 Z 58.50 人民币 100.00 0.00 100.00 0.00 0 0 0 26 JZ26S1 26S1 AR"),
                              QStringLiteral("0/0 1 I1 71 Z 58.50 人民币 17.00 0.00 17.00 0.00 0 0 1 26 JZ26S1 26S1 AR")}));
        QVERIFY(PostBeginVouch(ar, QStringLiteral("26"), QStringLiteral("S1"), true));
        QCOMPARE(db().Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_Detail")).toInt(), 0);
    }

    void lookups()
    {
        // A payment for other units: its parent (1) and a split row (2).
        for (int kind : {1, 2, 0})
            db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, iPayForOther, cDwCode)"
                                        " VALUES ('49', ?, 'AP', ?, 'V01')"),
                         {kind == 0 ? QStringLiteral("Q2") : QStringLiteral("Q1"), kind});
        const auto idOf = [this](const QString &number, int kind) {
            return db().Scalar(QStringLiteral("SELECT Auto_ID FROM Ap_CloseBill WHERE cVouchID = ? AND iPayForOther = ?"),
                               {number, kind}).toLongLong();
        };
        // By default the parent row is returned, the fifth argument true returns the split row,
        // and an explicit kind 0 finds only Q2's row. Q1 has no kind 0 row, and type 48 has no
        // such bill, so both give 0.
        QCOMPARE(GetCloseBillAutoID(ap(), QStringLiteral("49"), QStringLiteral("Q1")), idOf(QStringLiteral("Q1"), 1));
        QCOMPARE(GetCloseBillAutoID(ap(), QStringLiteral("49"), QStringLiteral("Q1"), {}, true), idOf(QStringLiteral("Q1"), 2));
        QCOMPARE(GetCloseBillAutoID(ap(), QStringLiteral("49"), QStringLiteral("Q2"), 0), idOf(QStringLiteral("Q2"), 0));
        QCOMPARE(GetCloseBillAutoID(ap(), QStringLiteral("49"), QStringLiteral("Q1"), 0), 0);
        QCOMPARE(GetCloseBillAutoID(ap(), QStringLiteral("48"), QStringLiteral("Q1")), 0);

        db().Execute(QStringLiteral("INSERT INTO Ap_Note (cLink, cVouchType, cVouchID, cFlag) VALUES ('AP51N1', '51', 'N1', 'AP')"));
        // Notes are found by cLink; an unknown link gives 0.
        const qint64 note = GetNoteAutoID(ap(), QStringLiteral("AP51N1"));
        QVERIFY(note > 0);
        QCOMPARE(GetNoteAutoID(ap(), QStringLiteral("AP51N2")), 0);
        // With no sub rows the balance is zero and the note does not count as processed.
        QCOMPARE(GetNoteBalance(ap(), note), Money());
        QVERIFY(!IsNoteProcessed(ap(), QStringLiteral("AP51N1")));
        db().Execute(QStringLiteral("INSERT INTO Ap_Note_Sub (cLink, cProcStyle, iAmount, iExpense, iIntrest)"
                                    " VALUES ('AP51N1', '9A', ?, ?, 0), ('AP51N1', 'TP', ?, 0, 0)"),
                     {mv("1000"), mv("5"), mv("300")});
        // The expected 705 equals the 9A row's 1000 plus its 5 expense less the TP row's 300.
        QCOMPARE(GetNoteBalance(ap(), note), m("705"));
        // An id with no note gives a zero balance.
        QCOMPARE(GetNoteBalance(ap(), note + 1000), Money());
        // Once sub rows exist for the link, the note counts as processed.
        QVERIFY(IsNoteProcessed(ap(), QStringLiteral("AP51N1")));
    }
};

QELMAR_TEST_MAIN(TestOpeningPosting)
#include "tst_db_openingposting.moc"
