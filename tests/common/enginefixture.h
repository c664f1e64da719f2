#pragma once

// An account with the system tables beside it, and engine contexts of
// sessions registered in the task register, for the engine tests of this
// folder and their helper process.

#include "common/enginecontext.h"
#include "common/engineopen.h"
#include "common/sessioncontext.h"
#include "db/accountschema.h"
#include "db/accountsetup.h"
#include "db/systemschema.h"
#include "kit/kddatabase.h"
#include "kit/taskregister.h"
#include "kit/taskservice.h"

#include <memory>

// One session of an operator: its own connections to the account and the
// system, its row in the task register, and an engine context over them,
// opened as any program opens one. Periods follow the calendar months.
class EngineSession
{
public:
    EngineSession(const QString &systemConnect, const QString &accountConnect, const QString &user,
                  const QString &flag = QStringLiteral("AP"))
        : engine(open(systemConnect, accountConnect, user, flag)), system(engine->system), account(engine->account),
          tasks(engine->tasks), taskService(engine->taskService), values(engine->values), options(engine->options),
          ctx(engine->ctx)
    {
        // A busy posting lock is refused at once here; the wait has tests of its own.
        ctx.postingLockWaitMs = 0;
    }

    std::unique_ptr<OpenEngine> engine;
    KdDatabase &system;
    KdDatabase &account;
    std::unique_ptr<TaskRegister> &tasks;
    std::unique_ptr<RegisterTaskService> &taskService;
    SessionContext &values;
    AccPara &options;
    EngineContext &ctx;

private:
    static std::unique_ptr<OpenEngine> open(const QString &systemConnect, const QString &accountConnect,
                                            const QString &user, const QString &flag)
    {
        KdDatabase system, account;
        system.Open(systemConnect);
        account.Open(accountConnect);
        EngineLogin login;
        login.accId = QStringLiteral("001");
        login.year = 2026;
        login.userId = user;
        login.date = QDate(2026, 3, 27);
        login.side = flag;
        login.calendar = false;
        // Each operator of the tests holds every right of the side.
        for (const QString &right : AccountSetup::rightIds(flag))
            system.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_HoldAuth (cUser_Id, cAcc_Id, iYear, cAuth_Id)"
                                          " VALUES (?, '001', 2026, ?) ON CONFLICT DO NOTHING"),
                           {user, right});
        return std::make_unique<OpenEngine>(account, system, login);
    }
};

// Creates the system tables and the account's tables.
inline void createEngineStore(const QString &systemConnect, const QString &accountConnect)
{
    KdDatabase system;
    system.Open(systemConnect);
    SystemSchema::create(system);
    // The account year the sessions log in to, in the home currency.
    if (!system.Scalar(QStringLiteral("SELECT 1 FROM kdsystem.Zy_Account WHERE cAcc_Id = '001'")).isValid()) {
        system.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Account (cAcc_Id, cAcc_Name, cUnitName, iStartYear,"
                                      " iStartMonth, cLocalExchCode, cLocalExchName)"
                                      " VALUES ('001', '测试账套', '测试单位', 2026, 1, 'RMB', '人民币')"));
        system.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_AccYear (cAcc_Id, iYear, cDatabase) VALUES ('001', 2026, 'acc')"));
    }
    KdDatabase account;
    account.Open(accountConnect);
    AccountSchema::create(account);
}

// An option of a side as stored, set as a manager's save sets it; the
// session copies of the logins keep what they had.
inline void storeOption(KdDatabase &account, const QString &side, const QString &name, const QString &value)
{
    if (account.Execute(QStringLiteral("UPDATE AccInformation SET cValue = ? WHERE cSysID = ? AND cName = ?"),
                        {value, side, name})
        == 0)
        account.Execute(QStringLiteral("INSERT INTO AccInformation (cSysID, cID, cName, cValue, cDefault)"
                                       " VALUES (?, '99', ?, ?, '')"),
                        {side, name, value});
}
