#include "printfixture.h"

#include "common/sessioncontext.h"
#include "db/accountschema.h"
#include "kit/kddatabase.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "print/kdprntemplate.h"
#include "print/printreport.h"
#include "testdb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>

using namespace Qt::StringLiterals;

// A report window as the grouped printing calls it: PrnSet(1, grid, title)
// prints one group; here it keeps what it was given.
class GroupWindow : public QWidget
{
    Q_OBJECT
public:
    QStringList printed;   // "title: first keys of the rows"

public slots:
    void PrnSet(int mode, KdGrid *grid, const QString &title)
    {
        QStringList keys;
        for (int row = grid->FixedRows(); row < grid->Rows(); ++row)
            keys << grid->TextMatrix(row, 0);
        printed << QStringLiteral("%1 %2: %3").arg(mode).arg(title, keys.join(QLatin1Char(',')));
    }
};

namespace {

QStringList shownTexts()
{
    QStringList texts;
    for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
        texts << m.text;
    return texts;
}

// A report of `cols` columns: a heading row and the given data rows.
void fillGrid(KdGrid &grid, const QStringList &heading, const QList<QStringList> &rows)
{
    grid.SetCols(int(heading.size()));
    grid.SetRows(1);
    grid.SetFixedRows(1);
    grid.SetFixedCols(0);
    for (int col = 0; col < heading.size(); ++col) {
        grid.SetTextMatrix(0, col, heading[col]);
        grid.SetColWidth(col, 1200);
    }
    for (const QStringList &row : rows)
        grid.AddItem(row.join(QLatin1Char('\t')));
}

} // namespace

// Reports printed, previewed, exported and set up through their template
// row; the stored margins; one column of an export; grouped printing.
class TestPrintReport : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    QWidget m_window;
    KdGrid *m_grid = nullptr;

    KdDatabase &db() { return *gSession.oDB; }

    QVariantList row(int table)
    {
        KdReader r = db().Query(QStringLiteral("SELECT cpapertype, iselfdefwidth, iselfdefheight, borientation,"
                                               " ileftmargin, irightmargin FROM PrintEx"
                                               " WHERE csystemname = 'AR' AND ntablenum = ?"),
                                {table});
        if (!r.Next())
            return {};
        QVariantList values;
        for (int i = 0; i < r.FieldCount(); ++i)
            values << (r.Value(i).isNull() ? QVariant() : QVariant(r.Value(i).toString()));
        return values;
    }

    QString file(const QString &name) { return m_store.folder() + QLatin1Char('/') + name; }

    // The grid printed as table 20 into the PDF `name`: its path, "" when
    // the print failed.
    QString printedPdf(const QString &name)
    {
        const QString out = file(name);
        RTPrn::of(&m_window)->strrtpOutputFile = out;
        return PrintReport(&m_window, m_grid, 20, PrintPrint, 0) == 0 ? out : QString();
    }

private slots:
    void initTestCase()
    {
        gSession.oDB = std::make_unique<KdDatabase>();
        db().Open(m_store.accountConnectString(QStringLiteral("print")));
        AccountSchema::create(db());
        gSession.cFlag = QStringLiteral("AP");
        gSession.cUnitName = QStringLiteral("测试单位");
        gSession.cUserName = QStringLiteral("张三");
        gSession.cTmpDBPath = file(QStringLiteral("tmp.db"));
        gSession.oTmpDB = std::make_unique<KdDatabase>();
        gSession.oTmpDB->Open(QStringLiteral("Driver=SQLite;Database=") + gSession.cTmpDBPath);
        m_window.setObjectName(QStringLiteral("frmReport"));
        m_window.setWindowTitle(QStringLiteral("报表"));
        m_grid = new KdGrid(&m_window);
        m_grid->setObjectName(QStringLiteral("Grid"));
    }

    void cleanupTestCase()
    {
        gSession.oTmpDB.reset();
        gSession.oDB.reset();
    }

    void init()
    {
        ModalSeam::reset();
        ClearPrnCaption();
        RTPrn::of(&m_window)->strrtpOutputFile.clear();
    }

    // Without its template row nothing prints; a row that is not marked for
    // printing does nothing in any mode and says nothing.
    void templateRowDecides()
    {
        fillGrid(*m_grid, {QStringLiteral("编号")}, {{QStringLiteral("0001")}});
        QCOMPARE(PrintReport(&m_window, m_grid, 99, PrintPrint), 0);
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("未找到打印模版，请检查！")});

        ModalSeam::reset();
        db().Execute(QStringLiteral("UPDATE PrintEx SET ititleres = 1 WHERE ntablenum = 5"));
        const QString out = file(QStringLiteral("none.pdf"));
        RTPrn::of(&m_window)->strrtpOutputFile = out;
        for (long mode : {1L, 2L, 3L, 4L})
            QCOMPARE(PrintReport(&m_window, m_grid, 5, mode), 0);
        QVERIFY(shownTexts().isEmpty());
        QVERIFY(ModalSeam::shownDialogs().isEmpty());
        QVERIFY(!QFile::exists(out));
    }

    // Printing without a printer writes the PDF: heading, shown columns,
    // tail; the caption record is empty afterwards.
    void printWritesHeadingRowsAndTail()
    {
        fillGrid(*m_grid, {QStringLiteral("编号"), QStringLiteral("备注"), QStringLiteral("金额")},
                 {{QStringLiteral("0001"), QStringLiteral("隐藏文字"), QStringLiteral("1,234.50")},
                  {QStringLiteral("0002"), QString(), QStringLiteral("66.00")}});
        m_grid->SetColWidth(1, 0);
        gPrnCaption.Caption = QStringLiteral("单据明细表");
        gPrnCaption.ItemName1 = QStringLiteral("单据数");
        gPrnCaption.ItemStr1 = QStringLiteral("2");
        gPrnCaption.sDate = QStringLiteral("2026/03/15");
        const QString out = printedPdf(QStringLiteral("report.pdf"));
        QVERIFY(!out.isEmpty());
        QString text = pdfText(out);
        // Dates, the print's own too, as every screen shows them.
        const QString printed = QStringLiteral("打印日期：") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        for (const QString &expected : {u"单据明细表"_s, u"单据数：2"_s, u"2026-03-15"_s, printed, u"编号"_s, u"金额"_s,
                                        u"0001"_s, u"1,234.50"_s, u"66.00"_s, u"测试单位"_s, u"张三"_s})
            QVERIFY2(text.contains(expected), qPrintable(expected + text));
        QVERIFY(!text.contains(QStringLiteral("隐藏文字")));
        QVERIFY(gPrnCaption.Caption.isEmpty());
        QVERIFY(shownTexts().isEmpty());
        // The print table holds the heading row.
        QCOMPARE(gSession.oTmpDB->Scalar(QStringLiteral("SELECT Caption FROM print")).toString(),
                 QStringLiteral("单据明细表"));

        // The marker leaves out rows of height 0.
        m_grid->SetRowHeight(1, 0);
        gPrnCaption.strtop = QStringLiteral("应收应付隐藏行标志");
        QCOMPARE(PrintReport(&m_window, m_grid, 20, PrintPrint, 0), 0);
        text = pdfText(out);
        QVERIFY(!text.contains(QStringLiteral("1,234.50")));
        QVERIFY(text.contains(QStringLiteral("66.00")));
    }

    // A title template lays out the heading from the print table's fields;
    // the row names only a file of the side's folder.
    void titleTemplateFillsItsFields()
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/AP");
        QDir().mkpath(folder);
        // One file per engine: both runs may go at once.
        const QString name = QStringLiteral("head-%1.txt").arg(QString::fromLocal8Bit(qgetenv("QELMAR_TEST_ENGINE")));
        QFile head(folder + QLatin1Char('/') + name);
        QVERIFY(head.open(QIODevice::WriteOnly));
        head.write(QStringLiteral("报表：[Caption] 共[ItemStr1]张 [Unknown]").toUtf8());
        head.close();
        db().Execute(QStringLiteral("UPDATE PrintEx SET crespathhead = ? WHERE ntablenum = 3"),
                     {QStringLiteral("../elsewhere/") + name});
        fillGrid(*m_grid, {QStringLiteral("编号")}, {{QStringLiteral("0001")}});
        gPrnCaption.Caption = QStringLiteral("余额表");
        gPrnCaption.ItemStr1 = QStringLiteral("7");
        const QString out = file(QStringLiteral("titled.pdf"));
        RTPrn::of(&m_window)->strrtpOutputFile = out;
        QCOMPARE(PrintReport(&m_window, m_grid, 3, PrintPrint), 0);
        head.remove();
        const QString text = pdfText(out);
        QVERIFY2(text.contains(QStringLiteral("报表：余额表 共7张 [Unknown]")), qPrintable(text));
    }

    // The preview draws the same report; its print button writes the PDF.
    void previewRendersTheReport()
    {
        fillGrid(*m_grid, {QStringLiteral("编号"), QStringLiteral("金额")}, {{QStringLiteral("0009"), QStringLiteral("9.90")}});
        gPrnCaption.Caption = QStringLiteral("预览报表");
        const QString out = file(QStringLiteral("preview.pdf"));
        RTPrn::of(&m_window)->strrtpOutputFile = out;
        ModalSeam::queueDialog([](QDialog &dialog) {
            dialog.findChild<QPrintPreviewWidget *>()->print();
            return int(QDialog::Accepted);
        });
        QCOMPARE(PrintReport(&m_window, m_grid, 20, PrintPreview), 0);
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{QStringLiteral("RTPrnPreview")});
        const QString text = pdfText(out);
        QVERIFY(text.contains(QStringLiteral("预览报表")));
        QVERIFY(text.contains(QStringLiteral("9.90")));
    }

    // Page set-up stores the paper, its size when it is one of its own, and
    // the orientation; a cancel changes nothing.
    void pageSetupWritesBack_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QVariantList>("stored");
        QTest::newRow("A4 landscape") << 9 << true
                                      << QVariantList{QStringLiteral("9"), QVariant(), QVariant(), QStringLiteral("1")};
        QTest::newRow("own size") << 256 << false
                                  << QVariantList{QStringLiteral("256"), QStringLiteral("2000"), QStringLiteral("1000"),
                                                  QStringLiteral("0")};
    }

    void pageSetupWritesBack()
    {
        QFETCH(int, paper);
        QFETCH(bool, landscape);
        QFETCH(QVariantList, stored);
        db().Execute(QStringLiteral("UPDATE PrintEx SET cpapertype = '11', iselfdefwidth = 5, iselfdefheight = 5,"
                                    " borientation = 0 WHERE ntablenum = 2"));
        ModalSeam::queueDialog([&](QDialog &dialog) {
            auto *papers = dialog.findChild<QComboBox *>(QStringLiteral("cboPaper"));
            papers->setCurrentIndex(papers->findData(paper));
            dialog.findChild<QSpinBox *>(QStringLiteral("spnWidth"))->setValue(200);
            dialog.findChild<QSpinBox *>(QStringLiteral("spnHeight"))->setValue(100);
            dialog.findChild<QRadioButton *>(landscape ? QStringLiteral("optLandscape") : QStringLiteral("optPortrait"))
                ->setChecked(true);
            return int(QDialog::Accepted);
        });
        QCOMPARE(PrintReport(&m_window, m_grid, 2, PrintPageSetup), 0);
        QCOMPARE(row(2).mid(0, 4), stored);

        ModalSeam::queueDialog([](QDialog &) { return int(QDialog::Rejected); });
        PrintReport(&m_window, m_grid, 2, PrintPageSetup);
        QCOMPARE(row(2).mid(0, 4), stored);
    }

    // Export: the shown columns only (12 with 3 hidden give 9), numbers as
    // numbers in the workbook, tab-separated text otherwise; no data rows
    // is said.
    void exportWritesWorkbookAndText()
    {
        QStringList heading;
        QStringList values;
        for (int col = 0; col < 12; ++col) {
            heading << QStringLiteral("列%1").arg(col);
            values << (col == 11 ? QStringLiteral("1,234.50") : QStringLiteral("v%1").arg(col));
        }
        values[0] = QStringLiteral("0001");
        fillGrid(*m_grid, heading, {values});
        for (int col : {2, 5, 7})
            m_grid->SetColWidth(col, 0);

        const QString book = file(QStringLiteral("report.xlsx"));
        RTPrn::of(&m_window)->strrtpOutputFile = book;
        QCOMPARE(PrintReport(&m_window, m_grid, 20, PrintExport), 0);
        QVERIFY(shownTexts().isEmpty());
        const QString sheet = zipMember(book, QStringLiteral("xl/worksheets/sheet1.xml"));
        const QString strings = zipMember(book, QStringLiteral("xl/sharedStrings.xml"));
        QVERIFY2(sheet.contains(QStringLiteral("<dimension ref=\"A1:I2\"/>")), qPrintable(sheet));
        QVERIFY(sheet.contains(QStringLiteral("<v>1234.5</v>")));
        for (const char *text : {"列0", "列11", "0001", "v10"})
            QVERIFY2(strings.contains(QString::fromUtf8(text)), text);
        QVERIFY(!strings.contains(QStringLiteral("列2")));

        const QString text = file(QStringLiteral("report.txt"));
        RTPrn::of(&m_window)->strrtpOutputFile = text;
        QCOMPARE(PrintReport(&m_window, m_grid, 20, PrintExport), 0);
        QFile f(text);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1].split(QLatin1Char('\t')).size(), 9);
        QVERIFY(lines[1].endsWith(QStringLiteral("\t1,234.50")));

        m_grid->SetRows(1);
        QCOMPARE(PrintReport(&m_window, m_grid, 20, PrintExport), 0);
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("无输出数据。")});
    }

    // A printed report reads as the screen: the table fills the page so no
    // amount or short word breaks inside its cell, each caption is written
    // once, and the PDF's text is the Chinese characters themselves (a
    // search for a vendor's name finds it).
    void printedReportReadsWell()
    {
        QStringList heading{QStringLiteral("日期"), QStringLiteral("摘要"), QStringLiteral("供应商"),
                            QStringLiteral("单据编号")};
        for (const char *h : {"借方金额", "贷方金额", "余额", "外币", "汇率"})
            heading << QString::fromUtf8(h);
        fillGrid(*m_grid, heading,
                 {{"", "期初", "", "", "", "", "1,203,600.00", "", ""},
                  {"01-08", "采购发票", "华力示用胶带厂", "0000000001", "", "3,600.00", "1,207,200.00", "", ""},
                  {"", "合计", "", "", "92,660.00", "3,600.00", "1,207,200.00", "", ""}});
        gPrnCaption.Caption = QStringLiteral("应付明细账");
        gPrnCaption.ItemName1 = QStringLiteral("张数：") + QStringLiteral("：");
        gPrnCaption.ItemStr1 = QStringLiteral("7");
        gPrnCaption.ItemName2 = QStringLiteral("供应商：");
        gPrnCaption.ItemStr2 = QStringLiteral("全部");
        gPrnCaption.Exch = QStringLiteral("币种：币种：美元");
        const QString out = printedPdf(QStringLiteral("ledger.pdf"));
        QVERIFY(!out.isEmpty());

        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), out, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString raw = QString::fromUtf8(p.readAllStandardOutput());
        const QStringList lines = raw.split(QLatin1Char('\n'));
        for (const char *whole : {"1,203,600.00", "1,207,200.00", "92,660.00", "0000000001", "期初", "合计",
                                  "张数：7", "供应商：全部", "币种：美元", "华力示用胶带厂"}) {
            const QString text = QString::fromUtf8(whole);
            QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.contains(text); }),
                     qPrintable(text + QLatin1Char('\n') + raw));
        }
        QVERIFY2(!raw.contains(QStringLiteral("：：")) && !raw.contains(QStringLiteral("币种：币种")), qPrintable(raw));
        for (QChar c : raw)
            QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(raw));
    }

    // A table wider than the page at the window's type is printed in a
    // smaller one rather than cut at the page's edge: the last column is on
    // the page, on its row.
    void wideTablePrintsWhole()
    {
        QStringList heading, row;
        for (int col = 1; col <= 9; ++col) {
            heading << u"金额%1"_s.arg(col);
            row << u"%1,999,999.99"_s.arg(col);
        }
        fillGrid(*m_grid, heading, {row});
        gPrnCaption.Caption = u"宽表"_s;
        const QString out = printedPdf(u"wide.pdf"_s);
        QVERIFY(!out.isEmpty());
        const QStringList lines = pdfText(out).split(u'\n');
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [](const QString &l) { return l.contains(u"1,999,999.99"_s) && l.contains(u"9,999,999.99"_s); }),
                 qPrintable(lines.join(u'\n')));
    }

    // The texts of a row share one baseline whatever face draws them, and a
    // one-line cell stands level with the first line of a cell that wraps.
    void rowTextsShareOneBaseline()
    {
        // Words that wrap only between them, so each reads back whole.
        const QStringList words{u"freight"_s, u"handling"_s, u"insurance"_s, u"packing"_s, u"storage"_s,
                                u"inspection"_s, u"agency"_s, u"deposit"_s, u"warranty"_s, u"sundries"_s};
        fillGrid(*m_grid, {u"数量"_s, u"账龄"_s, u"凭证号"_s, u"摘要"_s, u"备注"_s},
                 {{u"1111"_s, u"以上 1111"_s, u"记-0001 1111"_s, u"贷 1111"_s, u""_s},
                  {u"2222"_s, u""_s, u""_s, u""_s, words.join(u' ')}});
        gPrnCaption.Caption = u"对齐"_s;
        const QString out = printedPdf(u"baseline.pdf"_s);
        QVERIFY(!out.isEmpty());
        QList<PdfWord> ones, twos, wrapped;
        QStringList read;
        for (const PdfWord &w : pdfWords(out)) {
            read << u"%1@%2,%3"_s.arg(w.text).arg(w.xMin).arg(w.yMax);
            if (w.text == u"1111"_s)
                ones << w;
            else if (w.text == u"2222"_s)
                twos << w;
            else if (words.contains(w.text))
                wrapped << w;
        }
        QVERIFY2(ones.size() == 4 && twos.size() == 1 && wrapped.size() == words.size(), qPrintable(read.join(u' ')));
        for (const PdfWord &w : ones)
            QVERIFY2(qAbs(w.yMax - ones.first().yMax) < 0.3, qPrintable(u"%1 / %2"_s.arg(w.yMax).arg(ones.first().yMax)));
        double top = wrapped.first().yMin, bottom = wrapped.first().yMax;
        for (const PdfWord &w : wrapped) {
            top = std::min(top, w.yMin);
            bottom = std::max(bottom, w.yMax);
        }
        QVERIFY2(bottom - top > 2 * (twos.first().yMax - twos.first().yMin), "the remark does not wrap");
        const double firstLine = wrapped.first().yMax;
        QVERIFY2(qAbs(twos.first().yMax - firstLine) < 0.3, qPrintable(u"%1 / %2"_s.arg(twos.first().yMax).arg(firstLine)));
    }

    // A two-row heading prints a caption the grid merges once: across the
    // columns under it and down the rows it fills; equal captions under
    // different groups stay apart.
    void headingCaptionsMergeOnce()
    {
        const QList<QStringList> grid{
            {u"2026年"_s, u"2026年"_s, u"供应商"_s, u"供应商"_s, u"摘要"_s, u"本期应付"_s, u"本期付款"_s},
            {u"月"_s, u"日"_s, u"编号"_s, u"名称"_s, u"摘要"_s, u"本币"_s, u"本币"_s}};
        QStringList cells;
        for (const RTPrn::HeadingCell &c : RTPrn::mergedHeading(2, 7, [&](int r, int col) { return grid[r][col]; }))
            cells << u"%1@%2,%3 %4x%5"_s.arg(c.text).arg(c.row).arg(c.col).arg(c.colSpan).arg(c.rowSpan);
        QCOMPARE(cells, (QStringList{u"2026年@0,0 2x1"_s, u"供应商@0,2 2x1"_s, u"摘要@0,4 1x2"_s, u"本期应付@0,5 1x1"_s,
                                     u"本期付款@0,6 1x1"_s, u"月@1,0 1x1"_s, u"日@1,1 1x1"_s, u"编号@1,2 1x1"_s,
                                     u"名称@1,3 1x1"_s, u"本币@1,5 1x1"_s, u"本币@1,6 1x1"_s}));
    }

    // A name typed without an extension takes the one of the chosen file
    // type; the workbook opens with the report's title and conditions.
    void exportFileTypeAndTitle()
    {
        const struct
        {
            const char *path, *filter, *expected;
        } cases[] = {
            {"/tmp/a", "文本文件 (*.txt)", "/tmp/a.txt"},
            {"/tmp/a", "Excel 文件 (*.xlsx)", "/tmp/a.xlsx"},
            {"/tmp/a.csv", "文本文件 (*.txt)", "/tmp/a.csv"},
            {"", "文本文件 (*.txt)", ""},
        };
        for (const auto &c : cases)
            QCOMPARE(RTPrn::WithFilterSuffix(QString::fromUtf8(c.path), QString::fromUtf8(c.filter)),
                     QString::fromUtf8(c.expected));

        fillGrid(*m_grid, {QStringLiteral("编号"), QStringLiteral("金额")}, {{QStringLiteral("0001"), QStringLiteral("12.50")}});
        gPrnCaption.Caption = QStringLiteral("应付余额表");
        gPrnCaption.ItemName1 = QStringLiteral("张数：");
        gPrnCaption.ItemStr1 = QStringLiteral("1");
        const QString book = file(QStringLiteral("titled.xlsx"));
        RTPrn::of(&m_window)->strrtpOutputFile = book;
        QCOMPARE(PrintReport(&m_window, m_grid, 20, PrintExport), 0);
        const QString sheet = zipMember(book, QStringLiteral("xl/worksheets/sheet1.xml"));
        const QString strings = zipMember(book, QStringLiteral("xl/sharedStrings.xml"));
        QVERIFY2(strings.indexOf(QStringLiteral("应付余额表")) >= 0 && strings.contains(QStringLiteral("张数：1")),
                 qPrintable(strings));
        // Title, conditions, a blank row, then the heading and the row.
        QVERIFY2(sheet.contains(QStringLiteral("<dimension ref=\"A1:B5\"/>")), qPrintable(sheet));

        const QString text = file(QStringLiteral("plain.txt"));
        RTPrn::of(&m_window)->strrtpOutputFile = text;
        QCOMPARE(PrintReport(&m_window, m_grid, 20, PrintExport), 0);
        QFile f(text);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.startsWith("PK"));
        QCOMPARE(QString::fromUtf8(bytes), QStringLiteral("编号\t金额\r\n0001\t12.50\r\n"));
    }

    // A workbook's sheet is named after the report, a caption repeated over
    // heading cells is one merged cell, and a date is a date cell.
    void workbookSheetHeadingAndDates()
    {
        m_grid->SetCols(3);
        m_grid->SetRows(2);
        m_grid->SetFixedRows(2);
        m_grid->SetFixedCols(0);
        const QList<QStringList> heading{{u"日期"_s, u"期初余额"_s, u"期初余额"_s}, {u"日期"_s, u"借方"_s, u"贷方"_s}};
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                m_grid->SetTextMatrix(row, col, heading[row][col]);
        m_grid->AddItem(u"2026-12-14\t1,000.00\t"_s);
        gPrnCaption.Caption = u"应付余额表/外币"_s;
        const QString book = file(u"merged.xlsx"_s);
        RTPrn::of(&m_window)->strrtpOutputFile = book;
        QCOMPARE(PrintReport(&m_window, m_grid, 20, PrintExport), 0);
        const QString workbook = zipMember(book, u"xl/workbook.xml"_s);
        QVERIFY2(workbook.contains(u"<sheet name=\"应付余额表外币\""_s), qPrintable(workbook));
        // Title, a blank row, the two heading rows, the body row.
        const QString sheet = zipMember(book, u"xl/worksheets/sheet1.xml"_s);
        for (const QString &part : {u"<mergeCell ref=\"A3:A4\"/>"_s, u"<mergeCell ref=\"B3:C3\"/>"_s,
                                    u"<v>46370</v>"_s, u"<v>1000</v>"_s})
            QVERIFY2(sheet.contains(part), qPrintable(part + u" in "_s + sheet));
        const QString strings = zipMember(book, u"xl/sharedStrings.xml"_s);
        QCOMPARE(strings.count(u"期初余额"_s), 1);
        QVERIFY(!strings.contains(u"2026-12-14"_s));
        QCOMPARE(RTPrn::SheetName(u"  "_s), u"Sheet1"_s);
        QCOMPARE(RTPrn::SheetName(QString(40, u'账')).size(), 31);
    }

    // One export column (the grid's, from 0) by its place among the shown
    // ones; the first column is a place like any other.
    void prnGridSkipsHiddenColumns()
    {
        fillGrid(*m_grid, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                           QStringLiteral("e"), QStringLiteral("f")},
                 {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                   QStringLiteral("5"), QStringLiteral("6")}});
        m_grid->SetColWidth(1, 0);
        m_grid->SetColWidth(3, 0);
        RTPrn prn;
        prn.objrtpBodyGrid = m_grid;
        QCOMPARE(prn.InitPrint(-1, QString(), 10, 4), 0);
        QCOMPARE(PrnGrid(m_grid, prn, 3, QStringLiteral("隐藏"), 10, 20), 0L);
        QCOMPARE(PrnGrid(m_grid, prn, 4, QStringLiteral("第五"), 10, 20), 0L);
        QCOMPARE(PrnGrid(m_grid, prn, 0, QStringLiteral("第一"), 10, 20), 0L);
        QCOMPARE(prn.exportRows().first(), (QStringList{QStringLiteral("第一"), QStringLiteral("c"), QStringLiteral("第五"),
                                                        QStringLiteral("f")}));
        QCOMPARE(prn.InitPrint(5, QString(), 10, 20), long(RTPrn::BadColumn));
    }

    void marginsSavedAndReadBack()
    {
        QWidget closing, loading, other;
        RTPrn::of(&closing)->rtpSetMargin(25, 12, 30, 14);
        PrnMarginCls margins;
        margins.MarginSave(&closing, 7);
        QCOMPARE(row(7).mid(4), (QVariantList{QStringLiteral("25"), QStringLiteral("30")}));

        margins.MarginInit(&loading, 7);
        long l = 0, t = 0, r = 0, b = 0;
        RTPrn::of(&loading)->rtpGetMargin(l, t, r, b);
        QCOMPARE((QList<long>{l, t, r, b}), (QList<long>{25, 15, 30, 15}));

        // No stored margins yet, or no row: the control keeps its own.
        margins.MarginInit(&other, 8);
        margins.MarginInit(&other, 99);
        margins.MarginSave(&other, 99);
        RTPrn::of(&other)->rtpGetMargin(l, t, r, b);
        QCOMPARE((QList<long>{l, t, r, b}), (QList<long>{20, 15, 20, 15}));
    }

    // Two clerks design one document template: the save writes only what
    // its designer changed and refuses a field or title changed since it
    // was read, writing nothing.
    void templateDesignKeepsAnotherClerksChange()
    {
        const QString key = QStringLiteral("A0401");
        KdDatabase other;
        other.Open(m_store.accountConnectString(QStringLiteral("print")));
        const auto captionOf = [&](const QString &field) {
            return db().Scalar(QStringLiteral("SELECT cCaption FROM PrnTemplateItem WHERE cKey = ? AND iSection = 1"
                                              " AND cField = ?"),
                               {key, field}).toString();
        };
        const KdPrnTemplate::Template shown = KdPrnTemplate::Load(key);
        QList<KdPrnTemplate::Field> body;
        for (const KdPrnTemplate::Field &f : shown.fields)
            if (f.section == 1)
                body << f;
        QVERIFY(body.size() >= 2);
        other.Execute(QStringLiteral("UPDATE PrnTemplateItem SET cCaption = '乙改' WHERE cKey = ? AND iSection = 1"
                                     " AND cField = ?"),
                      {key, body[0].field});
        other.Execute(QStringLiteral("UPDATE PrnTemplate SET cTitle = '乙的标题' WHERE cKey = ?"), {key});

        const auto editedWith = [&](int index, const QString &caption, const QString &title) {
            KdPrnTemplate::Template edited = shown;
            for (KdPrnTemplate::Field &f : edited.fields)
                if (f.section == 1 && f.field == body[index].field)
                    f.caption = caption;
            edited.title = title;
            return edited;
        };
        // The other clerk's field or title changed again: refused, nothing written.
        QVERIFY(KdPrnTemplate::Save(shown, editedWith(0, QStringLiteral("甲改"), shown.title)).contains(body[0].caption));
        QVERIFY(!KdPrnTemplate::Save(shown, editedWith(1, QStringLiteral("甲改"), QStringLiteral("甲的标题"))).isEmpty());
        QCOMPARE(captionOf(body[1].field), body[1].caption);
        QCOMPARE(captionOf(body[0].field), QStringLiteral("乙改"));
        // Another field alone: written beside the other clerk's change.
        QCOMPARE(KdPrnTemplate::Save(shown, editedWith(1, QStringLiteral("甲改"), shown.title)), QString());
        QCOMPARE(captionOf(body[1].field), QStringLiteral("甲改"));
        QCOMPARE(captionOf(body[0].field), QStringLiteral("乙改"));
        QCOMPARE(KdPrnTemplate::Load(key).title, QStringLiteral("乙的标题"));
    }

    // Keys A, A, B, 合计: group A prints when B starts, B when the total
    // row comes; the total row itself never prints.
    void groupsPrintOneAtATime()
    {
        GroupWindow window;
        KdGrid source(&window), print(&window);
        fillGrid(source, {QStringLiteral("键"), QStringLiteral("名称")},
                 {{QStringLiteral("A"), QStringLiteral("甲")}, {QStringLiteral("A"), QStringLiteral("甲")},
                  {QStringLiteral("B"), QStringLiteral("乙")}, {QStringLiteral("合计"), QString()}});
        PrnByGroup(&window, &source, &print, 0, QVariant(), QString());
        QCOMPARE(window.printed, (QStringList{QStringLiteral("1 甲: A,A"), QStringLiteral("1 乙: B")}));
    }

    // A report of many pages prints in pages of whole rows under their
    // heading: every row once, the heading on every page. Laying the cells
    // out one by one took minutes for a hundred rows.
    void longReportPrintsEveryRowUnderItsHeading()
    {
        QList<QStringList> rows;
        for (int i = 1; i <= 400; ++i)
            rows << QStringList{u"记-%1"_s.arg(i, 4, 10, QChar(u'0')), u"采购专用发票 华东机电设备有限公司"_s, u"1,234.50"_s};
        fillGrid(*m_grid, {u"凭证号"_s, u"摘要"_s, u"金额"_s}, rows);
        gPrnCaption.Caption = u"应付明细账"_s;
        QElapsedTimer timer;
        timer.start();
        const QString out = printedPdf(u"long.pdf"_s);
        QVERIFY(!out.isEmpty());
        QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
        const QStringList pages = pdfText(out).split(u'\f', Qt::SkipEmptyParts);
        QVERIFY2(pages.size() > 3, qPrintable(QString::number(pages.size())));
        for (const QString &page : pages)
            QVERIFY2(page.contains(u"凭证号"_s), qPrintable(page));
        const QString all = pages.join(QString());
        for (const QStringList &row : rows)
            QVERIFY2(all.count(row.first()) == 1, qPrintable(row.first()));
    }

    // A document's heading fields print whole, three a row: a name too long
    // for its third takes the row's next third rather than breaking.
    void documentHeadingFieldsPrintWhole()
    {
        const QString vendor = u"供应商：华东重型机械设备制造股份有限公司上海分公司"_s;
        const QStringList fields{u"付款单"_s, u"单据编号：0000000005"_s, u"日期：2026-12-16"_s, vendor,
                                 u"部门：采购部"_s, u"币种：人民币"_s, u"金额：12,373.50"_s};
        ClearPrnVouchRec();
        for (int i = 0; i < fields.size(); ++i)
            gPrnVouchRec.zd[i] = fields[i];
        QWidget jsd;
        jsd.setObjectName(u"frmJSD"_s);
        RTPrn::of(&jsd)->strrtpOutputFile = file(u"jsd.pdf"_s);
        QCOMPARE(PrintVouch(&jsd, nullptr, 33, PrintPrint), 0);
        const QString text = pdfText(file(u"jsd.pdf"_s));
        const QStringList lines = text.split(u'\n');
        for (const QString &field : fields.mid(1))
            QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.contains(field); }),
                     qPrintable(field + u'\n' + text));
    }

    // Document print tables: each field as wide as its text in bytes plus
    // 10; zd23 only for the settlement window with table 33.
    void documentPrintTable()
    {
        PrnVouchRec rec;
        rec.zd[4] = QStringLiteral("六个中文字符");
        QVERIFY(PrintVouchTableSql(rec, false).contains(QStringLiteral("zd5 text(22)")));
        QVERIFY(PrintVouchTableSql(rec, false).endsWith(QStringLiteral("zd22 text(50))")));

        QWidget jsd;
        jsd.setObjectName(QStringLiteral("frmJSD"));
        const auto columns = [] {
            KdReader r = gSession.oTmpDB->Query(QStringLiteral("SELECT * FROM Print"));
            return r.FieldCount();
        };
        for (int table : {33, 34}) {
            gPrnVouchRec.zd[0] = QStringLiteral("0001");
            gPrnVouchRec.zd23 = QStringLiteral("附言");
            QCOMPARE(PrintVouch(&jsd, nullptr, table, PrintPreview), 0);
            QCOMPARE(columns(), table == 33 ? 23 : 22);
            QVERIFY(gPrnVouchRec.zd[0].isEmpty());
            QCOMPARE(gPrnVouchRec.zd23, QStringLiteral("附言"));
        }
    }
};

QELMAR_TEST_MAIN(TestPrintReport)
#include "tst_db_printreport.moc"
