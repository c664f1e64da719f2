#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class KdDatabase;

// Instant messages about documents between the operators of an account
// year: a message is kept for every other operator (kdsystem.Zy_InstMsg)
// and handed to each at their next login.
namespace InstantMsg {

struct Message
{
    QString fromUser;   // user id of the sender
    QString docId;      // the document's number, as its user knows it
    int kind = 0;       // 10 a receivables settlement, 11 a payables settlement
    int n = 0;
    QDateTime sent;
};

// The right an operator needs to be told of a kind of document: the
// settlement right of its side; "" for a kind anyone may hear of.
QString RightOf(int kind);

// Keeps the message for every other operator of the account year who holds
// the right of its kind. Throws KdError.
void Send(KdDatabase &db, const QString &accId, int year, const QString &fromUser, const Message &message);
// The user's messages of the account year, oldest first; they are taken
// out of the store. Throws KdError.
QList<Message> Take(KdDatabase &db, const QString &accId, int year, const QString &user);
// The text a message is shown with.
QString Text(const Message &message, const QString &senderName);

} // namespace InstantMsg
