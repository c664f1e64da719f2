// The settlement form's main road as a user walks it, by keys only on
// whatever has the focus: from the shell's tree to the form, the vendor
// typed, a payment entered and saved; the row it writes is checked here.
#include "../common/testmoney.h"
#include "../host/hostaccount.h"

#include "host/clsproductfacade.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "settlementui/frmjsd.h"
#include "shellwindow.h"

#include <QApplication>
#include <QPointer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

// Drives the settlement form from the shell's tree and then reads the row the save wrote. The
// vendor, department, settle style and subject it relies on are all inserted in initTestCase,
// before the shell is shown.
class TestSettlementRoad : public QObject
{
    Q_OBJECT

private:
    // Gives both the database the checks read and the login line handed to the facade.
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    KdDatabase &db() { return m_account.account(); }

    // True only when the focus widget lives in the form's own window and carries this object name.
    // No focus at all gives false, so a focus that has moved to a dialog or elsewhere never counts
    // as reached.
    static bool at(frmJSD *form, const char *name)
    {
        QWidget *focus = QApplication::focusWidget();
        return focus && focus->window() == form && focus->objectName() == QLatin1String(name);
    }

    // Texts of the messages the seam recorded instead of showing them. An empty list means no
    // message came up.
    QStringList shown()
    {
        QStringList texts;
        for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
            texts << m.text;
        return texts;
    }

private slots:
    void initTestCase()
    {
        // The facade is logged in before test mode is set and before the shell is built from it.
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        // Department D1 and account 6222-01 are the vendor's own, and they come back as cDeptCode
        // and cBankAccount in the saved row. Settle style 1 maps to subject 1001 for AP in 人民币,
        // which becomes the row's cCode.
        db().Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName, cVenDepart, cVenAccount)"
                     " VALUES ('V01', '甲公司', '甲', 'D1', '6222-01')"_s);
        db().Execute(u"INSERT INTO Department (cDepCode, cDepName, bDepEnd) VALUES ('D1', '采购部', 1)"_s);
        db().Execute(u"INSERT INTO SettleStyle (cSSCode, cSSName, bSSFlag, iSSGrade, bSSEnd) VALUES"
                     " ('1', '现金结算', 0, 1, 1)"_s);
        db().Execute(u"INSERT INTO Code (ccode, ccode_name, bend) VALUES ('1001', '库存现金', 1)"_s);
        db().Execute(u"INSERT INTO Ap_SStyleCode (cSettleStyle, cexch_name, cFlag, cCode) VALUES"
                     " ('1', '人民币', 'AP', '1001')"_s);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase()
    {
        closeShell(m_shell, m_facade);
    }

    // 日常处理 → 单据结算; the vendor by its code and Enter; F5 a new payment:
    // the settle style and the amount typed, the rest as proposed; F6 saves.
    void enterPayment()
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QApplication::setActiveWindow(m_shell);
        QVERIFY(downToItem(tree, u"单据结算"_s));
        press(Qt::Key_Return);
        frmJSD *form = shownWindow<frmJSD>("frmJSD");
        QVERIFY(form);
        QVERIFY(activate(form));
        // The form opens with the focus already on the vendor field.
        QVERIFY(at(form, "txtCust"));

        type(u"V01"_s);
        press(Qt::Key_Return);
        // Enter after the code makes V01 the form's current vendor.
        QCOMPARE(form->cCurCust, u"V01"_s);
        press(Qt::Key_F5);
        // F5 starts a new payment with the focus on its date.
        QVERIFY(at(form, "txtDate"));
        // The fields between keep what the form proposes.
        QVERIFY(enterUntil([&] { return at(form, "txtSStyle"); }));
        type(u"1"_s);
        QVERIFY(enterUntil([&] { return at(form, "txtAmount"); }));
        // Typed with a thousands separator, the amount is stored as 2345.6000.
        type(u"2,345.6"_s);
        press(Qt::Key_Return);
        press(Qt::Key_F6);
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join(u" / "_s)));
        // After F6 the form is back in Browse, so the save went through with no message.
        QCOMPARE(form->state(), int(frmJSD::Browse));

        const QString row = db()
                                .OpenRecordset(u"SELECT cVouchType, cVouchID, cDwCode, dVouchDate, cSSCode, cCode,"
                                               " cexch_name, iAmount_f, iRAmount, cDeptCode, cBankAccount, cOperator"
                                               " FROM Ap_CloseBill"_s)
                                ->GetString(u"|"_s);
        // Type 49 with number 0000000001, the vendor's department and account, and the currency
        // taken from the settle style's subject.
        QCOMPARE(row, u"49|0000000001|V01|2026-03-15|1|1001|人民币|2345.6000|2345.6000|D1|6222-01|张三"_s);
    }
};

QTEST_MAIN(TestSettlementRoad)
#include "tst_db_settlementroad.moc"
