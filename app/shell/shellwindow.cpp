/*
 * Shows the module's functions as a tree grouped by menu path, runs the function the user
 * activates, and shows the module's session texts in the status bar. Each function item keeps its
 * id and menu name in item data roles, and items without a menu name are folders. After each run
 * the status bar is refilled. On the next turn of the event loop, the module's function list is
 * compared with the one last shown, and the tree is rebuilt only if it changed. Closing the window
 * asks the module to log off first.
 */
#include "shellwindow.h"

#include "host/productfacade.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTreeWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Function items carry cMenuId and menuName in these roles, and folder items set neither. This is
// how folderItem and runFunction tell the two apart.
constexpr int MenuIdRole = Qt::UserRole;
constexpr int MenuNameRole = Qt::UserRole + 1;

// "日常处理(&R)" as it reads in a list: "日常处理".
QString plainCaption(QString caption)
{
    static const QRegularExpression accelerator(QStringLiteral("\\(&.\\)"));
    caption.remove(accelerator);
    // The regex runs first, so the letter inside "(&R)" goes with it. Then any other ampersand is
    // removed, and "..." as in "打印...".
    caption.remove(u'&');
    caption.remove(QStringLiteral("..."));
    return caption.trimmed();
}

QStringList functionKeys(const QList<ModuleFunction> &functions)
{
    QStringList keys;
    for (const ModuleFunction &f : functions)
        keys << QStringList{f.path, f.caption, f.cMenuId, f.menuName, f.enabled ? u"1"_s : u"0"_s}.join(u'\t');
    return keys;
}

} // namespace

ShellWindow::ShellWindow(ProductFacade &facade, QWidget *parent)
    : QMainWindow(parent), m_facade(facade)
{
    setObjectName(QStringLiteral("ShellWindow"));
    setWindowTitle(QStringLiteral("Qelmar 应付款管理"));
    resize(640, 680);

    QMenu *file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    // Closing goes through closeEvent, so quitting also asks the module to log off.
    QAction *quit = file->addAction(QStringLiteral("退出(&X)"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("actExit"));
    quit->setShortcut(QKeySequence::Quit);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *hint = new QLabel(QStringLiteral("双击或按回车键运行所选功能。"), central);
    m_tree = new QTreeWidget(central);
    m_tree->setObjectName(QStringLiteral("treeFunctions"));
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    layout->addWidget(hint);
    layout->addWidget(m_tree);
    setCentralWidget(central);
    connect(m_tree, &QTreeWidget::itemActivated, this, &ShellWindow::runFunction);

    fillFunctions();
    showSession();
}

// Who is logged in where, as the module says it.
void ShellWindow::showSession()
{
    // The earlier panels are deleted first, so repeated calls do not stack up labels. The first
    // text gets the stretch, and the others keep their natural width.
    qDeleteAll(m_sessionPanels);
    m_sessionPanels.clear();
    const QStringList texts = m_facade.StatusTexts();
    for (int i = 0; i < texts.size(); ++i) {
        auto *panel = new QLabel(texts[i], statusBar());
        panel->setObjectName(QStringLiteral("lblSession%1").arg(i + 1));
        statusBar()->addWidget(panel, i == 0 ? 1 : 0);
        m_sessionPanels.append(panel);
    }
}

QObject *ShellWindow::GetActiveForm() const
{
    // The application's active top-level window, which may be one of the module's windows rather
    // than this one.
    return QApplication::activeWindow();
}

void ShellWindow::fillFunctions()
{
    const QList<ModuleFunction> functions = m_facade.Functions();
    m_shownFunctions = functionKeys(functions);
    // Remembered by menu name, because clear() deletes the current item. A folder gives an empty
    // name and is not restored.
    const QString current = m_tree->currentItem() ? m_tree->currentItem()->data(0, MenuNameRole).toString() : QString();
    m_tree->clear();
    QTreeWidgetItem *keep = nullptr;
    for (const ModuleFunction &function : functions) {
        QTreeWidgetItem *parent = folderItem(function.path);
        auto *item = new QTreeWidgetItem(QStringList{plainCaption(function.caption)});
        item->setData(0, MenuIdRole, function.cMenuId);
        item->setData(0, MenuNameRole, function.menuName);
        if (!function.enabled) {
            item->setDisabled(true);
            item->setToolTip(0, QStringLiteral("此功能暂不可用"));
        }
        if (parent)
            parent->addChild(item);
        else
            m_tree->addTopLevelItem(item);
        if (!current.isEmpty() && function.menuName == current)
            keep = item;
    }
    m_tree->expandAll();
    // Without a match, the first top-level item becomes current, so Enter has an item to act on.
    if (keep)
        m_tree->setCurrentItem(keep);
    else if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

// A function may have changed what the module offers; the tree is filled
// anew only when it did, so that it keeps its place otherwise.
void ShellWindow::followFunctions()
{
    if (functionKeys(m_facade.Functions()) != m_shownFunctions)
        fillFunctions();
}

// The folder of a menu path, made on first use.
QTreeWidgetItem *ShellWindow::folderItem(const QString &path)
{
    QTreeWidgetItem *folder = nullptr;
    // Empty parts are skipped, so "" or "/" gives null and the function goes to the top level.
    // "A//B" is treated the same as "A/B".
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        const QString caption = plainCaption(part);
        QTreeWidgetItem *found = nullptr;
        const int count = folder ? folder->childCount() : m_tree->topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem *child = folder ? folder->child(i) : m_tree->topLevelItem(i);
            // Only a folder is reused. A function item with the same caption has a menu name and
            // is passed over.
            if (child->text(0) == caption && child->data(0, MenuNameRole).isNull())
                found = child;
        }
        if (!found) {
            found = new QTreeWidgetItem(QStringList{caption});
            if (folder)
                folder->addChild(found);
            else
                m_tree->addTopLevelItem(found);
        }
        folder = found;
    }
    return folder;
}

void ShellWindow::runFunction(QTreeWidgetItem *item)
{
    const QString menuId = item->data(0, MenuIdRole).toString();
    const QString menuName = item->data(0, MenuNameRole).toString();
    // Folders and disabled items do nothing.
    if (menuName.isEmpty() || item->isDisabled())
        return;
    // A command with an id goes the way the suite's host sent it.
    if (!menuId.isEmpty())
        m_facade.CallFunction(menuId, item->text(0), QString(), QString());
    else
        m_facade.RunMenu(menuName);
    showSession();   // a function may have changed the login
    // Not within the tree's own signal: filling it deletes the item run.
    QTimer::singleShot(0, this, &ShellWindow::followFunctions);
}

void ShellWindow::comeToFront()
{
    // A minimized window is restored first, because raising it alone would not show it.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // A window of the module may be waiting for an answer: it goes on top.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void ShellWindow::closeEvent(QCloseEvent *event)
{
    // A false LogOff keeps the window and the session open.
    if (m_facade.LogOff())
        event->accept();
    else
        event->ignore();
}
