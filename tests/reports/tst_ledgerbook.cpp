// The printed ledger book: widths from the book options, the columns each
// format shows, stationery and template names, and the pages that print.
#include "reports/ledgerbook.h"
#include "reports/subjectdetail.h"
#include "testdb.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Each slot passes fixed inputs to one group of LedgerBook's static helpers and compares what they
// return; the slots share no state.
class TestLedgerBook : public QObject
{
    Q_OBJECT

private slots:
    void widths()
    {
        // Only the digit and character counts are set; the expected widths come to 90 per amount
        // or quantity digit (12 × 90 = 1080, 8 × 90 = 720) and 180 per digest character (10 × 180
        // = 1800).
        ZzBookOptions o;
        o.iAmountDigits = 12;
        o.iDigestChars = 10;
        o.iQtyDigits = 8;
        const LedgerBook::ColWidths w = LedgerBook::InitLedgerColWidths(o);
        QCOMPARE(w.amount, 1080);
        QCOMPARE(w.digest, 1800);
        QCOMPARE(w.qty, 720);
    }

    // The columns a format shows besides 月 and 日; 数量外币式 hides nothing.
    void formats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QList<int>>("shown");
        // Numbers are indexes into the layout's widths; 金额式 shows six, each richer format adds its
        // quantity or foreign-currency columns, and 数量外币式 shows all 14 from 6 to 20, column 7
        // never appearing.
        QTest::newRow("金额式") << u"金额式"_s << QList<int>{6, 8, 13, 16, 17, 20};
        QTest::newRow("数量金额式") << u"数量金额式"_s << QList<int>{6, 8, 10, 11, 13, 14, 16, 17, 18, 20};
        QTest::newRow("外币金额式") << u"外币金额式"_s << QList<int>{6, 8, 9, 12, 13, 15, 16, 17, 19, 20};
        QTest::newRow("数量外币式") << u"数量外币式"_s
                                 << QList<int>{6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    }
    void formats()
    {
        QFETCH(QString, format);
        QFETCH(QList<int>, shown);
        // Default book options; the bool picks the side whose band heading is checked (false gives
        // 供应商, true 客户), and 2026 becomes the year band's caption.
        const LedgerBook::Layout l = LedgerBook::InitZbPrnGrid(ZzBookOptions(), false, 2026, format);
        QList<int> visible;
        // Counting starts at 2 to skip the month and day columns; a column counts as shown only
        // when its width is above zero.
        for (int col = 2; col < l.widths.size(); ++col)
            if (l.widths.at(col) > 0)
                visible << col;
        QCOMPARE(visible, shown);
        // Captions cover all 21 columns in every format, hidden ones included.
        QCOMPARE(l.captions.size(), 21);
        QCOMPARE(l.bands.at(0).caption, u"2026年"_s);
        QCOMPARE(l.bands.at(2).caption, u"供应商"_s);
        // The ledger line's rate (cell 9) prints under 汇率, its price
        // (cell 10) under 单价.
        QCOMPARE(l.captions.at(SubjectDetailCol::Rate), u"汇率"_s);
        QCOMPARE(l.captions.at(SubjectDetailCol::Price), u"单价"_s);
        QCOMPARE(LedgerBook::InitZbPrnGrid(ZzBookOptions(), true, 2026, format).bands.at(2).caption, u"客户"_s);
    }

    // The older layout: fixed widths, the side's band; its rate and price
    // show by format as the current layout's do.
    void olderLayout()
    {
        // The older builder takes no options: 摘要 gets a fixed 2000, and under 数量金额式 the rate and
        // foreign debit are hidden at width 0 while price and debit quantity show.
        const LedgerBook::Layout l = LedgerBook::InitZbPrnGrid2(true, 2026, u"数量金额式"_s);
        QCOMPARE(l.bands.at(2).caption, u"客户"_s);
        QCOMPARE(l.captions.at(6), u"摘要"_s);
        QCOMPARE(l.widths.at(6), 2000);
        QCOMPARE(l.widths.at(SubjectDetailCol::Rate), 0);
        QCOMPARE(l.widths.at(SubjectDetailCol::Price), 1500);
        QCOMPARE(l.widths.at(SubjectDetailCol::DebitQty), 2000);
        QCOMPARE(l.widths.at(SubjectDetailCol::DebitFor), 0);
        QCOMPARE(LedgerBook::InitZbPrnGrid2(false, 2026, u"金额式"_s).bands.at(2).caption, u"供应商"_s);
    }

    void splitAtFirst_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::newRow("first of two") << u"a,b,c"_s << u","_s << true << u"a"_s << u"b,c"_s;
        // A separator in last place leaves the right part empty.
        QTest::newRow("at the end") << u"ab,"_s << u","_s << true << u"ab"_s << QString();
        // In a--b the separator starts at index 1, so left is a, but the right part is taken from
        // index 2 and keeps one dash: -b.
        QTest::newRow("longer separator: rest from its second character") << u"a--b"_s << u"--"_s << true << u"a"_s
                                                                           << u"-b"_s;
        // With no separator the call returns false and neither output is written.
        QTest::newRow("none: both as they were") << u"abc"_s << u","_s << false << u"L"_s << u"R"_s;
    }
    void splitAtFirst()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(bool, split);
        QFETCH(QString, left);
        QFETCH(QString, right);
        // Seeding both outputs lets the no-separator case prove they are left untouched.
        QString l = u"L"_s, r = u"R"_s;
        QCOMPARE(LedgerBook::SplitAtFirst(text, separator, l, r), split);
        QCOMPARE(l, left);
        QCOMPARE(r, right);
    }

    void setUpNames()
    {
        // A book code and format pair maps to a number; a pair with no number, such as 数量外币式 under
        // GLCuMxz, gives 0.
        QCOMPARE(LedgerBook::BookFormatNumber(u"GLCuMxz"_s, u"外币金额式"_s), 31);
        QCOMPARE(LedgerBook::BookFormatNumber(u"GLCuMxz"_s, u"数量外币式"_s), 0);
        QCOMPARE(LedgerBook::BookFormatNumber(u"GLVeMxz"_s, u"金额式"_s), 33);
        QCOMPARE(LedgerBook::BookFormatNumber(u"GLDlF"_s, u"数量外币式"_s), 19);
        // Template names append a suffix for the format (Sl for 数量金额式, Je for 金额式), while GLDLQ
        // under 金额式 loses its last letter instead.
        QCOMPARE(LedgerBook::BookTemplateName(u"GLVeMxz"_s, u"数量金额式"_s), u"GLVeMxzSl"_s);
        QCOMPARE(LedgerBook::BookTemplateName(u"GLCuMxz"_s, u"金额式"_s), u"GLCuMxzJe"_s);
        QCOMPARE(LedgerBook::BookTemplateName(u"GLDLQ"_s, u"金额式"_s), u"GLDL"_s);
        // The count fixes the list's length: surplus numbers such as 2930 are dropped, and missing
        // ones are filled with 0.
        QCOMPARE(LedgerBook::SplitNumList(2, u"9,1,2930"_s), (QList<long>{9, 1}));
        QCOMPARE(LedgerBook::SplitNumList(4, u"256,0"_s), (QList<long>{256, 0, 0, 0}));
        // A stationery name outside the ones matched gives kind 5.
        QCOMPARE(LedgerBook::GetStationeryKind(u"Tessan7.0连续套打"_s), 1);
        QCOMPARE(LedgerBook::GetStationeryKind(u"其他"_s), 5);
    }

    // Pages of 3 rows; a ledger of 7 rows, the first voucher of March on row 4.
    void pages_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<bool>("lastPage");
        QTest::addColumn<QList<int>>("plan");   // start page, first row, end row
        // Seven rows at 3 per page fill two pages (6 rows) and leave one over, so the end row is 7
        // only when the last page is asked for, otherwise 6.
        QTest::newRow("whole") << 7 << false << true << QList<int>{1, 0, 7};
        QTest::newRow("last page cut") << 7 << false << false << QList<int>{1, 0, 6};
        // Two rows fill no page, so without the last page nothing prints and the end row is 0.
        QTest::newRow("shorter than a page") << 2 << false << false << QList<int>{1, 0, 0};
        QTest::newRow("shorter, last page asked") << 2 << false << true << QList<int>{1, 0, 2};
        // Continuous printing starts on page 2 at row 3 instead of page 1 at row 0.
        QTest::newRow("continuous") << 7 << true << true << QList<int>{2, 3, 7};
    }
    void pages()
    {
        QFETCH(int, rows);
        QFETCH(bool, continuous);
        QFETCH(bool, lastPage);
        QFETCH(QList<int>, plan);
        // Only rows 2 and 5 carry voucher keys and the rest are blank; mid trims the list to the
        // case's row count.
        QStringList keys{QString(), u"AP,1,AP,A1"_s, QString(), QString(), u"AP,3,AP,A3"_s, QString(), QString()};
        keys = keys.mid(0, rows);
        const LedgerBook::PagePlan p = LedgerBook::PlanPages(keys, 3, 3, continuous, lastPage);
        QCOMPARE((QList<int>{p.startPage, p.firstRow, p.endRow}), plan);
    }
};

QELMAR_TEST_MAIN(TestLedgerBook)
#include "tst_ledgerbook.moc"
