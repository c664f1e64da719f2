#pragma once

#include <QString>

// The session's instant messages. SendInstantMsg tells the other operators
// of the account who hold the kind's right about a document by its number
// (kind 11 a payables settlement, 10 a receivables one); it shows nothing,
// and a failure only loses the message.
void SendInstantMsg(const QString &docId, int kind, int n);
// After the login: the user's waiting messages in one box.
void ShowInstantMsgs();
