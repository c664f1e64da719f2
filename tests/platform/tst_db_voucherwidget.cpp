/*
 * Exercises the Voucher document control, shown offscreen against a fresh account database. A
 * template opened by name lays out header fields, found by key, and a lines grid. Helpers type
 * into a header field and close it through EndCellEdit, or type into a grid cell and commit with
 * Enter. The CellCheck handler that a test connects sees the item index, text, line and body flag,
 * and it may replace the text or set a result that decides whether the value is stored. The tests
 * also cover edit states, lines added and totalled, where focus goes, and the printed card read
 * back from a PDF.
 */
#include "testdb.h"
#include "../print/printfixture.h"

#include "db/accountschema.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "platform/controls/voucher.h"
#include "kit/kddatabase.h"
#include "kit/kdtextwidths.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QSignalSpy>

// The document control's face, offscreen: fields found by key, the check
// protocol of its events, edit states and lines.
class TestVoucherWidget : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    KdDatabase m_db;

    void open(Voucher &v, const QString &name)
    {
        // OpenTemplate must return 0. The widget is then sized, shown and made the active window
        // so that focus and key tests act on real focus.
        v.SetDbConnection(m_db);
        v.SetTemplateName(name);
        QCOMPARE(v.OpenTemplate(), 0);
        v.resize(1000, 620);
        v.show();
        QApplication::setActiveWindow(&v);
        QVERIFY(QTest::qWaitForWindowActive(&v));
    }

    // The card printed into the PDF file `name`: its path.
    QString printedPdf(Voucher &v, const QString &name)
    {
        const QString pdf = m_store.folder() + QLatin1Char('/') + name;
        // The card goes through PrintOut into a high-resolution PDF in the test store's folder,
        // and the path is returned for callers to read back.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        v.PrintOut(printer);
        return pdf;
    }

    // Types into a header field and leaves it through EndCellEdit.
    static int typeInto(Voucher &v, const QString &key, const QString &text)
    {
        KdEdit *field = v.Field(key);
        field->setFocus();
        // selectAll makes the insert replace whatever the field held before.
        field->selectAll();
        field->insert(text);         // typed as an input method would: Chinese has no key events
        // Callers compare this return: 2 when the value is taken and 1 when it is refused, as the
        // tests below show.
        return v.EndCellEdit();
    }

    // Types into a cell of the lines' grid and takes it with Enter.
    static void typeInCell(Voucher &v, int row, const QString &key, const QString &text)
    {
        SuperGrid *grid = v.Lines();
        grid->setFocus();
        // Row and column are set before typing so the keys land in that cell; the column is the
        // item's v_col from the template.
        grid->SetRow(row);
        grid->SetCol(v.ItemDefs(key).v_col);
        QTest::keyClicks(grid, text);
        // Return commits the typed text, and that is when the check runs.
        QTest::keyClick(grid, Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        m_db.Open(m_store.accountConnectString(QStringLiteral("acc_vwidget")));
        AccountSchema::create(m_db);
    }

    void fieldsFollowTheTemplateAndTheEditState()
    {
        Voucher v;
        open(v, QStringLiteral("ApVouch"));
        KdEdit *number = v.findChild<KdEdit *>(QStringLiteral("cVouchIDT"));
        QVERIFY(number);
        QVERIFY(number->isVisible());
        QVERIFY(!v.Field(QStringLiteral("cLinkT"))->isVisible());           // hidden by the template
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("cVouchIDT_Label"))->text(), QStringLiteral("单据编号"));
        QVERIFY(number->Locked());                                          // browsing
        QVERIFY(v.Lines()->ReadOnly());

        // A new document unlocks the number field and makes the lines editable, but a field the
        // template marks read-only stays locked.
        v.AddNewVouch(0);
        QVERIFY(!number->Locked());
        QVERIFY(v.Field(QStringLiteral("cOperatorT"))->Locked());           // the template's read-only
        QVERIFY(!v.Lines()->ReadOnly());
        // A per-item setting overrides the edit state: disabling the number locks it again.
        v.SetItemEnabled(QStringLiteral("cVouchIDT"), false);
        QVERIFY(number->Locked());
        // Each label is found as the item key followed by _Label.
        v.SetItemCaption(QStringLiteral("cDwCodeT"), QStringLiteral("供应商编号"));
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("cDwCodeT_Label"))->text(), QStringLiteral("供应商编号"));
        v.SetItemVisible(QStringLiteral("cLinkT"), true);
        QVERIFY(v.Field(QStringLiteral("cLinkT"))->isVisible());

        v.SetTitleText(QStringLiteral("其他应付单(负)"));
        // The value 255 comes out as pure red, (255, 0, 0), in the title's palette.
        v.SetTitleColor(255);
        QCOMPARE(v.TitleLabel()->text(), QStringLiteral("其他应付单(负)"));
        QCOMPARE(v.TitleLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    }

    void aHeaderCheckAcceptsReplacesOrRefuses()
    {
        Voucher v;
        open(v, QStringLiteral("ApVouch"));
        v.AddNewVouch(0);
        int mode = -1;
        QList<QVariantList> seen;
        // Each check is recorded. By mode, the handler leaves it alone (-1), replaces the text
        // with 0001 and sets result 1, or sets result 0 to refuse.
        connect(&v, &Voucher::CellCheck, &v, [&](int index, QString &text, int &result, int line, int body) {
            seen << QVariantList{index, text, line, body};
            if (mode == 1)
                text = QStringLiteral("0001");
            if (mode >= 0)
                result = mode;
        });
        const int digest = v.Model().ItemIndex(QStringLiteral("cDigestT"));

        QCOMPARE(typeInto(v, QStringLiteral("cDigestT"), QStringLiteral("运费")), 2);     // left untouched
        QCOMPARE(v.ItemValue(QStringLiteral("cDigestT")), QStringLiteral("运费"));
        QCOMPARE(seen.last(), (QVariantList{digest, QStringLiteral("运费"), 0, 0}));

        mode = 1;                                                                       // replaced
        QCOMPARE(typeInto(v, QStringLiteral("cVouchIDT"), QStringLiteral("1")), 2);
        QCOMPARE(v.ItemValue(QStringLiteral("cVouchIDT")), QStringLiteral("0001"));
        QCOMPARE(v.Field(QStringLiteral("cVouchIDT"))->Text(), QStringLiteral("0001"));

        mode = 0;                                                                       // refused
        // Result 0 makes EndCellEdit return 1: the stored 0001 is kept while the field still shows
        // the refused text.
        QCOMPARE(typeInto(v, QStringLiteral("cVouchIDT"), QStringLiteral("坏")), 1);
        QCOMPARE(v.ItemValue(QStringLiteral("cVouchIDT")), QStringLiteral("0001"));
        QCOMPARE(v.Field(QStringLiteral("cVouchIDT"))->Text(), QStringLiteral("坏"));    // kept for correction

        // An amount shows grouped and is held as its number.
        mode = -1;
        QCOMPARE(typeInto(v, QStringLiteral("iAmount_fT"), QStringLiteral("1234.5")), 2);
        QCOMPARE(v.Field(QStringLiteral("iAmount_fT"))->Text(), QStringLiteral("1,234.50"));
        // The value is compared as Money, so it equals 1234.5 as a number whatever its written
        // form.
        QCOMPARE(Money::fromString(v.ItemValue(QStringLiteral("iAmount_fT"))), Money::fromString("1234.5"));
    }

    // A text longer than its column is neither cut nor passed on: the field
    // keeps it and says how long it may be.
    void aTextLongerThanItsColumnIsRefusedWithAWord()
    {
        Voucher v;
        open(v, QStringLiteral("ApVouch"));
        v.AddNewVouch(0);
        int checks = 0;
        connect(&v, &Voucher::CellCheck, &v, [&](int, QString &, int &, int, int) { ++checks; });
        // Test mode with a fresh reset, so shownMessages holds only the refusal below.
        ModalSeam::setTestMode(true);
        ModalSeam::reset();
        // The stored width of Ap_Vouch.cDigest, counted in characters, as the accepted cut to that
        // length shows; the pasted text exceeds it by 60.
        const int width = KdTextWidths::Of(m_db, QStringLiteral("Ap_Vouch"), QStringLiteral("cDigest"));
        QVERIFY(width > 0);
        const QString pasted(width + 60, u'长');
        QCOMPARE(typeInto(v, QStringLiteral("cDigestT"), pasted), 1);
        QCOMPARE(v.Field(QStringLiteral("cDigestT"))->Text(), pasted);
        QVERIFY(v.ItemValue(QStringLiteral("cDigestT")).isEmpty());
        // The length check runs before CellCheck, so the handler never sees the long text and the
        // value stays empty.
        QCOMPARE(checks, 0);
        QCOMPARE(ModalSeam::shownMessages().size(), 1);
        QCOMPARE(ModalSeam::shownMessages().constFirst().text,
                 KdTextWidths::TooLong(v.ItemDefs(QStringLiteral("cDigestT")).V_CName, width));
        QCOMPARE(ModalSeam::shownMessages().constFirst().style, 48);
        // Exactly width characters pass the check and are stored.
        QCOMPARE(typeInto(v, QStringLiteral("cDigestT"), pasted.left(width)), 2);
        QCOMPARE(v.ItemValue(QStringLiteral("cDigestT")), pasted.left(width));
        // Reset again so the recorded message does not reach later tests.
        ModalSeam::reset();
    }

    void aReferenceChoiceIsCheckedLikeTypedText()
    {
        Voucher v;
        open(v, QStringLiteral("ApVouch"));
        v.AddNewVouch(0);
        // The reference handler supplies the chosen code by writing text; line and body are 0 for
        // a header field.
        connect(&v, &Voucher::RefClick, &v, [](int, QString &text, int &line, int &body) {
            QCOMPARE(line, 0);
            QCOMPARE(body, 0);
            text = QStringLiteral("V01");
        });
        QStringList checked;
        connect(&v, &Voucher::CellCheck, &v, [&](int, QString &text, int &, int, int) { checked << text; });
        KdEdit *code = v.Field(QStringLiteral("cDwCodeT"));
        code->setFocus();
        // Pressing the field's button raises RefClick, and the chosen text then goes through
        // CellCheck just as typed text would before it is stored.
        code->PressButton();
        QCOMPARE(checked, QStringList{QStringLiteral("V01")});
        QCOMPARE(v.ItemValue(QStringLiteral("cDwCodeT")), QStringLiteral("V01"));
    }

    void typingInTheEntryRowAddsALineTheCardHears()
    {
        Voucher v;
        open(v, QStringLiteral("ApVouch"));
        v.AddNewVouch(0);
        QSignalSpy added(&v, &Voucher::RowAdded);
        QList<QVariantList> checks;
        bool refuse = false;
        connect(&v, &Voucher::CellCheck, &v, [&](int index, QString &text, int &result, int line, int body) {
            // The new line is already counted by RowCount when its first cell is checked.
            QVERIFY(line >= 1 && line <= v.RowCount());   // the line is there when the card checks it
            checks << QVariantList{index, text, line, body};
            if (refuse)
                result = 0;
        });

        typeInCell(v, 1, QStringLiteral("iAmount_fB"), QStringLiteral("100"));
        QCOMPARE(v.RowCount(), 1);
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.first().at(1).toInt(), 1);
        QCOMPARE(checks.last(), (QVariantList{v.Model().ItemIndex(QStringLiteral("iAmount_fB")),
                                              QStringLiteral("100"), 1, 1}));
        QCOMPARE(v.ItemValue(QStringLiteral("iAmount_fB"), 1), QStringLiteral("100"));

        typeInCell(v, 2, QStringLiteral("iAmount_fB"), QStringLiteral("23.4"));
        QCOMPARE(v.RowCount(), 2);
        // The last grid row is the totals row, captioned in column 0: 100 + 23.4 gives 123.40 in
        // the amount column.
        const int totals = v.Lines()->Rows() - 1;
        QCOMPARE(v.Lines()->TextMatrix(totals, 0), QStringLiteral("合计"));
        QCOMPARE(v.Lines()->TextMatrix(totals, v.ItemDefs(QStringLiteral("iAmount_fB")).v_col),
                 QStringLiteral("123.40"));

        refuse = true;
        // A refused cell keeps its stored 100 and leaves the grid in edit state 1; Escape then
        // closes the editor before the delete.
        typeInCell(v, 1, QStringLiteral("iAmount_fB"), QStringLiteral("7"));
        QCOMPARE(v.ItemValue(QStringLiteral("iAmount_fB"), 1), QStringLiteral("100"));
        QCOMPARE(v.Lines()->EditState(), 1);       // the cell stays open for correction
        QTest::keyClick(v.Lines(), Qt::Key_Escape);

        QVERIFY(v.DeleteLine(1));
        QCOMPARE(v.RowCount(), 1);
        QCOMPARE(v.ItemValue(QStringLiteral("iAmount_fB"), 1), QStringLiteral("23.4"));
        // AddLine returns the new line's number and also raises RowAdded: two typed lines plus
        // this one make 3.
        QCOMPARE(v.AddLine(), 2);
        QCOMPARE(added.count(), 3);
    }

    void theCursorGoesWhereACheckPutIt()
    {
        Voucher v;
        open(v, QStringLiteral("ApVouch"));
        v.AddNewVouch(0);
        v.AddLine();
        v.SetCurrentIndex(1, v.Model().ItemIndex(QStringLiteral("cDigestT")));
        v.ShowCursor();
        // QTRY_VERIFY retries while events run, because focus can move after the call returns.
        QTRY_VERIFY(v.Field(QStringLiteral("cDigestT"))->hasFocus());
        v.SetCurrentCol(v.ItemDefs(QStringLiteral("cCodeB")).v_col);
        v.SetCurrentIndex(0, 1);
        v.ShowCursor();
        QTRY_VERIFY(v.Lines()->hasFocus());
        QCOMPARE(v.Lines()->Row(), 1);
        QCOMPARE(v.Lines()->Col(), v.ItemDefs(QStringLiteral("cCodeB")).v_col);
    }

    void enterWalksTheHeaderInLayoutOrderIntoTheLines()
    {
        Voucher v;
        open(v, QStringLiteral("ApVouch"));
        v.AddNewVouch(0);
        QSignalSpy toBody(&v, &Voucher::HeadToBody);
        v.Field(QStringLiteral("cVouchIDT"))->setFocus();
        // Enter from the number field goes to the next shown field in layout order.
        QTest::keyClick(v.Field(QStringLiteral("cVouchIDT")), Qt::Key_Return);
        QTRY_VERIFY(v.Field(QStringLiteral("dVouchDateT"))->hasFocus());     // hidden fields are skipped
        v.Field(QStringLiteral("cCheckManT"))->setFocus();                  // the last one shown
        // Enter from the last shown header field moves into the lines and emits HeadToBody once.
        QTest::keyClick(v.Field(QStringLiteral("cCheckManT")), Qt::Key_Return);
        QTRY_VERIFY(v.Lines()->hasFocus());
        QCOMPARE(toBody.count(), 1);
    }

    void theCardPrintsToAPdfAndRenders_data()
    {
        // Two templates with their titles; the invoice uses other keys for number, date and line
        // items.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("ApVouch") << "ApVouch" << "其他应付单";
        QTest::newRow("ApPurP") << "ApPurP" << "采购普通发票";
    }

    void theCardPrintsToAPdfAndRenders()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        Voucher v;
        open(v, name);
        v.SetTitleText(title);
        v.AddNewVouch(0);
        // Any template other than ApVouch is treated as the invoice here.
        const bool invoice = name != QLatin1String("ApVouch");
        v.SetItemValue(invoice ? QStringLiteral("cPBVCodeT") : QStringLiteral("cVouchIDT"), QStringLiteral("0000000012"));
        v.SetItemValue(invoice ? QStringLiteral("dPBVDateT") : QStringLiteral("dVouchDateT"), QStringLiteral("2026-03-05"));
        v.SetItemValue(QStringLiteral("cExch_NameT"), QStringLiteral("人民币"));
        v.SetItemValue(QStringLiteral("cDepNameT"), QStringLiteral("采购部"));
        // Two lines, so the printed card carries more than one row.
        for (int i = 0; i < 2; ++i) {
            const int line = v.AddLine();
            if (invoice) {
                v.SetItemValue(QStringLiteral("cInvCodeB"), line, QStringLiteral("0101"));
                v.SetItemValue(QStringLiteral("cInvNameB"), line, QStringLiteral("钢板"));
                v.SetItemValue(QStringLiteral("iPBVQuantityB"), line, QStringLiteral("10"));
                v.SetItemValue(QStringLiteral("iOriSumB"), line, QStringLiteral("11700"));
            }
            else {
                v.SetItemValue(QStringLiteral("cDirectionB"), line, QStringLiteral("借"));
                v.SetItemValue(QStringLiteral("cCodeB"), line, QStringLiteral("5501"));
                v.SetItemValue(QStringLiteral("iAmount_fB"), line, QStringLiteral("1250.5"));
            }
        }
        // A file over 1000 bytes shows that the printer wrote a page with content and not an empty
        // PDF.
        QVERIFY(QFile(printedPdf(v, QStringLiteral("card.pdf"))).size() > 1000);

        // A picture to look at when asked for.
        const QString shots = qEnvironmentVariable("QELMAR_GRAB_DIR");
        if (!shots.isEmpty())
            QVERIFY(v.grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    // The card's print gives its text columns their share of the width
    // beside amounts that never break: the model text (规格型号) stays on one line,
    // headings are not stacked a character a line, and a quantity is
    // grouped as the amounts are.
    void theCardPrintKeepsTextColumnsReadable()
    {
        Voucher v;
        open(v, QStringLiteral("ApPurP"));
        v.SetTitleText(QStringLiteral("采购普通发票"));
        v.AddNewVouch(0);
        const int line = v.AddLine();
        v.SetItemValue(QStringLiteral("cInvCodeB"), line, QStringLiteral("0101"));
        v.SetItemValue(QStringLiteral("cInvNameB"), line, QStringLiteral("三相异步电动机"));
        v.SetItemValue(QStringLiteral("cInvStdB"), line, QStringLiteral("Y2-132M-4 7.5kW"));
        v.SetItemValue(QStringLiteral("cInvM_UnitB"), line, QStringLiteral("台"));
        v.SetItemValue(QStringLiteral("iPBVQuantityB"), line, QStringLiteral("1000"));
        v.SetItemValue(QStringLiteral("iOriSumB"), line, QStringLiteral("2600000"));
        QHash<QString, PdfWord> words;
        QStringList read;
        // pdfWords splits the printed text into words with positions. words keeps one entry per
        // text for lookups, and read keeps all of them in order for failure messages.
        for (const PdfWord &w : pdfWords(printedPdf(v, QStringLiteral("columns.pdf")))) {
            words.insert(w.text, w);
            read << w.text;
        }
        // Each heading and value must come out as one whole word; a heading stacked a character a
        // line, or a value split across lines, would not.
        for (const char *whole : {"规格型号", "计量单位", "Y2-132M-4", "7.5kW", "2,600,000.00"})
            QVERIFY2(words.contains(QString::fromUtf8(whole)), qPrintable(QString::fromUtf8(whole) + u' ' + read.join(u' ')));
        // Both parts of the model text sit within one unit of the same height, so it stayed on one
        // line.
        QVERIFY2(qAbs(words.value(QStringLiteral("Y2-132M-4")).yMax - words.value(QStringLiteral("7.5kW")).yMax) < 1,
                 "the model text wraps");
        // The quantity 1000 must print grouped as 1,000 and never in its bare form.
        QVERIFY2(std::any_of(read.cbegin(), read.cend(), [](const QString &w) { return w.startsWith(u"1,000"); }),
                 qPrintable(read.join(u' ')));
        QVERIFY2(std::none_of(read.cbegin(), read.cend(), [](const QString &w) { return w.startsWith(u"1000"); }),
                 qPrintable(read.join(u' ')));
    }
};

QELMAR_TEST_MAIN(TestVoucherWidget)
#include "tst_db_voucherwidget.moc"
