/*
 * Every message box passes through ModalSeam::messageBox, parented to the active window.
 * ShowMessages drains the engine's MessageLog one box at a time. RunShowingErrors turns exceptions
 * from a button's action into boxes instead of letting them escape.
 */
#include "commonui/msgbox.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kdbillno.h"
#include "kit/kderror.h"
#include "platform/modalseam.h"

#include <QApplication>

int ShowMsg(const QString &prompt, int style)
{
    return ModalSeam::messageBox(QApplication::activeWindow(), gAppInfo.cTitle, prompt, style);
}

QString GetResStr(const QString &message, int number)
{
    // A bad number is only reported; the text is returned either way.
    if (number <= 0)
        ShowMsg(QStringLiteral("资源号超出范围，程序将暂停以便修改资源号！"), MsgStyle::Warning);
    return message;
}

void TellSavedNumber(const QString &shown, const QString &saved)
{
    // RenumberedText gives "" when the two numbers agree, so then no box is shown.
    if (const QString text = RenumberedText(shown, saved); !text.isEmpty())
        ShowMsg(text, MsgStyle::Information);
}

void ShowMessages(MessageLog &log)
{
    const QVector<EngineMessage> messages = log.takeAll();
    for (const EngineMessage &message : messages) {
        // A message without its own title gets the application title through ShowMsg; a message
        // with a title keeps it.
        if (message.title.isEmpty())
            ShowMsg(message.text, message.style);
        else
            ModalSeam::messageBox(QApplication::activeWindow(), message.title, message.text, message.style);
    }
}

bool RunShowingErrors(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Stop);
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("操作未能完成：") + QString::fromLocal8Bit(e.what()), MsgStyle::Stop);
    }
    return false;
}
