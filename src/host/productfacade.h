#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QObject;

// The module as a host sees it. The module library exports one C function,
// CreateProductFacade, that returns a new facade; the host deletes it when
// it is done (after LogOff). Only Qt types cross the library boundary.

// One function of the module's menu, as a host lists it.
struct ModuleFunction
{
    QString path;        // menu path, e.g. "日常处理(&R)/转账处理"
    QString caption;
    QString cMenuId;     // the id CallFunction takes; "" for a menu command without one
    QString menuName;    // the command's name, which RunMenu takes
    bool enabled = false;
};

class ProductFacade
{
public:
    virtual ~ProductFacade() = default;

    // Runs one menu function; always returns nullptr.
    virtual QObject *CallFunction(const QString &cMenuId, const QString &cMenuName,
                                  const QString &cAuthID, const QString &cCmdLine) = 0;
    // Starts the module: "-L{account<TAB>year<TAB>user<TAB>password<TAB>date<TAB>system}"
    // logs in silently, anything else shows the login dialog. True when started.
    virtual bool SetCommandLine(const QString &cCmd) = 0;
    // Closes the module's windows and session; False when a window refused.
    virtual bool LogOff() = 0;
    // Keeps the host's form manager (an object with GetActiveForm()); always False.
    virtual bool SetFrmProxy(QObject *oFrmMgr) = 0;
    // Runs a command of the module's menu that has no menu id, as a click on
    // it would, after refreshing the session as CallFunction does.
    virtual void RunMenu(const QString &menuName) = 0;
    // The module's menu functions, for a host that shows its own menu.
    virtual QList<ModuleFunction> Functions() const = 0;
    // Who is logged in where, one text per status-bar panel; empty when the
    // module is not running.
    virtual QStringList StatusTexts() const = 0;
};

using CreateProductFacadeFunction = ProductFacade *(*)();
inline constexpr char kCreateProductFacadeSymbol[] = "CreateProductFacade";
