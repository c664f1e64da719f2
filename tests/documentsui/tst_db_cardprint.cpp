/*
 * Drives the other payable card (frmVouchLr) and the document list (frmVouch) on a host account
 * holding two vendors, one account code and five two-line P0 documents, one of them red. It checks
 * that the card's First, Previous, Next and Last follow the open list's filter and the card's
 * direction. It also checks that print commands write the file named in the print control's
 * strrtpOutputFile, that the print menu entries ask for the AP0501 right, and that the template's
 * default entry and design change later prints. ModalSeam in test mode answers modal dialogs with
 * handlers queued before the command that opens them, and records the dialogs and messages shown.
 * init and cleanup reset that state and delete every card and the list, so each slot opens its own
 * windows.
 */
#include "../host/hostaccount.h"
#include "../print/printfixture.h"
#include "../common/testmoney.h"

#include "common/sessioncontext.h"
#include "documentsui/frmvouch.h"
#include "documentsui/frmvouchlr.h"
#include "host/clsproductfacade.h"
#include "platform/controls/rtprn.h"
#include "platform/controls/voucher.h"
#include "platform/modalseam.h"
#include "print/frmprndesign.h"
#include "print/kdprntemplate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QToolBar>

namespace {

void click(frmVouchLr *card, const QString &key)
{
    // The action is looked up by object name among the direct children of the toolbar named
    // Toolbar1, then triggered synchronously, as a click would.
    card->findChild<QToolBar *>(QStringLiteral("Toolbar1"))
        ->findChild<QAction *>(key, Qt::FindDirectChildrenOnly)
        ->trigger();
}

// The next preview writes what it shows into the print control's PDF file.
void queuePreviewPrint()
{
    // The queued handler takes the next modal dialog, prints from its preview widget into the file
    // set on the print control, and returns Accepted as the dialog's result.
    ModalSeam::queueDialog([](QDialog &dialog) {
        dialog.findChild<QPrintPreviewWidget *>()->print();
        return int(QDialog::Accepted);
    });
}

} // namespace

// The card's navigation through the list's filter and its printing: its
// own layout, the main window's print commands, the document templates.
class TestCardPrint : public QObject
{
    Q_OBJECT

private:
    // One login and account serve every slot, so each slot's windows and template defaults must be
    // cleared before the next.
    HostAccount m_account;
    clsProductFacade m_facade;
    // A QPointer, so cleanup can tell when the list is already gone.
    QPointer<frmVouch> m_list;

    KdDatabase &db() { return m_account.account(); }
    QString file(const QString &name) const { return m_account.folder() + QLatin1Char('/') + name; }

    // An other payable document of two lines; red ones carry bD_C 1.
    void addApVouch(const QString &id, const QDate &date, const char *vendor, const char *line1, const char *line2,
                    bool red = false)
    {
        // The head's amounts are the sum of the two lines, e.g. 100 + 23.45 = 123.45, written
        // alike to the original, local and remaining amounts. The two `_s` amounts stay 0.
        const Money total = Money::fromString(QLatin1String(line1)) + Money::fromString(QLatin1String(line2));
        db().Execute(QStringLiteral("INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cexch_name,"
                                    " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s,"
                                    " cFlag, cDigest, cOperator, bStartFlag, cCoVouchType)"
                                    " VALUES (?, 'P0', ?, ?, ?, '人民币', 1, ?, ?, ?, 0, ?, ?, 0, 'AP', '运费',"
                                    " '张三', 0, '')"),
                     {QStringLiteral("P0") + id, id, date, QString::fromLatin1(vendor), red ? 1 : 0, QVariant::fromValue(total), QVariant::fromValue(total), QVariant::fromValue(total),
                      QVariant::fromValue(total)});
        // Each line carries the opposite bD_C to its head (0 on a red document, 1 on a blue one).
        // The lines join their head through cLink, which is "P0" followed by the number.
        for (const char *amount : {line1, line2})
            db().Execute(QStringLiteral("INSERT INTO Ap_Vouchs (cLink, bD_C, cCode, cexch_name, iExchRate, iAmount_f,"
                                        " iAmount, cDwCode, cDigest) VALUES (?, ?, '5501', '人民币', 1, ?, ?, ?, '运费')"),
                         {QStringLiteral("P0") + id, red ? 0 : 1, mv(amount), mv(amount), QString::fromLatin1(vendor)});
    }

private slots:
    void initTestCase()
    {
        // Logs in through the facade before any window is opened, then puts ModalSeam in test mode
        // so dialogs run queued handlers instead of waiting for a user.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES"
                                    " ('V01', '甲公司', '甲'), ('V02', '乙公司', '乙')"));
        db().Execute(QStringLiteral("INSERT INTO Code (ccode, ccode_name, bdept, bend) VALUES ('5501', '运费', 0, 1)"));
        // Vendor V01 gets blue 0001 (123.45), 0003 (1,234.50) and 0005 (10.00) and red 0004
        // (500.00). V02 gets blue 0002 (20.00). The navigation and print slots rely on these
        // totals.
        addApVouch(QStringLiteral("0001"), QDate(2026, 3, 2), "V01", "100", "23.45");
        addApVouch(QStringLiteral("0002"), QDate(2026, 3, 3), "V02", "10", "10");
        addApVouch(QStringLiteral("0003"), QDate(2026, 3, 4), "V01", "1000", "234.5");
        addApVouch(QStringLiteral("0004"), QDate(2026, 3, 5), "V01", "200", "300", true);
        addApVouch(QStringLiteral("0005"), QDate(2026, 3, 6), "V01", "5", "5");
    }

    void init()
    {
        ModalSeam::reset();
        // Template defaults stored by one slot, such as A0401's, would otherwise change what a
        // plain Print does in the next slot.
        db().Execute(QStringLiteral("DELETE FROM PrnTemplateDefault"));
    }

    void cleanup()
    {
        // QPointers are collected first, so a window already deleted along with another one is
        // seen as null by the time the loop below reaches it.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<frmVouchLr *>(w))
                windows << w;
        }
        // The list is added even when it was never opened; deleting a null pointer does nothing.
        windows << m_list.data();
        for (const QPointer<QWidget> &w : windows)
            delete w.data();
    }

    // Ends the facade's login once all slots have run.
    void cleanupTestCase() { m_facade.LogOff(); }

    // Vendor V01's blue documents in the list's order: 0001, 0003, 0005.
    void navigationFollowsTheListFilter()
    {
        // Cards navigate through the open list's filter, so the list must be shown with type P0
        // and vendor V01 before the card is opened.
        m_list = frmVouch::create(nullptr);
        m_list->filter.cVouchType = QStringLiteral("P0");
        m_list->filter.cDwCode1 = QStringLiteral("V01");
        m_list->show();
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0003"));
        // A trace from 0003: Next goes to 0005, and a second Next stays there as the last
        // document. First goes to 0001, and Previous stays there. Next returns to 0003 (1,234.50),
        // Last goes to 0005, and Previous goes back to 0003. Every step must also show both lines
        // of the document.
        const struct
        {
            const char *key, *shown, *amount;
        } steps[] = {{"Next", "0005", "10.00"},     {"Next", "0005", "10.00"},    {"First", "0001", "123.45"},
                     {"Previous", "0001", "123.45"}, {"Next", "0003", "1,234.50"}, {"Last", "0005", "10.00"},
                     {"Previous", "0003", "1,234.50"}};
        for (const auto &step : steps) {
            click(card, QLatin1String(step.key));
            QCOMPARE(card->GetCardCode(), QLatin1String(step.shown));
            QCOMPARE(card->ItemValue(QStringLiteral("iAmount_fT")), QLatin1String(step.amount));
            QCOMPARE(card->voucher().RowCount(), 2);
        }
        // A document the filter leaves out stays for Next and Previous.
        frmVouchLr *outside = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0002"));
        click(outside, QStringLiteral("Next"));
        click(outside, QStringLiteral("Previous"));
        QCOMPARE(outside->GetCardCode(), QStringLiteral("0002"));
        click(outside, QStringLiteral("First"));
        QCOMPARE(outside->GetCardCode(), QStringLiteral("0001"));
        // A red card moves among the red documents only.
        frmVouchLr *red = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), false, QStringLiteral("0004"));
        click(red, QStringLiteral("First"));
        click(red, QStringLiteral("Next"));
        QCOMPARE(red->GetCardCode(), QStringLiteral("0004"));
        // Reaching either end of the list, or having no neighbour, shows no message.
        QVERIFY(ModalSeam::shownMessages().isEmpty());
    }

    // The main window's Print, Preview and Output reach the card, though its
    // toolbar has only Print: the card's own layout with its totals.
    void mainWindowCommandsPrintTheCard()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0003"));
        // The print control is reached through the card, and its output file is set before each
        // PrnSet so every command writes to a file the test can read.
        RTPrn *prn = RTPrn::of(card);
        prn->strrtpOutputFile = file(QStringLiteral("card.pdf"));
        // PrnSet 1 writes the card straight to the PDF, PrnSet 2 goes through the RTPrnPreview
        // dialog, and PrnSet 3 writes a workbook. All three come from the main window even though
        // the card's toolbar offers only Print.
        card->PrnSet(1);
        QString text = pdfText(prn->strrtpOutputFile);
        // The card's own layout must include both line amounts, the totals caption and the total
        // 1,000.00 + 234.50 = 1,234.50.
        for (const char *expected : {"其他应付单", "0003", "1,000.00", "234.50", "合计", "1,234.50"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);

        prn->strrtpOutputFile = file(QStringLiteral("preview.pdf"));
        queuePreviewPrint();
        card->PrnSet(2);
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{QStringLiteral("RTPrnPreview")});
        QVERIFY(pdfText(prn->strrtpOutputFile).contains(QStringLiteral("1,234.50")));

        prn->strrtpOutputFile = file(QStringLiteral("card.xlsx"));
        card->PrnSet(3);
        // Text such as the document number is stored in the workbook's shared strings, while
        // amounts appear in the sheet as plain `<v>` numbers (234.5), not as formatted text.
        const QString strings = zipMember(prn->strrtpOutputFile, QStringLiteral("xl/sharedStrings.xml"));
        QVERIFY(strings.contains(QStringLiteral("0003")));
        QVERIFY(zipMember(prn->strrtpOutputFile, QStringLiteral("xl/worksheets/sheet1.xml"))
                    .contains(QStringLiteral("<v>234.5</v>")));

        // A new document not yet saved prints nothing.
        click(card, QStringLiteral("Add"));
        prn->strrtpOutputFile = file(QStringLiteral("blank.pdf"));
        card->PrnSet(1);
        QVERIFY(!QFile::exists(prn->strrtpOutputFile));
        click(card, QStringLiteral("Cancel"));
    }

    // A red other payable document is an other payable document to the
    // template service: a plain Print click runs the entry kept for "A0401".
    void redDocumentPrintFindsItsTemplate()
    {
        // The red card uses the same template code A0401 as a blue one, so the default stored here
        // applies to it.
        KdPrnTemplate::StoreDefault(QStringLiteral("A0401"), QStringLiteral("新预览"));
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), false, QStringLiteral("0004"));
        QCOMPARE(card->control().TitleText(), QStringLiteral("其他应付单(负)"));
        RTPrn::of(card)->strrtpOutputFile = file(QStringLiteral("red.pdf"));
        queuePreviewPrint();
        // Ctrl+P acts as a plain Print. With the stored entry being the preview, it opens
        // RTPrnPreview, and the queued handler prints that preview into red.pdf.
        QTest::keyClick(card, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{QStringLiteral("RTPrnPreview")});
        const QString text = pdfText(file(QStringLiteral("red.pdf")));
        for (const char *expected : {"其他应付单(负)", "0004", "200.00", "300.00", "合计", "500.00", "张三"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        QVERIFY(ModalSeam::shownMessages().isEmpty());
    }

    // The menu's entries ask the service for the right first.
    void menuEntriesNeedTheRight()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0001"));
        QMenu *menu = card->findChild<QToolBar *>(QStringLiteral("Toolbar1"))
                          ->findChild<QAction *>(QStringLiteral("Print"), Qt::FindDirectChildrenOnly)
                          ->menu();
        const QString out = file(QStringLiteral("refused.pdf"));
        RTPrn::of(card)->strrtpOutputFile = out;
        // The right is turned back on before any compare, so a failing QCOMPARE, which returns
        // early, does not leave later slots without it.
        m_account.setRight(QStringLiteral("AP0501"), false);
        for (const char *entry : {"打印", "新打印"})
            menu->findChild<QAction *>(QString::fromUtf8(entry))->trigger();
        m_account.setRight(QStringLiteral("AP0501"), true);
        // Each of the two refused entries shows one prompt.
        QCOMPARE(ModalSeam::shownMessages().size(), 2);
        for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages()) {
            QCOMPARE(m.title, QStringLiteral("提示"));
            QCOMPARE(m.text, QStringLiteral("您没有进行该操作的权限。"));
        }
        // No entry wrote the file while the right was off.
        QVERIFY(!QFile::exists(out));

        // With the right restored, the same entry prints 0001, whose total is 123.45.
        menu->findChild<QAction *>(QStringLiteral("新打印"))->trigger();
        QVERIFY(pdfText(out).contains(QStringLiteral("123.45")));
    }

    // "默认" keeps the entry a plain click runs; "新模板" changes what the
    // template prints: a caption, a field left out, the order of the lines.
    void defaultEntryAndDesign()
    {
        frmVouchLr *card = frmVouchLr::OpenVouchCard(QStringLiteral("P0"), true, QStringLiteral("0001"));
        QMenu *menu = card->findChild<QToolBar *>(QStringLiteral("Toolbar1"))
                          ->findChild<QAction *>(QStringLiteral("Print"), Qt::FindDirectChildrenOnly)
                          ->menu();
        // The dialog opened by the 默认 entry offers its choices in the combo cboEntry; accepting
        // stores the chosen entry for A0401.
        ModalSeam::queueDialog([](QDialog &dialog) {
            dialog.findChild<QComboBox *>(QStringLiteral("cboEntry"))->setCurrentText(QStringLiteral("新打印"));
            return int(QDialog::Accepted);
        });
        menu->findChild<QAction *>(QStringLiteral("默认"))->trigger();
        QCOMPARE(KdPrnTemplate::DefaultEntry(QStringLiteral("A0401")), QStringLiteral("新打印"));
        // A blank template code still yields 打印, so the stored choice applies only to A0401.
        QCOMPARE(KdPrnTemplate::DefaultEntry(QString()), QStringLiteral("打印"));

        ModalSeam::queueDialog([](QDialog &dialog) {
            // In the design dialog, table(1) holds the body fields: column 3 is the field name,
            // column 0 its shown check, and column 1 its caption. The loaded template reports
            // these as section 1.
            auto *design = qobject_cast<frmPrnDesign *>(&dialog);
            QTableWidget *body = design->table(1);
            for (int row = 0; row < body->rowCount(); ++row) {
                const QString field = body->item(row, 3)->text();
                if (field == QLatin1String("cDigest"))
                    body->item(row, 0)->setCheckState(Qt::Unchecked);
                if (field == QLatin1String("iAmount_f"))
                    body->item(row, 1)->setText(QStringLiteral("应付金额"));
            }
            // The row move is applied to the current cell set here. The order asserted below is
            // what it must produce: cDigest, now hidden, stays first, followed by cCode and
            // cexch_name.
            body->setCurrentCell(0, 1);
            design->moveRow(1, 1);
            design->findChild<QLineEdit *>(QStringLiteral("txtTitle"))->setText(QStringLiteral("运费单"));
            return int(QDialog::Accepted);
        });
        menu->findChild<QAction *>(QStringLiteral("新模板"))->trigger();
        const KdPrnTemplate::Template t = KdPrnTemplate::Load(QStringLiteral("A0401"));
        QCOMPARE(t.title, QStringLiteral("运费单"));
        QStringList body;
        for (const KdPrnTemplate::Field &f : t.fields) {
            if (f.section == 1)
                body << f.field + (f.shown ? QString() : QStringLiteral("-"));
        }
        // A hidden field is marked with a trailing "-", so this compares both the order of the
        // body fields and their visibility.
        QCOMPARE(body.mid(0, 3), (QStringList{QStringLiteral("cDigest-"), QStringLiteral("cCode"),
                                               QStringLiteral("cexch_name")}));

        const QString out = file(QStringLiteral("designed.pdf"));
        RTPrn::of(card)->strrtpOutputFile = out;
        // A plain Print now runs the entry stored above and uses the designed template, with its
        // new title and renamed amount caption.
        click(card, QStringLiteral("Print"));
        const QString text = pdfText(out);
        QVERIFY(text.contains(QStringLiteral("运费单")));
        QVERIFY(text.contains(QStringLiteral("应付金额")));
        // Once the body's iAmount_f is renamed, 原币金额 should appear once, as the head's caption.
        QCOMPARE(text.count(QStringLiteral("原币金额")), 1);   // the head's only
        QVERIFY(ModalSeam::shownMessages().isEmpty());
    }

    // The list prints its grid without the marks; its export keeps the
    // amounts as numbers.
    void listExportsItsRows()
    {
        // The same filter as in the navigation slot: type P0, vendor V01. LoadVData fills the grid
        // before the export reads it.
        m_list = frmVouch::create(nullptr);
        m_list->filter.cVouchType = QStringLiteral("P0");
        m_list->filter.cDwCode1 = QStringLiteral("V01");
        m_list->show();
        m_list->LoadVData();
        const QString book = file(QStringLiteral("list.xlsx"));
        RTPrn::of(m_list)->strrtpOutputFile = book;
        m_list->PrnSet(3);
        const QString strings = zipMember(book, QStringLiteral("xl/sharedStrings.xml"));
        const QString sheet = zipMember(book, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY2(strings.contains(QStringLiteral("0005")), qPrintable(strings));
        // 0005 shows the rows reached the shared strings. 1234.5, the total of 0003, is exported
        // as a number rather than as the formatted "1,234.50".
        QVERIFY(sheet.contains(QStringLiteral("<v>1234.5</v>")));
        QVERIFY(ModalSeam::shownMessages().isEmpty());
    }
};

QELMAR_TEST_MAIN(TestCardPrint)
#include "tst_db_cardprint.moc"
