#include "host/toollaunchers.h"

#include "common/sessioncontext.h"
#include "host/frmbackground.h"
#include "host/frmmain.h"
#include "host/windowregistry.h"
#include "platform/modalseam.h"
#include "toolsui/frmabout.h"
#include "toolsui/frmbrowser.h"
#include "toolsui/frmcalculator.h"
#include "toolsui/frmkjyl.h"
#include "toolsui/kdmemobook.h"
#include "toolsui/frmtablemanager.h"

#include <QDialog>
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
    QPointer<QWidget> form = WindowRegistry::create(formName, gfrmMain);
    if (auto *dialog = qobject_cast<QDialog *>(form.data()))
        ModalSeam::execDialog(dialog);
    delete form.data();
}

// One window of its kind: an open one comes to the front.
void showSingle(const QString &formName)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName().compare(formName, Qt::CaseInsensitive) == 0) {
            window->raise();
            window->activateWindow();
            return;
        }
    }
    if (QWidget *form = WindowRegistry::create(formName, gfrmMain)) {
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        form->raise();
        form->activateWindow();
    }
}

// The desktop is made once and then shown and hidden.
void toggleDesktop(frmMain &frm)
{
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
    WindowRegistry::set(QStringLiteral("frmTableManager"), make<frmTableManager>);
    WindowRegistry::set(QStringLiteral("frmKJYL"), make<frmKJYL>);
    WindowRegistry::set(QStringLiteral("frmAbout"), make<frmAbout>);
    WindowRegistry::set(QStringLiteral("frmBrowser"), make<frmBrowser>);
    WindowRegistry::set(QStringLiteral("KdMemoBook"), make<KdMemoBook>);
    WindowRegistry::set(QStringLiteral("frmCalculator"), make<frmCalculator>);

    frm.bindHandler(QStringLiteral("mnuCanlendar"), [] { showModal(QStringLiteral("frmKJYL")); });
    frm.bindHandler(QStringLiteral("mnuHelpAbout"), [] { showModal(QStringLiteral("frmAbout")); });
    frm.bindHandler(QStringLiteral("mnuHelpWWW"), [] { showSingle(QStringLiteral("frmBrowser")); });
    frm.bindHandler(QStringLiteral("mnuWDesk"), [&frm] { toggleDesktop(frm); });
    frm.bindHandler(QStringLiteral("MnuSJSB"), [] { showModal(QStringLiteral("KdMemoBook")); });
    frm.bindHandler(QStringLiteral("mnuCacl"), [] { showSingle(QStringLiteral("frmCalculator")); });
}

void ShowMemoOfTheDay()
{
    if (KdMemoBook::noteOfTheDay().isEmpty())
        return;
    showSingle(QStringLiteral("KdMemoBook"));
}
