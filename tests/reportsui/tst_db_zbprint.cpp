// 三栏明细账打印 in a logged-in session: the ledgers a run prints as books
// into PDF files, what it refuses, and the print set-up of a book kind.
#include "reportwindowfixture.h"
#include "../reports/subjectledgerfixture.h"

#include "commonui/sessionengine.h"
#include "common/enginecontext.h"
#include "kit/zzledger.h"
#include "reports/bookprint.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/headerctl.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/rtprn.h"
#include "reportsui/bookformat.h"
#include "reportsui/zbprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestZbPrint : public QObject
{
    Q_OBJECT

    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }
    QString file(const QString &name) const { return QDir(m_account.folder()).filePath(name); }

    // The dialog as the menu opens it on the payables side.
    static std::unique_ptr<FrmZBPrint> dialog()
    {
        auto d = std::make_unique<FrmZBPrint>();
        d->CusorSup = 1;
        d->load();
        return d;
    }
    static void chooseSubject(FrmZBPrint &d, const QString &code)
    {
        d.Combkm->setCurrentIndex(d.Combkm->findText(code, Qt::MatchStartsWith));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        insertReportArchives(db());
        insertSubjects(db());
        insertVoucherHead(db(), "AP1", 1, 5, "2026-01-20");
        insertVoucherHead(db(), "AP2", 2, 12, "2026-02-10");
        const SubjRow rows[] = {
            {"V01", "220201", 0, "0", "500"},
            {"V01", "220201", 1, "0", "300", "人民币", "0", 0, "AP1"},
            {"V01", "220201", 2, "200", "0", "人民币", "0", 0, "AP2"},
            {"V02", "220201", 2, "0", "70", "人民币", "0", 0, "AP2"},
        };
        for (const SubjRow &row : rows)
            insertSubjRow(db(), row);
    }

    void init() { ModalSeam::reset(); }

    void cleanupTestCase() { m_facade.LogOff(); }

    void opens()
    {
        auto d = dialog();
        QCOMPARE(d->windowTitle(), u"三栏明细账打印"_s);
        QCOMPARE(d->LblItem->text(), u"供应商"_s);
        QCOMPARE(d->Combkm->itemText(0), u"全部"_s);
        QVERIFY(d->Combkm->findText(u"220201 应付货款"_s) > 0);
        QVERIFY(d->optStyle2->isChecked());
        QVERIFY(!d->chkLastPage->isChecked());
        QVERIFY(d->cmdSetup->isHidden());
        // One subject prints in the chosen format only.
        chooseSubject(*d, u"220201"_s);
        d->Combkm->activated(d->Combkm->currentIndex());
        QVERIFY(!d->optStyle3->isEnabled());
    }

    // Every vendor's ledger under the subject, one PDF a ledger, with its
    // title, vendor, totals and page number.
    void printsBooksToPdf()
    {
        auto d = dialog();
        chooseSubject(*d, u"220201"_s);
        d->Combyf1->setCurrentIndex(0);
        d->chkLastPage->setChecked(true);
        const QString out = file(u"book.pdf"_s);
        d->RTPrn1->strrtpOutputFile = out;
        d->ComdPrint->click();
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        const QString first = pdfText(out);
        QVERIFY2(first.contains(u"三栏明细账"_s), qPrintable(first));
        QVERIFY(first.contains(u"V01 甲公司"_s));
        QVERIFY(first.contains(u"应付货款"_s));
        QVERIFY(first.contains(u"当前合计"_s));
        QVERIFY(first.contains(u"当前累计"_s));
        QVERIFY(first.contains(u"300.00"_s));
        QVERIFY2(QString(first).remove(u' ').contains(u"第1页"_s), qPrintable(first));
        const QString second = pdfText(file(u"book-2.pdf"_s));
        QVERIFY2(second.contains(u"V02 乙公司"_s), qPrintable(second));
        QVERIFY(second.contains(u"70.00"_s));
        QVERIFY(!d->RTPrn1->LastPageCut);
    }

    // Without the last page, a ledger shorter than a page prints nothing,
    // and the message says what would print it.
    void shortLedgerNeedsLastPage()
    {
        auto d = dialog();
        const QString out = file(u"cut.pdf"_s);
        d->RTPrn1->strrtpOutputFile = out;
        QVERIFY(!d->PrintLedgerBooks(1, 1, 12, {}, {}, {}));
        QCOMPARE(shownTexts(), QStringList{u"没有可打印的数据！最后一页未满一页，勾选“最后一页未满页也打印”可打印。"_s});
        QCOMPARE(ModalSeam::shownMessages().first().title, u"提示信息"_s);
        QVERIFY(!QFile::exists(out));
    }

    // A cut last page belongs to its ledger: a later ledger of whole pages
    // prints uncut.
    void lastPageCutPerLedger()
    {
        // V02 gets a second month, so that its ledger fills a page of its own.
        insertVoucherHead(db(), "AP3", 3, 20, "2026-03-05");
        insertSubjRow(db(), {"V02", "220201", 3, "0", "30", "人民币", "0", 0, "AP3"});
        EngineContext ctx = SessionEngineContext();
        const auto rowsOf = [&](const char *vendor, int pageRows) {
            return BookPrint::BuildLedger(ctx, false, u"220201"_s, QLatin1String(vendor), 1, 3, 1, pageRows, false, false);
        };
        const int whole = int(rowsOf("V02", 100).rows.size());
        int pageRows = 0;
        for (int b = 3; b <= whole && pageRows == 0; ++b) {
            const BookPrint::Ledger first = rowsOf("V01", b), second = rowsOf("V02", b);
            if (first.plan.lastPageCut && !first.plan.empty() && !second.plan.lastPageCut && !second.plan.empty())
                pageRows = b;
        }
        if (pageRows == 0)
            QSKIP("no page length cuts the first ledger and not the second");
        ZzBookOptions options;
        options.iPageRowsAmount = pageRows;
        ZzLedger::SaveBookOptions(ctx.db, options);
        auto d = dialog();
        chooseSubject(*d, u"220201"_s);
        InitZbPrnGrid(1, d->MSFlexGrid1, d->Header1, u"金额式"_s);
        d->RTPrn1->strrtpOutputFile = file(u"cut-first.pdf"_s);
        QVERIFY(d->PrintLedgerBooks(1, 1, 3, u"220201"_s, {}, {}));
        QVERIFY(QFile::exists(file(u"cut-first-2.pdf"_s)));
        QVERIFY(!d->RTPrn1->LastPageCut);
        ZzLedger::SaveBookOptions(ctx.db, ZzBookOptions());
    }

    // The counterparty fields: an unknown text is refused; a single vendor
    // with nothing from the first month on is said at once; from and to
    // the wrong way round are swapped; preview shows the first ledger only.
    void counterpartyFields()
    {
        auto d = dialog();
        d->chkLastPage->setChecked(true);
        d->TxtItem->SetText(u"无此单位"_s);
        d->ComdView->click();
        QCOMPARE(shownTexts(), QStringList{u"未找到名称为'无此单位'的查询对象，请重新输入！"_s});
        QVERIFY(ModalSeam::shownDialogs().isEmpty());

        ModalSeam::reset();
        d->TxtItem->SetText(u"V02"_s);
        d->TxtItem1->SetText(u"V02"_s);
        d->Combyf1->setCurrentIndex(3);
        d->Combyf2->setCurrentIndex(11);
        d->ComdView->click();
        QCOMPARE(shownTexts(), QStringList{u"没有可打印的数据！"_s});

        ModalSeam::reset();
        d->TxtItem->SetText(u"V02"_s);
        d->TxtItem1->SetText(u"V01"_s);
        d->Combyf1->setCurrentIndex(0);
        d->ComdView->click();
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u" / "_s)));
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"RTPrnPreview"_s});
        QCOMPARE(d->TxtItem->Text(), u"乙公司"_s);
    }

    // The print grid and its header in a format: 金额式 shows the amounts
    // only; the header's bands stand over the grid's widths.
    void printGridLayout()
    {
        FlexGrid grid;
        HeaderCtl header;
        InitZbPrnGrid(1, &grid, &header, u"金额式"_s);
        QCOMPARE(grid.Cols(), 21);
        QCOMPARE(grid.FixedCols(), 7);
        QCOMPARE(header.Bands(), 12);
        QCOMPARE(header.BandAt(8).caption, u"借方"_s);
        QCOMPARE(header.TextMatrix(0, 12), u"借方"_s);
        QCOMPARE(header.TotalWidth(), [&] {
            int w = 0;
            for (int c = 0; c < grid.Cols(); ++c)
                w += grid.ColWidth(c);
            return w;
        }());
        QList<int> shown;
        for (int c = 0; c < grid.Cols(); ++c)
            if (grid.ColWidth(c) > 0)
                shown << c;
        QCOMPARE(shown, (QList<int>{0, 1, 6, 8, 13, 16, 17, 20}));

        InitDlzPrnGrid(&grid, &header, {u"货款(220201)"_s});
        QCOMPARE(grid.Cols(), 9);
        QCOMPARE(header.Cols(), 11);
        QCOMPARE(header.Bands(), 10);
        QCOMPARE(header.ColWidth(10), 0);
        QCOMPARE(grid.FixedCols(), 3);
    }

    // Stationery: the page row's offsets set the margins; a custom paper
    // without a size keeps the paper it had; the offsets are kept only
    // when the user confirms the page.
    void stationerySetUp()
    {
        db().Execute(QStringLiteral("INSERT INTO GL_mybooktype (itable_id, ifield_id, itable_left, itable_top, itable_line,"
                                    " cfield_name) VALUES (33, 0, 12, 8, 1, '256,1')"));
        RTPrn prn;
        prn.lngrtpPaperSize = 9;
        SetBookFormat(&prn, u"GLVeMxz"_s, u"金额式"_s, true);
        long left = 0, top = 0, right = 0, bottom = 0;
        prn.rtpGetMargin(left, top, right, bottom);
        QCOMPARE(left, 12L);
        QCOMPARE(top, 8L);
        QCOMPARE(prn.TableLine, 1L);
        QCOMPARE(prn.lngrtpPaperSize, 9L);
        QCOMPARE(prn.lngrtpPaperOrient, 1L);
        QCOMPARE(ModalSeam::shownDialogs().size(), 1);

        prn.rtpSetMargin(30, 25, 10, 10);
        SetBookFormat(&prn, u"GLVeMxz"_s, u"金额式"_s, true);    // cancelled
        QCOMPARE(db().Scalar(QStringLiteral("SELECT itable_left FROM GL_mybooktype WHERE itable_id = 33")).toInt(), 12);

        ModalSeam::queueDialog([](QDialog &) { return int(QDialog::Accepted); });
        SetBookFormat(&prn, u"GLVeMxz"_s, u"金额式"_s, true);
        prn.rtpGetMargin(left, top, right, bottom);
        QCOMPARE(db().Scalar(QStringLiteral("SELECT itable_left FROM GL_mybooktype WHERE itable_id = 33")).toLongLong(),
                 qlonglong(left));
    }

    // A template's setting is stored only from a confirmed page set-up.
    void templateSetUp()
    {
        RTPrn prn;
        SetBookFormat(&prn, u"GLVeMxz"_s, u"数量金额式"_s);
        QCOMPARE(ZzLedger::GetPrnSet(db(), u"GLVeMxzSl"_s), QStringList(6, QString()));
        ModalSeam::queueDialog([](QDialog &) { return int(QDialog::Accepted); });
        SetBookFormat(&prn, u"GLVeMxz"_s, u"数量金额式"_s);
        const QStringList stored = ZzLedger::GetPrnSet(db(), u"GLVeMxzSl"_s);
        QCOMPARE(stored.at(0), QString::number(prn.lngrtpPaperSize));
        QCOMPARE(stored.at(1), prn.lngrtpPaperOrient == 1 ? u"True"_s : u"False"_s);
    }
};

QELMAR_TEST_MAIN(TestZbPrint)
#include "tst_db_zbprint.moc"
