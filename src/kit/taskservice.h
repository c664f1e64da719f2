#pragma once

#include <QString>

// The task register as the bookkeeping engine sees it: named locks
// ("SYSLOCK2", ...) and rights tasks. The login object is the session's
// one; tests may use a register of their own.
class TaskService
{
public:
    virtual ~TaskService() = default;

    // mode 1 tests a right, -1 takes a task or lock, 0 frees it; `granted`
    // says whether it was allowed. False only when the register itself
    // failed (ErrMsg says why).
    virtual bool TaskExec(const QString &taskId, int mode, int reserved, bool &granted) = 0;
    virtual QString ErrMsg() const = 0;
    // True while this session still holds the named lock it took. False
    // once another session cleared this one as dead and freed its locks (a
    // long call with no heartbeat), or when the register cannot tell (ErrMsg
    // then says why): a posting must roll back rather than go on unlocked.
    virtual bool StillHolds(const QString &lock) = 0;
    // Who holds a named lock this session was refused and what they are
    // doing ("张三：远程接收"); "" when the register cannot tell.
    virtual QString LockHolder(const QString &lock)
    {
        Q_UNUSED(lock)
        return {};
    }
    // How many times the session was cleared as dead by another session
    // and came back: a rise means every row lock taken before it is lost.
    virtual quint64 Revivals() { return 0; }
};
