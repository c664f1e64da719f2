#pragma once

#include <QDate>
#include <QString>

class KdDatabase;

// The memo book: one note per user and day, kept in the system database
// beside the users (kdsystem.Zy_Memo), through a system connection.
namespace MemoBook {

// The user's note of a day; "" when there is none.
QString note(KdDatabase &db, const QString &userId, const QDate &day);
// Keeps the note, or removes it when it is blank. Throws KdError.
void setNote(KdDatabase &db, const QString &userId, const QDate &day, const QString &text);
// The days of a month on which the user has a note.
QList<QDate> daysWithNotes(KdDatabase &db, const QString &userId, int year, int month);

} // namespace MemoBook
