/*
 * Lets a host start the module, run its menus and close it, tracked by the three-state m_state.
 * SetCommandLine starts it, LogOff closes it, and the destructor releases a module that is still
 * started. Menu calls, status texts and the function list first check isRunning, which also needs
 * the main window loaded. The two menu calls also need RefreshSessionForCall to succeed.
 */
#include "host/clsproductfacade.h"

#include "commonui/msgbox.h"
#include "common/sessioncontext.h"
#include "host/frmmain.h"
#include "host/session.h"
#include "host/startup.h"

clsProductFacade::~clsProductFacade()
{
    // After LogOff the state is Closed, so the module is not released a second time.
    if (m_state == State::Started)
        ReleaseModule();
}

bool clsProductFacade::isRunning() const
{
    // The main window's own exit menu may have closed the session already.
    return m_state == State::Started && gfrmMain && !gbMainUnloaded;
}

QObject *clsProductFacade::CallFunction(const QString &cMenuId, const QString &, const QString &,
                                        const QString &)
{
    if (!refresh())
        return nullptr;
    try {
        // Only std::exception is caught and shown; the other arguments are unused and the result
        // is always null.
        MainForm()->RunMenuId(cMenuId);
    } catch (const std::exception &e) {
        ShowMsg(ErrorDescription(e), MsgStyle::Warning);
    }
    return nullptr;
}

void clsProductFacade::RunMenu(const QString &menuName)
{
    // the entry's own handler shows what fails
    if (refresh())
        MainForm()->RunMenuCommand(menuName);
}

// Nothing may escape into the host: a failure is shown here.
bool clsProductFacade::refresh()
{
    return isRunning() && RefreshSessionForCall();
}

bool clsProductFacade::SetCommandLine(const QString &cCmd)
{
    // Refused while started; after LogOff a new start is attempted.
    if (m_state == State::Started)
        return false;
    const bool started = StartModule(cCmd);
    if (started)
        m_state = State::Started;
    return started;
}

bool clsProductFacade::LogOff()
{
    // Without a start the call fails; a second LogOff reports success.
    if (m_state != State::Started)
        return m_state == State::Closed;
    if (!LogOffModule())
        return false;
    m_state = State::Closed;
    return true;
}

bool clsProductFacade::SetFrmProxy(QObject *oFrmMgr)
{
    goFrmMgr = oFrmMgr;
    return false;
}

QStringList clsProductFacade::StatusTexts() const
{
    return isRunning() ? MainForm()->statusTexts() : QStringList();
}

QList<ModuleFunction> clsProductFacade::Functions() const
{
    QList<ModuleFunction> list;
    if (!isRunning())
        return list;
    for (const MenuFunction &f : MainForm()->functions())
        list.append({f.path, f.caption, f.cMenuId, f.menuName, f.enabled});
    return list;
}
