#pragma once

#include <QMainWindow>

class ProductFacade;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// The host's window: the module's functions as a tree; double-click or
// Enter runs one. The tree follows the module's functions after each run
// (options, rights and a new login change them). Closing the window logs
// the module off.
class ShellWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit ShellWindow(ProductFacade &facade, QWidget *parent = nullptr);

    // The form manager the module asks for the active window.
    Q_INVOKABLE QObject *GetActiveForm() const;
    // Brings the shell, and a dialog of the module waiting over it, to the front.
    void comeToFront();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void fillFunctions();
    void followFunctions();
    QTreeWidgetItem *folderItem(const QString &path);
    void runFunction(QTreeWidgetItem *item);
    void showSession();

    ProductFacade &m_facade;
    QTreeWidget *m_tree = nullptr;
    QList<QLabel *> m_sessionPanels;
    QStringList m_shownFunctions;   // what the tree was filled from
};
