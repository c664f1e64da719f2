// The opening card's printing: settlements by the classic heading of its
// own PrintEx row, invoices by the card's layout, the template service by
// the document's id; every command refused without the right.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"
#include "../print/printfixture.h"

#include "common/sessioncontext.h"
#include "host/clsproductfacade.h"
#include "openingui/beginprint.h"
#include "openingui/frmbeginlr.h"
#include "platform/controls/rtprn.h"
#include "platform/controls/voucher.h"
#include "platform/modalseam.h"
#include "print/kdprntemplate.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// Finds the action by object name among Toolbar1's direct children only.
QAction *toolButton(frmBeginLr *card, const QString &key)
{
    return card->findChild<QToolBar *>(u"Toolbar1"_s)->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}

void menuEntry(frmBeginLr *card, const char *entry)
{
    // Triggers the Print button's drop-down entry whose object name is the given UTF-8 text.
    toolButton(card, u"Print"_s)->menu()->findChild<QAction *>(QString::fromUtf8(entry))->trigger();
}

QStringList messages()
{
    // Returns each message ModalSeam recorded since its last reset, as 'title: text', for
    // comparing and for failure output.
    QStringList texts;
    for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
        texts << m.title + u": "_s + m.text;
    return texts;
}

} // namespace

class TestBeginPrint : public QObject
{
    Q_OBJECT

private:
    // Supplies the database, the folder the PDFs go to, the login line and the rights the tests
    // switch.
    HostAccount m_account;
    clsProductFacade m_facade;

    KdDatabase &db() { return m_account.account(); }
    QString file(const QString &name) const { return m_account.folder() + u"/"_s + name; }

    frmBeginLr *openCard(const QString &type, const QString &number, const QString &vendor = {})
    {
        // These fields choose the document before show(), and the tests read the loaded card right
        // after.
        auto *card = new frmBeginLr;
        card->cTypeCode = type;
        card->VouchStatus = 0;
        card->cVouchNo = number;
        card->cDwCode = vendor;
        card->show();
        return card;
    }

    // The card's print control writes the PDF `name`; its path.
    QString printTo(frmBeginLr *card, const QString &name)
    {
        const QString out = file(name);
        // Removed first, so a later existence or text check proves that this print wrote the file.
        QFile::remove(out);
        RTPrn::of(card)->strrtpOutputFile = out;
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        // In this mode ModalSeam records messages and dialogs instead of showing them.
        ModalSeam::setTestMode(true);
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        // Prepayment Y1, type 49, of 1000 with 250 left; the first and third tests open this
        // document.
        db().Execute(u"INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode, cexch_name,"
                     " iExchRate, iAmount_f, iAmount, iRAmount_f, iRAmount, cPreCode, cNoteNo, cOperator, bStartFlag,"
                     " bPrepay, iPayForOther) VALUES ('49', 'Y1', 'AP', ?, 0, 'V01', '人民币', 1, ?, ?, ?, ?, '1123',"
                     " 'N88', '张三', 1, 1, 0)"_s,
                     {QDate(2025, 12, 20), mv("1000"), mv("1000"), mv("250"), mv("250")});
        // Invoice F100, type 02, whose two lines total 117 and 2,000,000; the long amounts test
        // that no amount breaks.
        db().Execute(u"INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cVenCode,"
                     " cexch_name, cExchRate, bNegative, iPBVTaxRate, cPBVMaker, bFirst, cHeadCode)"
                     " VALUES (7, '02', 'F100', ?, 'V01', 'V01', '人民币', 1, 0, 10, '张三', 1, '2202')"_s,
                     {QDate(2025, 12, 10)});
        db().Execute(u"INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriMoney, iOriTaxPrice,"
                     " iOriSum, iMoney, iTaxPrice, iSum, iTaxRate) VALUES (70, 7, 'I1', 2, ?, ?, ?, ?, ?, ?, ?, 10)"_s,
                     {mv("58.5"), mv("105.3"), mv("11.7"), mv("117"), mv("105.3"), mv("11.7"), mv("117")});
        db().Execute(u"INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriMoney, iOriTaxPrice,"
                     " iOriSum, iMoney, iTaxPrice, iSum, iTaxRate) VALUES (71, 7, 'I1', 1000, ?, ?, ?, ?, ?, ?, ?, 10)"_s,
                     {mv("1818.18"), mv("1818181.82"), mv("181818.18"), mv("2000000"), mv("1818181.82"),
                      mv("181818.18"), mv("2000000")});
    }

    void init() { ModalSeam::reset(); }

    void cleanup()
    {
        // Held by QPointer, so a card already destroyed while an earlier one was deleted reads
        // null, and deleting null does nothing.
        QList<QPointer<QWidget>> cards;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<frmBeginLr *>(w))
                cards << w;
        }
        for (const QPointer<QWidget> &w : cards)
            delete w.data();
        // Put back so that a test which switched the right off leaves it on for the next one.
        m_account.setRight(u"AP0501"_s, true);
    }

    // Logs off the session that SetCommandLine opened.
    void cleanupTestCase() { m_facade.LogOff(); }

    // A prepayment prints its heading of fields on the card's own template
    // row; the service prints it by its id.
    void prepaymentPrintsClassically()
    {
        frmBeginLr *card = openCard(u"49"_s, u"Y1"_s, u"V01"_s);
        // A card of type 49 shows 预付款 as its title, which the settlement print uses as its
        // heading.
        QCOMPARE(card->control().TitleText(), u"预付款"_s);
        const QString out = printTo(card, u"prepay.pdf"_s);
        menuEntry(card, "打印");
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u" / "_s)));
        const QString text = pdfText(out);
        // The heading's settled amount is 1000 - 250 = 750, the same reckoning as Record's
        // settlement lines.
        for (const char *expected : {"预付款", "结算单号：Y1", "金额：1000.00", "余额：250.00", "结算金额：750.00",
                                     "票据号：N88", "制单人：张三"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + u" in "_s + text));

        // The settlement view's row 34 is not the card's: marked not to
        // print, the card prints all the same; its own row unmarked, nothing.
        db().Execute(u"UPDATE PrintEx SET ititleres = 0 WHERE csystemname = 'AR' AND ntablenum = 34"_s);
        // With the AR PrintEx row 34 at 0, preview still opens, so that row has no say over the
        // card.
        menuEntry(card, "预览");
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{u"RTPrnPreview"_s});
        db().Execute(u"UPDATE PrintEx SET ititleres = 2 WHERE csystemname = 'AR' AND ntablenum = 34"_s);
        // Setting the card's own row to 0 makes print write no file.
        db().Execute(u"UPDATE PrintEx SET ititleres = 0 WHERE csystemname = 'AR' AND ntablenum = ?"_s,
                     {BeginPrint::kTableNumber});
        const QString none = printTo(card, u"unmarked.pdf"_s);
        menuEntry(card, "打印");
        QVERIFY(!QFile::exists(none));
        // Restored to 2 for the service print.
        db().Execute(u"UPDATE PrintEx SET ititleres = 2 WHERE csystemname = 'AR' AND ntablenum = ?"_s,
                     {BeginPrint::kTableNumber});

        const QString service = printTo(card, u"service.pdf"_s);
        // The template service prints by the document's id and formats 1000 as 1,000.00.
        menuEntry(card, "新打印");
        const QString serviceText = pdfText(service);
        QVERIFY2(serviceText.contains(u"Y1"_s) && serviceText.contains(u"1,000.00"_s), qPrintable(serviceText));
    }

    // An invoice prints the card's own layout with its lines; the plain
    // Print click runs the entry the user keeps for its key.
    void invoicePrintsByTheCard()
    {
        frmBeginLr *card = openCard(u"02"_s, u"F100"_s);
        // The card has loaded F100 before printing.
        QCOMPARE(card->voucher().ItemValue(u"cPBVCodeT"_s), u"F100"_s);
        const QString out = printTo(card, u"invoice.pdf"_s);
        // With no stored default, the plain Print click prints the card's own layout.
        toolButton(card, u"Print"_s)->trigger();
        const QString text = pdfText(out);
        for (const char *expected : {"采购普通发票", "F100", "117.00", "合计"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        // The lines' table takes the page's width and no amount breaks.
        const QList<PdfWord> words = pdfWords(out);
        QStringList read;
        double right = 0;
        // Words are collected along with the rightmost edge. Each amount must read as one whole
        // word, and the table must reach past 80% of the page's width.
        for (const PdfWord &w : words) {
            read << w.text;
            right = std::max(right, w.xMax);
        }
        for (const char *amount : {"105.30", "11.70", "117.00", "58.50", "1,818,181.82", "2,000,000.00"})
            QVERIFY2(read.contains(QString::fromLatin1(amount)), qPrintable(amount + u" in "_s + read.join(u' ')));
        QVERIFY2(right > 0.8 * words.first().pageWidth, qPrintable(u"%1 of %2"_s.arg(right).arg(words.first().pageWidth)));

        // BP01 is the key KeyOf gives an ordinary invoice; storing 新打印 for it sends the plain
        // Print click to the template service.
        KdPrnTemplate::StoreDefault(u"BP01"_s, u"新打印"_s);
        const QString byService = printTo(card, u"default.pdf"_s);
        toolButton(card, u"Print"_s)->trigger();
        QVERIFY(pdfText(byService).contains(u"105.30"_s));
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u" / "_s)));
    }

    // Without the document right the buttons, the menu and the main
    // window's commands print nothing and say so.
    void refusedWithoutTheRight()
    {
        frmBeginLr *card = openCard(u"49"_s, u"Y1"_s, u"V01"_s);
        const QString out = printTo(card, u"refused.pdf"_s);
        // Switched off after the card opened, so the refusal comes at each command.
        m_account.setRight(u"AP0501"_s, false);
        toolButton(card, u"Print"_s)->trigger();
        toolButton(card, u"Preview"_s)->trigger();
        toolButton(card, u"PrintSetup"_s)->trigger();
        toolButton(card, u"Output"_s)->trigger();
        menuEntry(card, "打印");
        // The main window's print commands reach the card through PrnSet, and they are refused
        // here too.
        card->PrnSet(1);
        card->PrnSet(2);
        // Seven commands give seven identical messages, with no dialog and no file.
        QCOMPARE(messages(), QStringList(7, u"提示: 您没有进行该操作的权限。"_s));
        QVERIFY(ModalSeam::shownDialogs().isEmpty());
        QVERIFY(!QFile::exists(out));

        m_account.setRight(u"AP0501"_s, true);
        ModalSeam::reset();
        // With the right back, PrnSet(1) prints to the same file.
        card->PrnSet(1);
        QVERIFY(pdfText(out).contains(u"Y1"_s));
    }
};

QELMAR_TEST_MAIN(TestBeginPrint)
#include "tst_db_beginprint.moc"
