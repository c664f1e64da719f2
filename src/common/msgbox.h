#pragma once

#include <QString>

// Message-box styles: 0 plain, 16 stop, 48 warning, 64 information,
// 36 Yes/No question; add 4096 for system modal.
namespace MsgStyle {
enum : int { Plain = 0, Stop = 16, Question = 36, Warning = 48, Information = 64, SystemModal = 4096 };
}

// Every message of the program goes through here: the box is titled with
// the application title, parented to the active window, and returns the
// button pressed (1 OK, 2 Cancel, 6 Yes, 7 No).
int ShowMsg(const QString &prompt, int style = MsgStyle::Plain);

// The text of a numbered message of the catalogue (the number only names
// the message). A number of 0 or less is a programming error: it is
// reported and the text is still returned, so the program carries on.
QString GetResStr(const QString &message, int number);
