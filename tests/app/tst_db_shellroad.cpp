// The shell's function tree as a user walks it: by keys only, from the
// tree to the window of the function, through the module's own dispatch.
#include "../host/hostaccount.h"

#include "host/clsproductfacade.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "shellwindow.h"

#include <QApplication>
#include <QDialog>
#include <QTreeWidget>

class TestShellRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

private slots:
    void initTestCase() { QVERIFY(m_facade.SetCommandLine(m_account.loginLine())); }
    void cleanupTestCase() { m_facade.LogOff(); }
    void init() { ModalSeam::reset(); }

    void functionOpensItsWindow_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        // the document list has no menu id; the audit's menu is hidden
        QTest::newRow("document list") << QStringLiteral("单据处理") << QStringLiteral("frmVouchTJ");
        QTest::newRow("invoice audit") << QStringLiteral("发票审核") << QStringLiteral("frmVouchTJ");
        QTest::newRow("cancel operation") << QStringLiteral("取消操作") << QStringLiteral("frmCancelTJ");
    }

    void functionOpensItsWindow()
    {
        QFETCH(QString, item);
        QFETCH(QString, window);
        ShellWindow shell(m_facade);
        shell.show();
        QApplication::setActiveWindow(&shell);
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        auto *tree = shell.findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QVERIFY(tree);
        QVERIFY(RoadKeys::downToItem(tree, item));

        QString shown;
        ModalSeam::queueDialog([&shown](QDialog &dialog) {
            shown = dialog.objectName();
            return int(QDialog::Rejected);
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(shown, window);
        QVERIFY2(ModalSeam::shownMessages().isEmpty(), qPrintable(ModalSeam::shownMessages().value(0).text));
    }
};

QELMAR_TEST_MAIN(TestShellRoad)
#include "tst_db_shellroad.moc"
