/*
 * Checks the helpers that measure and cut text by the byte widths of a double-byte code page:
 * ASCII counts one byte and every other character two, with a surrogate pair counted as one
 * character of two bytes. The cut rows compute their results in byteCuts_data itself, so byteCuts
 * only compares result with expected. Positions given to ByteMid and ByteInStr are 1-based byte
 * positions. A cut that would start or end halfway through a two-byte character leaves that
 * character out.
 */
#include "common/bytestring.h"
#include "testdb.h"

#include <QApplication>

// Byte widths of the double-byte code page: ASCII one byte, others two;
// a cut never takes half a character.
class TestByteString : public QObject
{
    Q_OBJECT

private slots:
    void byteLen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ascii") << QStringLiteral("abc") << 3;
        QTest::newRow("two Chinese, two Latin") << QStringLiteral("中文ab") << 6;
        // Four ASCII bytes and three Chinese characters of two bytes each give 4 + 6 = 10; in the
        // rows below 供 takes bytes 5–6, 应 bytes 7–8 and 商 bytes 9–10.
        QTest::newRow("code blank name") << QStringLiteral("001 供应商") << 10;
        QTest::newRow("accented letter") << QStringLiteral("é") << 2;
        QTest::newRow("surrogate pair is one character") << QStringLiteral("a😀") << 3;
    }
    void byteLen()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QCOMPARE(ByteLen(text), bytes);
    }

    void byteCuts_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("expected");
        const QString mixed = QStringLiteral("中文ab");
        const QString coded = QStringLiteral("001 供应商");
        QTest::newRow("left on a boundary") << ByteLeft(mixed, 4) << QStringLiteral("中文");
        // Three bytes end inside 文, which is dropped rather than halved, so the result is 中.
        QTest::newRow("left inside a character") << ByteLeft(mixed, 3) << QStringLiteral("中");
        QTest::newRow("left of one byte") << ByteLeft(mixed, 1) << QString();
        QTest::newRow("left beyond the end") << ByteLeft(mixed, 50) << mixed;
        QTest::newRow("left of 0") << ByteLeft(mixed, 0) << QString();
        QTest::newRow("right on a boundary") << ByteRight(QStringLiteral("ab中文"), 4) << QStringLiteral("中文");
        QTest::newRow("right inside a character") << ByteRight(QStringLiteral("ab中文"), 3) << QStringLiteral("文");
        QTest::newRow("right beyond the start") << ByteRight(mixed, 50) << mixed;
        QTest::newRow("mid: the rest") << ByteMid(coded, 5) << QStringLiteral("供应商");
        QTest::newRow("mid: one character") << ByteMid(coded, 5, 2) << QStringLiteral("供");
        // Bytes 6 to 9: byte 6 is the second half of 供 and byte 9 the first half of 商, so only 应
        // is left.
        QTest::newRow("mid: start inside a character") << ByteMid(coded, 6, 4) << QStringLiteral("应");
        QTest::newRow("mid: end inside a character") << ByteMid(coded, 1, 6) << QStringLiteral("001 供");
        // Bytes 3 to 5 are '1', the blank and half of 供, and that half is dropped.
        QTest::newRow("mid: end splits the name") << ByteMid(coded, 3, 3) << QStringLiteral("1 ");
        QTest::newRow("mid: length 0") << ByteMid(coded, 2, 0) << QString();
        QTest::newRow("mid: beyond the end") << ByteMid(coded, 11) << QString();
    }
    void byteCuts()
    {
        QFETCH(QString, result);
        QFETCH(QString, expected);
        QCOMPARE(result, expected);
    }

    void byteInStr_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sought");
        QTest::addColumn<int>("position");
        const QString coded = QStringLiteral("001 供应商");
        QTest::newRow("blank after the code") << 1 << coded << QStringLiteral(" ") << 4;
        QTest::newRow("Chinese after Chinese") << 1 << coded << QStringLiteral("应") << 7;
        QTest::newRow("at the start byte") << 7 << coded << QStringLiteral("应") << 7;
        // The result is 0 when the sought text is not found at or after the start byte.
        QTest::newRow("after the only one") << 8 << coded << QStringLiteral("应") << 0;
        // Starting on the second byte of 供 still finds 应商 at byte 7.
        QTest::newRow("start inside a character") << 6 << coded << QStringLiteral("应商") << 7;
        QTest::newRow("Latin after Chinese") << 1 << QStringLiteral("中b") << QStringLiteral("b") << 3;
        QTest::newRow("absent") << 1 << coded << QStringLiteral("x") << 0;
        // An empty sought text is found at the start byte itself, unless the start lies beyond the
        // text's 10 bytes, where the next row gives 0.
        QTest::newRow("empty sought") << 3 << coded << QString() << 3;
        QTest::newRow("start beyond the text") << 11 << coded << QString() << 0;
    }
    void byteInStr()
    {
        QFETCH(int, start);
        QFETCH(QString, text);
        QFETCH(QString, sought);
        QFETCH(int, position);
        QCOMPARE(ByteInStr(start, text, sought), position);
    }
};

QELMAR_TEST_MAIN(TestByteString)
#include "tst_bytestring.moc"
