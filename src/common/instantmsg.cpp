/*
 * Keeps document notices between the operators of an account year in kdsystem.Zy_InstMsg and hands
 * them out. Send writes one row per other qualifying operator, filtered by the right RightOf gives
 * for the message's kind. Take reads a user's rows oldest first and deletes them in the same
 * transaction. Text builds the line a message is displayed with.
 */
#include "common/instantmsg.h"

#include "kit/kddatabase.h"

namespace InstantMsg {

QString RightOf(int kind)
{
    // Kinds 10 and 11 have a right code; every other kind gets an empty string, which Send reads
    // as "no right filter".
    switch (kind) {
    case 10: return QStringLiteral("AR0502");
    case 11: return QStringLiteral("AP0502");
    default: return {};
    }
}

void Send(KdDatabase &db, const QString &accId, int year, const QString &fromUser, const Message &message)
{
    const QString right = RightOf(message.kind);
    KdTransaction trans(db);
    // One INSERT…SELECT makes a row per distinct holder in the account year other than the sender.
    // The right is bound twice, so with an empty right "? = ''" is true and cAuth_Id is not
    // tested. DISTINCT keeps one row per user who holds several matching authorities.
    db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_InstMsg (cToUser, cFromUser, cAcc_Id, iYear, cDocId, iKind, iNumber,"
                              " dSent) SELECT DISTINCT cUser_Id, ?, ?, ?, ?, ?, ?, ? FROM kdsystem.Zy_HoldAuth"
                              " WHERE cAcc_Id = ? AND iYear = ? AND cUser_Id <> ? AND (? = '' OR cAuth_Id = ?)"),
               {fromUser, accId, year, message.docId, message.kind, message.n, message.sent, accId, year, fromUser, right,
                right});
    trans.commit();
}

QList<Message> Take(KdDatabase &db, const QString &accId, int year, const QString &user)
{
    KdTransaction trans(db);
    QList<Message> messages;
    {
        // The block ends the reader before the DELETE runs on the same connection.
        KdReader r = db.Query(QStringLiteral("SELECT cFromUser, cDocId, iKind, iNumber, dSent FROM kdsystem.Zy_InstMsg"
                                             " WHERE cToUser = ? AND cAcc_Id = ? AND iYear = ? ORDER BY dSent"),
                              {user, accId, year});
        while (r.Next())
            messages.append({r.Value(0).toString(), r.Value(1).toString(), r.Value(2).toInt(), r.Value(3).toInt(),
                             r.DateTime(QStringLiteral("dSent"))});
    }
    // The delete is in the read's transaction, so the rows read are removed together with the
    // read.
    db.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_InstMsg WHERE cToUser = ? AND cAcc_Id = ? AND iYear = ?"),
               {user, accId, year});
    trans.commit();
    return messages;
}

QString Text(const Message &message, const QString &senderName)
{
    // Kinds 10 and 11 name their settlement document; any other kind gets the generic word.
    const QString document = message.kind == 10   ? QStringLiteral("收款结算单")
                             : message.kind == 11 ? QStringLiteral("付款结算单")
                                                  : QStringLiteral("单据");
    // The sending time is shown to the minute, then the sender, the document word and its number.
    return QStringLiteral("%1 %2 保存了%3（编号 %4）。")
        .arg(message.sent.toString(QStringLiteral("yyyy-MM-dd HH:mm")), senderName, document, message.docId);
}

} // namespace InstantMsg
