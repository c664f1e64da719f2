// The remote transfer as a user walks it, by keys only: 远程应用 from the
// shell's tree opens the mail list; a new mail asks for the send
// conditions, lists the payment and exports it into the outbox; the file,
// arrived in the inbox, is received, imported and refused for its number,
// which the result dialog reports; closing the list ends the link.
#include "../host/hostaccount.h"
#include "../common/testmoney.h"

#include "host/clsproductfacade.h"
#include "platform/controls/kdgrid.h"
#include "platform/farmail.h"
#include "platform/modalseam.h"
#include "remote/transferfile.h"
#include "remoteui/frmrmtlst.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

// One function walks the whole transfer with one shell. The export's outbox file becomes the input
// of the receive half, so the two halves must run in this order.
class TestRemoteRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    // Returns only the names of the .qtf files lying directly in the folder, not those in
    // subfolders.
    static QStringList files(const QString &folder)
    {
        return QDir(folder).entryList({u"*.qtf"_s}, QDir::Files);
    }

private slots:
    void initTestCase()
    {
        // Both options are written before the facade takes the login line, so the session starts
        // with them in place.
        m_account.setOption(u"AA"_s, u"bRemote"_s, u"True"_s);
        m_account.setOption(u"AA"_s, u"cID"_s, u"01"_s);
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        db().Execute(QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"));
        // Two unsent bills for V01, of 250 and 50. Export marks both bSend = 1, and the list's
        // total row shows 250 + 50 = 300.00.
        db().Execute(QStringLiteral("INSERT INTO Ap_CloseBill (cVouchType, cVouchID, cFlag, dVouchDate, iPeriod, cDwCode,"
                                    " cexch_name, iExchRate, iAmount, iAmount_f, iRAmount, iRAmount_f, cOperator,"
                                    " iPayForOther, bSend, bPrepay) VALUES ('49', '0000000007', 'AP', ?, 3, 'V01', '人民币', 1,"
                                    " ?, ?, ?, ?, '张三', 0, 0, 0), ('48', '0000000008', 'AP', ?, 3, 'V01', '人民币', 1,"
                                    " ?, ?, ?, ?, '张三', 0, 0, 0)"),
                     {QDate(2026, 3, 10), mv("250"), mv("250"), mv("250"), mv("250"), QDate(2026, 3, 11), mv("50"),
                      mv("50"), mv("50"), mv("50")});
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    void sendAndReceive()
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QApplication::setActiveWindow(m_shell);
        QVERIFY(downToItem(tree, u"远程应用"_s));
        press(Qt::Key_Return);
        auto *mail = shownWindow<farMail>("farMail");
        QVERIFY(mail);
        QVERIFY(activate(mail));

        // send: every base kind, the one payment listed and exported
        answerByKeys([](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"frmRemoteTJ"_s);
            QVERIFY(tabUntil(u"cmdAll"_s));
            press(Qt::Key_Space);
            QVERIFY(tabUntil(u"cmdOK"_s));
            press(Qt::Key_Return);
        });
        QVERIFY(tabUntil(u"cmdNew"_s));
        press(Qt::Key_Space);
        // Called with false, instance returns null when no list exists. The checks after each
        // Ctrl+S depend on this.
        frmRmtLst *list = frmRmtLst::instance(false);
        QVERIFY(list && list->isVisible());
        QVERIFY(!mail->isVisible());
        // Four rows: rows 1 and 2 hold the two bills, and row 3 holds the 300.00 total.
        QCOMPARE(list->kdGrid1->Rows(), 4);
        QCOMPARE(list->kdGrid1->CellText(2, 1), u"收款单"_s);
        QCOMPARE(list->kdGrid1->CellText(1, 2), u"0000000007"_s);
        QCOMPARE(list->kdGrid1->CellText(3, 10), u"300.00"_s);
        QVERIFY(activate(list));
        // Ctrl+S exports and closes the list. The mail window is visible again and the outbox
        // holds one file.
        press(Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!frmRmtLst::instance(false));
        QCOMPARE(db().Scalar(u"SELECT COUNT(*) FROM Ap_CloseBill WHERE bSend = 1"_s).toInt(), 2);
        QCOMPARE(files(mail->OutboxDir()).size(), 1);
        QVERIFY(mail->isVisible());

        // the file arrives in the inbox; receiving it here meets its own number
        const QString name = files(mail->OutboxDir()).value(0);
        // The outbox file is copied into the inbox under the same name, so importing it meets
        // document numbers that already exist in this account.
        QVERIFY(QFile::copy(mail->OutboxDir() + u'/' + name, mail->InboxDir() + u'/' + name));
        QVERIFY(activate(mail));
        QVERIFY(tabUntil(u"cmdRefresh"_s));
        press(Qt::Key_Space);
        QVERIFY(tabUntil(u"lstMail"_s));
        // Return on the mail list receives the file and opens the list in its receiving form.
        press(Qt::Key_Return);
        list = frmRmtLst::instance(false);
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->lblTitle->text(), u"待接收单据列表"_s);
        QCOMPARE(list->kdGrid1->CellText(1, 4), u"甲公司"_s);
        QStringList counts;
        int leftCol = -1;
        bool numberFits = false;
        // This handler answers the result dialog that the Ctrl+S on the receiving list opens. Its
        // label texts are collected to check the failure count.
        answerByKeys([&](QDialog &dialog) {
            QCOMPARE(dialog.objectName(), u"frmRmtMsg"_s);
            for (const QLabel *label : dialog.findChildren<QLabel *>())
                counts << label->text();
            // ">>": the failures open on their reason, every column as wide
            // as what it holds.
            answerByKeys([&](QDialog &failures) {
                auto *grid = failures.findChild<KdGrid *>(u"KDGrid1"_s);
                leftCol = grid->LeftCol();
                numberFits = grid->fontMetrics().horizontalAdvance(grid->CellText(1, 2))
                             < grid->cellRect(1, 2).width();
                press(Qt::Key_Escape);
            });
            dialog.findChild<QPushButton *>(u"cmdFailed"_s)->click();
            QVERIFY(activate(&dialog));
            press(Qt::Key_Escape);
        });
        QVERIFY(activate(list));
        press(Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!frmRmtLst::instance(false));
        // Both bills failed. The received copy marks each of its two rows with 单据号重复.
        QVERIFY(counts.contains(u"本次导入未成功单据[2]张"_s));
        QCOMPARE(leftCol, 0);
        QVERIFY(numberFits);
        // The received file is opened from the received subfolder, where it was moved out of the
        // inbox.
        KdDatabase file = TransferFile::open(mail->InboxDir() + u"/received/"_s + name);
        QCOMPARE(file.Scalar(u"SELECT COUNT(*) FROM Ap_CloseBill WHERE cMsg = '单据号重复'"_s).toInt(), 2);
        file.Close();
        // Filed as received, and nothing of it left behind to receive again.
        QVERIFY(activate(mail));
        QCOMPARE(files(mail->InboxDir()), QStringList());

        // A broken file is refused and stays waiting: nothing was received.
        QFile broken(mail->InboxDir() + u"/APbroken.qtf"_s);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a transfer file");
        broken.close();
        // The seam is reset so that only the broken file's message is counted. The broken file is
        // the only entry left in the inbox, and Home selects it.
        ModalSeam::reset();
        mail->findChild<QWidget *>(u"cmdRefresh"_s)->setFocus();
        press(Qt::Key_Space);
        QVERIFY(tabUntil(u"lstMail"_s));
        press(Qt::Key_Home);
        press(Qt::Key_Return);
        QCOMPARE(shownTexts().size(), 1);
        QVERIFY2(shownTexts().first().startsWith(u"接收未成功"_s), qPrintable(shownTexts().first()));
        QVERIFY(!frmRmtLst::instance(false));
        QVERIFY(activate(mail));
        // The broken file stays in the inbox, and received holds only the file imported earlier.
        QCOMPARE(files(mail->InboxDir()), QStringList{u"APbroken.qtf"_s});
        QCOMPARE(files(mail->InboxDir() + u"/received"_s), QStringList{name});

        QVERIFY(activate(mail));
        // Escape on the mail window must close it so that no farMail window is found afterwards.
        press(Qt::Key_Escape);
        QVERIFY(!shownWindow<farMail>("farMail"));
    }
};

QELMAR_TEST_MAIN(TestRemoteRoad)
#include "tst_db_remoteroad.moc"
