/*
 * Unit tests for ConnectInfo, which parses semicolon-separated key=value connection strings.
 * parse() yields an object whose isValid() and error() report a rejection, and whose engine() and
 * accountName() come from the Driver, Database and Schema parts. Key lookups ignore case. The
 * tests also check that toString() round-trips brace-quoted values, that toDisplayString() drops
 * the password, and that setValue() validates again, so isValid() reflects the new value at once.
 */
#include "kit/connectinfo.h"

#include <QtTest>

class TestConnectInfo : public QObject
{
    Q_OBJECT

private slots:
    void parsesBothEngines()
    {
        // Spaces around keys and values and mixed-case key names are accepted: ' driver = sqlite '
        // still selects SQLite, and DATABASE is found by value("Database").
        const ConnectInfo lite =
            ConnectInfo::parse(QStringLiteral(" driver = sqlite ; DATABASE=/data/acc_001.db;System=/data/sys.db"));
        QVERIFY(lite.isValid());
        QCOMPARE(lite.engine(), SqlEngine::SQLite);
        QCOMPARE(lite.value(QStringLiteral("Database")), QStringLiteral("/data/acc_001.db"));
        // For SQLite the account name is the database file's name without directory or extension:
        // /data/acc_001.db gives acc_001. With no Database part it is an empty string.
        QCOMPARE(lite.accountName(), QStringLiteral("acc_001"));
        QCOMPARE(ConnectInfo::parse(QStringLiteral("Driver=SQLite;System=/s.db")).accountName(), QString());

        const ConnectInfo pg = ConnectInfo::parse(
            QStringLiteral("Driver=PostgreSQL;Host=/run/pg;Port=5432;Database=q;User=u;Password=p;Schema=acc_1"));
        QVERIFY(pg.isValid());
        QCOMPARE(pg.engine(), SqlEngine::PostgreSQL);
        // For PostgreSQL the account name comes from Schema, not from Database.
        QCOMPARE(pg.accountName(), QStringLiteral("acc_1"));
        // An absent key reads as an empty QString rather than failing.
        QCOMPARE(pg.value(QStringLiteral("missing")), QString());
    }

    void rejectsMalformedStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown driver") << QStringLiteral("Driver=Oracle;Database=x");
        QTest::newRow("no database on server") << QStringLiteral("Driver=PostgreSQL;Host=h");
        QTest::newRow("schema not a name") << QStringLiteral("Driver=PostgreSQL;Database=q;Schema=a-b");
        // Braces let a value hold a semicolon, but Schema must still be a plain name, so a quoted
        // statement is refused.
        QTest::newRow("schema with statement") << QStringLiteral("Driver=PostgreSQL;Database=q;Schema={a;DROP}");
        QTest::newRow("part without value") << QStringLiteral("Driver=SQLite;oops");
        QTest::newRow("open brace") << QStringLiteral("Driver=SQLite;Password={abc");
        // The brace after b closes the value and is followed by c}, which is not a separator, so
        // the whole string is refused.
        QTest::newRow("text after the brace") << QStringLiteral("Driver=SQLite;Password={a;b}c}");
    }

    void rejectsMalformedStrings()
    {
        QFETCH(QString, text);
        const ConnectInfo info = ConnectInfo::parse(text);
        QVERIFY(!info.isValid());
        // Each rejection must carry an error text, not only a false isValid().
        QVERIFY(!info.error().isEmpty());
    }

    void passwordStaysOutOfTheDisplayForm()
    {
        ConnectInfo info = ConnectInfo::parse(
            QStringLiteral("Driver=PostgreSQL;Database=q;User=u;Password={se;cr=et};Schema=a"));
        QVERIFY(info.isValid());
        QCOMPARE(info.value(QStringLiteral("password")), QStringLiteral("se;cr=et"));
        // The display form must hide both the password's value and its key.
        QVERIFY(!info.toDisplayString().contains(QStringLiteral("se;cr")));
        QVERIFY(!info.toDisplayString().contains(QStringLiteral("Password")));
        // the full form survives a round trip
        const ConnectInfo again = ConnectInfo::parse(info.toString());
        // Parsing the written form and writing it again must give identical text, so toString() is
        // stable.
        QCOMPARE(again.toString(), info.toString());
        QCOMPARE(again.value(QStringLiteral("Password")), QStringLiteral("se;cr=et"));

        // any password a user may choose survives too
        for (const QString &password : {QStringLiteral("a;b}c"), QStringLiteral("}}"), QStringLiteral(" blank "),
                                        QStringLiteral("{x}"), QStringLiteral("a}b")}) {
            // Each password here holds braces, semicolons or outer spaces. toString() must quote
            // them so that parse() restores them exactly, spaces included, even though unquoted
            // values are trimmed.
            info.setValue(QStringLiteral("Password"), password);
            QCOMPARE(ConnectInfo::parse(info.toString()).value(QStringLiteral("Password")), password);
        }

        // setValue() validates again: a schema with a space makes the object invalid. Setting
        // SCHEMA in other case replaces the same entry and makes it valid again.
        info.setValue(QStringLiteral("Schema"), QStringLiteral("bad name"));
        QVERIFY(!info.isValid());
        info.setValue(QStringLiteral("SCHEMA"), QStringLiteral("acc_2"));
        QVERIFY(info.isValid());
        QCOMPARE(info.accountName(), QStringLiteral("acc_2"));
        // Changing Driver switches engine() at once, without parsing again.
        info.setValue(QStringLiteral("Driver"), QStringLiteral("SQLite"));
        QCOMPARE(info.engine(), SqlEngine::SQLite);
    }
};

QTEST_GUILESS_MAIN(TestConnectInfo)
#include "tst_connectinfo.moc"
