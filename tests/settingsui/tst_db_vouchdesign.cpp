// Template design by keys: a field of the invoice template moved and
// saved shows at its new place on the invoice card; the design commands.
#include "../app/roadkeys.h"
#include "../host/hostaccount.h"

#include "documentsui/frmvouchlr.h"
#include "host/clsproductfacade.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/voucher.h"
#include "platform/modalseam.h"
#include "settingsui/frmvouchdesign.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QToolBar>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

namespace {

// "row,column" of a header field's pair on a card.
QString placeOn(const Voucher &control, const char *key)
{
    // Looks up the grid through the child widget named Header, so the design window's control and
    // an invoice card's control are measured alike.
    auto *header = control.findChild<QWidget *>(u"Header"_s);
    auto *grid = qobject_cast<QGridLayout *>(header->layout());
    // indexOf is negative when the field's edit is not an item of the grid, which is how a field
    // hidden by Delete reads as "-".
    const int at = grid->indexOf(control.Field(QLatin1String(key)));
    if (at < 0)
        return u"-"_s;
    int row = 0, col = 0, rows = 0, cols = 0;
    grid->getItemPosition(at, &row, &col, &rows, &cols);
    // Each field takes a pair of grid columns, so the grid column is halved: row 0 with grid
    // column 2 gives "0,1", the date's place before the move.
    return u"%1,%2"_s.arg(row).arg(col / 2);
}

// Runs a toolbar command by its action's object name under Toolbar1, the same path as a click, so
// Quit and ReCall go through their own prompts.
void click(frmVouchDesign &window, const char *key)
{
    window.findChild<QToolBar *>(u"Toolbar1"_s)->findChild<QAction *>(QLatin1String(key))->trigger();
}

} // namespace

class TestVouchDesign : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    // Activates the window first, since focus becomes the application's focus widget only in the
    // active window; QTRY_COMPARE waits for it before any keys are pressed.
    void focusField(frmVouchDesign &window, const char *key)
    {
        QVERIFY(activate(&window));
        KdEdit *field = window.control().Field(QLatin1String(key));
        QVERIFY(field);
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }

private slots:
    void initTestCase()
    {
        // Logs in once with the test account's command line before any form opens; test mode lets
        // ModalSeam answer message boxes and dialogs from its queues.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
    }

    void init() { ModalSeam::reset(); }
    void cleanupTestCase() { m_facade.LogOff(); }

    // Names are matched whatever their case: aPvOUCH and ApVouch are one name whose title follows
    // the side, and a name outside these kinds gives an empty title.
    void titles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("title");
        QTest::newRow("payable document") << u"aPvOUCH"_s << u"AP"_s << u"应付单"_s;
        QTest::newRow("receivable document") << u"ApVouch"_s << u"AR"_s << u"应收单"_s;
        QTest::newRow("special invoice") << u"APPURZ"_s << u"AP"_s << u"采购专用发票"_s;
        QTest::newRow("sales invoice") << u"apsalep"_s << u"AR"_s << u"销售普通发票"_s;
        QTest::newRow("other") << u"StartNote"_s << u"AP"_s << QString();
    }

    void titles()
    {
        QFETCH(QString, name);
        QFETCH(QString, side);
        QTEST(frmVouchDesign::TitleOf(name, side), "title");
    }

    // Ctrl+Right takes the invoice number one place right, F6 saves: the
    // next invoice card shows it there and the date where it stood.
    void movedFieldShowsOnTheInvoiceCard()
    {
        frmVouchDesign window;
        window.cVouchName = u"appurp"_s;
        window.show();
        QCOMPARE(window.control().TitleText(), u"采购普通发票"_s);
        QVERIFY(window.control().DesignMode());
        const QString number = placeOn(window.control(), "cPBVCodeT");
        const QString date = placeOn(window.control(), "dPBVDateT");
        QCOMPARE(number, u"0,0"_s);
        QCOMPARE(date, u"0,1"_s);
        focusField(window, "cPBVCodeT");
        // Ctrl+Right swaps the focused field with its right neighbour, so the two places trade and
        // the focus stays on the moved number.
        press(Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(placeOn(window.control(), "cPBVCodeT"), date);
        QCOMPARE(placeOn(window.control(), "dPBVDateT"), number);
        QCOMPARE(QApplication::focusWidget(), window.control().Field(u"cPBVCodeT"_s));
        press(Qt::Key_F6);
        QCOMPARE(shownTexts(), QStringList{u"单据格式已保存。"_s});
        click(window, "Quit");
        QVERIFY(!window.isVisible());

        // A card opened afterwards lays out its header from the stored template, so seeing the
        // swap here shows that F6 wrote it.
        frmVouchLr *card = frmVouchLr::OpenVouchCard(u"02"_s, true, QString());
        QVERIFY(card);
        QCOMPARE(placeOn(card->control(), "cPBVCodeT"), date);
        QCOMPARE(placeOn(card->control(), "dPBVDateT"), number);
        card->close();
        delete card;
    }

    // Delete hides a field (not a required one), Insert shows a hidden one,
    // F2 renames the chosen one; 格式 brings the stored template back, and
    // leaving with changes asks first.
    void designCommandsByKeys()
    {
        frmVouchDesign window;
        window.cVouchName = u"ApVouch"_s;
        window.show();
        focusField(window, "cVouchIDT");
        press(Qt::Key_Delete);
        QCOMPARE(shownTexts(), QStringList{u"“单据编号”是必输项目，不能删除。"_s});
        focusField(window, "cDigestT");
        press(Qt::Key_Delete);
        QCOMPARE(placeOn(window.control(), "cDigestT"), u"-"_s);

        // The next dialog does not wait for a user: this callback picks the hidden field whose
        // caption starts with 摘 and accepts.
        ModalSeam::queueDialog([](QDialog &dialog) {
            auto *items = dialog.findChild<QListWidget *>(u"lstItems"_s);
            const QList<QListWidgetItem *> digest = items->findItems(u"摘"_s, Qt::MatchStartsWith);
            items->setCurrentItem(digest.value(0));
            return int(QDialog::Accepted);
        });
        press(Qt::Key_Insert);
        QVERIFY(placeOn(window.control(), "cDigestT") != u"-"_s);
        QCOMPARE(QApplication::focusWidget(), window.control().Field(u"cDigestT"_s));
        ModalSeam::queueDialog([](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(u"txtCaption"_s)->setText(u"备注"_s);
            return int(QDialog::Accepted);
        });
        press(Qt::Key_F2);
        QCOMPARE(window.control().ItemDefs(u"cDigestT"_s).V_CName, u"备注"_s);
        QVERIFY(window.control().IsDesignModified());

        // ReCall reloads the stored template: the old caption returns and the change flag drops.
        click(window, "ReCall");
        QCOMPARE(window.control().ItemDefs(u"cDigestT"_s).V_CName, u"摘    要"_s);
        QVERIFY(!window.control().IsDesignModified());

        // Unsaved changes: Cancel stays, No leaves the stored template.
        focusField(window, "cDigestT");
        press(Qt::Key_Delete);
        // Reset here so that the texts compared below are only the two Quit prompts.
        ModalSeam::reset();
        ModalSeam::queueAnswer(ModalSeam::Cancel);
        click(window, "Quit");
        QVERIFY(window.isVisible());
        // No closes the window without saving, and the template row read below still shows the
        // field as visible.
        ModalSeam::queueAnswer(ModalSeam::No);
        click(window, "Quit");
        QVERIFY(!window.isVisible());
        QCOMPARE(shownTexts(), QStringList(2, u"单据格式已修改，是否保存？"_s));
        QCOMPARE(m_account.account().Scalar(u"SELECT bVisible FROM Ap_VouchTemplateItem"
                                            " WHERE cTemplate = 'ApVouch' AND cKey = 'cDigestT'"_s).toInt(), 1);
    }
};

QELMAR_TEST_MAIN(TestVouchDesign)
#include "tst_db_vouchdesign.moc"
