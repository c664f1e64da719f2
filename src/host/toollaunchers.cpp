/*
 * Lists the Tools and Help windows with the window registry and binds frmMain's menu entries to
 * launchers. A modal launcher creates, runs and deletes its dialog. A single-instance launcher
 * reuses a visible top-level window whose objectName matches. Archive editors run between
 * TaskBegin and TaskEnd. F1 is caught by one application-wide event filter. The registry entries
 * must be set before a menu handler asks for them.
 */
#include "host/toollaunchers.h"

#include "common/sessioncontext.h"
#include "host/frmbackground.h"
#include "host/frmmain.h"
#include "host/windowregistry.h"
#include "platform/modalseam.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "kit/kderror.h"
#include "toolsui/archivelayouts.h"
#include "toolsui/frmabout.h"
#include "toolsui/frmbrowser.h"
#include "toolsui/frmcalculator.h"
#include "toolsui/frmhelp.h"
#include "toolsui/frmkjyl.h"
#include "toolsui/kdmemobook.h"
#include "toolsui/frmtablemanager.h"

#include <QDialog>
#include <QKeyEvent>
#include <QAction>
#include <QApplication>
#include <QPointer>

namespace {

template <typename Form>
QWidget *make(QWidget *parent)
{
    return new Form(parent);
}

void showModal(const QString &formName)
{
    // QPointer turns null if the dialog deletes itself while it runs, so the delete below cannot
    // free it twice; a null from an unlisted name deletes nothing.
    QPointer<QWidget> form = WindowRegistry::create(formName, gfrmMain);
    if (auto *dialog = qobject_cast<QDialog *>(form.data()))
        ModalSeam::execDialog(dialog);
    delete form.data();
}

// One window of its kind: an open one comes to the front.
QWidget *showSingle(const QString &formName)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Hidden windows are skipped, so a hidden instance is never reused and a new one is made
        // instead.
        if (window->isVisible() && window->objectName().compare(formName, Qt::CaseInsensitive) == 0) {
            window->raise();
            window->activateWindow();
            return window;
        }
    }
    QWidget *form = WindowRegistry::create(formName, gfrmMain);
    if (form) {
        // Closing frees the window, so the next call creates a fresh one.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        form->raise();
        form->activateWindow();
    }
    return form;
}

// The help window, opened beside a modal dialog as a window of the dialog:
// a modal dialog blocks every other window but its own.
frmHelp *helpWindow()
{
    if (!frmHelp::hasTopics(gSession.cFlag)) {
        ShowMsg(QStringLiteral("无法显示帮助目录，该工程没有相关联的帮助。"), MsgStyle::Warning);
        return nullptr;
    }
    // Null when no modal dialog is active; the help then belongs to the main window.
    QWidget *owner = QApplication::activeModalWidget();
    frmHelp *help = nullptr;
    // When several help windows are visible, the last one found is used.
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *found = qobject_cast<frmHelp *>(w); found && found->isVisible())
            help = found;
    }
    if (help && owner && help->parentWidget() != owner) {
        // Keeping its own window flags leaves it a top-level window; setParent hides a widget,
        // hence the show().
        help->setParent(owner, help->windowFlags());
        help->show();
    }
    if (!help) {
        // The cast gives the conditional one pointer type.
        help = new frmHelp(owner ? owner : static_cast<QWidget *>(gfrmMain));
        help->show();
    }
    help->raise();
    help->activateWindow();
    return help;
}

void showHelp(int contextId)
{
    if (frmHelp *help = helpWindow())
        help->showTopic(contextId);
}

// F1 anywhere opens the help of the window it is pressed in; in the help
// itself it leaves the shown topic.
class HelpKey : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The widget check comes first so that the static_cast below only ever sees a widget.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1
            && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (!qobject_cast<frmHelp *>(widget->window())) {
                if (frmHelp *help = helpWindow())
                    help->showTopicFor(widget);
            }
            // F1 is consumed in every case, including inside the help window, so it never reaches
            // the widget.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// An archive editor under its right: refused without it, its failure text
// when the archive cannot be read.
void openArchive(const QString &menu)
{
    // Only the first entry with that menu name is used; an unknown name does nothing.
    for (const ArchiveEntry &entry : ArchiveEntries(gSession.cFlag)) {
        if (entry.menu != menu)
            continue;
        // A refused task returns before TaskEnd, since nothing was begun.
        if (!TaskBegin(entry.task))
            return;
        ArchiveEditor editor(entry.layout, gfrmMain);
        // A missing account database gets the same failure text as an Init that fails; TaskEnd
        // runs either way.
        if (gSession.oDB && editor.Init(*gSession.oDB))
            ModalSeam::execDialog(&editor);
        else
            ShowMsg(entry.failure, MsgStyle::Warning);
        TaskEnd(entry.task);
        return;
    }
}

// The suite editors the module's launchers run under their rights.
WindowRegistry::Factory suiteEditor(ArchiveLayout (*layout)(), const QString &failure)
{
    return [layout, failure](QWidget *parent) -> QWidget * {
        auto *editor = new ArchiveEditor(layout(), parent);
        // The editor is deleted before the throw, so a failing Init leaks nothing; the KdError
        // reaches whoever called WindowRegistry::create.
        if (!gSession.oDB || !editor->Init(*gSession.oDB)) {
            delete editor;
            throw KdError(failure);
        }
        return editor;
    };
}

// The desktop is made once and then shown and hidden.
void toggleDesktop(frmMain &frm)
{
    // The static QPointer outlives each call and turns null if the desktop is destroyed, which
    // makes the next toggle build a new one.
    static QPointer<frmBackground> desktop;
    QAction *entry = frm.menuAction(QStringLiteral("mnuWDesk"));
    if (desktop && desktop->isVisible()) {
        desktop->hide();
        entry->setChecked(false);
        return;
    }
    if (!desktop)
        desktop = new frmBackground(&frm);
    desktop->showMaximized();
    desktop->activateWindow();
    desktop->setFocus();
    entry->setChecked(true);
}

} // namespace

void BindToolLaunchers(frmMain &frm)
{
    // Each set replaces the registry table's entry of that name.
    WindowRegistry::set(QStringLiteral("frmTableManager"), make<frmTableManager>);
    WindowRegistry::set(QStringLiteral("frmKJYL"), make<frmKJYL>);
    WindowRegistry::set(QStringLiteral("frmAbout"), make<frmAbout>);
    WindowRegistry::set(QStringLiteral("frmBrowser"), make<frmBrowser>);
    WindowRegistry::set(QStringLiteral("KdMemoBook"), make<KdMemoBook>);
    WindowRegistry::set(QStringLiteral("frmHelp"), make<frmHelp>);
    WindowRegistry::set(QStringLiteral("CurrencyEditor"), suiteEditor(CurrencyLayout, QStringLiteral("外币设置初始化失败！")));
    WindowRegistry::set(QStringLiteral("UserDefineEditor"), suiteEditor(UserDefineLayout, QStringLiteral("自定义项设置初始化失败！")));
    WindowRegistry::set(QStringLiteral("frmCalculator"), make<frmCalculator>);

    frm.bindHandler(QStringLiteral("mnuCanlendar"), [] { showModal(QStringLiteral("frmKJYL")); });
    frm.bindHandler(QStringLiteral("mnuHelpAbout"), [] { showModal(QStringLiteral("frmAbout")); });
    frm.bindHandler(QStringLiteral("mnuHelpWWW"), [] { showSingle(QStringLiteral("frmBrowser")); });
    for (const ArchiveEntry &entry : ArchiveEntries(gSession.cFlag))
        frm.bindHandler(entry.menu, [menu = entry.menu] { openArchive(menu); });
    frm.bindHandler(QStringLiteral("mnuHelpContents"), [] { showHelp(0); });
    static QPointer<HelpKey> helpKey;
    // The static guard installs the filter only once, however often the menus are bound.
    if (!helpKey) {
        helpKey = new HelpKey(qApp);
        qApp->installEventFilter(helpKey);
    }
    // frm is captured by reference, so it must outlive its menu handlers.
    frm.bindHandler(QStringLiteral("mnuWDesk"), [&frm] { toggleDesktop(frm); });
    frm.bindHandler(QStringLiteral("MnuSJSB"), [] { showModal(QStringLiteral("KdMemoBook")); });
    frm.bindHandler(QStringLiteral("mnuCacl"), [] { showSingle(QStringLiteral("frmCalculator")); });
}

void ShowMemoOfTheDay()
{
    // With no note for the day nothing opens.
    if (KdMemoBook::noteOfTheDay().isEmpty())
        return;
    showSingle(QStringLiteral("KdMemoBook"));
}
