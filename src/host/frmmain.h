#pragma once

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class farMail;

// One function of the menu tree as a host lists it.
struct MenuFunction
{
    QString path;       // captions of the enclosing menus, e.g. "日常处理(&R)/转账处理"
    QString caption;
    QString cMenuId;    // side flag + function code; "" for a command without one
    QString menuName;   // the entry's name, e.g. "MnuRDJCL"
    bool enabled = false;
};

// The module's hidden main window: the menu tree whose handlers open every
// function, the status bar, the pop-up menus other windows show, and the
// remote-transfer link. A menu entry whose function is not bound to a
// handler stays disabled.
class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);

    // The load procedure, run at start-up and after re-login; leaves the
    // window hidden.
    void MDIForm_Load();
    // Runs the handler a menu id names; false when the id is not listed.
    bool RunMenuId(const QString &cMenuId);
    // Runs a command of functions() as a click on its entry does; false
    // when the entry is not offered or disabled.
    bool RunMenuCommand(const QString &name);
    // A menu entry by its name, e.g. "MnuRDJJS"; submenus give their menu action.
    QAction *menuAction(const QString &name) const;
    // Wires a menu entry to its function. The entry is enabled while
    // `available` says so (always when not given); the menu id reaches the
    // handler in any case.
    void bindHandler(const QString &name, std::function<void()> handler, std::function<bool()> available = {});

    bool IsRemoteOpen() const { return m_remoteOpen; }
    // Drops the remote link; its rights task stays until the login ends.
    void ReleaseRemote();
    // The mail list was closed: the link is dropped and its rights task ended.
    void UnloadMailList();

    std::function<bool()> onClose;           // the close procedure; false keeps the window open
    std::function<void()> onRelogin;         // "重新注册(&R)"
    std::function<QObject *()> formManager;  // the host's form manager, when it handed one over

    // Every function a user may start, in menu order: the visible commands
    // (not those acting on the window they are chosen in) and the entries
    // of the hidden document menu that have a menu id, listed with the
    // daily work.
    QList<MenuFunction> functions() const;
    // The session panels of the status bar: title, account and year,
    // operator, login date.
    QStringList statusTexts() const;

    // Pop-up menus that other windows show.
    QMenu *MnuTB() const { return menu(QStringLiteral("MnuTB")); }
    QMenu *popKm() const { return menu(QStringLiteral("popKm")); }
    QMenu *mnuSort1() const { return menu(QStringLiteral("mnuSort1")); }
    QMenu *mnuSort2() const { return menu(QStringLiteral("mnuSort2")); }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildStatusBar();
    void bindBuiltFunctions();
    void runHandler(const QString &name);
    bool hasHandler(const QString &name) const;
    bool isAvailable(const QString &name) const;
    void setShown(const QString &name, bool shown);
    void setCaption(const QString &name, const QString &caption);
    QMenu *menu(const QString &name) const;
    QString pathOf(const QString &name) const;
    bool isShown(const QString &name) const;
    bool hasFlagOnPath(const QString &name, int flag) const;
    bool isReachedById(const QString &name) const;
    bool inShownMenu(const QString &name) const;
    bool isOffered(const QString &name) const;

    void applySideCaptions();
    void fillStatusPanels();
    void enableBadDebtProvision();
    bool badDebtProvisionAvailable() const;
    void fillWindowList();

    void callPrnSet(int mode);
    void toggleToolbarLabels();
    void sortActiveForm(int setNo, bool ascending);
    void toggleStatusBar();
    void showHelp(int errorStyle);
    void openRemote();
    void composeTransfer(const QString &file);
    void receiveTransfer(const QString &file);

    QHash<QString, QAction *> m_actions;      // every entry by name
    QStringList m_order;                      // entry names in menu order
    QHash<QString, QString> m_parentOf;       // entry name -> enclosing menu name
    QHash<QString, int> m_flags;              // entry name -> its design flags
    QHash<QString, std::function<void()>> m_handlers;
    QHash<QString, std::function<bool()>> m_available;
    QList<QAction *> m_windowListActions;
    QList<QLabel *> m_panels;
    QString m_helpFile;
    bool m_remoteOpen = false;
    farMail *m_mail = nullptr;                // the mail list while the remote link is open
};
