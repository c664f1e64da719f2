/*
 * Tests the write-off history window against a real account database. initTestCase logs the facade
 * in and inserts two write-offs of 300.00 and 200.00 against invoice P1 of vendor V01, and every
 * test reads those rows. Each window is built by open(), which fills the fields the window reads
 * and only then calls Form_Load, so those fields must be set before loading. Toolbar actions are
 * triggered directly by object name. ModalSeam is cleared before each test so that the print test
 * can prove no message was shown.
 */
#include "../common/testmoney.h"
#include "../host/hostaccount.h"
#include "../print/printfixture.h"

#include "host/clsproductfacade.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "print/printreport.h"
#include "settlementui/frmfinddjjs.h"

#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <QtTest>

// The write-off history window offscreen in a logged-in session: its rows,
// its keys and toolbar, its printing without a printer.
class TestFrmFindDjJS : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }
    QString file(const QString &name) const { return m_account.folder() + QLatin1Char('/') + name; }

    // A payment's write-off row against invoice P1.
    void writeOff(const QString &payment, const char *amount, const QDate &date)
    {
        // The row is type '49' and points back at document '01' P1 through cCoVouchType and
        // cCoVouchID. The same amount goes into the local and the foreign debit columns at rate 1,
        // and cCancelNo is "HX" plus the payment id.
        db().Execute(QStringLiteral("INSERT INTO Ap_Detail (cVouchType, cVouchID, dVouchDate, dRegDate, cDwCode,"
                                    " cexch_name, iExchRate, iDAmount, iDAmount_f, iCAmount, iCAmount_f, cFlag,"
                                    " cProcStyle, cCancelNo, bPrepay, iFlag, cCoVouchType, cCoVouchID)"
                                    " VALUES ('49', ?, ?, ?, 'V01', '人民币', 1, ?, ?, 0, 0, 'AP', '9P', ?, 0, 0,"
                                    " '01', 'P1')"),
                     {payment, date, date, mv(amount), mv(amount), QStringLiteral("HX") + payment});
    }

    std::unique_ptr<FrmFindDjJS> open(const QString &id, const char *amount)
    {
        auto w = std::make_unique<FrmFindDjJS>();
        w->indx = 1;
        w->cVouchType = QStringLiteral("01");
        w->cVouchID = id;
        w->cDwCode = QStringLiteral("V01");
        // The document total that the balance column counts down from. For P1 with 500: 500 − 300
        // = 200.00 after F1, then 200 − 200 = 0.00 after F2.
        w->iZJe = w->iZJe_f = m(amount);
        // Only cVouchID and iExchRate get answers; any other column gets an empty string. The rate
        // keeps eight decimals so the print test can check they are trimmed.
        w->getColValue = [id](const QString &column) {
            // The list holds the rate with its stored decimals.
            return column == QLatin1String("cVouchID")   ? id
                   : column == QLatin1String("iExchRate") ? QStringLiteral("1.00000000")
                                                          : QString();
        };
        w->Form_Load();
        return w;
    }

    static void click(FrmFindDjJS *w, const char *key)
    {
        // The action must be a direct child of the toolbar named Toolbar1.
        w->findChild<QToolBar *>(QStringLiteral("Toolbar1"))
            ->findChild<QAction *>(QLatin1String(key), Qt::FindDirectChildrenOnly)
            ->trigger();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        writeOff(QStringLiteral("F1"), "300", QDate(2026, 3, 20));
        writeOff(QStringLiteral("F2"), "200", QDate(2026, 3, 25));
    }

    void init() { ModalSeam::reset(); }

    // Both write-offs in date order with the balance after each.
    void listsTheWriteOffs()
    {
        auto w = open(QStringLiteral("P1"), "500");
        FlexGrid *g = w->findChild<FlexGrid *>(QStringLiteral("MGrid1"));
        QCOMPARE(w->windowTitle(), QStringLiteral("该单据详细结算情况："));
        // One heading row plus the two write-offs.
        QCOMPARE(g->Rows(), 3);
        QCOMPARE(g->TextMatrix(0, 4), QStringLiteral("原币结算金额"));
        const auto row = [g](int r) {
            QStringList cells;
            for (int c : {2, 3, 4, 5, 6, 7})
                cells << g->TextMatrix(r, c);
            return cells.join(QLatin1Char(' '));
        };
        QCOMPARE(row(1), QStringLiteral("F1 人民币 300.00 200.00 300.00 200.00"));
        QCOMPARE(row(2), QStringLiteral("F2 人民币 200.00 0.00 200.00 0.00"));

        // Nothing settled: the heading row alone, and a shorter window.
        auto empty = open(QStringLiteral("P9"), "100");
        // P9 has no write-off rows, so only the heading is left.
        QCOMPARE(empty->grid()->Rows(), 1);
        QVERIFY(empty->height() < w->height());
    }

    // Help does nothing; Esc on the grid and Quit close the window.
    void keysAndToolbar()
    {
        auto w = open(QStringLiteral("P1"), "500");
        w->show();
        click(w.get(), "Help");
        QVERIFY(w->isVisible());
        // Escape hides the window. It is shown again below so that Quit is also tested from a
        // visible state.
        QTest::keyClick(w->grid(), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        w->show();
        click(w.get(), "Quit");
        QVERIFY(!w->isVisible());
    }

    // Print without a printer writes the PDF with the grid's rows, the rate
    // as the cards show it.
    void printsAndExports()
    {
        auto w = open(QStringLiteral("P1"), "500");
        RTPrn *prn = RTPrn::of(w.get());
        prn->strrtpOutputFile = file(QStringLiteral("history.pdf"));
        click(w.get(), "Print");
        const QString text = pdfText(prn->strrtpOutputFile);
        for (const char *expected : {"结算单号", "F1", "F2", "300.00", "200.00"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(text));
        // The rate arrives as "1.00000000" but must print as 1.
        QVERIFY2(text.contains(QStringLiteral("汇率：1")) && !text.contains(QStringLiteral("1.00000000")), qPrintable(text));
        // If any message was shown, the first one's text becomes the failure text.
        QVERIFY2(ModalSeam::shownMessages().isEmpty(), qPrintable(ModalSeam::shownMessages().value(0).text));
    }
};

QTEST_MAIN(TestFrmFindDjJS)
#include "tst_db_frmfinddjjs.moc"
