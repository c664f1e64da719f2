// Help as a user meets it: every window the shell's tree opens has a topic
// of its own, its 帮助 button opens it, and the help can be read and closed
// by keys beside a modal dialog.
#include "../host/hostaccount.h"

#include "host/clsproductfacade.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellwindow.h"
#include "toolsui/frmhelp.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

namespace {

frmHelp *shownHelp()
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *help = qobject_cast<frmHelp *>(w); help && help->isVisible())
            return help;
    }
    return nullptr;
}

void closeHelp()
{
    if (frmHelp *help = shownHelp())
        help->close();
    QCoreApplication::processEvents();
}

// The window's 帮助, on a toolbar or as a push button; nullptr without one.
QObject *helpButton(QWidget &window)
{
    for (QAction *action : window.findChildren<QAction *>()) {
        if (action->text() == u"帮助"_s && action->isVisible())
            return action;
    }
    for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        if (button->text() == u"帮助"_s && button->isVisible())
            return button;
    }
    return nullptr;
}

void press(QObject *button)
{
    if (auto *action = qobject_cast<QAction *>(button))
        action->trigger();
    else if (auto *push = qobject_cast<QAbstractButton *>(button))
        push->click();
    QCoreApplication::processEvents();
}

// Functions that are no window: they end the session, toggle a bar or are
// the help itself.
const QSet<QString> kNoWindow{u"mnuFileExit"_s, u"mnuFCXZC"_s, u"mnuWTool"_s, u"MnuTBXZ"_s, u"mnuHelpContents"_s};

// Dialogs whose confirmation changes the account for the functions after.
const QSet<QString> kChanging{u"frmEnd"_s, u"frmAccParaSet"_s, u"frmQXJZ"_s};

} // namespace

class TestHelpRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    QTreeWidget *tree() { return m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s); }

private slots:
    void initTestCase()
    {
        // a foreign currency, so that the exchange opens its window
        m_account.account().Execute(u"INSERT INTO foreigncurrency (cexch_name, cexch_code, iotherused) VALUES ('美元', 'USD', 0)"_s);
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void init() { ModalSeam::reset(); }
    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    // From the tree, each function's window and, its conditions confirmed,
    // the window they open: each has a topic that is not the contents, and
    // its 帮助 button opens that topic.
    void everyWindowHasItsTopic()
    {
        QStringList functions;
        for (QTreeWidgetItemIterator it(tree(), QTreeWidgetItemIterator::NoChildren | QTreeWidgetItemIterator::Enabled);
             *it; ++it) {
            if (!kNoWindow.contains((*it)->data(0, Qt::UserRole + 1).toString()))
                functions << (*it)->text(0);
        }
        QVERIFY(functions.size() > 40);
        QStringList withoutTopic, deadHelp;
        int windows = 0;
        const auto check = [&](const QString &function, QWidget &window) {
            const QString topic = frmHelp::topicOf(&window);
            ++windows;
            if (topic == frmHelp::contentsTitle())
                withoutTopic << function + u" ("_s + window.objectName() + u')';
            if (QObject *button = helpButton(window)) {
                closeHelp();
                press(button);
                const frmHelp *help = shownHelp();
                if (!help || help->shownTitle() != topic)
                    deadHelp << function + u" ("_s + window.objectName() + u')';
                closeHelp();
            }
        };
        for (const QString &function : functions) {
            ModalSeam::reset();
            QVERIFY2(activate(m_shell), qPrintable(function));
            QVERIFY2(downToItem(tree(), function), qPrintable(function));
            QSet<QWidget *> before;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->isVisible())
                    before.insert(w);
            }
            // A condition dialog is confirmed, so that the window it opens
            // is met as well; the month-end and the options change the account.
            std::function<int(QDialog &)> answer = [&](QDialog &dialog) {
                dialog.show();
                activate(&dialog);
                check(function, dialog);
                QPushButton *confirm = nullptr;
                for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
                    if (button->isDefault() && button->isVisible() && button->isEnabled())
                        confirm = button;
                }
                if (confirm && !kChanging.contains(dialog.objectName())) {
                    ModalSeam::queueDialog(answer);
                    confirm->click();
                    QCoreApplication::processEvents();
                }
                const int result = dialog.result();
                dialog.hide();
                return result;
            };
            ModalSeam::queueDialog(answer);
            RoadKeys::press(Qt::Key_Return);
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || before.contains(w) || qobject_cast<frmHelp *>(w))
                    continue;
                activate(w);
                check(function, *w);
                w->close();
            }
            QCoreApplication::processEvents();
        }
        // the cross-side offset and the undo of the month-end refuse on a
        // new account before their windows open
        QVERIFY(windows > functions.size());
        QVERIFY2(withoutTopic.isEmpty(), qPrintable(u"no topic: "_s + withoutTopic.join(u", "_s)));
        QVERIFY2(deadHelp.isEmpty(), qPrintable(u"帮助 does not open the topic: "_s + deadHelp.join(u", "_s)));
    }

    // F1 in a modal dialog opens its topic beside it: the help takes keys
    // while the dialog is open, and Esc closes it.
    void helpBesideAModalDialog()
    {
        QDialog dialog(m_shell);
        dialog.setObjectName(u"frmVouchTJ"_s);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QVERIFY(activate(&dialog));
        QTest::keyClick(&dialog, Qt::Key_F1);
        frmHelp *help = shownHelp();
        QVERIFY(help);
        QCOMPARE(help->shownTitle(), frmHelp::topicOf(&dialog));
        QVERIFY(help->shownTitle() != frmHelp::contentsTitle());
        QVERIFY(activate(help));
        // delivered as the window system does, where a blocked window gets nothing
        QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!shownHelp());
        QVERIFY(dialog.isVisible());

        // without a modal dialog too
        dialog.hide();
        m_facade.RunMenu(u"mnuHelpContents"_s);
        help = shownHelp();
        QVERIFY(help);
        QVERIFY(activate(help));
        QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!shownHelp());
    }
};

QELMAR_TEST_MAIN(TestHelpRoad)
#include "tst_db_helproad.moc"
