/*
 * Sends and shows instant messages through the login object's system database, wrapping InstantMsg
 * with the session's account, year and user. Both functions do nothing when there is no login
 * object or its system database is not open. Both catch KdError, so a failed message never reaches
 * the caller.
 */
#include "commonui/instantmessages.h"

#include "common/instantmsg.h"
#include "common/sessioncontext.h"
#include "commonui/msgbox.h"
#include "kit/kderror.h"
#include "platform/kdlogin.h"

#include <QStringList>

namespace {

// The messages live beside the users, which an account connection only reads.
KdDatabase *sessionDb()
{
    KdDatabase *db = goLogin ? goLogin->SystemDb() : nullptr;
    // A closed connection counts as none, so the callers return quietly.
    return db && db->IsOpen() ? db : nullptr;
}

} // namespace

void SendInstantMsg(const QString &docId, int kind, int n)
{
    KdDatabase *db = sessionDb();
    if (!db)
        return;
    try {
        InstantMsg::Send(*db, gSession.cAccId, gSession.iYear, goLogin->cUserId(),
                         {goLogin->cUserId(), docId, kind, n, QDateTime::currentDateTime()});
    } catch (const KdError &) {
        // A message is a courtesy: the document is saved all the same.
    }
}

void ShowInstantMsgs()
{
    KdDatabase *db = sessionDb();
    if (!db)
        return;
    QStringList lines;
    try {
        // Take hands back the user's waiting messages, and each becomes one line naming its
        // sender.
        for (const InstantMsg::Message &message : InstantMsg::Take(*db, gSession.cAccId, gSession.iYear,
                                                                   goLogin->cUserId())) {
            // Reads the sender's name from the users table; a sender with no name there is shown
            // by id.
            const QString name = db->Scalar(QStringLiteral("SELECT cUser_Name FROM kdsystem.Zy_User WHERE cUser_Id = ?"),
                                            {message.fromUser})
                                     .toString();
            lines << InstantMsg::Text(message, name.isEmpty() ? message.fromUser : name);
        }
    } catch (const KdError &) {
        // A failure while reading shows nothing, not even the lines gathered before it.
        return;
    }
    // All messages go into one box, one per line; when none are waiting, no box appears.
    if (!lines.isEmpty())
        ShowMsg(QStringLiteral("您有新的消息：\n") + lines.join(QLatin1Char('\n')), MsgStyle::Information);
}
