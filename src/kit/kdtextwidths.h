#pragma once

#include <QList>
#include <QString>

class KdDatabase;

// How many characters each text column of the account database holds, as
// its schema declares it: VARCHAR(n) on SQLite (which stores any length),
// a CHECK on char_length on PostgreSQL (which refuses a longer text with
// words of its own). Fields take no more than this, and writers check it
// first, so a text too long gets one message on both engines.
namespace KdTextWidths {

// The width of `table`.`column`; 0 for a column without one (or unknown).
int Of(KdDatabase &db, const QString &table, const QString &column);

struct Text
{
    QString column;
    QString value;
    QString caption;    // the field's caption, for the message
};

// What a field's refusal ends with: the user types the text again.
inline const QString kRetype = QStringLiteral("，请重新输入。");

// "" when every text fits its column, else the refusal of the first that
// does not ("摘要不能超过255个字符" + `ending`): a field asks for it again,
// a check of a file's row names it.
QString Check(KdDatabase &db, const QString &table, const QList<Text> &texts, const QString &ending = kRetype);

// The refusal of a text longer than `width`, naming the plain caption.
QString TooLong(const QString &caption, int width, const QString &ending = kRetype);

} // namespace KdTextWidths

// A caption spread out with blanks for a card ("备    注") as a message
// names it ("备注").
QString PlainCaption(QString caption);
