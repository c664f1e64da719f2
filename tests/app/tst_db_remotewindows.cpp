// The send conditions and the transfer list inside a logged-in shell: the
// rules between the state boxes, the checks of OK, the close box of the
// dialog, and the marks of the list.
#include "../host/hostaccount.h"
#include "../common/testmoney.h"

#include "host/clsproductfacade.h"
#include "platform/controls/kdgrid.h"
#include "platform/farmail.h"
#include "platform/modalseam.h"
#include "remote/closebills.h"
#include "remoteui/frmremotetj.h"
#include "remoteui/frmrmtlst.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

// The shell provides only the logged-in session. Each function builds its dialog or list directly
// and calls its methods instead of pressing keys.
class TestRemoteWindows : public QObject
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
        m_account.account().Execute(
            QStringLiteral("INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"));
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    // The boxes work in pairs. Clearing NoCancel turns Canceled on, and checking Prepay clears
    // NoCancel, which moves iHX from 1 to 2. With NoSend cleared, iSend is 2; clearing Sended too
    // returns iSend to 1.
    void stateBoxesKeepOneOfEachPair()
    {
        frmRemoteTJ dialog(nullptr);
        QCOMPARE(dialog.Conditions().iHX, 1);
        QCOMPARE(dialog.Conditions().iSend, 1);
        dialog.chkNoCancel->setChecked(false);
        QVERIFY(dialog.chkCanceled->isChecked());
        dialog.chkNoCancel->setChecked(true);
        dialog.chkPrepay->setChecked(true);
        QVERIFY(!dialog.chkNoCancel->isChecked());
        QCOMPARE(dialog.Conditions().iHX, 2);
        dialog.chkNoSend->setChecked(false);
        QCOMPARE(dialog.Conditions().iSend, 2);
        dialog.chkSended->setChecked(false);
        QCOMPARE(dialog.Conditions().iSend, 1);
    }

    // Each refused field keeps the dialog open with its message; fields
    // that passed keep their normalised codes and dates.
    void okChecksFields_data()
    {
        // Each row names a line edit, the text put into it, and the single message OK must show.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("vendor") << "txtDwCode" << "无此单位" << "供应商非法！";
        QTest::newRow("date") << "txtVouchDate2" << "2026-13-45" << "日期非法！";
        QTest::newRow("amount") << "txtYE1" << "1a" << "金额不合法！";
        QTest::newRow("department") << "txtDep" << "99" << "部门非法！";
        QTest::newRow("person") << "txtPsn" << "无名" << "业务员非法！";
    }
    void okChecksFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Resetting per row keeps shownTexts limited to this row's message. shownTexts must equal
        // a one-element list.
        ModalSeam::reset();
        frmRemoteTJ dialog(nullptr);
        // Valid input goes in first: the abbreviation 甲 and a date in full-width digits. The field
        // under test then overwrites one of them; for the vendor row it replaces 甲.
        dialog.txtDwCode->setText(u"甲"_s);
        dialog.txtVouchDate1->setText(u"２０２６．３．１"_s);   // as input methods type it
        dialog.findChild<QLineEdit *>(field)->setText(text);
        dialog.OK();
        QCOMPARE(shownTexts(), QStringList{message});
        QVERIFY(!frmRmtLst::instance(false));
        // The vendor is expected as its code V01 unless the vendor itself was refused. The start
        // date is expected as 2026-03-01 unless the vendor or the end date was refused.
        if (field != u"txtDwCode"_s)
            QCOMPARE(dialog.txtDwCode->text(), u"V01"_s);
        if (field != u"txtDwCode"_s && field != u"txtVouchDate2"_s)
            QCOMPARE(dialog.Conditions().dVouchDate1, QDate(2026, 3, 1));
    }

    // A new transfer file is readable by its owner only; the close box
    // abandons it, as Cancel does.
    void closeBoxAbandonsTheMail()
    {
        farMail mail;
        mail.WorkDir = m_account.folder() + u"/mailtest"_s;
        mail.Start();
        QString created;
        // The connection is made before NewMail so the lambda captures the path of the file it
        // creates.
        connect(&mail, &farMail::AfterNewMail, this, [&created](const QString &file) { created = file; });
        mail.NewMail();
        QVERIFY(QFile::exists(created));
        // it will hold vendors' bank accounts: the owner's alone
        QCOMPARE(QFile::permissions(created) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        frmRemoteTJ dialog(&mail);
        dialog.show();
        // Closing through the close box must delete the new file and leave the outbox empty.
        dialog.close();
        QVERIFY(!QFile::exists(created));
        QVERIFY(QDir(mail.OutboxDir()).entryList(QDir::Files).isEmpty());
    }

    // Marks only on document rows' first column; 全选 and 全消 set the count,
    // and 导出 follows it.
    void listMarks()
    {
        frmRmtLst *list = frmRmtLst::instance();
        // The list gets a file in the account folder and is put in sending mode with bImport
        // false.
        list->cDBName = m_account.folder() + u"/marks.qtf"_s;
        list->bImport = false;
        CloseBillList rows;
        // Two rows of 5 each give a total of 10, shown in row 3 column 10.
        for (const char *n : {"1", "2"}) {
            CloseBillRow row;
            row.cTypeName = u"付款单"_s;
            row.cVouchID = QString::fromLatin1(n);
            row.iAmount = m("5");
            rows.rows << row;
        }
        rows.total = m("10");
        rows.total_f = m("10");
        list->SetSendList(rows);
        QAction *confirm = nullptr;
        for (QAction *a : list->Toolbar1->actions())
            if (a->objectName() == u"TB_InOut"_s)
                confirm = a;
        QCOMPARE(list->iNum, 2);
        QVERIFY(confirm->isEnabled());
        QCOMPARE(list->kdGrid1->CellText(3, 10), u"10.00"_s);
        // Marks toggle only in column 0 of document rows. The header (0,0), the total row (3,0)
        // and (1,2) leave iNum at 2; (1,0) clears the first row's mark, making iNum 1.
        list->ToggleMark(0, 0);
        list->ToggleMark(3, 0);
        list->ToggleMark(1, 2);
        QCOMPARE(list->iNum, 2);
        list->ToggleMark(1, 0);
        QCOMPARE(list->iNum, 1);
        QCOMPARE(list->kdGrid1->CellText(1, 0), QString());
        list->ButtonClick(u"TB_All"_s);
        QCOMPARE(list->iNum, 2);
        // Clearing all marks sets iNum to 0, which disables TB_InOut.
        list->ButtonClick(u"TB_None"_s);
        QCOMPARE(list->iNum, 0);
        QVERIFY(!confirm->isEnabled());
        // Closing the list must remove the instance, so instance(false) returns null.
        list->close();
        QVERIFY(!frmRmtLst::instance(false));
    }
};

QELMAR_TEST_MAIN(TestRemoteWindows)
#include "tst_db_remotewindows.moc"
