/*
 * Checks the calculator widget by feeding key names through press() and by real key events, then
 * reading display(). The data rows pin down its rules: operators apply left to right, a second
 * operator shows the running result, a repeated point is ignored, an operator typed after another
 * replaces it, and a digit after an error or a result starts a new number.
 */
#include "toolsui/frmcalculator.h"

#include <QTest>

class TestCalculator : public QObject
{
    Q_OBJECT

private slots:
    // Keys in order, and what the display shows after the last one.
    void keys_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("sum") << QStringList{"1", "2", "+", "3", "0", "="} << QStringLiteral("42");
        // 2 + 3 gives 5, then * 4 gives 20, not 14.
        QTest::newRow("left to right") << QStringList{"2", "+", "3", "*", "4", "="} << QStringLiteral("20");
        QTest::newRow("running total") << QStringList{"5", "+", "5", "+"} << QStringLiteral("10");
        QTest::newRow("decimals") << QStringList{"0", ".", "1", "+", ".", "2", "="} << QStringLiteral("0.3");
        QTest::newRow("one point") << QStringList{"1", ".", ".", "5"} << QStringLiteral("1.5");
        QTest::newRow("operator replaced") << QStringList{"8", "+", "-", "3", "="} << QStringLiteral("5");
        QTest::newRow("back") << QStringList{"1", "2", "3", "<"} << QStringLiteral("12");
        // Division by zero shows 错误 instead of a number.
        QTest::newRow("divide by zero") << QStringList{"7", "/", "0", "="} << QStringLiteral("错误");
        QTest::newRow("digit after error") << QStringList{"7", "/", "0", "=", "4"} << QStringLiteral("4");
        QTest::newRow("clear") << QStringList{"9", "*", "9", "C"} << QStringLiteral("0");
        QTest::newRow("new number after result") << QStringList{"2", "=", "5"} << QStringLiteral("5");
    }
    void keys()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, shown);
        frmCalculator calculator;
        for (const QString &key : keys)
            calculator.press(key);
        QCOMPARE(calculator.display(), shown);
    }

    void keyboard()
    {
        frmCalculator calculator;
        // Each character arrives as a key event, and Return then finishes the sum as = does.
        QTest::keyClicks(&calculator, QStringLiteral("6*7"));
        QTest::keyClick(&calculator, Qt::Key_Return);
        QCOMPARE(calculator.display(), QStringLiteral("42"));
    }
};

// Plain QTEST_MAIN: neither database nor ModalSeam set-up is needed here.
QTEST_MAIN(TestCalculator)
#include "tst_calculator.moc"
