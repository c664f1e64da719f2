/*
 * Integration tests of ShownRows. It keeps the rows a window read from a query, keyed by their
 * leading columns, and later reports which of those keys another connection changed, deleted or
 * inserted. Two connections to one account share the Vendor table, which init() resets to rows 001
 * and 002 before each test. A copy must first be read with read(); reread() and written() then
 * update it, and changedSince() compares it with the table. A copy never read, or whose read
 * failed, makes changedSince() throw.
 */
#include "kit/shownrows.h"
#include "db/accountschema.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/money.h"
#include "testdb.h"

#include <functional>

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

    // setVendors leaves cVenPhone null, so filling it checks that a change from null to a value is
    // found.
    static QString readSql() { return QStringLiteral("SELECT cVenCode, cVenName, cVenPhone FROM Vendor ORDER BY cVenCode"); }

    void setVendors()
    {
        // Each test starts from exactly vendors 001 and 002, named with a fixed prefix plus the
        // code.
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
        // An empty statement means the other clerk does nothing.
        QTest::newRow("nothing") << "" << QStringList{};
        QTest::newRow("renamed the row asked for")
            << "UPDATE Vendor SET cVenName = '新名' WHERE cVenCode = '001'" << QStringList{"001"};
        QTest::newRow("a null column filled")
            << "UPDATE Vendor SET cVenPhone = '123' WHERE cVenCode = '001'" << QStringList{"001"};
        // Only the keys passed to changedSince, 001 and 003, are checked, so a change to 002 is
        // not reported.
        QTest::newRow("another row changed") << "UPDATE Vendor SET cVenName = '新名' WHERE cVenCode = '002'"
                                             << QStringList{};
        QTest::newRow("deleted") << "DELETE FROM Vendor WHERE cVenCode = '001'" << QStringList{"001"};
        // 003 was not read, yet its new row is reported because 003 is among the keys asked for.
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
        // The comparison runs with a transaction open on m_a; t is never committed.
        KdTransaction t(m_a);
        QCOMPARE(shown.changedSince(m_a, {QStringLiteral("001"), QStringLiteral("003")}), changed);
    }

    void everyChangeOfTheTable()
    {
        ShownRows shown;
        shown.read(m_a, readSql());
        // With no keys given, changedSince compares every row of the copy and the table; freshly
        // read, nothing differs.
        QVERIFY(shown.changedSince(m_a).isEmpty());
        m_b.Execute(QStringLiteral("UPDATE Vendor SET cVenName = '新名' WHERE cVenCode = '002'"));
        m_b.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('003', 'x', 'x')"));
        // Both the changed 002 and the inserted 003 must be reported, in this order.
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
        // reread() refreshes only the listed keys: 001 takes m_a's new phone and 003 is added. 002
        // keeps the old copy, so it still differs.
        shown.reread(m_a, {QStringLiteral("001"), QStringLiteral("003")});
        QCOMPARE(shown.value(QStringLiteral("001"), QStringLiteral("cVenPhone")).toString(), QStringLiteral("123"));
        QCOMPARE(shown.changedSince(m_a), QStringList{QStringLiteral("002")});
        m_a.Execute(QStringLiteral("DELETE FROM Vendor WHERE cVenCode = '003'"));
        // Rereading a key whose row is gone removes it from the copy, so it is neither held nor
        // reported.
        shown.reread(m_a, {QStringLiteral("003")});
        QVERIFY(!shown.contains(QStringLiteral("003")));
        QCOMPARE(shown.changedSince(m_a), QStringList{QStringLiteral("002")});
        // keys() keeps the order of the read, with 003 gone.
        QCOMPARE(shown.keys(), (QStringList{"001", "002"}));
    }

    // A save that tells what it wrote is not read back: its own write
    // compares equal, a null written too; another clerk's later change of
    // the row is still found. A column the statement does not show, or a
    // row not read, is read back instead.
    void writtenAsTold()
    {
        ShownRows shown;
        shown.read(m_a, readSql());
        m_a.Execute(QStringLiteral("UPDATE Vendor SET cVenName = '新名', cVenPhone = NULL WHERE cVenCode = '001'"));
        // written() takes the values as given, without a query. The null passed for cVenPhone must
        // compare equal to the null now stored.
        shown.written(m_a, QStringLiteral("001"), {QStringLiteral("cVenName"), QStringLiteral("cVenPhone")},
                      {QStringLiteral("新名"), QVariant()});
        QCOMPARE(shown.value(QStringLiteral("001"), QStringLiteral("cVenName")).toString(), QStringLiteral("新名"));
        QCOMPARE(shown.changedSince(m_a), QStringList{});
        m_b.Execute(QStringLiteral("UPDATE Vendor SET cVenPhone = '9' WHERE cVenCode = '001'"));
        // m_b's later change to the same row is still found.
        QCOMPARE(shown.changedSince(m_a, {QStringLiteral("001")}), QStringList{QStringLiteral("001")});

        m_a.Execute(QStringLiteral("UPDATE Vendor SET cVenAbbName = 'y', cVenPhone = '8' WHERE cVenCode = '002'"));
        // cVenPhone was changed by the statement but not listed, so the row is read back and the
        // copy shows 8.
        shown.written(m_a, QStringLiteral("002"), {QStringLiteral("cVenAbbName")}, {QStringLiteral("y")});
        QCOMPARE(shown.value(QStringLiteral("002"), QStringLiteral("cVenPhone")).toString(), QStringLiteral("8"));
        m_a.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('003', 'x', 'x')"));
        // 003 was not in the copy, so it is read back rather than taken as told. Afterwards only
        // m_b's change to 001 remains.
        shown.written(m_a, QStringLiteral("003"), {QStringLiteral("cVenName")}, {QStringLiteral("x")});
        QCOMPARE(shown.changedSince(m_a), QStringList{QStringLiteral("001")});
    }

    // The keys as the rows were read, so that a window fills itself from them.
    void keysInTheOrderRead()
    {
        for (const QString &code : {QStringLiteral("003"), QStringLiteral("004"), QStringLiteral("005")})
            m_a.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES (?, ?, ?)"),
                        {code, code, code});
        ShownRows shown;
        // Keys follow the statement's own order, here descending.
        shown.read(m_a, QStringLiteral("SELECT cVenCode FROM Vendor ORDER BY cVenCode DESC"));
        QCOMPARE(shown.keys(), (QStringList{"005", "004", "003", "002", "001"}));
    }

    // A copy never read cannot be compared: every write from it is refused.
    void unreadCopyRefused()
    {
        ShownRows never, failed;
        // A read that throws leaves the copy unread, the same as one never read.
        QVERIFY_THROWS_EXCEPTION(KdError, failed.read(m_a, QStringLiteral("SELECT cNoSuchColumn FROM Vendor")));
        KdTransaction t(m_a);
        for (const ShownRows *unread : {&never, &failed}) {
            for (const auto &ask : {std::function<void()>([&] { unread->changedSince(m_a, {QStringLiteral("001")}); }),
                                    std::function<void()>([&] { unread->changedSince(m_a); })}) {
                try {
                    ask();
                    QFAIL("an unread copy compared");
                } catch (const KdError &e) {
                    // Both forms of changedSince must throw with exactly the text notReadText()
                    // gives.
                    QCOMPARE(e.description(), ShownRows::notReadText());
                }
            }
        }
    }

    // The keys asked for are read again alone, in batches, with every kind
    // of column reading as it was read; a key that is an expression reads
    // the whole statement.
    void keysReadAlone_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("keyColumns");
        QTest::newRow("dates, floats, money by key")
            << "SELECT v.cVenCode, v.dVenDevDate, v.iVenCreLine, c.iAmount, v.cVenName FROM Vendor v"
               " LEFT JOIN Ap_CloseBill c ON c.cVouchID = v.cVenCode ORDER BY v.cVenCode" << 1;
        QTest::newRow("two key columns")
            << "SELECT cVenAbbName, cVenCode, cVenName FROM Vendor" << 2;
        QTest::newRow("an expression as key") << "SELECT UPPER(cVenCode), cVenName FROM Vendor" << 1;
    }
    void keysReadAlone()
    {
        QFETCH(QString, sql);
        QFETCH(int, keyColumns);
        QStringList codes;
        // Codes 003 to 459, zero-padded to three digits, add 457 rows to 001 and 002: 459 keys in
        // all.
        for (int i = 3; i < 460; ++i)
            codes << QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        {
            KdTransaction t(m_a);
            for (const QString &code : codes)
                m_a.Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, dVenDevDate, iVenCreLine)"
                                           " VALUES (?, ?, ?, ?, 1.25)"),
                            {code, code, code, QDate(2026, 3, 1)});
            // One Ap_CloseBill row joins vendor 458, so the money column holds a value for one key
            // and nulls for the rest.
            m_a.Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, iAmount) VALUES ('49', '458', 'AP', ?)"),
                        {QVariant::fromValue(Money::fromUnits(12345))});
            t.commit();
        }
        ShownRows shown;
        shown.read(m_a, sql, {}, keyColumns);
        const QStringList keys = shown.keys();
        QCOMPARE(keys.size(), codes.size() + 2);
        // Freshly read, no key may differ: dates, the float 1.25 and the money value must compare
        // equal as they read again.
        QCOMPARE(shown.changedSince(m_a, keys), QStringList{});
        m_b.Execute(QStringLiteral("UPDATE Vendor SET cVenName = '新名' WHERE cVenCode = '457'"));
        // Every key shape here begins with 457 for that vendor, since the code, its abbreviation
        // and its upper-case form all start so.
        const QString changed = keys.filter(QRegularExpression(QStringLiteral("^457"))).value(0);
        QCOMPARE(shown.changedSince(m_a, keys), QStringList{changed});
        shown.reread(m_a, keys);
        // After rereading every key, the copy matches the table again.
        QCOMPARE(shown.changedSince(m_a, keys), QStringList{});
        // The join row is removed here because init() resets only Vendor.
        m_a.Execute(QStringLiteral("DELETE FROM Ap_CloseBill"));
    }

    // Money reads the same figure the same on both engines, null apart from 0.
    void comparableValues()
    {
        // Money compares by its stored units, so 12345 units gives the text 12345 on either
        // engine.
        QCOMPARE(ComparableText(QVariant::fromValue(Money::fromUnits(12345))), QByteArray("12345"));
        // A null must compare different from an empty string and from 0.
        QVERIFY(ComparableText(QVariant()) != ComparableText(QVariant(QString())));
        QVERIFY(ComparableText(QVariant()) != ComparableText(QVariant(0)));
    }
};

QELMAR_TEST_MAIN(TestShownRows)
#include "tst_db_shownrows.moc"
