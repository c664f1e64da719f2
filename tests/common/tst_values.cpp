/*
 * Unit tests for the shared value helpers: null and empty conversions, numeral and capital-amount
 * spelling, numeric text parsing, code splitting and grading, fixed-decimal formatting, money
 * rounding and ledger-sum accumulation. Most checks are data-driven. Each *_data slot fills a
 * table with QTest::addColumn and newRow, and the matching slot runs once per row, reading the
 * columns back with QFETCH in the same order and types. The ledger test builds LedgerSumRec values
 * field by field so that every accumulated number can be traced back to its source.
 */
#include "common/ledgersum.h"
#include "common/cnnumeral.h"
#include "common/values.h"
#include "testdb.h"

#include <QApplication>

class TestValues : public QObject
{
    Q_OBJECT

private slots:
    void nulls()
    {
        // A null QVariant that still carries the QString type, so the conversions are tested on a
        // typed null as well as on an invalid QVariant().
        const QVariant nullText(QMetaType::fromType<QString>());
        // A null maps to the int 0, while a non-null value passes through unchanged.
        QCOMPARE(NullToZero(nullText), QVariant(0));
        QCOMPARE(NullToZero(QVariant(2.5)), QVariant(2.5));
        QCOMPARE(NullToEmpty(nullText), QString());
        QCOMPARE(NullToEmpty(QVariant()), QString());
        // A non-null value is turned into its text, so the int 12 becomes "12".
        QCOMPARE(NullToEmpty(QVariant(12)), QStringLiteral("12"));
        QVERIFY(EmptyToNull(QString()).isNull());
        // EmptyToNull returns a null that keeps the QString type rather than an invalid QVariant,
        // so the type is checked separately from isNull.
        QCOMPARE(EmptyToNull(QString()).metaType(), QMetaType::fromType<QString>());
        QCOMPARE(EmptyToNull(QStringLiteral("x")), QVariant(QStringLiteral("x")));
    }

    void cnNumeral()
    {
        // 1 and 10 are spelled out, but 0, 11 and -3 come back as plain digits, so both sides of
        // the spelled range are covered.
        QCOMPARE(GetCnNumeral(1), QStringLiteral("一"));
        QCOMPARE(GetCnNumeral(10), QStringLiteral("十"));
        QCOMPARE(GetCnNumeral(0), QStringLiteral("0"));
        QCOMPARE(GetCnNumeral(11), QStringLiteral("11"));
        QCOMPARE(GetCnNumeral(-3), QStringLiteral("-3"));
    }

    void capitalAmount_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("capital");
        // Zero, and any amount that rounds to zero fen, gives empty text rather than a zero
        // wording.
        QTest::newRow("zero") << "0" << "";
        QTest::newRow("below half a fen") << "0.004" << "";
        QTest::newRow("fen only") << "0.05" << "伍分";
        // 整 closes a result that stops at yuan or jiao; a result ending in fen never gets it, as
        // the fen-only row and 1.05 show.
        QTest::newRow("jiao only") << "0.5" << "伍角整";
        // A zero jiao between yuan and fen is written as 零, so 1.05 reads as one yuan, 零, five
        // fen.
        QTest::newRow("zero jiao") << "1.05" << "壹圆零伍分";
        QTest::newRow("whole") << "10" << "壹拾圆整";
        // Zeros inside a four-digit group collapse to a single 零 (1005 has two of them), while
        // trailing zeros of a group are dropped (1200).
        QTest::newRow("zeros inside a group") << "1005.5" << "壹仟零伍圆伍角整";
        QTest::newRow("zeros at the end of a group") << "1200" << "壹仟贰佰圆整";
        // 10005 splits into the groups 1 and 0005, so one 零 bridges the gap before 伍. 101000
        // splits into 10 and 1000, a full low group that needs no 零.
        QTest::newRow("short low group") << "10005" << "壹万零伍圆整";
        QTest::newRow("full low group") << "101000" << "壹拾万壹仟圆整";
        // 100001000 splits into 1, 0000 and 1000. The all-zero wan group writes neither digits nor
        // 万, only the single 零 before 壹仟.
        QTest::newRow("empty wan group") << "100001000" << "壹亿零壹仟圆整";
        QTest::newRow("yi and wan") << "123456789.12" << "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖圆壹角贰分";
        // The amount is rounded to the fen before spelling: 2.005 becomes 2.01, which then needs
        // the zero-jiao 零.
        QTest::newRow("rounded to the fen") << "2.005" << "贰圆零壹分";
        // A negative amount is spelled from its magnitude, with 负 in front.
        QTest::newRow("negative") << "-30" << "负叁拾圆整";
    }
    void capitalAmount()
    {
        QFETCH(QString, amount);
        QFETCH(QString, capital);
        QCOMPARE(GetCapitalAmount(Money::fromString(amount)), capital);
    }

    void isNumText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        // Empty text, a lone sign, a lone point and a second point are all rejected.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("letters") << QStringLiteral("abc") << false;
        QTest::newRow("sign only") << QStringLiteral("-") << false;
        QTest::newRow("point only") << QStringLiteral(".") << false;
        QTest::newRow("two points") << QStringLiteral("1.2.3") << false;
        QTest::newRow("whole") << QStringLiteral("12") << true;
        QTest::newRow("negative decimal") << QStringLiteral("-0.005") << true;
        // Blanks around the number and thousands commas are accepted, so this text counts as
        // numeric.
        QTest::newRow("grouped, blanks around") << QStringLiteral(" 1,234.50 ") << true;
    }
    void isNumText()
    {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QCOMPARE(IsNumText(text), numeric);
    }

    void readNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        // Unlike IsNumText, ReadNumber does not treat empty text as a failure: it reads as 0 with
        // ok true.
        QTest::newRow("empty reads 0") << QString() << true << 0.0;
        QTest::newRow("grouped, blanks around") << QStringLiteral(" 1,234.5 ") << true << 1234.5;
        QTest::newRow("negative") << QStringLiteral("-0.25") << true << -0.25;
        QTest::newRow("letters") << QStringLiteral("12a") << false << 0.0;
        QTest::newRow("two points") << QStringLiteral("1.2.3") << false << 0.0;
        // Words that a plain double parser would take as infinity or NaN are refused, so only
        // finite numbers come back.
        QTest::newRow("infinity") << QStringLiteral("inf") << false << 0.0;
        QTest::newRow("not a number") << QStringLiteral("nan") << false << 0.0;
    }
    void readNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // Seeded with -1 so that a success which left the output untouched would fail the compare;
        // on failure the value is not checked at all.
        double read = -1;
        QCOMPARE(ReadNumber(text, &read), ok);
        if (ok)
            QCOMPARE(read, value);
    }

    void numberOf()
    {
        // NumberOf is the lenient form: unreadable and empty text both give 0.0 instead of a
        // failure flag.
        QCOMPARE(NumberOf(QStringLiteral(" 1,234.5 ")), 1234.5);
        QCOMPARE(NumberOf(QStringLiteral("abc")), 0.0);
        QCOMPARE(NumberOf(QString()), 0.0);
    }

    void readsTrue()
    {
        // Any nonzero number reads true, as does the word true in either case with blanks trimmed;
        // other words, mixed text and empty text read false.
        for (const char *text : {"True", " true ", "1", "-1", "2.5"})
            QVERIFY2(ReadsTrue(QString::fromLatin1(text)), text);
        for (const char *text : {"False", "0", "", "Yes", "1abc"})
            QVERIFY2(!ReadsTrue(QString::fromLatin1(text)), text);
    }

    void textParts()
    {
        // Code and name are joined with two blanks. GetCodePart takes the first token after
        // trimming, or empty text when there is nothing but blanks.
        QCOMPARE(CodeNameText(QStringLiteral("0101"), QStringLiteral("材料")), QStringLiteral("0101  材料"));
        QCOMPARE(GetCodePart(QStringLiteral("  0101  材料")), QStringLiteral("0101"));
        QCOMPARE(GetCodePart(QStringLiteral("0101")), QStringLiteral("0101"));
        QCOMPARE(GetCodePart(QStringLiteral("   ")), QString());
        // InStrLast gives the 1-based position of the last match and 0 when there is none. In
        // "a.b.c" the last dot is the fourth character, overlapping "aa" in "aaa" is found at 2,
        // and an empty needle gives the length.
        QCOMPARE(InStrLast(QStringLiteral("a.b.c"), QStringLiteral(".")), 4);
        QCOMPARE(InStrLast(QStringLiteral("aaa"), QStringLiteral("aa")), 2);
        QCOMPARE(InStrLast(QStringLiteral("a.b.c"), QStringLiteral("/")), 0);
        QCOMPARE(InStrLast(QStringLiteral("abc"), QString()), 3);
    }

    void codeGrade_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("grade");
        // With the scheme "2223", the levels end at lengths 2, 4, 6 and 9. A code's grade is the
        // level whose total length it matches exactly; zero length, in-between lengths and
        // anything past 9 give 0.
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("first level") << QStringLiteral("01") << 1;
        QTest::newRow("third level") << QStringLiteral("010203") << 3;
        QTest::newRow("last level") << QStringLiteral("010203004") << 4;
        QTest::newRow("between levels") << QStringLiteral("010") << 0;
        QTest::newRow("longer than the scheme") << QStringLiteral("0102030045") << 0;
    }
    void codeGrade()
    {
        QFETCH(QString, code);
        QFETCH(int, grade);
        QCOMPARE(GetCodeGrade(code, QStringLiteral("2223")), grade);
    }

    void formatting_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("expected");
        // Values are formatted here in the data slot, so each row stores the finished string and
        // the test slot only compares. With zero decimals, a value that rounds to zero gives empty
        // text, whereas with decimals zero prints as 0.00.
        QTest::newRow("fixed 0, 0 decimals") << FormatFixed(0, 0) << QString();
        QTest::newRow("fixed 0.4, 0 decimals") << FormatFixed(-0.4, 0) << QString();
        QTest::newRow("fixed 0, 2 decimals") << FormatFixed(0, 2) << QStringLiteral("0.00");
        QTest::newRow("fixed 0.5, 2 decimals") << FormatFixed(0.5, 2) << QStringLiteral("0.50");
        // Rounding is half away from zero even where the double sits just below the half: 2.675
        // gives 2.68 and -2.5 gives -3.
        QTest::newRow("fixed half up") << FormatFixed(2.675, 2) << QStringLiteral("2.68");
        QTest::newRow("fixed negative half") << FormatFixed(-2.5, 0) << QStringLiteral("-3");
        // The output never has thousands separators, even when the input text had them.
        QTest::newRow("fixed no grouping") << FormatFixed(1234567.891, 1) << QStringLiteral("1234567.9");
        QTest::newRow("fixed numeric text") << FormatFixed(QStringLiteral(" 1,234.5 "), 2) << QStringLiteral("1234.50");
        // A Money wrapped in a QVariant is formatted too. Fifteen units print as 0.002 at three
        // decimals; with the four places Money keeps, 0.0015 rounds half up.
        QTest::newRow("fixed money") << FormatFixed(QVariant::fromValue(Money::fromUnits(15)), 3) << QStringLiteral("0.002");
        // Non-numeric text and a null QVariant both give empty text rather than 0.00.
        QTest::newRow("fixed not a number") << FormatFixed(QStringLiteral("abc"), 2) << QString();
        QTest::newRow("fixed null") << FormatFixed(QVariant(), 2) << QString();
        // With fixed false, trailing zeros are dropped down to a bare integer; with fixed true,
        // the result is padded to the decimal count.
        QTest::newRow("dec 2.5 free") << FormatDec(2.5, 2, false) << QStringLiteral("2.5");
        QTest::newRow("dec 2 free") << FormatDec(2, 2, false) << QStringLiteral("2");
        QTest::newRow("dec 2 fixed") << FormatDec(2, 2, true) << QStringLiteral("2.00");
        QTest::newRow("dec 0 whole") << FormatDec(0, 0, false) << QStringLiteral("0");
        // A negative value that rounds to zero prints as 0, never as -0.
        QTest::newRow("dec rounds to 0, no minus") << FormatDec(-0.001, 2, false) << QStringLiteral("0");
        // As a double, 1.005 is stored just below the half, yet it is expected to round up to
        // 1.01.
        QTest::newRow("dec half of a binary fraction") << FormatDec(1.005, 2, true) << QStringLiteral("1.01");
    }
    void formatting()
    {
        QFETCH(QString, result);
        QFETCH(QString, expected);
        QCOMPARE(result, expected);
    }

    void roundedMoney_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // RoundedMoney rounds half away from zero to the given decimals, and toString(4) shows the
        // four places Money keeps.
        QTest::newRow("half away from zero") << 0.005 << 2 << QStringLiteral("0.0100");
        QTest::newRow("negative half") << -2.675 << 2 << QStringLiteral("-2.6800");
        // At two decimals, 6.12495 is below the half, so it goes down to 6.12.
        QTest::newRow("just below the half") << 6.12495 << 2 << QStringLiteral("6.1200");
        // Asking for six decimals still yields only the four that Money stores.
        QTest::newRow("more decimals than money keeps") << 1.23456 << 6 << QStringLiteral("1.2346");
    }
    void roundedMoney()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(RoundedMoney(value, decimals).toString(4), expected);
    }

    void addSumRec()
    {
        // The source sets every field (six period movements, a credit balance and a price) so each
        // one can be followed into the target.
        LedgerSumRec source;
        source.iPrice = 9;
        source.iDebitAmount = Money::fromString(QStringLiteral("10.5"));
        source.iDebitAmount_f = Money::fromString(QStringLiteral("1.5"));
        source.iDebitQuantity = 2;
        source.iCreditAmount = Money::fromString(QStringLiteral("3"));
        source.iCreditAmount_f = Money::fromString(QStringLiteral("0.5"));
        source.iCreditQuantity = 1;
        source.cDirection = QStringLiteral("贷");
        source.iBalance = Money::fromString(QStringLiteral("7.5"));
        source.iBalance_f = Money::fromString(QStringLiteral("1"));
        source.iBalQuantity = 1;

        // The target starts with a debit balance of 100 and 4 units, and all movement fields at
        // zero.
        LedgerSumRec start;
        start.cDirection = QStringLiteral("借");
        start.iBalance = Money::fromString(QStringLiteral("100"));
        start.iBalQuantity = 4;

        // Without a third argument, AddSumRec adds only the six movement fields. Adding twice
        // doubles them (10.5 to 21.00), while the target's balance, direction and price stay as
        // they were.
        LedgerSumRec untouched = start;
        AddSumRec(untouched, source);
        AddSumRec(untouched, source);
        // Each of the six lands in its own field: debit stays debit.
        QCOMPARE(untouched.iDebitAmount.toString(), QStringLiteral("21.00"));
        QCOMPARE(untouched.iDebitAmount_f.toString(), QStringLiteral("3.00"));
        QCOMPARE(untouched.iDebitQuantity, 4.0);
        QCOMPARE(untouched.iCreditAmount.toString(), QStringLiteral("6.00"));
        QCOMPARE(untouched.iCreditAmount_f.toString(), QStringLiteral("1.00"));
        QCOMPARE(untouched.iCreditQuantity, 2.0);
        QCOMPARE(untouched.iBalance.toString(), QStringLiteral("100.00"));
        QCOMPARE(untouched.cDirection, QStringLiteral("借"));
        QCOMPARE(untouched.iPrice, 0.0);

        LedgerSumRec copied = start;
        // With true, the source's balance, quantity and direction replace the target's, so 100 on
        // the debit side becomes 7.5 on the credit side.
        AddSumRec(copied, source, true);
        QCOMPARE(copied.iBalance.toString(), QStringLiteral("7.50"));
        QCOMPARE(copied.iBalQuantity, 1.0);
        QCOMPARE(copied.cDirection, QStringLiteral("贷"));

        LedgerSumRec added = start;
        // With false, the balances are added as plain numbers (100 + 7.5 = 107.50 and 4 + 1 = 5
        // units) even though the source is 贷, and the target keeps 借.
        AddSumRec(added, source, false);
        QCOMPARE(added.iBalance.toString(), QStringLiteral("107.50"));
        QCOMPARE(added.iBalance_f.toString(), QStringLiteral("1.00"));
        QCOMPARE(added.iBalQuantity, 5.0);
        QCOMPARE(added.cDirection, QStringLiteral("借"));

        // ClearPeriodSum zeroes only the balance fields; the direction and the period movements,
        // such as the 10.50 debit added above, survive.
        ClearPeriodSum(added);
        QVERIFY(added.iBalance.isZero() && added.iBalance_f.isZero());
        QCOMPARE(added.iBalQuantity, 0.0);
        QCOMPARE(added.cDirection, QStringLiteral("借"));
        QCOMPARE(added.iDebitAmount.toString(), QStringLiteral("10.50"));
    }
};

// The moc output included after this line holds the meta-object code for TestValues, which is
// declared in this source file rather than in a header.
QELMAR_TEST_MAIN(TestValues)
#include "tst_values.moc"
