/*
 * Builds a working engine context outside the host. RegisterTaskService adapts the task register
 * to TaskService and turns a KdError into a false result with its text in ErrMsg. OpenEngine reads
 * the account and the user from the system database, fills the session values, registers the
 * session, sets up the ledger helper when asked, wires its own members into ctx and only then runs
 * the session loaders. Because ctx points into the object's own fields, the object cannot be
 * copied, and the destructor closes the register session.
 */
#include "common/engineopen.h"

#include "common/sessionload.h"
#include "kit/kderror.h"
#include "kit/taskregister.h"
#include "kit/zzpubfun.h"

#include <functional>

bool RegisterTaskService::TaskExec(const QString &taskId, int mode, int, bool &granted)
{
    // Both are reset first, so a failure never leaves a stale grant or an old error behind.
    granted = false;
    m_error.clear();
    try {
        // true means the register answered; granted says whether the right or lock was given.
        granted = m_tasks.exec(taskId, mode);
        return true;
    } catch (const KdError &e) {
        m_error = e.description();
        return false;
    }
}

bool RegisterTaskService::StillHolds(const QString &lock)
{
    m_error.clear();
    try {
        return m_tasks.holdsLock(lock);
    } catch (const KdError &e) {
        m_error = e.description();
        return false;
    }
}

quint64 RegisterTaskService::Revivals()
{
    // The register's revival count for this session, which SessionRevivalPending compares with the
    // count at the last drop of its locks.
    return TaskRegister::revivals(m_tasks.sessionId());
}

QString RegisterTaskService::LockHolder(const QString &lock)
{
    try {
        return m_tasks.lockHolderText(lock);
    } catch (const KdError &) {
        return {};   // the refusal stands without the name
    }
}

OpenEngine::OpenEngine(const KdDatabase &accountDb, const KdDatabase &systemDb, const EngineLogin &login)
    : account(accountDb), system(systemDb)
{
    KdReader row = system.Query(QStringLiteral("SELECT a.cUnitName, a.iStartYear, a.iStartMonth, a.cLocalExchCode,"
                                               " a.cLocalExchName FROM kdsystem.Zy_Account a"
                                               " JOIN kdsystem.Zy_AccYear y ON y.cAcc_Id = a.cAcc_Id"
                                               " WHERE a.cAcc_Id = ? AND y.iYear = ?"),
                                {login.accId, login.year});
    // No row means the account has no such year in the system database.
    if (!row.Next())
        throw KdError(QStringLiteral("没有账套或年度〖账套/年度没有创建或被输出〗(101)。"));
    SessionContext &s = values;
    s.cUnitName = row.Text(QStringLiteral("cUnitName"));
    s.iAccStartYear = row.Int(QStringLiteral("iStartYear"));
    s.iAccStartMonth = row.Int(QStringLiteral("iStartMonth"));
    s.cLocalExchCode = row.Text(QStringLiteral("cLocalExchCode"));
    s.cLocalExchName = row.Text(QStringLiteral("cLocalExchName"));
    // Releases the first result before the user lookup runs on the same handle.
    row = KdReader();
    const QString name =
        system.Scalar(QStringLiteral("SELECT cUser_Name FROM kdsystem.Zy_User WHERE cUser_Id = ?"), {login.userId})
            .toString();

    s.cFlag = login.side;
    s.cDbName = account.Name();
    s.cAccId = login.accId;
    s.cLogin102 = login.accId;
    s.iYear = login.year;
    s.dLoginDate = login.date;
    s.iLoginMonth = login.date.month();
    // An unknown user id is shown as the id itself.
    s.cUserName = name.isEmpty() ? login.userId : name;
    s.bLoaded = true;

    // taskService keeps a reference to *tasks; declared after it, it is destroyed first.
    tasks = std::make_unique<TaskRegister>(system, TaskRegister::Owner{login.accId, login.year, login.userId});
    taskService = std::make_unique<RegisterTaskService>(*tasks);
    s.iSessionId = tasks->sessionId();
    if (login.calendar) {
        pubFun = std::make_unique<ZzPubFun>();
        pubFun->Init(s.cFlag, &account, &account, s.cAccId, s.iYear, s.cUserName, s.dLoginDate);
    }
    // ctx holds pointers into this object's fields, so it stays valid only as long as this object
    // does.
    ctx.db = account;
    ctx.session = &values;
    ctx.para = &options;
    ctx.pubFun = pubFun.get();
    ctx.tasks = taskService.get();

    // Like the option loaders, a step that fails says so and leaves its
    // fields as they were: the context still opens on an account missing
    // a table, and a caller that must not go on reads loadMessages.
    const auto step = [this](const std::function<void()> &load) {
        try {
            load();
        } catch (const KdError &e) {
            loadMessages.add(e.description(), MsgStyle::Warning);
        }
    };
    // Only the loaders that throw are wrapped; the others write to loadMessages themselves.
    step([&] { SessionLoad::ReadStartedFlags(account, s); });
    SessionLoad::ReadPubPara(account, s, loadMessages);
    SessionLoad::ReadCodeLevels(account, s, loadMessages);
    SessionLoad::ReadAccPara(account, s.cFlag, options, loadMessages);
    step([&] {
        options.dStartDate = SessionLoad::OptionDate(SessionLoad::ReadSysStartDate(account, s.cAccId, s.cFlag));
    });
    // The period state is read through ctx, so ctx must be wired before this step runs.
    step([&] { SessionLoad::ReadPeriodState(ctx, s, options); });
}

OpenEngine::~OpenEngine()
{
    // The session's locks and tasks go with it; a register that cannot be
    // reached leaves a dead session that the next lock taken clears.
    try {
        // close() may throw KdError, and a destructor must not let it escape.
        if (tasks)
            tasks->close();
    } catch (const KdError &) {
    }
}
