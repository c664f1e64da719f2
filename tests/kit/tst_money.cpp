/*
 * Checks Money, a signed 64-bit count of ten-thousandths; the checks show 1,234.5 as 12,345,000
 * units and the int64 maximum printing as 922,337,203,685,477.5807. They cover parsing text,
 * including full-width forms, converting doubles and variants, and rounding half away from zero.
 * They also cover multiplying and dividing with a single rounding, printing plain and grouped, and
 * throwing KdError rather than wrapping at the 64-bit ends. The helper m parses a literal and
 * aborts the run if it does not parse, so an expected value cannot silently become zero.
 */
#include "kit/money.h"

#include "kit/kderror.h"

#include <QtTest>

namespace {
Money m(const char *text)
{
    bool ok = false;
    const Money money = Money::fromString(QString::fromLatin1(text), &ok);
    if (!ok)
        qFatal("bad amount in test: %s", text);
    return money;
}
} // namespace

class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    void roundsHalfAwayFromZero_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // Parsed from text, 2.675 is exactly half at the third decimal and rounds up to 2.68,
        // where the binary double would round down.
        QTest::newRow("2.675") << QStringLiteral("2.675") << 2 << QStringLiteral("2.68");
        QTest::newRow("-2.675") << QStringLiteral("-2.675") << 2 << QStringLiteral("-2.68");
        QTest::newRow("0.125") << QStringLiteral("0.125") << 2 << QStringLiteral("0.13");
        QTest::newRow("-0.005") << QStringLiteral("-0.005") << 2 << QStringLiteral("-0.01");
        QTest::newRow("below half") << QStringLiteral("0.0049") << 2 << QStringLiteral("0.00");
        QTest::newRow("to units") << QStringLiteral("2.5") << 0 << QStringLiteral("3");
        QTest::newRow("-to units") << QStringLiteral("-2.5") << 0 << QStringLiteral("-3");
        QTest::newRow("four kept") << QStringLiteral("1.2345") << 4 << QStringLiteral("1.2345");
    }

    void roundsHalfAwayFromZero()
    {
        QFETCH(QString, amount);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        const Money money = Money::fromString(amount);
        QCOMPARE(money.rounded(decimals).toString(decimals), expected);
        // toString rounds by itself and must agree with rounding first.
        QCOMPARE(money.toString(decimals), expected);
    }

    void parsesTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("units");
        // Units are ten-thousandths: 1,234.5 gives 12,345,000.
        QTest::newRow("grouped") << QStringLiteral("1,234.5") << true << qint64(12345000);
        QTest::newRow("blanks") << QStringLiteral("  -12  ") << true << qint64(-120000);
        QTest::newRow("plus") << QStringLiteral("+0.5") << true << qint64(5000);
        QTest::newRow("no whole") << QStringLiteral(".25") << true << qint64(2500);
        // A fifth decimal rounds half away from zero: 0.00005 gives 1 unit, 0.000049 gives 0 and
        // -0.00005 gives -1.
        QTest::newRow("fifth decimal up") << QStringLiteral("0.00005") << true << qint64(1);
        QTest::newRow("fifth decimal down") << QStringLiteral("0.000049") << true << qint64(0);
        QTest::newRow("negative fifth") << QStringLiteral("-0.00005") << true << qint64(-1);
        QTest::newRow("large") << QStringLiteral("12345678901.2345") << true << qint64(123456789012345);
        // The widest accepted text, -99,999,999,999.9999, gives -999,999,999,999,999 units.
        QTest::newRow("largest") << QStringLiteral("-99,999,999,999.9999") << true << qint64(-999999999999999);
        QTest::newRow("full-width") << QStringLiteral("１２３") << true << qint64(1230000);
        QTest::newRow("full-width point") << QStringLiteral("１２３．４５") << true << qint64(1234500);
        QTest::newRow("full-width grouped negative") << QStringLiteral("－１，２３４") << true << qint64(-12340000);
        // Exponents and digits of scripts other than ASCII and full-width forms are refused.
        QTest::newRow("exponent") << QStringLiteral("1.5e3") << false << qint64(0);
        QTest::newRow("small exponent") << QStringLiteral("5E-5") << false << qint64(0);
        QTest::newRow("arabic-indic digit") << QStringLiteral("٣") << false << qint64(0);
        QTest::newRow("devanagari digits") << QStringLiteral("१२") << false << qint64(0);
        // Commas must split the whole part into groups of exactly three digits and may not appear
        // at either end or among the decimals.
        QTest::newRow("doubled comma") << QStringLiteral("1,,2") << false << qint64(0);
        QTest::newRow("short group") << QStringLiteral("1,23") << false << qint64(0);
        QTest::newRow("leading comma") << QStringLiteral(",123") << false << qint64(0);
        QTest::newRow("trailing comma") << QStringLiteral("123,") << false << qint64(0);
        QTest::newRow("comma in decimals") << QStringLiteral("1.234,5") << false << qint64(0);
        QTest::newRow("blank inside") << QStringLiteral("1 234") << false << qint64(0);
        QTest::newRow("two signs") << QStringLiteral("--5") << false << qint64(0);
        // The whole part is limited to eleven digits even though 10^15 units would still fit in 64
        // bits.
        QTest::newRow("beyond a column") << QStringLiteral("100,000,000,000") << false << qint64(0);
        QTest::newRow("beyond a column negative") << QStringLiteral("-100000000000") << false << qint64(0);
        // 99999999999.99995 rounds up at the fifth decimal to 100,000,000,000.0000, one past the
        // limit, so it is refused.
        QTest::newRow("rounds beyond a column") << QStringLiteral("99999999999.99995") << false << qint64(0);
        // Empty text parses as zero and reports success.
        QTest::newRow("empty") << QStringLiteral("") << true << qint64(0);
        QTest::newRow("letters") << QStringLiteral("12a") << false << qint64(0);
        QTest::newRow("two points") << QStringLiteral("1.2.3") << false << qint64(0);
        QTest::newRow("sign only") << QStringLiteral("-") << false << qint64(0);
        QTest::newRow("point only") << QStringLiteral(".") << false << qint64(0);
        QTest::newRow("too large") << QStringLiteral("99999999999999999999") << false << qint64(0);
        QTest::newRow("units overflow") << QStringLiteral("1000000000000000") << false << qint64(0);
        QTest::newRow("too large exponent") << QStringLiteral("1e300") << false << qint64(0);
    }

    void parsesTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, units);
        // The flag starts at the opposite of the expected result, so the check fails if fromString
        // never writes it.
        bool parsed = !ok;
        const Money money = Money::fromString(text, &parsed);
        QCOMPARE(parsed, ok);
        QCOMPARE(money.units(), units);
    }

    void convertsDoublesAsWritten_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("units");
        // Doubles convert by their shortest decimal form: 2.675 gives 26,750 units and 0.1 + 0.2
        // (0.30000000000000004) gives 3,000.
        QTest::newRow("2.675") << 2.675 << qint64(26750);
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << qint64(3000);
        QTest::newRow("fifth decimal below half") << 0.00004951 << qint64(0);
        QTest::newRow("fifth decimal half") << 0.00005 << qint64(1);
        QTest::newRow("-fifth decimal half") << -0.00005 << qint64(-1);
        QTest::newRow("large") << 12345678901.2345 << qint64(123456789012345);
        // NaN converts to zero instead of throwing.
        QTest::newRow("not a number") << qQNaN() << qint64(0);
    }

    void convertsDoublesAsWritten()
    {
        QFETCH(double, value);
        QFETCH(qint64, units);
        QCOMPARE(Money::fromDouble(value).units(), units);
    }

    void multipliesAndDividesWithOneRounding()
    {
        // rounded once at the requested decimals, not first at four
        QCOMPARE(m("1").multipliedBy(0.004951, 2), Money());
        // 1 × 0.004951 at two decimals is 0.00, while rounding first to four (0.0050) would have
        // ended at 0.01; at four decimals it is 0.0050.
        QCOMPARE(m("1").multipliedBy(0.004951, 4), m("0.0050"));
        // 100.05 × 1.1 = 110.055, which rounds half away from zero to 110.06 and, for the negative
        // amount, to -110.06.
        QCOMPARE(m("100.05").multipliedBy(1.1, 2), m("110.06"));
        QCOMPARE(m("-100.05").multipliedBy(1.1, 2), m("-110.06"));
        // Without a decimals argument the quotient keeps four decimals: 10 / 3 gives 3.3333.
        QCOMPARE(m("10").dividedBy(3), m("3.3333"));
        QCOMPARE(m("10").dividedBy(3, 2), m("3.33"));
        // Dividing by zero yields zero, not an exception.
        QCOMPARE(m("10").dividedBy(0), Money());
    }

    void printsWithoutGrouping_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two") << QStringLiteral("1234.5") << 2 << QStringLiteral("1234.50");
        QTest::newRow("none") << QStringLiteral("1234.5") << 0 << QStringLiteral("1235");
        QTest::newRow("six") << QStringLiteral("-0.5") << 6 << QStringLiteral("-0.500000");
        // An amount that rounds to zero prints without a minus sign.
        QTest::newRow("negative small") << QStringLiteral("-0.0001") << 2 << QStringLiteral("0.00");
        QTest::newRow("zero") << QStringLiteral("0") << 2 << QStringLiteral("0.00");
    }

    void printsWithoutGrouping()
    {
        QFETCH(QString, amount);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(Money::fromString(amount).toString(decimals), expected);
    }

    void printsGrouped_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("millions") << QStringLiteral("-1234567.5") << 2 << QStringLiteral("-1,234,567.50");
        QTest::newRow("three digits") << QStringLiteral("-123") << 2 << QStringLiteral("-123.00");
        QTest::newRow("thousand") << QStringLiteral("1000") << 0 << QStringLiteral("1,000");
        // Grouped printing also drops the sign when the amount rounds to zero.
        QTest::newRow("rounds to zero") << QStringLiteral("-0.004") << 2 << QStringLiteral("0.00");
    }

    void printsGrouped()
    {
        QFETCH(QString, amount);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(Money::fromString(amount).toGroupedString(decimals), expected);
    }

    void convertsVariants()
    {
        // A null variant and an empty string both convert to zero.
        QCOMPARE(Money::fromVariant(QVariant()), Money());
        QCOMPARE(Money::fromVariant(QString()), Money());
        QCOMPARE(Money::fromVariant(QStringLiteral("-12.3400")), m("-12.34"));
        QCOMPARE(Money::fromVariant(7), m("7"));
        // 5,000,000,000 does not fit in an int and checks that whole qint64 values convert
        // exactly.
        QCOMPARE(Money::fromVariant(qint64(5000000000)), m("5000000000"));
        QCOMPARE(Money::fromVariant(2.675), m("2.675"));
        QCOMPARE(Money::fromVariant(QVariant::fromValue(m("1.5"))), m("1.5"));
        QCOMPARE(m("1.5").toVariant().value<Money>(), m("1.5"));
        QCOMPARE((m("1.5") - m("2")).abs(), m("0.5"));
    }

    // Beyond the 64-bit count every operation throws instead of wrapping;
    // right at its ends it still computes and prints.
    void refusesOverflow_data()
    {
        // Each row's index selects a case in refusesOverflow's switch, so the names must stay in
        // the same order as the cases.
        QTest::addColumn<int>("operation");
        const char *names[] = {"+", "-", "+=", "-=", "negate", "abs", "multiplied", "divided",
                               "from huge double", "from whole number", "from unsigned", "rounded up"};
        for (int i = 0; i < int(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
    }

    void refusesOverflow()
    {
        QFETCH(int, operation);
        // The largest count is 9,223,372,036,854,775,807 units; the smallest is one further from
        // zero, so it has no positive negation.
        const Money max = Money::fromUnits(std::numeric_limits<std::int64_t>::max());
        const Money min = Money::fromUnits(std::numeric_limits<std::int64_t>::min());
        const Money unit = Money::fromUnits(1);
        const auto run = [&] {
            Money r;
            switch (operation) {
            case 0: r = max + unit; break;
            case 1: r = min - unit; break;
            case 2: r = max; r += unit; break;
            case 3: r = min; r -= unit; break;
            case 4: r = -min; break;
            case 5: r = min.abs(); break;
            // 9×10^18 units times 100, or divided by 0.001 (times 1000), lies far past the 64-bit
            // maximum.
            case 6: r = Money::fromUnits(9'000'000'000'000'000'000).multipliedBy(100); break;
            case 7: r = Money::fromUnits(9'000'000'000'000'000'000).dividedBy(0.001); break;
            case 8: r = Money::fromDouble(1e300); break;
            // qint64 max / 1000 is 9,223,372,036,854,775 whole units, which times 10,000 units
            // overflows.
            case 9: r = Money::fromVariant(std::numeric_limits<qint64>::max() / 1000); break;
            case 10: r = Money::fromVariant(std::numeric_limits<quint64>::max()); break;
            // Rounding the maximum to whole units would give 922,337,203,685,478.0000, past the
            // maximum count.
            case 11: r = max.rounded(0); break;
            }
            return r;
        };
        QVERIFY_THROWS_EXCEPTION(KdError, run());
    }

    void computesAtTheEndsOfTheRange()
    {
        const Money max = Money::fromUnits(std::numeric_limits<std::int64_t>::max());
        // Subtracting one unit and adding it back reaches the maximum exactly without throwing.
        QCOMPARE((max - Money::fromUnits(1) + Money::fromUnits(1)), max);
        QCOMPARE((-max).abs(), max);
        QCOMPARE(max.toGroupedString(4), QStringLiteral("922,337,203,685,477.5807"));
        QCOMPARE(max.toString(2), QStringLiteral("922337203685477.58"));
        // Printing rounds -922,337,203,685,477.5807 to -922,337,203,685,478 without throwing,
        // unlike rounded(0) on the same count.
        QCOMPARE((-max).toString(0), QStringLiteral("-922337203685478"));
        try {
            (void)(max + Money::fromUnits(1));
            QFAIL("the sum wrapped");
        } catch (const KdError &e) {
            // The thrown error carries this fixed description text.
            QCOMPARE(e.description(), QStringLiteral("金额超出范围"));
        }
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
