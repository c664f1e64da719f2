/*
 * Checks, without a database, the helpers that turn query items into report input. These cover
 * splitting a combo entry into code and name, numeric format strings and the text they produce,
 * and bound SQL conditions for code ranges and for single codes, including LIKE escaping. They
 * also cover field-name indexes, the sign of a balance, and clearing an amount record. Each slot
 * builds its own inputs, so the slots do not depend on one another.
 */
#include "reports/queryitems.h"
#include "testdb.h"

#include <QtTest>

// The query-item helpers without a database.
class TestQueryItems : public QObject
{
    Q_OBJECT

private slots:
    void itemCode_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        // Leading spaces are dropped and the code ends at the first space after it, with the rest
        // trimmed as the name; 全部 has no code but keeps its text as the name.
        QTest::newRow("entry") << "  0101  采购部" << "0101" << "采购部";
        QTest::newRow("all") << "全部" << "" << "全部";
        QTest::newRow("empty") << "" << "" << "";
    }
    void itemCode()
    {
        QFETCH(QString, entry);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(GetItemCode(entry), code);
        QCOMPARE(GetItemName(entry), name);
    }

    void numberFormats()
    {
        // The second argument turns on thousands grouping; the first gives the number of decimals,
        // so 3 yields three zeros after the point.
        QCOMPARE(GetNumFormat(0, true), QStringLiteral("##,##0"));
        QCOMPARE(GetNumFormat(3), QStringLiteral("##0.000"));
        // 1234567.456 rounds at two decimals to 1,234,567.46 and gains group separators.
        QCOMPARE(FormatNumber(1234567.456, GetNumFormat(2, true)), QStringLiteral("1,234,567.46"));
        // With no decimals, -1234.5 rounds away from zero to -1,235.
        QCOMPARE(FormatNumber(-1234.5, GetNumFormat(0, true)), QStringLiteral("-1,235"));
        // 0.001 rounds to zero at two decimals, and the result is an empty string rather than
        // 0.00.
        QCOMPARE(FormatNumber(0.001, GetNumFormat(2)), QString());
    }

    // Values are bound; only a to-code gives one condition.
    void codeRange()
    {
        // Both bounds give two placeholders joined by AND, with their values bound in the same
        // order.
        SqlCondition both = CodeRangeWhere(QStringLiteral("cDepCode"), QStringLiteral("01"), QStringLiteral("03"));
        QCOMPARE(both.sql, QStringLiteral("cDepCode >= ? AND cDepCode <= ?"));
        QCOMPARE(both.values, (QVariantList{QStringLiteral("01"), QStringLiteral("03")}));
        // An empty from-code leaves out the lower bound and its value.
        SqlCondition to = CodeRangeWhere(QStringLiteral("cDepCode"), {}, QStringLiteral("03"));
        QCOMPARE(to.sql, QStringLiteral("cDepCode <= ?"));
        QVERIFY(CodeRangeWhere(QStringLiteral("cDepCode"), {}, {}).isEmpty());
    }

    // A single class code covers its sub-codes by prefix (wildcards of the
    // code taken literally); a vendor code only itself.
    void bounds()
    {
        const CodeBounds dept = ItemBounds(QStringLiteral("01"), false, QStringLiteral("cDeptCode"));
        QVERIFY(dept.prefix);
        // The underscore and percent in the code are escaped with '!' before the trailing % is
        // appended, so 0_% matches only codes that literally start with those three characters.
        const SqlCondition prefix = BoundsWhere(QStringLiteral("cDeptCode"), ItemBounds(QStringLiteral("0_%"), false,
                                                                                      QStringLiteral("cDeptCode")));
        QCOMPARE(prefix.sql, QStringLiteral("cDeptCode LIKE ? ESCAPE '!'"));
        QCOMPARE(prefix.values, QVariantList{QStringLiteral("0!_!%%")});
        // With the fourth argument set, the item list gives way to that one code and the match is
        // exact.
        const CodeBounds chosen = ItemBounds(QStringLiteral("01 09"), true, QStringLiteral("cDwCode"), QStringLiteral("01"));
        QVERIFY(chosen.exact);
        QCOMPARE(BoundsWhere(QStringLiteral("cDwCode"), chosen).sql, QStringLiteral("cDwCode = ?"));
        // A leading space means the from-code is empty, so only the upper bound is set.
        const CodeBounds onlyTo = ItemBounds(QStringLiteral(" 0103"), true, QStringLiteral("cDwCode"));
        QCOMPARE(onlyTo.from, QString());
        QCOMPARE(onlyTo.to, QStringLiteral("0103"));
        QVERIFY(BoundsWhere(QStringLiteral("cDwCode"), ItemBounds(QString(), false, QStringLiteral("cDwCode"))).isEmpty());
    }

    void indexes()
    {
        // Unknown field names map to 0.
        QCOMPARE(QueryItemIndex(QStringLiteral("cHPsnCode")), 7);
        QCOMPARE(QueryItemIndex(QStringLiteral("other")), 0);
        QCOMPARE(DetailItemIndex(QStringLiteral("cInvCode")), 3);
        // An empty variant counts as positive; any negative amount, even -0.01, gives -1.
        QCOMPARE(BalanceSign(QVariant()), 1);
        QCOMPARE(BalanceSign(QVariant::fromValue(Money::fromString(QStringLiteral("-0.01")))), -1);
    }

    void clearAmountRecKeepsTheText()
    {
        AmountRec rec{QStringLiteral("本月合计"), Money::fromString(QStringLiteral("1.5")), Money::fromString(QStringLiteral("2")),
                      1, 2, 3, Money::fromString(QStringLiteral("-4")), Money::fromString(QStringLiteral("5")), 6, 7, 8, 9, 10};
        // Every money and numeric field should be zeroed while the caption text stays.
        ClearAmountRec(rec);
        QCOMPARE(rec.cText, QStringLiteral("本月合计"));
        for (Money m : {rec.iAmount1, rec.iAmount1_f, rec.iAmount2, rec.iAmount2_f})
            QVERIFY(m.isZero());
        for (double n : {rec.n1a, rec.n1b, rec.n1c, rec.n2a, rec.n2b, rec.n2c, rec.nEnd1, rec.nEnd2})
            QCOMPARE(n, 0.0);
    }
};

QELMAR_TEST_MAIN(TestQueryItems)
#include "tst_queryitems.moc"
