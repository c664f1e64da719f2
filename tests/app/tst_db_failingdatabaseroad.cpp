// Every function of the shell's tree on the demo account, its window's
// controls pressed while every statement fails: each failure is told where
// it happens, nothing reaches the application's last resort, and the
// session and its windows stay.
#include "../host/hostaccount.h"

#include "host/clsproductfacade.h"
#include "kit/kdfailingstatements.h"
#include "kit/kderror.h"
#include "platform/controls/kdedit.h"
#include "platform/modalseam.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "shellapplication.h"
#include "shellwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

namespace {

// What reached the application's last resort.
QStringList escaped;

// Buttons that only close, print or help: pressed by no sweep.
bool leftAlone(const QObject *control)
{
    static const QStringList names{u"Quit"_s,    u"Exit"_s,    u"Help"_s,       u"Print"_s,
                                   u"Preview"_s, u"Output"_s,  u"PrintSetup"_s, u"cmdCancel"_s,
                                   u"cmdQuit"_s, u"cmdExit"_s, u"cmdHelp"_s,    u"Comdqx"_s};
    static const QStringList texts{u"退出"_s, u"取消"_s, u"关闭"_s, u"帮助"_s, u"打印"_s, u"预览"_s, u"输出"_s};
    if (names.contains(control->objectName(), Qt::CaseInsensitive) || control->objectName().startsWith(u"qt_"_s))
        return true;
    // a calendar's month and year buttons open menus of their own
    if (const auto *widget = qobject_cast<const QWidget *>(control))
        for (const QWidget *w = widget; w; w = w->parentWidget())
            if (qobject_cast<const QCalendarWidget *>(w))
                return true;
    const auto *button = qobject_cast<const QAbstractButton *>(control);
    const auto *action = qobject_cast<const QAction *>(control);
    const QString text = button ? button->text() : action ? action->text() : QString();
    return std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return text.contains(t); });
}

// The control pressed; an error its handler let out is noted with `where`.
void pressOne(const QString &where, const std::function<void()> &press)
{
    const qsizetype before = escaped.size();
    try {
        press();
        QCoreApplication::processEvents();
    } catch (const std::exception &e) {
        escaped << ShellApplication::errorText(e);
    }
    for (qsizetype i = before; i < escaped.size(); ++i)
        escaped[i] = where + u": "_s + escaped[i];
}

// Presses every control of a window while the database fails: its
// toolbar's commands, its buttons, F2 in each field, its lists and combos
// one step, F2 to F12 on the window. Dialogs the presses open are
// answered by the seam's defaults.
void sweep(QWidget *window, const QString &function)
{
    // Kept as a QPointer because any press may close and delete the window being swept; the loops
    // below stop or skip once it is gone.
    QPointer<QWidget> alive(window);
    const QString at = function + u" / "_s + window->objectName();
    // Lives for the whole sweep, so every press, button and key alike, happens while it exists; it
    // goes out of scope when the sweep returns.
    KdFailingStatements failing;
    // Toolbar actions are gathered first, then buttons, all before any press, as QPointers: a
    // press can delete other controls, which then read as null and are skipped.
    QList<QPointer<QObject>> controls;
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        for (QAction *action : bar->actions())
            controls << action;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        controls << button;
    for (const QPointer<QObject> &control : std::as_const(controls)) {
        if (!alive)
            return;
        if (!control || leftAlone(control))
            continue;
        const QString where = at + u" / "_s + control->objectName();
        if (auto *action = qobject_cast<QAction *>(control.data())) {
            if (action->isEnabled() && action->isVisible() && !action->isSeparator())
                pressOne(where, [action] { action->trigger(); });
        } else if (auto *button = qobject_cast<QAbstractButton *>(control.data())) {
            if (button->isEnabled() && button->isVisible())
                pressOne(where, [button] { button->click(); });
        }
        // Clears the seam after each control, so dialogs or answers one press left behind are not
        // taken up by the next.
        ModalSeam::reset();
    }
    // Targets that are gone, hidden or disabled are skipped. Focus is set before the click so the
    // key arrives as it would from a user.
    const auto keyTo = [&](QWidget *target, Qt::Key key, const QString &what) {
        if (!alive || !target || !target->isVisible() || !target->isEnabled())
            return;
        pressOne(at + u" / "_s + what, [target, key] {
            target->setFocus();
            QTest::keyClick(target, key);
        });
        ModalSeam::reset();
    };
    // The label is built only while the field still exists; a dead field gives an empty label, and
    // keyTo skips it anyway.
    for (const QPointer<KdEdit> &field : window->findChildren<KdEdit *>())
        keyTo(field, Qt::Key_F2, field ? field->objectName() + u" F2"_s : QString());
    for (const QPointer<QListWidget> &list : window->findChildren<QListWidget *>())
        keyTo(list, Qt::Key_Down, list ? list->objectName() + u" Down"_s : QString());
    for (const QPointer<QComboBox> &combo : window->findChildren<QComboBox *>())
        keyTo(combo, Qt::Key_Down, combo ? combo->objectName() + u" Down"_s : QString());
    // Names each key from its distance to F1; for example, Key_F2 - Key_F1 + 1 gives "F2".
    for (int key = Qt::Key_F2; key <= Qt::Key_F12; ++key)
        keyTo(window, Qt::Key(key), u"F%1"_s.arg(key - Qt::Key_F1 + 1));
}

// Accepts a conditions dialog as a user does, with its confirming button.
int acceptConditions(QDialog &dialog)
{
    // A dialog with none of these captions is treated as cancelled.
    static const QStringList confirming{u"确定"_s, u"确认"_s, u"过滤"_s, u"查询"_s};
    for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
        // Also takes buttons not yet visible because the dialog itself is not shown, as long as
        // they were not hidden explicitly.
        if (button->isVisible() || !button->isHidden()) {
            // Mnemonic ampersands and surrounding spaces are stripped before comparing, so "&确定 "
            // matches "确定".
            if (confirming.contains(button->text().remove(u'&').trimmed())) {
                button->click();
                // Whatever the button's handler left as the dialog's result, for example Accepted
                // if it called accept().
                return dialog.result();
            }
        }
    }
    return QDialog::Rejected;
}

// Collects visible top-level windows other than the shell. Menus are excluded because an open
// popup is also a visible top-level widget.
QList<QWidget *> openWindows(QWidget *shell)
{
    QList<QWidget *> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != shell && w->isVisible() && !qobject_cast<QMenu *>(w))
            windows << w;
    return windows;
}

} // namespace

class TestFailingDatabaseRoad : public QObject
{
    Q_OBJECT

private:
    HostAccount m_host;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;
    // Used both to create the demo account and in its login line.
    const QString m_password = u"demo-口令-9"_s;

    QTreeWidget *tree() const { return m_shell->findChild<QTreeWidget *>(u"treeFunctions"_s); }

    // Collects the enabled leaves only; items with children are groups, not functions. The
    // iterator walks the whole tree depth first.
    QStringList functions() const
    {
        QStringList names;
        for (QTreeWidgetItemIterator it(tree()); *it; ++it)
            if ((*it)->childCount() == 0 && !(*it)->isDisabled())
                names << (*it)->text(0);
        return names;
    }

    // Home first, so downToItem always starts from the top whatever the previous run selected.
    // Return goes through pressOne under the function's name, so an error from opening it is
    // labelled with that function.
    void run(const QString &function)
    {
        QApplication::setActiveWindow(m_shell);
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_Home);
        QVERIFY(downToItem(tree(), function));
        pressOne(function, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
    }

    // Snapshots the windows as QPointers before closing any, because closing one can delete
    // others.
    void closeAll()
    {
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : openWindows(m_shell))
            windows << w;
        for (const QPointer<QWidget> &w : std::as_const(windows)) {
            if (!w)
                continue;   // went with the window that owned it
            // Four No answers per window cover save or confirm prompts that closing may raise;
            // reset at the end drops any answers left unused.
            for (int i = 0; i < 4; ++i)
                ModalSeam::queueAnswer(ModalSeam::No);
            w->close();
            QCoreApplication::processEvents();
        }
        ModalSeam::reset();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!m_host.createDemo(m_password).isEmpty());
        // Logs in on the 31st of March of HostAccount::Year.
        QVERIFY(m_facade.SetCommandLine(m_host.demoLoginLine(m_password, u"%1-03-31"_s.arg(HostAccount::Year))));
        ModalSeam::setTestMode(true);
        // Everything the application would show as an unhandled error lands in escaped instead,
        // where pressOne prefixes it and the test checks it.
        ShellApplication::setErrorShower([](const QString &text) { escaped << text; });
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    void everyFunctionSurvivesAFailingDatabase_data()
    {
        QTest::addColumn<QString>("function");
        const QStringList names = functions();
        // The tree must yield more than 30 functions, so an empty or unloaded tree cannot pass
        // without sweeping anything.
        QVERIFY(names.size() > 30);
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << name;
    }

    // The function's conditions dialog (or its own dialog) swept as it
    // opens; then, the conditions taken, the windows they open.
    void everyFunctionSurvivesAFailingDatabase()
    {
        QFETCH(QString, function);
        // Each row starts with no escaped errors and an empty seam.
        escaped.clear();
        ModalSeam::reset();
        // First pass: the dialog the function opens is swept while shown, then rejected.
        ModalSeam::queueDialog([&](QDialog &dialog) {
            dialog.show();
            activate(&dialog);
            sweep(&dialog, function);
            dialog.hide();
            return int(QDialog::Rejected);
        });
        run(function);
        closeAll();

        // Second pass: the conditions are confirmed, so the windows they lead to open and are
        // swept.
        ModalSeam::queueDialog(acceptConditions);
        run(function);
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : openWindows(m_shell))
            windows << w;
        for (const QPointer<QWidget> &window : std::as_const(windows))
            if (window)
                sweep(window, function);
        closeAll();

        QVERIFY(m_shell);
        // The facade must have recorded at least one status text.
        QVERIFY(!m_facade.StatusTexts().isEmpty());
        for (const QString &e : std::as_const(escaped))
            qWarning("escaped: %s", qPrintable(e));
        QVERIFY2(escaped.isEmpty(), qPrintable(u"%1 errors escaped their handlers"_s.arg(escaped.size())));
    }

    // Nothing was lost on the way: the session still reads and writes.
    void sessionCarriesOn()
    {
        // Runs after the data-driven test, when no sweep's KdFailingStatements is alive any more,
        // so statements can succeed again.
        ModalSeam::reset();
        QVERIFY(m_shell);
        ModalSeam::queueDialog([](QDialog &dialog) { return acceptConditions(dialog); });
        run(u"期初余额"_s);
        // Opening this window must show no message at all.
        QVERIFY(shownWindow<QWidget>("frmBegin"));
        QVERIFY2(ModalSeam::shownMessages().isEmpty(), qPrintable(shownTexts().join(u'\n')));
        closeAll();
    }
};

QELMAR_SHELL_TEST_MAIN(TestFailingDatabaseRoad)
#include "tst_db_failingdatabaseroad.moc"
