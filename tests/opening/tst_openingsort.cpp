/*
 * Tests OpeningSort's marks, a list of 13 entries that are each Ascending, Descending or empty. It
 * checks their ORDER BY clause, the stored digit text in both directions, and how short,
 * comma-split or empty texts are read. It also checks the steps NextMark takes on a double click.
 */
#include "opening/openingsort.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The list's order as kept marks: marks to ORDER BY and back, and the
// marks a stored text gives.
class TestOpeningSort : public QObject
{
    Q_OBJECT

private slots:
    void marksAndOrder()
    {
        QStringList marks(13);
        marks[0] = OpeningSort::Ascending;
        marks[1] = OpeningSort::Descending;
        // Only marked columns enter the clause, in column order, joined by ' , '.
        QCOMPARE(OpeningSort::OrderClause(marks), u"cTypeName asc , cVouchID DESC"_s);
        // The stored text has one digit per column: 2 for ascending, 1 for descending, 0 for none.
        QCOMPARE(OpeningSort::TextFromMarks(marks), u"21"_s + QString(11, u'0'));
        QCOMPARE(OpeningSort::MarksFromText(OpeningSort::TextFromMarks(marks)), marks);

        // No mark: thirteen 0 and no ORDER BY.
        QCOMPARE(OpeningSort::TextFromMarks(QStringList(13)), QString(13, u'0'));
        QCOMPARE(OpeningSort::OrderClause(QStringList(13)), QString());
    }

    void storedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("marks");
        QStringList shortLine(13);
        shortLine[2] = OpeningSort::Descending;
        // Missing places read as no mark, and so does the x.
        QTest::newRow("short line") << u"0x1"_s << shortLine;
        QStringList firstField(13);
        firstField[0] = OpeningSort::Ascending;
        // Only the text before the first comma is read, so the 1s after it mark nothing.
        QTest::newRow("first field only") << u"2,1111"_s << firstField;
        QTest::newRow("empty") << QString() << QStringList(13);
    }

    void storedText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, marks);
        QCOMPARE(OpeningSort::MarksFromText(text), marks);
    }

    void doubleClicksCycle()
    {
        QString mark;
        mark = OpeningSort::NextMark(mark);
        QCOMPARE(mark, OpeningSort::Ascending);
        // Empty steps to Ascending, ' 升序 ' steps to Descending, and Descending steps back to
        // empty.
        mark = OpeningSort::NextMark(u" 升序 "_s);
        QCOMPARE(mark, OpeningSort::Descending);
        QCOMPARE(OpeningSort::NextMark(mark), QString());
    }
};

QTEST_APPLESS_MAIN(TestOpeningSort)
#include "tst_openingsort.moc"
