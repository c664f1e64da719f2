#include "commonui/clstask.h"

#include "commonui/msgbox.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "platform/kdlogin.h"

namespace {

// The register's own refusal text: shown, or handed back to the caller.
void reportRefusal(QString *message)
{
    const QString text = goLogin->ErrMsg();
    if (message)
        *message = text;
    else
        ShowMsg(text, MsgStyle::Warning);
}

// The user's right to the task, without registering it.
bool rightGranted(const QString &taskId, QString *message, bool show)
{
    if (!goLogin)
        return false;
    goLogin->ClearErr();
    bool granted = false;
    // A register that fails to answer is reported like a refused task, not
    // as a missing right.
    if (!goLogin->TaskExec(taskId, 1, 0, granted)) {
        if (show)
            reportRefusal(message);
        return false;
    }
    if (!granted) {
        if (show)
            ShowMsg(NoRightText(taskId), MsgStyle::Warning);
        goLogin->ClearErr();
    }
    return granted;
}

} // namespace

bool HasRight(const QString &taskId, bool show)
{
    return rightGranted(taskId, nullptr, show);
}

bool TaskBegin(const QString &taskId, QString *message, bool show)
{
    if (!rightGranted(taskId, message, show))
        return false;
    bool granted = false;
    if (goLogin->TaskExec(taskId, -1, 0, granted) && granted)
        return true;
    if (show)
        reportRefusal(message);
    return false;
}

bool TaskEnd(const QString &taskId)
{
    if (!goLogin)
        return false;
    bool granted = false;
    goLogin->TaskExec(taskId, 0, 0, granted);
    goLogin->ClearErr();
    return granted;
}

QString NoRightText(const QString &taskId)
{
    return QStringLiteral("您没有执行[") + GetAuthName(taskId) + QStringLiteral("]的权利！");
}

QString GetAuthName(const QString &taskId)
{
    if (!goLoginDb)
        return QStringLiteral("此项功能");
    const KdRecordsetPtr rs = goLoginDb->OpenRecordset(
        QStringLiteral("SELECT cAuth_Name FROM kdsystem.Zy_Auth WHERE cAuth_ID = ?"), {taskId});
    return rs->IsEmpty() ? QStringLiteral("此项功能") : rs->Text(QStringLiteral("cAuth_Name"));
}
