#pragma once

// An account with the system tables beside it, and engine contexts of
// sessions registered in the task register, for the engine tests of this
// folder and their helper process.

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "db/accountschema.h"
#include "db/systemschema.h"
#include "kit/kddatabase.h"
#include "kit/taskregister.h"
#include "kit/taskservice.h"

#include <memory>

// The task register as the engine sees it, without a login.
class RegisterTasks : public TaskService
{
public:
    explicit RegisterTasks(TaskRegister &tasks) : m_tasks(tasks) {}
    bool TaskExec(const QString &taskId, int mode, int, bool &granted) override
    {
        granted = mode == -1 ? m_tasks.takeLock(taskId)
                  : mode == 0 ? m_tasks.freeLock(taskId)
                              : m_tasks.isLockFree(taskId);
        return true;
    }
    QString ErrMsg() const override { return {}; }
    bool StillHolds(const QString &lock) override { return m_tasks.holdsLock(lock); }

private:
    TaskRegister &m_tasks;
};

// One session of an operator: its own connections to the account and the
// system, its row in the task register, and an engine context over them.
class EngineSession
{
public:
    EngineSession(const QString &systemConnect, const QString &accountConnect, const QString &user,
                  const QString &flag = QStringLiteral("AP"))
    {
        system.Open(systemConnect);
        account.Open(accountConnect);
        tasks = std::make_unique<TaskRegister>(system, TaskRegister::Owner{QStringLiteral("001"), 2026, user});
        taskService = std::make_unique<RegisterTasks>(*tasks);
        values.cFlag = flag;
        values.cUserName = user;
        values.cLocalExchName = QStringLiteral("人民币");
        values.dLoginDate = QDate(2026, 3, 27);
        values.iSessionId = tasks->sessionId();
        ctx.db = account;
        ctx.session = &values;
        ctx.para = &options;
        ctx.tasks = taskService.get();
    }

    KdDatabase system;
    KdDatabase account;
    std::unique_ptr<TaskRegister> tasks;
    std::unique_ptr<RegisterTasks> taskService;
    SessionContext values;
    AccPara options;
    EngineContext ctx;
};

// Creates the system tables and the account's tables.
inline void createEngineStore(const QString &systemConnect, const QString &accountConnect)
{
    KdDatabase system;
    system.Open(systemConnect);
    SystemSchema::create(system);
    KdDatabase account;
    account.Open(accountConnect);
    AccountSchema::create(account);
}
