/*
 * Reads and writes one memo per user and day in kdsystem.Zy_Memo.
 */
#include "common/memobook.h"

#include "kit/kddatabase.h"

#include <QList>

namespace MemoBook {

QString note(KdDatabase &db, const QString &userId, const QDate &day)
{
    // No row gives an invalid value, whose toString is "".
    return db.Scalar(QStringLiteral("SELECT cMemo FROM kdsystem.Zy_Memo WHERE cUser_Id = ? AND dDate = ?"),
                     {userId, day})
        .toString();
}

void setNote(KdDatabase &db, const QString &userId, const QDate &day, const QString &text)
{
    KdTransaction trans(db);
    // Delete then insert keeps at most one row per user and day, with no need for an update path.
    db.Execute(QStringLiteral("DELETE FROM kdsystem.Zy_Memo WHERE cUser_Id = ? AND dDate = ?"), {userId, day});
    // Whitespace-only text leaves the day without a note; other text is stored untrimmed.
    if (!text.trimmed().isEmpty())
        db.Execute(QStringLiteral("INSERT INTO kdsystem.Zy_Memo (cUser_Id, dDate, cMemo) VALUES (?, ?, ?)"),
                   {userId, day, text});
    trans.commit();
}

QList<QDate> daysWithNotes(KdDatabase &db, const QString &userId, int year, int month)
{
    // The bounds run inclusively from the first to the last day of the month, whatever its length.
    const QDate first(year, month, 1);
    KdReader r = db.Query(QStringLiteral("SELECT dDate FROM kdsystem.Zy_Memo WHERE cUser_Id = ? AND dDate >= ?"
                                         " AND dDate <= ? ORDER BY dDate"),
                          {userId, first, first.addMonths(1).addDays(-1)});
    QList<QDate> days;
    while (r.Next())
        days.append(r.Date(QStringLiteral("dDate")));
    return days;
}

} // namespace MemoBook
