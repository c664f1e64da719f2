#include "db/accountschema.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/money.h"
#include "ledger/openitems.h"
#include "testdb.h"

#include <QApplication>

namespace {

QVariant money(const char *text)
{
    return QVariant::fromValue(text ? Money::fromString(QLatin1String(text)) : Money());
}

Money amount(const char *text)
{
    return Money::fromString(QLatin1String(text));
}

using OpenItems::Filter;
using OpenItems::Grain;
using OpenItems::Kind;

} // namespace

// The open items a reader gets with its filter inside the grouping, against
// the views on a small ledger of two vendors and a customer.
class TestOpenItems : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    KdDatabase m_db;

    // One ledger row; amounts in the document's currency, 0 where none is given.
    void addRow(const QString &flag, const QString &dw, const QString &type, const QString &id,
                const QString &coType, const QString &coId, const char *debit, const char *credit, QDate date,
                int iFlag = 0, const QString &sign = QStringLiteral("Z"), long line = 0,
                const QString &currency = QStringLiteral("人民币"), const QString &payCode = {})
    {
        m_db.Execute(QStringLiteral("INSERT INTO Ap_Detail (iPeriod, cVouchType, cVouchID, dVouchDate, cDwCode,"
                                    " cCoVouchType, cCoVouchID, iDAmount_f, iCAmount_f, iDAmount, iCAmount, iFlag, cSign,"
                                    " cFlag, cDigest, iBVid, cInvCode, cexch_name, cPayCode, cDeptCode, cPerson)"
                                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '摘要', ?, ?, ?, ?, 'D1', 'P1')"),
                     {date.month(), type, id, date, dw, coType, coId, money(debit), money(credit), money(debit),
                      money(credit), iFlag, sign, flag, line ? QVariant(qlonglong(line)) : QVariant(),
                      line ? QVariant(QStringLiteral("INV%1").arg(line)) : QVariant(), currency,
                      payCode.isEmpty() ? QVariant() : QVariant(payCode)});
    }

    // Every row of a reading as text, in a fixed order, so two readings compare.
    QStringList rows(const QString &sql, const QVariantList &params = {})
    {
        QStringList out;
        for (KdReader r = m_db.Query(sql, params); r.Next();) {
            QStringList values;
            for (int i = 0; i < r.FieldCount(); ++i) {
                const QVariant v = r.Value(i);
                const QString text = v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>().toString(4)
                                                                                  : v.toString();
                values << r.FieldName(i) + QLatin1Char('=') + text;
            }
            out << values.join(QLatin1Char('|'));
        }
        out.sort();
        return out;
    }

    QStringList read(const Filter &filter)
    {
        const OpenItems::Query q = OpenItems::select(filter);
        return rows(q.sql, q.params);
    }

    static Filter of(const QString &dw, Grain grain = Grain::Document, Kind kind = Kind::All)
    {
        Filter f;
        f.dwCode = dw;
        f.grain = grain;
        f.kind = kind;
        return f;
    }

    static Filter ofInvoice(const QString &id)
    {
        Filter f = of(QStringLiteral("V01"));
        f.vouchType = QStringLiteral("01");
        f.vouchId = id;
        return f;
    }

    // What an item shows, with its type's and counterparty's names and its
    // due date as given.
    static QString itemText(const KdReader &r, const QString &typeName, const QString &dwName, const QDate &due)
    {
        QStringList fields{r.Text(QStringLiteral("cVouchType")), typeName, r.Text(QStringLiteral("cVouchID")),
                           r.Text(QStringLiteral("cDwCode")), dwName, r.Date(QStringLiteral("dVouchDate")).toString(Qt::ISODate),
                           due.toString(Qt::ISODate), r.Text(QStringLiteral("cDigest")),
                           r.Amount(QStringLiteral("iAmount_f")).toString(2), r.Amount(QStringLiteral("iRAmount_f")).toString(2),
                           r.Text(QStringLiteral("iFlag")), r.Text(QStringLiteral("cSign"))};
        if (r.HasField(QStringLiteral("iBVid")))
            fields << r.Text(QStringLiteral("iBVid"));
        return fields.join(QLatin1Char('|'));
    }

    static QString itemText(const OpenItems::Item &i)
    {
        return QStringList{i.dwCode, i.type, i.vouchId, i.sign, i.invCode, i.invName, i.invId,
                           QString::number(i.iFlag), i.date.toString(Qt::ISODate), i.dueFrom.toString(Qt::ISODate),
                           i.deptCode, i.person, i.digest, i.payCode, i.amount.toString(2), i.balance.toString(2)}
            .join(QLatin1Char('|'));
    }

    // The vendors of itemsAgreeWithTheGrouping, added once.
    void addMessyVendors()
    {
        if (m_db.Scalar(QStringLiteral("SELECT 1 FROM Ap_Detail WHERE cDwCode = 'W1'")).isValid())
            return;
        const QDate march(2026, 3, 10), april(2026, 4, 15);
        const QString ap = QStringLiteral("AP"), inv = QStringLiteral("01"), pay = QStringLiteral("49");
        const QString z = QStringLiteral("Z"), f = QStringLiteral("F"), local = QStringLiteral("人民币");
        const QString w1 = QStringLiteral("W1");
        m_db.Execute(QStringLiteral("INSERT INTO Inventory (cInvCode, cInvName) VALUES ('INV1', '钢板')"));
        // W1: a partly paid invoice of two lines with its tax row, a red
        // invoice, a settled one, payable documents, an unused payment.
        addRow(ap, w1, inv, QStringLiteral("A1"), inv, QStringLiteral("A1"), nullptr, "600", march, 0, z, 1, local,
               QStringLiteral("P10"));
        addRow(ap, w1, inv, QStringLiteral("A1"), inv, QStringLiteral("A1"), nullptr, "400", march, 0, z, 2, local,
               QStringLiteral("P10"));
        addRow(ap, w1, inv, QStringLiteral("A1"), inv, QStringLiteral("A1"), nullptr, "170", march, 1);
        addRow(ap, w1, pay, QStringLiteral("K1"), inv, QStringLiteral("A1"), "300", nullptr, april);
        addRow(ap, w1, inv, QStringLiteral("R1"), inv, QStringLiteral("R1"), nullptr, "100", march, 0, f);
        addRow(ap, w1, inv, QStringLiteral("R1"), inv, QStringLiteral("R1"), nullptr, "17", march, 1, f);
        addRow(ap, w1, inv, QStringLiteral("S1"), inv, QStringLiteral("S1"), nullptr, "50", march);
        addRow(ap, w1, pay, QStringLiteral("K2"), inv, QStringLiteral("S1"), "50", nullptr, april);
        addRow(ap, w1, QStringLiteral("P1"), QStringLiteral("Y1"), QStringLiteral("P1"), QStringLiteral("Y1"), nullptr,
               "80", march);
        addRow(ap, w1, pay, QStringLiteral("K3"), pay, QStringLiteral("K3"), "20", nullptr, april);
        // The payment's digest is not the invoice's; a document without a date.
        m_db.Execute(QStringLiteral("UPDATE Ap_Detail SET cDigest = '核销' WHERE cDwCode = 'W1' AND cVouchID = 'K1'"));
        addRow(ap, w1, QStringLiteral("P1"), QStringLiteral("N1"), QStringLiteral("P1"), QStringLiteral("N1"), nullptr,
               "30", QDate());
        // WD, WP: a payment's department, person differs from the
        // invoice's; WG: two rows of an invoice's line differ in their
        // digests; WT: two lines of an invoice in their terms.
        for (const char *dw : {"WD", "WP", "WG", "WT"}) {
            const QString code = QLatin1String(dw);
            addRow(ap, code, inv, QStringLiteral("B1"), inv, QStringLiteral("B1"), nullptr, "500", march, 0, z, 1,
                   local, QStringLiteral("P10"));
            addRow(ap, code, pay, QStringLiteral("K4"), inv, QStringLiteral("B1"), "200", nullptr, april, 0, z, 1);
        }
        m_db.Execute(QStringLiteral("UPDATE Ap_Detail SET cDeptCode = 'D2' WHERE cVouchID = 'K4' AND cDwCode = 'WD'"));
        m_db.Execute(QStringLiteral("UPDATE Ap_Detail SET cPerson = 'P2' WHERE cVouchID = 'K4' AND cDwCode = 'WP'"));
        addRow(ap, QStringLiteral("WG"), inv, QStringLiteral("B1"), inv, QStringLiteral("B1"), nullptr, "100", april, 0,
               z, 1);
        m_db.Execute(QStringLiteral("UPDATE Ap_Detail SET cDigest = '乙' WHERE cDwCode = 'WG' AND cVouchID = 'B1'"
                                    " AND dVouchDate = ?"),
                     {april});
        addRow(ap, QStringLiteral("WT"), inv, QStringLiteral("B1"), inv, QStringLiteral("B1"), nullptr, "100", march, 0,
               z, 2, local, QStringLiteral("P30"));
        // WS: a payment spells its invoice, another row the vendor, in
        // another case.
        const QString ws = QStringLiteral("WS");
        addRow(ap, ws, inv, QStringLiteral("C1"), inv, QStringLiteral("C1"), nullptr, "400", march);
        addRow(ap, ws, pay, QStringLiteral("K5"), inv, QStringLiteral("c1"), "100", nullptr, april);
        addRow(ap, QStringLiteral("ws"), inv, QStringLiteral("C2"), inv, QStringLiteral("C2"), nullptr, "90", april);
        // WC: a dollar invoice with an exchange difference row in the local
        // currency: its currency is the largest of the two.
        addRow(ap, QStringLiteral("WC"), inv, QStringLiteral("E1"), inv, QStringLiteral("E1"), nullptr, "300", march, 0,
               z, 0, QStringLiteral("USD"));
        addRow(ap, QStringLiteral("WC"), QStringLiteral("HD"), QStringLiteral("X1"), inv, QStringLiteral("E1"), nullptr,
               "5", march, 0, z, 0, local);
        // WZ: a partly paid invoice whose rows agree, read after the others.
        addRow(ap, QStringLiteral("WZ"), inv, QStringLiteral("F1"), inv, QStringLiteral("F1"), nullptr, "700", march);
        addRow(ap, QStringLiteral("WZ"), pay, QStringLiteral("K6"), inv, QStringLiteral("F1"), "200", nullptr, march);
        // WK: rows that spell the side, the sign, a document type, an
        // invoice's own row and a currency in another case than the
        // statement or the filter does; G1's rows spell the side two ways.
        const QString ap2 = QStringLiteral("ap"), wk = QStringLiteral("WK"), z2 = QStringLiteral("z");
        addRow(ap2, wk, inv, QStringLiteral("g1"), inv, QStringLiteral("G1"), nullptr, "300", march, 0, z2);
        addRow(ap, wk, pay, QStringLiteral("K7"), inv, QStringLiteral("G1"), "100", nullptr, april, 0, z2);
        m_db.Execute(QStringLiteral("UPDATE Ap_Detail SET cDigest = '乙' WHERE cDwCode = 'WK' AND cVouchID = 'g1'"));
        m_db.Execute(QStringLiteral("UPDATE Ap_Detail SET cDigest = '核销' WHERE cDwCode = 'WK' AND cVouchID = 'K7'"));
        addRow(ap2, wk, inv, QStringLiteral("R2"), inv, QStringLiteral("R2"), nullptr, "60", march, 0, QStringLiteral("f"));
        addRow(ap2, wk, QStringLiteral("p1"), QStringLiteral("Y2"), QStringLiteral("p1"), QStringLiteral("Y2"), nullptr,
               "40", march, 0, z2);
        addRow(ap2, wk, inv, QStringLiteral("U1"), inv, QStringLiteral("U1"), nullptr, "25", march, 0, z2, 0,
               QStringLiteral("Usd"));
    }

    KdReader readItems(const Filter &f)
    {
        const OpenItems::Query q = OpenItems::select(f);
        return m_db.Query(q.sql + QStringLiteral(" ORDER BY iFlag"), q.params);
    }

private slots:
    void initTestCase()
    {
        m_db.Open(m_store.accountConnectString(QStringLiteral("openitems")));
        AccountSchema::create(m_db);
        m_db.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES"
                                    " ('V01', '北方钢铁有限公司', '北方钢铁'), ('V02', '南方化工有限公司', '南方化工')"));
        m_db.Execute(QStringLiteral("INSERT INTO Customer (cCusCode, cCusName, cCusAbbName) VALUES"
                                    " ('C01', '东方商贸有限公司', '东方商贸')"));
        m_db.Execute(QStringLiteral("INSERT INTO Ap_VouchType (cTypeCode, cTypeName) VALUES ('01', '专用发票'),"
                                    " ('49', '付款单'), ('P1', '应付单'), ('26', '销售专用发票')"));
        m_db.Execute(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES ('D1', '采购部')"));
        m_db.Execute(QStringLiteral("INSERT INTO Person (cPersonCode, cPersonName) VALUES ('P1', '王明')"));
        m_db.Execute(QStringLiteral("INSERT INTO PayCondition (cPayCode, cPayName, iPayCreDays) VALUES"
                                    " ('P10', '10天', 10)"));

        const QDate march(2026, 3, 10), april(2026, 4, 15);
        const QString ap = QStringLiteral("AP"), inv = QStringLiteral("01"), pay = QStringLiteral("49");
        const QString v1 = QStringLiteral("V01"), v2 = QStringLiteral("V02");
        // An invoice of two lines, the debit left Null as the ledger writer
        // of the generated accounts leaves it, with its tax row; paid in part
        // a month later.
        addRow(ap, v1, inv, QStringLiteral("I1"), inv, QStringLiteral("I1"), nullptr, "600", march, 0,
               QStringLiteral("Z"), 1, QStringLiteral("人民币"), QStringLiteral("P10"));
        addRow(ap, v1, inv, QStringLiteral("I1"), inv, QStringLiteral("I1"), nullptr, "400", march, 0,
               QStringLiteral("Z"), 2, QStringLiteral("人民币"), QStringLiteral("P10"));
        addRow(ap, v1, inv, QStringLiteral("I1"), inv, QStringLiteral("I1"), nullptr, "170", march, 1);
        addRow(ap, v1, pay, QStringLiteral("K1"), inv, QStringLiteral("I1"), "300", nullptr, april, 0,
               QStringLiteral("Z"), 1);
        // A red invoice, a settled one, one beyond the open items (iFlag 3),
        // a payable document, an unused payment in dollars.
        addRow(ap, v1, inv, QStringLiteral("R1"), inv, QStringLiteral("R1"), nullptr, "100", march, 0, QStringLiteral("F"));
        addRow(ap, v1, inv, QStringLiteral("S1"), inv, QStringLiteral("S1"), nullptr, "50", march);
        addRow(ap, v1, pay, QStringLiteral("K2"), inv, QStringLiteral("S1"), "50", nullptr, april);
        addRow(ap, v1, inv, QStringLiteral("X1"), inv, QStringLiteral("X1"), nullptr, "999", march, 3);
        addRow(ap, v1, QStringLiteral("P1"), QStringLiteral("Y1"), QStringLiteral("P1"), QStringLiteral("Y1"), nullptr,
               "80", march);
        addRow(ap, v1, pay, QStringLiteral("K3"), pay, QStringLiteral("K3"), "20", nullptr, april, 0, QStringLiteral("Z"),
               0, QStringLiteral("USD"));
        // The other vendor, and the receivables side.
        addRow(ap, v2, inv, QStringLiteral("I2"), inv, QStringLiteral("I2"), nullptr, "70", march);
        addRow(QStringLiteral("AR"), QStringLiteral("C01"), QStringLiteral("26"), QStringLiteral("I1"),
               QStringLiteral("26"), QStringLiteral("I1"), "90", nullptr, march);
    }

    // The reader lists exactly what the view lists for the same filter, on
    // both sides and both grains.
    void readerAgreesWithTheView_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("dw");
        QTest::addColumn<bool>("perLine");
        QTest::newRow("payables per document") << "AP" << "V01" << false;
        QTest::newRow("payables per line") << "AP" << "V01" << true;
        QTest::newRow("another vendor") << "AP" << "V02" << false;
        QTest::newRow("receivables") << "AR" << "C01" << false;
        QTest::newRow("code in other case") << "AP" << "v01" << false;
    }
    void readerAgreesWithTheView()
    {
        QFETCH(QString, side);
        QFETCH(QString, dw);
        QFETCH(bool, perLine);
        Filter f = of(dw, perLine ? Grain::Line : Grain::Document);
        f.side = side;
        const QStringList reader = read(f);
        QVERIFY(!reader.isEmpty());
        QCOMPARE(reader, rows(QStringLiteral("SELECT * FROM %1 WHERE cDwCode = ?").arg(OpenItems::viewName(side, f.grain)),
                              {dw}));
    }

    // A reader that asks for one sign and looks the names and terms up
    // itself (the grouping alone then) gets what the view gives for that sign.
    void signAndLookupsAgreeWithTheView_data()
    {
        QTest::addColumn<QString>("sign");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("perLine");
        QTest::newRow("blue, every item") << "Z" << int(Kind::All) << false;
        QTest::newRow("blue, settlements") << "Z" << int(Kind::Settlements) << false;
        QTest::newRow("blue, invoices and documents by line") << "Z" << int(Kind::InvoicesAndDocuments) << true;
        QTest::newRow("red, invoices") << "F" << int(Kind::Invoices) << false;
        QTest::newRow("red, every item") << "F" << int(Kind::All) << false;
    }
    void signAndLookupsAgreeWithTheView()
    {
        QFETCH(QString, sign);
        QFETCH(int, kind);
        QFETCH(bool, perLine);
        Filter f = of(QStringLiteral("V01"), perLine ? Grain::Line : Grain::Document, Kind(kind));
        const OpenItems::Query view = OpenItems::select(f);
        QStringList expected;
        for (KdReader r = m_db.Query(QStringLiteral("SELECT * FROM (") + view.sql + QStringLiteral(") v WHERE v.cSign = ?"),
                                     view.params + QVariantList{sign});
             r.Next();)
            expected << itemText(r, r.Text(QStringLiteral("cTypeName")), r.Text(QStringLiteral("cDwName")),
                                 r.Date(QStringLiteral("dExpireDate")));
        QVERIFY(!expected.isEmpty());

        f.sign = sign;
        f.withNames = f.withLookups = f.withTypeName = false;
        f.withDueFrom = true;
        const OpenItems::Lookups lookups(m_db, f.side, {QStringLiteral("V01")});
        const OpenItems::Query q = OpenItems::select(f);
        QStringList got;
        for (KdReader r = m_db.Query(q.sql, q.params); r.Next();)
            got << itemText(r, lookups.typeName(r.Text(QStringLiteral("cVouchType"))),
                            lookups.dwName(r.Text(QStringLiteral("cDwCode"))),
                            lookups.due(r.Date(QStringLiteral("dDueFrom")), r.Text(QStringLiteral("cPayCode"))));
        expected.sort();
        got.sort();
        QCOMPARE(got, expected);
    }

    // A Null on the other side of a row counts as nothing, and a red item,
    // a tax row and a partly paid invoice show as the views define them.
    void amountsOfOneVendor()
    {
        KdReader r = readItems(ofInvoice(QStringLiteral("I1")));
        QVERIFY(r.Next());
        QCOMPARE(r.Amount(QStringLiteral("iAmount_f")), amount("1000"));
        QCOMPARE(r.Amount(QStringLiteral("iRAmount_f")), amount("700"));
        QCOMPARE(r.Text(QStringLiteral("cTypeName")), QStringLiteral("专用发票"));
        QCOMPARE(r.Text(QStringLiteral("cDwName")), QStringLiteral("北方钢铁"));
        QCOMPARE(r.Text(QStringLiteral("cDepName")), QStringLiteral("采购部"));
        QCOMPARE(r.Date(QStringLiteral("dVouchDate")), QDate(2026, 4, 15));
        // due by the invoice's own date and terms, not by the later payment
        QCOMPARE(r.Date(QStringLiteral("dExpireDate")), QDate(2026, 3, 20));
        QVERIFY(r.Next());
        QCOMPARE(r.Text(QStringLiteral("cDigest")), QStringLiteral("税款"));
        QCOMPARE(r.Amount(QStringLiteral("iRAmount_f")), amount("170"));
        QVERIFY(!r.Next());

        r = readItems(ofInvoice(QStringLiteral("R1")));
        QVERIFY(r.Next());
        QCOMPARE(r.Amount(QStringLiteral("iAmount_f")), amount("-100"));
        QCOMPARE(r.Amount(QStringLiteral("iRAmount_f")), amount("-100"));
    }

    // A partly paid item keeps the digest of its own rows, a blank one
    // too, never the write-off's "核销".
    void digestIsTheDocumentsOwn_data()
    {
        QTest::addColumn<QVariant>("own");
        QTest::newRow("own digest") << QVariant(QStringLiteral("购钢材"));
        QTest::newRow("blank") << QVariant();
    }
    void digestIsTheDocumentsOwn()
    {
        QFETCH(QVariant, own);
        m_db.Execute(QStringLiteral("UPDATE Ap_Detail SET cDigest = ? WHERE cCoVouchID = 'I1' AND cFlag = 'AP'"), {own});
        m_db.Execute(QStringLiteral("UPDATE Ap_Detail SET cDigest = '核销' WHERE cCoVouchID = 'I1' AND cVouchType = '49'"));
        KdReader r = readItems(ofInvoice(QStringLiteral("I1")));
        QVERIFY(r.Next());
        const QString digest = r.Text(QStringLiteral("cDigest"));
        r = KdReader();
        m_db.Execute(QStringLiteral("UPDATE Ap_Detail SET cDigest = '摘要' WHERE cCoVouchID = 'I1' AND cFlag = 'AP'"));
        QCOMPARE(digest, own.toString());
    }

    // Each kind keeps the open items of its document types; All keeps the
    // settled ones too, and rows of iFlag 3 never count.
    void kindsOfOpenItems_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("all") << int(Kind::All) << QStringList{"I1", "I1", "K3", "R1", "S1", "Y1"};
        QTest::newRow("invoices and documents") << int(Kind::InvoicesAndDocuments) << QStringList{"I1", "I1", "R1", "Y1"};
        QTest::newRow("invoices") << int(Kind::Invoices) << QStringList{"I1", "I1", "R1"};
        QTest::newRow("documents") << int(Kind::Documents) << QStringList{"Y1"};
        QTest::newRow("settlements") << int(Kind::Settlements) << QStringList{"K3"};
        QTest::newRow("open") << int(Kind::Open) << QStringList{"I1", "I1", "K3", "R1", "Y1"};
        QTest::newRow("invoices and settlements") << int(Kind::InvoicesAndSettlements) << QStringList{"I1", "I1", "K3", "R1"};
        QTest::newRow("documents and settlements") << int(Kind::DocumentsAndSettlements) << QStringList{"K3", "Y1"};
    }
    void kindsOfOpenItems()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, ids);
        const OpenItems::Query q = OpenItems::select(of(QStringLiteral("V01"), Grain::Document, Kind(kind)));
        QStringList got;
        for (KdReader r = m_db.Query(q.sql + QStringLiteral(" ORDER BY cVouchID"), q.params); r.Next();)
            got << r.Text(QStringLiteral("cVouchID"));
        QCOMPARE(got, ids);
    }

    // The currency is the item's, compared without regard to case.
    void currencyFilter()
    {
        Filter f = of(QStringLiteral("V01"), Grain::Document, Kind::Settlements);
        f.exchName = QStringLiteral("usd");
        QCOMPARE(read(f).size(), 1);
        f.exchName = QStringLiteral("人民币");
        QVERIFY(read(f).isEmpty());
    }

    // Items added up in the program are the grouping's items. Where an
    // item's rows differ in a text the grouping takes the largest of, or
    // spell a key in two ways, the vendor's items are the engine's. W1's
    // and WZ's rows never differ; each other vendor's differ in one way (see
    // addMessyVendors).
    void itemsAgreeWithTheGrouping_data()
    {
        QTest::addColumn<QString>("sign");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("perLine");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QDate>("datedBy");
        QTest::addColumn<QStringList>("grouped");       // the vendors the engine groups, sorted
        // WT's lines are items of their own by line
        const QStringList messy{"WD", "WG", "WP", "WS", "WT"};
        const QStringList messyByLine{"WD", "WG", "WP", "WS"};
        for (const QString &sign : {QString(), QStringLiteral("Z"), QStringLiteral("F")})
            for (int kind : {int(Kind::All), int(Kind::InvoicesAndDocuments), int(Kind::Settlements), int(Kind::Open)})
                for (bool perLine : {false, true}) {
                    const bool none = sign == QLatin1String("F") || kind == int(Kind::Settlements);
                    QTest::addRow("sign '%s', kind %d%s", qPrintable(sign), kind, perLine ? ", by line" : "")
                        << sign << kind << perLine << QString() << QDate()
                        << (none ? QStringList() : perLine ? messyByLine : messy);
                }
        QTest::newRow("local currency, open items")
            << "Z" << int(Kind::Open) << false << "人民币" << QDate() << QStringList{"WC", "WD", "WG", "WP", "WS", "WT"};
        // the others' items are all in the local currency
        QTest::newRow("dollars, open items") << "Z" << int(Kind::Open) << true << "usd" << QDate()
                                             << QStringList{"WC", "WS"};
        // the payments and WG's differing row are dated later: those items drop out
        QTest::newRow("dated by March") << QString() << int(Kind::Open) << false << QString() << QDate(2026, 3, 31)
                                        << QStringList{"WS"};
    }
    void itemsAgreeWithTheGrouping()
    {
        QFETCH(QString, sign);
        QFETCH(int, kind);
        QFETCH(bool, perLine);
        QFETCH(QString, currency);
        QFETCH(QDate, datedBy);
        QFETCH(QStringList, grouped);
        addMessyVendors();
        Filter f;
        f.dwCodes = QStringList{"W1", "WD", "WP", "WG", "WT", "WS", "WC", "WZ", "WK"};
        f.grain = perLine ? Grain::Line : Grain::Document;
        f.kind = Kind(kind);
        f.sign = sign;
        f.exchName = currency;
        f.datedBy = datedBy;
        f.withNames = f.withLookups = f.withTypeName = false;
        f.withDueFrom = true;

        const OpenItems::Query q = OpenItems::select(f);
        QStringList expected;
        KdReader r = m_db.Query(q.sql, q.params);
        const OpenItems::ItemColumns columns(r, f.grain);
        while (r.Next())
            expected << itemText(columns.item(r));
        r = KdReader();
        QStringList byEngine;
        QStringList got;
        OpenItems::readItems(m_db, f, [&](OpenItems::Item &&item) { got << itemText(item); }, &byEngine);
        // Which spelling of a key that an item's rows spell two ways
        // PostgreSQL's grouping keeps depends on the order its plan meets
        // the rows: there the keys compare as the engine compares them.
        if (m_db.Engine() == SqlEngine::PostgreSQL) {
            for (QStringList *items : {&expected, &got})
                for (QString &item : *items) {
                    QStringList fields = item.split(QLatin1Char('|'));
                    for (int key = 0; key < 4; ++key)     // counterparty, type, document, sign
                        fields[key] = fields[key].toUpper();
                    item = fields.join(QLatin1Char('|'));
                }
        }
        expected.sort();
        got.sort();
        QCOMPARE(got, expected);
        // PostgreSQL groups every item itself.
        if (m_db.Engine() == SqlEngine::PostgreSQL)
            grouped = QStringList{QStringLiteral("*")};
        // A vendor as the engine compares codes: "WS" and "ws" are one.
        for (QString &code : byEngine)
            code = code.toUpper();
        byEngine.sort();
        byEngine.removeDuplicates();
        QCOMPARE(byEngine, grouped);
    }

    // An item beyond what an amount holds stops the reading with the
    // kit's message, items of other vendors still to come, and leaves no
    // transaction open: the connection reads on.
    void itemBeyondAnAmountIsRefused()
    {
        for (int row = 0; row < 2; ++row)
            addRow(QStringLiteral("AP"), QStringLiteral("V00"), QStringLiteral("01"), QStringLiteral("H1"),
                   QStringLiteral("01"), QStringLiteral("H1"), nullptr, "1", QDate(2026, 3, 10));
        m_db.Execute(QStringLiteral("UPDATE Ap_Detail SET iCAmount_f = ? WHERE cDwCode = 'V00'"),
                     {QVariant::fromValue(Money::fromUnits(9'000'000'000'000'000'000))});
        Filter f = of(QString());
        f.dwCodes = QStringList{"V00", "V01", "V02"};
        f.withNames = f.withLookups = f.withTypeName = false;
        try {
            OpenItems::readItems(m_db, f, [](OpenItems::Item &&) {});
            QFAIL("an item beyond an amount was read");
        } catch (const KdError &e) {
            QCOMPARE(e.description(), QStringLiteral("金额超出范围"));
        }
        QCOMPARE(m_db.TransLevel(), 0);
        f.dwCodes = QStringList{"V02"};
        QStringList items;
        OpenItems::readItems(m_db, f, [&](OpenItems::Item &&item) { items << item.vouchId; });
        QCOMPARE(items, QStringList{"I2"});
        m_db.Execute(QStringLiteral("DELETE FROM Ap_Detail WHERE cDwCode = 'V00'"));
    }

    void unknownSideIsRefused()
    {
        Filter f = of(QStringLiteral("V01"));
        f.side = QStringLiteral("XX");
        QVERIFY_THROWS_EXCEPTION(KdError, OpenItems::select(f));
    }
};

QELMAR_TEST_MAIN(TestOpenItems)
#include "tst_db_openitems.moc"
