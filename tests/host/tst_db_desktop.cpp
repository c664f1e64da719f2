#include "hostaccount.h"

#include "common/sessioncontext.h"
#include "host/clsproductfacade.h"
#include "host/frmbackground.h"
#include "host/frmmain.h"
#include "platform/modalseam.h"

#include <QLabel>

using namespace Qt::StringLiterals;

// The function desktop over a logged-in session: its entries and panels,
// and the commands they run.
class TestDesktop : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

    frmMain *mainWindow() { return qobject_cast<frmMain *>(gfrmMain); }

    // A desktop whose commands are only recorded.
    std::unique_ptr<frmBackground> recordingDesktop(QStringList &ran)
    {
        auto desktop = std::make_unique<frmBackground>();
        desktop->runCommand = [&ran](const QString &command) { ran << command; };
        return desktop;
    }

private slots:
    void initTestCase()
    {
        ModalSeam::setTestMode(true);
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
    }
    void cleanupTestCase() { m_facade.LogOff(); }

    // "单据结算" runs the settlement's menu entry, whose handler finds the
    // session refreshed.
    void entryRunsItsMenuCommandOnAFreshSession()
    {
        QString userSeen;
        mainWindow()->bindHandler(u"MnuRDJJS"_s, [&userSeen] { userSeen = gSession.cUserName; });
        gSession.cUserName = u"stale"_s;
        frmBackground desktop;
        desktop.clickFirst(3);
        QCOMPARE(userSeen, u"张三"_s);
        QCOMPARE(desktop.selectedEntry(), 3);
        QVERIFY(!desktop.panelOpen());
    }

    void panelsOpenSwitchAndClose()
    {
        QStringList ran;
        auto desktop = recordingDesktop(ran);
        desktop->clickFirst(5);
        QVERIFY(desktop->panelOpen());
        QCOMPARE(desktop->panelItems(),
                 QStringList({u"预付冲应付"_s, u"应付冲应收"_s, u"红票对冲"_s, u"汇兑损益"_s, u"选择付款"_s}));
        // Another group switches the list; the same group again closes it.
        desktop->clickFirst(0);
        QVERIFY(desktop->panelOpen());
        QCOMPARE(desktop->panelItems().value(5), u"供应商档案"_s);
        desktop->clickFirst(0);
        QVERIFY(!desktop->panelOpen());
        QCOMPARE(desktop->selectedEntry(), -1);
        // 月末结账 with a panel open: the command, then the panel closes.
        desktop->clickFirst(7);
        QCOMPARE(desktop->panelItems().size(), 14);
        desktop->clickFirst(8);
        QVERIFY(!desktop->panelOpen());
        QCOMPARE(desktop->selectedEntry(), 8);
        // A panel item runs its command and closes the panel.
        desktop->clickFirst(7);
        desktop->clickSecond(11);
        QVERIFY(!desktop->panelOpen());
        QCOMPARE(desktop->selectedEntry(), -1);
        QCOMPARE(ran, QStringList({u"MnuRYM"_s, u"MnuTYWDZ"_s}));
    }

    // Keys only: down to 其它处理, Enter opens it, Right into the panel,
    // Down twice and Enter runs 红票对冲.
    void keysReachAPanelItem()
    {
        QStringList ran;
        auto desktop = recordingDesktop(ran);
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(desktop.get(), Qt::Key_Down);
        QTest::keyClick(desktop.get(), Qt::Key_Return);
        QCOMPARE(desktop->shownGroup(), 5);
        QTest::keyClick(desktop.get(), Qt::Key_Right);
        QTest::keyClick(desktop.get(), Qt::Key_Down);
        QTest::keyClick(desktop.get(), Qt::Key_Down);
        QTest::keyClick(desktop.get(), Qt::Key_Return);
        QCOMPARE(ran, QStringList({u"MnuRZZHP"_s}));
    }

    // With direct write-off the provision item of the receivables side
    // does nothing.
    void provisionIdleWithDirectWriteOff()
    {
        const QString side = gSession.cFlag;
        const int method = gAccPara.iBadAccDeal;
        gSession.cFlag = u"AR"_s;
        gAccPara.iBadAccDeal = 4;
        QStringList ran;
        auto desktop = recordingDesktop(ran);
        desktop->clickFirst(5);
        QCOMPARE(desktop->panelItems().value(2), u"坏账计提"_s);
        desktop->clickSecond(2);
        QVERIFY(desktop->panelOpen());
        gAccPara.iBadAccDeal = 1;
        desktop->clickSecond(2);
        gSession.cFlag = side;
        gAccPara.iBadAccDeal = method;
        QCOMPARE(ran, QStringList({u"MnuRHZJT"_s}));
    }

    void setFirstFunction_data()
    {
        QTest::addColumn<QString>("indexes");
        QTest::addColumn<QList<int>>("hidden");
        QTest::newRow("none") << QString() << QList<int>{};
        QTest::newRow("one") << u"4"_s << QList<int>{4};
        QTest::newRow("each followed by a bar") << u"1|2|"_s << QList<int>{1, 2};
        QTest::newRow("last without a bar") << u"1|2"_s << QList<int>{1};
        QTest::newRow("out of range and text") << u"12|x|3|"_s << QList<int>{3};
    }
    void setFirstFunction()
    {
        QFETCH(QString, indexes);
        QFETCH(QList<int>, hidden);
        frmBackground desktop;
        desktop.SetFirstFunction(indexes, false);
        for (int i = 0; i <= 8; ++i)
            QCOMPARE(desktop.findChild<QLabel *>(u"lblFirstFunction_%1"_s.arg(i))->isHidden(), hidden.contains(i));
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_db_desktop.moc"
