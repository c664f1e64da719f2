#pragma once

// An engine context any program can open: a batch tool, a test or a
// server gives an account connection, the system database, a user and a
// date, and gets the context the host's start-up would have built for that
// login, with the session registered in the task register and a task
// service that checks the user's rights.

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "kit/taskservice.h"

#include <QDate>
#include <QString>
#include <memory>

class TaskRegister;
class ZzPubFun;

// The task register as the engine asks it: named locks ("SYSLOCK...") are
// taken, tested and freed; any other task id is a right of the session's
// user, run as a task while granted.
class RegisterTaskService : public TaskService
{
public:
    explicit RegisterTaskService(TaskRegister &tasks) : m_tasks(tasks) {}
    bool TaskExec(const QString &taskId, int mode, int reserved, bool &granted) override;
    QString ErrMsg() const override { return m_error; }
    bool StillHolds(const QString &lock) override;
    QString LockHolder(const QString &lock) override;
    quint64 Revivals() override;

private:
    TaskRegister &m_tasks;
    QString m_error;
};

struct EngineLogin
{
    QString accId;
    int year = 0;
    QString userId;
    QDate date;                         // the login date
    QString side = QStringLiteral("AP");
    // Periods by the account's calendar in the system database; false:
    // calendar months of the year.
    bool calendar = true;
};

class OpenEngine
{
public:
    // Registers the session and loads its values, the side's options and
    // the closed months. Throws KdError when the account year is not
    // registered in the system or the register refuses the session.
    // `system` must reach the system tables; both handles are kept.
    OpenEngine(const KdDatabase &account, const KdDatabase &system, const EngineLogin &login);
    ~OpenEngine();
    OpenEngine(const OpenEngine &) = delete;
    OpenEngine &operator=(const OpenEngine &) = delete;

    KdDatabase account;
    KdDatabase system;
    SessionContext values;
    AccPara options;
    // What the loaders had to say (options missing, bad values): the
    // engine's own messages stay apart, in ctx.messages.
    MessageLog loadMessages;
    std::unique_ptr<TaskRegister> tasks;
    std::unique_ptr<RegisterTaskService> taskService;
    std::unique_ptr<ZzPubFun> pubFun;
    EngineContext ctx;
};
