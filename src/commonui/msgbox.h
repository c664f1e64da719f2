#pragma once

#include "common/msgstyle.h"

#include <QString>

#include <functional>

class MessageLog;

// Every message of the program goes through here: the box is titled with
// the application title, parented to the active window, and returns the
// button pressed (1 OK, 2 Cancel, 6 Yes, 7 No).
int ShowMsg(const QString &prompt, int style = MsgStyle::Plain);

// The text of a numbered message of the catalogue (the number only names
// the message). A number of 0 or less is a programming error: it is
// reported and the text is still returned, so the program carries on.
QString GetResStr(const QString &message, int number);

// Tells the clerk that a new document was saved under another number than
// the one its card showed (he may have noted that one); nothing when they agree.
void TellSavedNumber(const QString &shown, const QString &saved);

// Shows, one box each and in order, what the bookkeeping engine reported
// during a call; the log is left empty.
void ShowMessages(MessageLog &log);

// Runs what a dialog's button does; an error its builders throw is shown
// (a database failure in its own words) rather than let out of the event
// loop, which would end the program. False when one was thrown.
bool RunShowingErrors(const std::function<void()> &action);
