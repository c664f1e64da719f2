/*
 * Drives NumericKeyFilter against a QLineEdit set to a given text and caret. The typed character
 * goes in as a key code, which the filter may zero, and a flag, which it may set to ask for an
 * automatic decimal point. keys_data builds every case against a 16-character limit and 2
 * decimals. controlKeysPass checks that control codes pass even in a full field.
 */
#include "reportsui/queryitemsui.h"
#include "testdb.h"

#include <QLineEdit>
#include <QtTest>

// The amount fields' key filter by text and caret.
class TestNumericKeyFilter : public QObject
{
    Q_OBJECT

private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("noSign");
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<bool>("autoPoint");
        QTest::newRow("digit") << "12" << 2 << false << QChar('3') << true << false;
        QTest::newRow("sign at start") << "12" << 0 << false << QChar('-') << true << false;
        QTest::newRow("sign inside") << "12" << 1 << false << QChar('-') << false << false;
        QTest::newRow("sign refused") << "" << 0 << true << QChar('+') << false << false;
        QTest::newRow("second point") << "1.5" << 3 << false << QChar('.') << false << false;
        QTest::newRow("decimals full") << "1.25" << 4 << false << QChar('7') << false << false;
        QTest::newRow("digit before decimals") << "1.25" << 0 << false << QChar('7') << true << false;
        // Twelve integer digits fill the integer part, so the digit still passes but the filter
        // also raises the automatic-point flag; this is the only row that expects it.
        QTest::newRow("integer digits full") << "123456789012" << 12 << false << QChar('3') << true << true;
        QTest::newRow("letter") << "1" << 1 << false << QChar('a') << false << false;
        QTest::newRow("too long") << "1234567890123456" << 16 << false << QChar('1') << false << false;
    }
    void keys()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(bool, noSign);
        QFETCH(QChar, key);
        QFETCH(bool, passes);
        QFETCH(bool, autoPoint);
        QLineEdit field;
        field.setText(text);
        field.setCursorPosition(caret);
        int code = key.unicode();
        bool point = false;
        // The code is passed by reference and comes back 0 when the key is refused, which is why
        // passes is compared with code != 0.
        NumericKeyFilter(code, &field, noSign, 16, 2, &point);
        QCOMPARE(code != 0, passes);
        QCOMPARE(point, autoPoint);
    }

    void controlKeysPass()
    {
        QLineEdit field;
        field.setText(QStringLiteral("1234567890123456"));
        // 8, 13 and 27 are the backspace, carriage return and escape codes; the field already
        // holds 16 characters, so a printable key at this length would be refused.
        for (int control : {8, 13, 27}) {
            int code = control;
            // Called with only its defaults; each control code must come back unchanged.
            NumericKeyFilter(code, &field);
            QCOMPARE(code, control);
        }
    }
};

QELMAR_TEST_MAIN(TestNumericKeyFilter)
#include "tst_numerickeyfilter.moc"
