#include "testdb.h"

#include "db/schematable.h"
#include "kit/kddatabase.h"
#include "kit/money.h"

#include <QApplication>

// The money columns are read once per database and schema version for all
// connections of the process: a connection must still see every money
// column its database has when it opens, and its own temporary ones.
class TestMoneyCatalogue : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;

    QString account() const { return m_store.accountConnectString(QStringLiteral("acc_catalogue")); }

    static QString moneyColumn(const QString &name)
    {
        return TestStore::engine() == SqlEngine::PostgreSQL
            ? name + QStringLiteral(" kdmoney")
            : QStringLiteral("%1 KDMONEY CHECK (typeof(%1) IN ('integer', 'null'))").arg(name);
    }

    // A computed column is money by its name alone: what the catalogue knows.
    static QVariant sumOf(KdDatabase &db, const QString &column, const QString &table)
    {
        return db.Scalar(QStringLiteral("SELECT SUM(%1) AS %1 FROM %2").arg(column, table));
    }

private slots:
    void initTestCase()
    {
        KdDatabase db;
        db.Open(account());
        Schema::createSharedTypes(db);
    }

    // Another connection adds a money table after the catalogue was kept;
    // a connection opened afterwards knows the new column.
    void tableAddedElsewhereIsSeenByTheNextConnection()
    {
        KdDatabase first, second;
        first.Open(account());
        second.Open(account());
        second.Execute(QStringLiteral("CREATE TABLE cat_t (id INTEGER, %1)").arg(moneyColumn(QStringLiteral("iCatAmt"))));
        second.Execute(QStringLiteral("INSERT INTO cat_t VALUES (1, ?)"),
                       {QVariant::fromValue(Money::fromString(QStringLiteral("12.5")))});

        KdDatabase third;
        third.Open(account());
        const QVariant sum = sumOf(third, QStringLiteral("iCatAmt"), QStringLiteral("cat_t"));
        QCOMPARE(sum.metaType(), QMetaType::fromType<Money>());
        QCOMPARE(sum.value<Money>(), Money::fromString(QStringLiteral("12.5")));
    }

    // A connection's temporary money table is its own: the catalogue kept
    // for the database without it must not stand in for it.
    void temporaryTableCountsOnItsConnection()
    {
        KdDatabase db;
        db.Open(account());
        KdDatabase other;
        other.Open(account());
        db.Execute(QStringLiteral("CREATE TEMP TABLE cat_tmp (%1)").arg(moneyColumn(QStringLiteral("iCatTmp"))));
        db.Execute(QStringLiteral("INSERT INTO cat_tmp VALUES (?)"),
                   {QVariant::fromValue(Money::fromString(QStringLiteral("7.25")))});
        const QVariant sum = sumOf(db, QStringLiteral("iCatTmp"), QStringLiteral("cat_tmp"));
        QCOMPARE(sum.metaType(), QMetaType::fromType<Money>());
        QCOMPARE(sum.value<Money>(), Money::fromString(QStringLiteral("7.25")));

        // a connection opened afterwards does not see the table
        KdDatabase later;
        later.Open(account());
        QVERIFY(!later.IsMoneyColumn(QStringLiteral("iCatTmp")));
    }
};

QELMAR_TEST_MAIN(TestMoneyCatalogue)
#include "tst_db_moneycatalogue.moc"
