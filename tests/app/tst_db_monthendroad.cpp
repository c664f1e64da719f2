// Month-end close as a user reaches it on the demo account: from the
// shell's tree by keys, the first month closes; the next one, not yet
// vouchered, is held back with the condition that holds it.
#include "../host/hostaccount.h"

#include "common/sessioncontext.h"
#include "db/demoaccount.h"
#include "host/clsproductfacade.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

class TestMonthEndRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_host;
    KdDatabase m_demo;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;
    const QString m_password = u"demo-口令-7"_s;

    int lastClosed()
    {
        return m_demo.Scalar(u"SELECT MAX(iPeriod) FROM GL_mend WHERE bFlag_AP <> 0"_s).toInt();
    }

    // 月末结账 from the tree; in its dialog Space marks the month under the
    // cursor, 下一步 shows the checks, and `keys` goes on from there.
    void closeByKeys(int downs, const std::function<void(QDialog &)> &onChecks)
    {
        auto *tree = m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s);
        QApplication::setActiveWindow(m_shell);
        QVERIFY(downToItem(tree, u"月末结账"_s));
        answerByKeys([=](QDialog &dialog) {
            QVERIFY(tabUntil(u"SuperGrid1"_s));
            for (int i = 0; i < downs; ++i)
                press(Qt::Key_Down);
            press(Qt::Key_Space);
            QVERIFY(tabUntil(u"cmdNextTip"_s));
            press(Qt::Key_Space);
            onChecks(dialog);
        });
        press(Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        const QString demo = m_host.createDemo(m_password);
        QVERIFY(!demo.isEmpty());
        m_demo.Open(demo);
        QVERIFY(m_facade.SetCommandLine(m_host.demoLoginLine(m_password, u"%1-01-31"_s.arg(HostAccount::Year))));
        ModalSeam::setTestMode(true);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    void init() { ModalSeam::reset(); }

    // January is vouchered by the demo: its checks pass and 结账 closes it.
    void firstMonthCloses()
    {
        QCOMPARE(gSession.iLastClosedPeriod, 0);
        closeByKeys(0, [](QDialog &dialog) {
            QVERIFY(!dialog.findChild<QLabel *>(u"lblRefusal"_s)->isVisible());
            QVERIFY(tabUntil(u"cmdOK"_s));
            press(Qt::Key_Space);
        });
        QCOMPARE(gSession.iLastClosedPeriod, 1);
        QCOMPARE(lastClosed(), 1);
    }

    // February has documents without vouchers: 结账 stays grey and the
    // dialog names the condition.
    void nextMonthSaysWhatHoldsItBack()
    {
        QString refusal;
        bool okEnabled = true;
        closeByKeys(0, [&](QDialog &dialog) {
            auto *label = dialog.findChild<QLabel *>(u"lblRefusal"_s);
            refusal = label->isVisible() ? label->text() : QString();
            okEnabled = dialog.findChild<QPushButton *>(u"cmdOK"_s)->isEnabled();
            press(Qt::Key_Escape);
        });
        QVERIFY2(refusal.startsWith(u"不能结账："_s) && refusal.contains(u"全部制单"_s), qPrintable(refusal));
        QVERIFY(!okEnabled);
        QCOMPARE(gSession.iLastClosedPeriod, 1);
    }
};

QELMAR_TEST_MAIN(TestMonthEndRoad)
#include "tst_db_monthendroad.moc"
