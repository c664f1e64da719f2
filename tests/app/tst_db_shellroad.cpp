// The shell's function tree as a user walks it: by keys only, from the
// tree to the window of the function, through the module's own dispatch.
#include "../host/hostaccount.h"

#include "host/clsproductfacade.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "shellwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QTreeWidget>

// Logs in once for the whole class. Each test then builds its own ShellWindow over the shared
// facade, and that window is destroyed when the test returns.
class TestShellRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;

private slots:
    void initTestCase() { QVERIFY(m_facade.SetCommandLine(m_account.loginLine())); }
    void cleanupTestCase() { m_facade.LogOff(); }
    // Cleared before each row, so every row's check on shown messages sees only what that row
    // raised.
    void init() { ModalSeam::reset(); }

    // Each row pairs a tree item with the object name of the dialog that Enter on it must bring
    // up. Two of the items share frmVouchTJ.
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
        // Key clicks only reach the tree once the window is really active.
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        auto *tree = shell.findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        QVERIFY(tree);
        QVERIFY(RoadKeys::downToItem(tree, item));

        QString shown;
        // The next dialog is handed to this answer instead of running. It records the dialog's
        // name and returns Rejected, so the dialog closes without acting. If no dialog comes,
        // shown stays empty and the compare fails.
        ModalSeam::queueDialog([&shown](QDialog &dialog) {
            shown = dialog.objectName();
            return int(QDialog::Rejected);
        });
        // After downToItem the focus is on the tree, so Return goes to the chosen item.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(shown, window);
        QVERIFY2(ModalSeam::shownMessages().isEmpty(), qPrintable(ModalSeam::shownMessages().value(0).text));
    }

    // 选项 switches remote transfer on: 远程应用 shows in the tree at once;
    // switched off it goes again.
    void treeFollowsTheOptions()
    {
        ShellWindow shell(m_facade);
        shell.show();
        QApplication::setActiveWindow(&shell);
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        auto *tree = shell.findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
        // Searches the whole tree, children included, for the exact text.
        const auto listed = [tree] {
            return !tree->findItems(QStringLiteral("远程应用"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
        };
        QVERIFY(!listed());
        // The first pass switches remote transfer on and the second switches it off again, so the
        // option ends where it began.
        for (const bool on : {true, false}) {
            ModalSeam::reset();
            RoadKeys::answerByKeys([on](QDialog &dialog) {
                auto *remote = dialog.findChild<QCheckBox *>(QStringLiteral("chkRemote"));
                remote->setFocus();
                // Before Space the box must hold the opposite of what this pass sets.
                QCOMPARE(remote->isChecked(), !on);
                RoadKeys::press(Qt::Key_Space);
                if (on) {
                    // Switching on also needs a value, 07, in the field after the box.
                    RoadKeys::press(Qt::Key_Tab);
                    RoadKeys::type(QStringLiteral("07"));
                }
                RoadKeys::press(Qt::Key_Return);
            });
            QVERIFY(RoadKeys::activate(&shell));
            tree->setFocus();
            QVERIFY(RoadKeys::downToItem(tree, QStringLiteral("选项")));
            RoadKeys::press(Qt::Key_Return);
            QVERIFY2(ModalSeam::shownMessages().isEmpty(), qPrintable(ModalSeam::shownMessages().value(0).text));
            // Retries until the tree agrees or the timeout runs out.
            QTRY_COMPARE(listed(), on);
            // Whatever the tree does after the options close, its current item is still 选项.
            QCOMPARE(tree->currentItem()->text(0), QStringLiteral("选项"));
        }
    }
};

QELMAR_TEST_MAIN(TestShellRoad)
#include "tst_db_shellroad.moc"
