// Three-column ledgers printed as books, as a user walks to them by keys:
// from the shell's tree to 三栏明细账打印, one subject chosen, months from
// the first, the last page asked for, 打印 into a PDF file.
#include "../reports/subjectledgerfixture.h"
#include "../reportsui/reportwindowfixture.h"

#include "host/clsproductfacade.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "reportsui/zbprint.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

// One ledger set up by insertMarchLedger, printed once through the shell's tree.
class TestBookPrintRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        KdDatabase &db = m_account.account();
        insertMarchLedger(db);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    void printsTheBookByKeys()
    {
        // The PDF is written inside the account's folder.
        const QString out = QDir(m_account.folder()).filePath(u"book.pdf"_s);
        auto *tree = m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QApplication::setActiveWindow(m_shell);
        QVERIFY(downToItem(tree, u"三栏明细账打印"_s));
        // Set inside the handler, so the check after it proves the dialog really opened.
        bool seen = false;
        answerByKeys([&](QDialog &dialog) {
            seen = true;
            QCOMPARE(dialog.objectName(), u"FrmZBPrint"_s);
            // The output file is set on the dialog's printer before any key, so 打印 writes the PDF.
            RTPrn::of(&dialog)->strrtpOutputFile = out;
            auto *subjects = dialog.findChild<QComboBox *>(u"Combkm"_s);
            QCOMPARE(QApplication::focusWidget(), subjects);
            // Down until the 220201 subject shows, or until the last entry, so a missing subject
            // cannot loop forever.
            while (!subjects->currentText().startsWith(u"220201"_s) && subjects->currentIndex() < subjects->count() - 1)
                press(Qt::Key_Down);
            // From the year's first month.
            QVERIFY(tabUntil(u"Combyf1"_s));
            press(Qt::Key_Home);
            QVERIFY(tabUntil(u"chkLastPage"_s));
            press(Qt::Key_Space);
            QVERIFY(dialog.findChild<QCheckBox *>(u"chkLastPage"_s)->isChecked());
            // Return prints. The dialog must stay open with no message, so Esc then closes it.
            press(Qt::Key_Return);
            QVERIFY2(ModalSeam::shownMessages().isEmpty(), qPrintable(ModalSeam::shownMessages().value(0).text));
            QVERIFY(dialog.isVisible());
            press(Qt::Key_Escape);
        });
        press(Qt::Key_Return);
        QVERIFY(seen);
        const QString text = pdfText(out);
        QVERIFY2(text.contains(u"三栏明细账"_s), qPrintable(text));
        QVERIFY(text.contains(u"220201 应付货款"_s));
        QVERIFY(text.contains(u"V01 甲公司"_s));
        QVERIFY(text.contains(u"200.00"_s));
        // Spaces are removed first, so 第1页 is found however the extracted text spaces it.
        QVERIFY2(QString(text).remove(u' ').contains(u"第1页"_s), qPrintable(text));
    }
};

QELMAR_TEST_MAIN(TestBookPrintRoad)
#include "tst_db_bookprintroad.moc"
