#pragma once

#include <QString>

// The rights gate over the login object's task register. A rights task is
// the side flag and a function code ("AP0502"), a fixed id ("AP0503") or
// an archive right ("AS005"); the window of the function ends it when it
// closes.

// Tests the user's right to the task and registers it. Without the right:
// "您没有执行[<right name>]的权利！" when `show`. When the register refuses
// the task: its own text, shown when `show`, or put into `message` when one
// is given. False in every refusal, and without a login object.
bool TaskBegin(const QString &taskId, QString *message, bool show);
inline bool TaskBegin(const QString &taskId, bool show = true)
{
    return TaskBegin(taskId, nullptr, show);
}

// Tests the user's right to the task alone, registering nothing: a window
// asks it before a question whose answer the right would refuse anyway.
// Without the right: "您没有执行[<right name>]的权利！" when `show`.
bool HasRight(const QString &taskId, bool show = true);

// Releases the task; false when it was not held or there is no login object.
bool TaskEnd(const QString &taskId);

// "您没有执行[<right name>]的权利！", the refusal of a missing right.
QString NoRightText(const QString &taskId);

// The name of a right from the suite's rights table; "此项功能" when the
// table does not list it.
QString GetAuthName(const QString &taskId);

// Ends a begun task when it goes out of scope, however the work under it ends.
class TaskHold
{
public:
    explicit TaskHold(const QString &taskId) : m_taskId(taskId) {}
    ~TaskHold() { TaskEnd(m_taskId); }
    TaskHold(const TaskHold &) = delete;
    TaskHold &operator=(const TaskHold &) = delete;

private:
    QString m_taskId;
};
