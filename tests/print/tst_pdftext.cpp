// The text of a printed PDF as a reader copies or searches it: every
// Chinese character the print font draws reads back as itself, not as a
// radical or variant that shares its glyph.
#include "testdb.h"

#include "platform/chineseface.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// The text exactly as a reader gets it, radicals included.
QString readBack(const QString &path)
{
    QProcess p;
    p.start(u"pdftotext"_s, {path, u"-"_s});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString withoutSpace(QString text)
{
    text.remove(QRegularExpression(u"\\s"_s));
    return text;
}

// The ideographs a PDF's text map could read as something else: those
// whose glyph in the font's Chinese face a lower code point (a radical, a
// compatibility or extension character) draws as well.
QString ideographsSharingAGlyph(QFont font)
{
    font.setFamilies({font.families().last()});
    const QRawFont raw = QRawFont::fromFont(font);
    const auto glyphOf = [&raw](char16_t c) {
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString(QChar(c)));
        return glyphs.isEmpty() ? 0u : glyphs.first();
    };
    QSet<quint32> lower;
    for (char16_t c = 0x2E80; c < 0x4E00; ++c)
        lower.insert(glyphOf(c));
    lower.remove(0);
    QString text;
    for (char16_t c = 0x4E00; c <= 0x9FFF; ++c) {
        if (lower.contains(glyphOf(c)))
            text += QChar(c);
    }
    // In a fixed shuffled order, as running text has them: not ten radicals
    // in a row in the order of their codes.
    std::mt19937 order(48);
    std::shuffle(text.begin(), text.end(), order);
    return text;
}

// Lines of `perLine` characters, as many pages as they need.
void paintLines(QPrinter &printer, const QFont &font, const QString &text, int perLine)
{
    QPainter painter(&printer);
    painter.setFont(font);
    const int step = QFontMetrics(font, &printer).lineSpacing();
    const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    int y = step;
    for (qsizetype at = 0; at < text.size(); at += perLine) {
        if (y > pageHeight - step) {
            printer.newPage();
            y = step;
        }
        painter.drawText(0, y, text.mid(at, perLine));
        y += step;
    }
}

} // namespace

class TestPdfText : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void init() { ModalSeam::reset(); }

    // Every ideograph whose glyph a radical or variant shares in the faces a
    // print uses, printed to PDF, reads back as itself: 人民币, 日期, 演示用户
    // and 海丰橡胶 among them.
    void everyIdeographReadsBack_data()
    {
        QTest::addColumn<QFont>("font");
        QFont bold = WithChineseFace(QFont());
        bold.setBold(true);
        QTest::newRow("application face") << WithChineseFace(QFont());
        QTest::newRow("bold title") << bold;
    }

    void everyIdeographReadsBack()
    {
        QFETCH(QFont, font);
        const QString text = ideographsSharingAGlyph(font) + u"人民币日期演示用户海丰橡胶"_s;
        QVERIFY2(text.size() > 200, qPrintable(QString::number(text.size())));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString out = m_dir.filePath(QTest::currentDataTag() + u".pdf"_s);
        printer.setOutputFileName(out);
        RTPrn::PaintMappingPdfText(printer, [&](QPrinter &p) { paintLines(p, font, text, 40); });
        const QString read = withoutSpace(readBack(out));
        QCOMPARE(read.size(), text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (read.at(i) != text.at(i))
                QFAIL(qPrintable(u"U+%1 reads back as U+%2"_s.arg(uint(text.at(i).unicode()), 4, 16, QChar(u'0'))
                                     .arg(uint(read.at(i).unicode()), 4, 16, QChar(u'0'))));
        }
    }

    // The preview's own print button writes the file too: mapped as well.
    void previewPrintIsMapped()
    {
        RTPrn prn;
        prn.InitPrnEnv(u"AP"_s, u"01"_s);
        const QString out = m_dir.filePath(u"preview.pdf"_s);
        prn.strrtpOutputFile = out;
        const QString words = u"人民币 日期 演示用户 海丰橡胶"_s;
        prn.rtpBodyPainter = [&words](QPrinter &printer) { paintLines(printer, WithChineseFace(QFont()), words, 80); };
        if (prn.strrtpPrinterName() != RTPrn::PdfPrinterName)
            QSKIP("a printer is installed: the preview prints to it");
        ModalSeam::queueDialog([](QDialog &dialog) {
            dialog.findChild<QPrintPreviewWidget *>()->print();
            return int(QDialog::Accepted);
        });
        prn.rtpPrintPreview();
        QCOMPARE(withoutSpace(readBack(out)), withoutSpace(words));
    }
};

QELMAR_TEST_MAIN(TestPdfText)
#include "tst_pdftext.moc"
