/*
 * Checks the fixed table of document kinds: which type codes map to which template and number key,
 * which field keys each kind exposes, and how a blue or red direction is stored for invoices and
 * other documents. Codes outside the known families, such as 07, 49 or an empty code, give an
 * invalid kind with empty names.
 */
#include "documents/documentkinds.h"
#include "testdb.h"

#include <QApplication>

class TestDocumentKinds : public QObject
{
    Q_OBJECT

private slots:
    // Purchase invoices 01–06 and sales invoices 26–29 split into a special template (01, 26) and
    // another one, and P and R codes use ApVouch even in lower case.
    void templates_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QString>("numberKey");
        QTest::newRow("special purchase") << "01" << "ApPurZ" << "cPBVCodeT";
        QTest::newRow("ordinary purchase") << "02" << "ApPurP" << "cPBVCodeT";
        QTest::newRow("last purchase type") << "06" << "ApPurP" << "cPBVCodeT";
        QTest::newRow("special sales") << "26" << "ApSaleZ" << "cSBVCodeT";
        QTest::newRow("other sales") << "29" << "ApSaleP" << "cSBVCodeT";
        QTest::newRow("payable") << "P0" << "ApVouch" << "cVouchIDT";
        QTest::newRow("receivable, lower case") << "r9" << "ApVouch" << "cVouchIDT";
        QTest::newRow("between families") << "07" << "" << "";
        QTest::newRow("payment") << "49" << "" << "";
        QTest::newRow("empty") << "" << "" << "";
    }
    void templates()
    {
        QFETCH(QString, type);
        QFETCH(QString, templateName);
        QFETCH(QString, numberKey);
        QCOMPARE(GetTemplateName(type), templateName);
        QCOMPARE(DocumentKindOf(type).numberKey(), numberKey);
        // A kind is valid exactly when its type has a template name.
        QCOMPARE(DocumentKindOf(type).isValid(), !templateName.isEmpty());
    }

    void fieldKeysOfTheKinds()
    {
        const DocumentKind &pur = DocumentKindOf(QStringLiteral("01"));
        QCOMPARE(pur.idKey(), QStringLiteral("PBVIDT"));
        QCOMPARE(pur.counterpartyKey(), QStringLiteral("cUnitCodeT"));
        QCOMPARE(pur.verifierKey(), QStringLiteral("cPBVVerifierT"));
        QCOMPARE(pur.lineIdKeyB(), QStringLiteral("IDB"));
        const DocumentKind &sale = DocumentKindOf(QStringLiteral("27"));
        QCOMPARE(sale.redFlagKey(), QStringLiteral("bReturnFlagT"));
        // A sales kind carries a head id key, while the other documents have none.
        QCOMPARE(sale.headIdKey, QStringLiteral("BillVouch"));
        const DocumentKind &other = DocumentKindOf(QStringLiteral("P3"));
        QCOMPARE(other.makerKey(), QStringLiteral("cOperatorT"));
        QCOMPARE(other.dateKey(), QStringLiteral("dVouchDateT"));
        QVERIFY(other.headIdKey.isEmpty());
    }

    void redFlags()
    {
        // A blue payable document is stored with bD_C False, a blue
        // receivable one with True; invoices keep True for red ones.
        QCOMPARE(StoredRedFlag(DocFamily::Other, true, false), false);
        QCOMPARE(StoredRedFlag(DocFamily::Other, false, false), true);
        QCOMPARE(StoredRedFlag(DocFamily::Other, true, true), true);
        QCOMPARE(StoredRedFlag(DocFamily::PurInvoice, false, true), true);
        // Storing a direction and reading it back must give the same direction for every family,
        // side and colour.
        for (int family : {int(DocFamily::PurInvoice), int(DocFamily::Other)})
            for (bool receivables : {false, true})
                for (bool blue : {false, true})
                    QCOMPARE(DirectionOfRedFlag(family, StoredRedFlag(family, blue, receivables), receivables), blue);
        // AP numbers use the P0 card and AR numbers the R0 card.
        QCOMPARE(GetNumberCardKey(QStringLiteral("AP")), QStringLiteral("P0"));
        QCOMPARE(GetNumberCardKey(QStringLiteral("AR")), QStringLiteral("R0"));
    }
};

QELMAR_TEST_MAIN(TestDocumentKinds)
#include "tst_documentkinds.moc"
