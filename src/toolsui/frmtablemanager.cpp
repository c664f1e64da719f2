/*
 * Manages custom reports in a class tree held by a KDBBgl list. Toolbar keys all go through
 * command, and each list selection change re-enables the buttons. Opening or creating a report
 * builds a frmUserEdit designer over this window's connection cn; the designer's save and delete
 * signals refresh the list. The window holds the rights task from construction until closeEvent or
 * the destructor, whichever runs first. Closing also closes every visible designer first.
 */
#include "toolsui/frmtablemanager.h"

#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/toolbuttons.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"
#include "platform/controls/kdbbgl.h"
#include "platform/controls/reportstore.h"
#include "platform/controls/userreport.h"
#include "platform/modalseam.h"
#include "toolsui/frmuseredit.h"
#include "toolsui/reportwindows.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr ToolButtonDef kButtons[] = {
    {"New", "新建"},
    {"Delete", "删除"},
    {"Open", "打开"},
    {"Quit", "退出"},
};

} // namespace

frmTableManager::frmTableManager(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmTableManager"));
    setWindowTitle(QStringLiteral("报表管理"));
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContextID", ReportHelpContext());
    // The task key is the side flag followed by "0804", so side "AP" gives "AP0804".
    m_task = gSession.cFlag + QStringLiteral("0804");

    Toolbar1 = AddReportToolbar(this, kButtons, [this](const QString &key) { command(key); });
    TBReDraw();
    ToolButtonOf(Toolbar1, QStringLiteral("New"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    ToolButtonOf(Toolbar1, QStringLiteral("Delete"))->setShortcut(QKeySequence(Qt::Key_Delete));
    ToolButtonOf(Toolbar1, QStringLiteral("Quit"))->setShortcut(QKeySequence(Qt::Key_Escape));

    KDzbgl1 = new KDBBgl(this);
    // With no session database, cn stays default-constructed and the list is given that.
    if (gSession.oDB)
        cn = *gSession.oDB;
    KDzbgl1->Database = cn;
    KDzbgl1->SysFlag = gSession.cFlag;
    connect(KDzbgl1, &KDBBgl::SelChange, this, &frmTableManager::setToolbar);
    connect(KDzbgl1, &KDBBgl::OpenReport, this, &frmTableManager::openReport);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(Toolbar1);
    layout->addWidget(KDzbgl1, 1);
    resize(640, 480);

    // If the first load fails, a warning shows but the window still builds, and the toolbar is set
    // from whatever the list holds.
    try {
        KDzbgl1->Refresh();
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
    }
    setToolbar();
    KDzbgl1->setFocus();
}

frmTableManager::~frmTableManager()
{
    if (!m_taskEnded)
        TaskEnd(m_task);
}

void frmTableManager::TBReDraw()
{
    SetToolButtonCaptions(Toolbar1, kButtons);
}

void frmTableManager::setToolbar()
{
    // New needs a selected class; Delete and Open need a report node.
    ToolButtonOf(Toolbar1, QStringLiteral("New"))->setEnabled(!KDzbgl1->CurClass().isEmpty());
    const bool report = KDzbgl1->NodeType() == KDBBgl::ReportNode;
    ToolButtonOf(Toolbar1, QStringLiteral("Delete"))->setEnabled(report);
    ToolButtonOf(Toolbar1, QStringLiteral("Open"))->setEnabled(report);
}

void frmTableManager::command(const QString &key)
{
    // A KdError from any action becomes a warning, and the window stays open.
    try {
        if (key == QLatin1String("New"))
            newReport();
        else if (key == QLatin1String("Open"))
            openReport();
        else if (key == QLatin1String("Delete"))
            deleteReport();
        else if (key == QLatin1String("Quit"))
            close();
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
    }
}

void frmTableManager::openReport()
{
    if (KDzbgl1->NodeType() != KDBBgl::ReportNode)
        return;
    // The designer is parented to this window's parent rather than to this window. It is its own
    // top-level window and deletes itself on close.
    auto *designer = new frmUserEdit(parentWidget());
    designer->RPT->ReportID = KDzbgl1->ReportID().toInt();
    showDesigner(designer);
}

bool frmTableManager::showDesigner(frmUserEdit *designer)
{
    designer->RPT->Connection = cn;
    // A designer whose report fails Init is deleted before it is ever shown, and the caller gets
    // false.
    if (!designer->RPT->Init()) {
        delete designer;
        return false;
    }
    // A saved or deleted report shows in the list at once.
    connect(designer->RPT, &UserReport::captionChanged, this, [this] { KDzbgl1->Refresh(); });
    connect(designer->RPT, &UserReport::deleted, this, [this] { KDzbgl1->Refresh(); });
    designer->showMaximized();
    return true;
}

void frmTableManager::newReport()
{
    if (KDzbgl1->CurClass().isEmpty())
        return;
    auto *designer = new frmUserEdit(parentWidget());
    designer->RPT->ClassID = KDzbgl1->CurClassID();
    // A new designer gets only the selected class ID and an empty ReportKey; no ReportID is set.
    designer->RPT->ReportKey.clear();
    if (showDesigner(designer))
        KDzbgl1->Refresh();
}

void frmTableManager::deleteReport()
{
    if (KDzbgl1->NodeType() != KDBBgl::ReportNode)
        return;
    // Only a Yes answer goes on; any other answer leaves the report untouched.
    if (ShowMsg(QStringLiteral("账表删除后不能恢复，是否继续？"), MsgStyle::Question) != ModalSeam::Yes)
        return;
    const int id = KDzbgl1->ReportID().toInt();
    // Removes the report directly through the store over cn, without opening a designer.
    ReportStore::remove(cn, id);
    KDzbgl1->Refresh();
}

void frmTableManager::closeEvent(QCloseEvent *event)
{
    // The designers work through this window's connection: they go first.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Matches every visible top-level window named frmUserEdit, in any letter case, including
        // designers this window did not open.
        if (window->objectName().compare(QStringLiteral("frmUserEdit"), Qt::CaseInsensitive) == 0 && window->isVisible())
            window->close();
    }
    // m_taskEnded keeps the destructor from ending the task a second time. The destructor ends it
    // only if the window is destroyed without a close event.
    TaskEnd(m_task);
    m_taskEnded = true;
    event->accept();
}
