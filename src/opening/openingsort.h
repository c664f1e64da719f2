#pragma once

// The order of the opening-balance list: up to 13 of its columns, each
// ascending or descending, in a fixed order of priority. The choice is
// kept as one mark per column: "2" ascending, "1" descending, "0" none.

#include <QString>
#include <QStringList>

namespace OpeningSort {

inline const QString Ascending = QStringLiteral("升序");
inline const QString Descending = QStringLiteral("降序");

// The sortable columns: their captions and the list statement's names.
const QStringList &Captions();
const QStringList &Fields();

// The panel's marks ("升序", "降序" or "") from stored marks; a short or
// odd text leaves the remaining marks empty.
QStringList MarksFromText(const QString &sortMarks);
QString TextFromMarks(const QStringList &marks);
// The ORDER BY list of the marks; "" when none is set.
QString OrderClause(const QStringList &marks);
// The next mark of a double click: "" -> 升序 -> 降序 -> "".
QString NextMark(const QString &mark);

} // namespace OpeningSort
