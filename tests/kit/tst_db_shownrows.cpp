#include "kit/shownrows.h"
#include "db/accountschema.h"
#include "kit/kddatabase.h"
#include "kit/money.h"
#include "testdb.h"

#include <QApplication>

// Rows as a window read them, compared with what another connection saved
// since: the vendor archive's rows by code.
class TestShownRows : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    KdDatabase m_a;   // the window's connection
    KdDatabase m_b;   // another clerk's

    static QString readSql() { return QStringLiteral("SELECT cVenCode, cVenName, cVenPhone FROM Vendor ORDER BY cVenCode"); }

    void setVendors()
    {
        m_a.Execute(QStringLiteral("DELETE FROM Vendor"));
        for (const QString &code : {QStringLiteral("001"), QStringLiteral("002")})
            m_a.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES (?, ?, ?)"),
                        {code, QStringLiteral("供应商") + code, code});
    }

private slots:
    void initTestCase()
    {
        const QString account = m_store.accountConnectString(QStringLiteral("shown"));
        m_a.Open(account);
        AccountSchema::create(m_a);
        m_b.Open(account);
    }

    void init() { setVendors(); }

    // What the other clerk did since the read, and which keys the save finds changed.
    void changedSince_data()
    {
        QTest::addColumn<QString>("otherClerk");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("nothing") << "" << QStringList{};
        QTest::newRow("renamed the row asked for")
            << "UPDATE Vendor SET cVenName = '新名' WHERE cVenCode = '001'" << QStringList{"001"};
        QTest::newRow("a null column filled")
            << "UPDATE Vendor SET cVenPhone = '123' WHERE cVenCode = '001'" << QStringList{"001"};
        QTest::newRow("another row changed") << "UPDATE Vendor SET cVenName = '新名' WHERE cVenCode = '002'"
                                             << QStringList{};
        QTest::newRow("deleted") << "DELETE FROM Vendor WHERE cVenCode = '001'" << QStringList{"001"};
        QTest::newRow("a key the window adds, added meanwhile")
            << "INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('003', 'x', 'x')" << QStringList{"003"};
    }
    void changedSince()
    {
        QFETCH(QString, otherClerk);
        QFETCH(QStringList, changed);
        ShownRows shown;
        shown.read(m_a, readSql());
        QCOMPARE(shown.value(QStringLiteral("001"), QStringLiteral("cVenName")).toString(), QStringLiteral("供应商001"));
        if (!otherClerk.isEmpty())
            m_b.Execute(otherClerk);
        KdTransaction t(m_a);
        QCOMPARE(shown.changedSince(m_a, {QStringLiteral("001"), QStringLiteral("003")}), changed);
    }

    void everyChangeOfTheTable()
    {
        ShownRows shown;
        shown.read(m_a, readSql());
        QVERIFY(shown.changedSince(m_a).isEmpty());
        m_b.Execute(QStringLiteral("UPDATE Vendor SET cVenName = '新名' WHERE cVenCode = '002'"));
        m_b.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('003', 'x', 'x')"));
        QCOMPARE(shown.changedSince(m_a), (QStringList{QStringLiteral("002"), QStringLiteral("003")}));
    }

    // The window's own write read again: its next save of that row passes,
    // another clerk's change to another row is still found.
    void rereadAfterOwnWrite()
    {
        ShownRows shown;
        shown.read(m_a, readSql());
        m_b.Execute(QStringLiteral("UPDATE Vendor SET cVenName = '新名' WHERE cVenCode = '002'"));
        m_a.Execute(QStringLiteral("UPDATE Vendor SET cVenPhone = '123' WHERE cVenCode = '001'"));
        m_a.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('003', 'x', 'x')"));
        shown.reread(m_a, {QStringLiteral("001"), QStringLiteral("003")});
        QCOMPARE(shown.value(QStringLiteral("001"), QStringLiteral("cVenPhone")).toString(), QStringLiteral("123"));
        QCOMPARE(shown.changedSince(m_a), QStringList{QStringLiteral("002")});
        m_a.Execute(QStringLiteral("DELETE FROM Vendor WHERE cVenCode = '003'"));
        shown.reread(m_a, {QStringLiteral("003")});
        QVERIFY(!shown.contains(QStringLiteral("003")));
        QCOMPARE(shown.changedSince(m_a), QStringList{QStringLiteral("002")});
        QCOMPARE(shown.keys(), (QStringList{"001", "002"}));
    }

    // The keys as the rows were read, so that a window fills itself from them.
    void keysInTheOrderRead()
    {
        for (const QString &code : {QStringLiteral("003"), QStringLiteral("004"), QStringLiteral("005")})
            m_a.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES (?, ?, ?)"),
                        {code, code, code});
        ShownRows shown;
        shown.read(m_a, QStringLiteral("SELECT cVenCode FROM Vendor ORDER BY cVenCode DESC"));
        QCOMPARE(shown.keys(), (QStringList{"005", "004", "003", "002", "001"}));
    }

    // Money reads the same figure the same on both engines, null apart from 0.
    void comparableValues()
    {
        QCOMPARE(ComparableText(QVariant::fromValue(Money::fromUnits(12345))), QByteArray("12345"));
        QVERIFY(ComparableText(QVariant()) != ComparableText(QVariant(QString())));
        QVERIFY(ComparableText(QVariant()) != ComparableText(QVariant(0)));
    }
};

QELMAR_TEST_MAIN(TestShownRows)
#include "tst_db_shownrows.moc"
