#pragma once

#include <QDate>
#include <QString>

// The one reader of a date as a user types it or a window shows it: year,
// month and day in that order, separated by one of "-", "/" or "."
// ("2026-04-01", "2026/4/1", "2026.4.1") or written together
// ("20260401"). The full-width digits and separators of Chinese input
// methods ("２０２６－０４－０１", "2026。4。1") count as their ASCII forms;
// surrounding blanks and the time of a stored timestamp are ignored.
// Invalid for anything else, or for a day the calendar does not have.
QDate ReadTypedDate(const QString &text);
