#pragma once

#include "host/productfacade.h"

// The module's public class: the host starts the module once, runs menu
// functions by id and closes it. The module's state lives at module level,
// so one facade runs at a time.
class clsProductFacade : public ProductFacade
{
public:
    clsProductFacade() = default;
    ~clsProductFacade() override;
    clsProductFacade(const clsProductFacade &) = delete;
    clsProductFacade &operator=(const clsProductFacade &) = delete;

    QObject *CallFunction(const QString &cMenuId, const QString &cMenuName, const QString &cAuthID,
                          const QString &cCmdLine) override;
    bool SetCommandLine(const QString &cCmd) override;
    bool LogOff() override;
    bool SetFrmProxy(QObject *oFrmMgr) override;
    void RunMenu(const QString &menuName) override;
    QList<ModuleFunction> Functions() const override;
    QStringList StatusTexts() const override;

private:
    bool isRunning() const;
    bool refresh();

    enum class State { NotStarted, Started, Closed };
    State m_state = State::NotStarted;
};
