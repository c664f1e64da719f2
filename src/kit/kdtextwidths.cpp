/*
 * Finds how many characters each text column may hold, reading it from the schema once per engine,
 * database name and table and keeping the result in a process-wide map behind a mutex. Of picks
 * the SQLite or PostgreSQL reader, Check asks Of for each text's column and turns the first
 * overflow into TooLong's message, and PlainCaption strips the spacing from the caption that
 * message names.
 */
#include "kit/kdtextwidths.h"

#include "kit/kddatabase.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

namespace KdTextWidths {

namespace {

using Widths = QHash<QString, int>;   // lower-case column name -> width

Widths readSqlite(KdDatabase &db, const QString &table)
{
    // Only a declared CHAR(n) or VARCHAR(n) gives a width ("varchar ( 40 )" gives 40); TEXT leaves
    // the column out, so Of reports 0 for it.
    static const QRegularExpression sized(QStringLiteral("^\\s*(?:VAR)?CHAR\\s*\\(\\s*(\\d+)\\s*\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
    Widths widths;
    for (KdReader r = db.Query(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table}); r.Next();) {
        const auto m = sized.match(r.Text(QStringLiteral("type")));
        if (m.hasMatch())
            widths.insert(r.Text(QStringLiteral("name")).toLower(), m.captured(1).toInt());
    }
    return widths;
}

Widths readPostgres(KdDatabase &db, const QString &table)
{
    // "CHECK ((char_length((cdigest)::text) <= 255))"
    static const QRegularExpression limit(
        QStringLiteral("char_length\\(\\(*\"?(\\w+)\"?\\)*(?:::\\w+)?\\)*\\s*<=\\s*(\\d+)"));
    Widths widths;
    for (KdReader r = db.Query(QStringLiteral("SELECT pg_get_constraintdef(oid) AS def FROM pg_constraint"
                                              " WHERE contype = 'c' AND conrelid = to_regclass(?)"),
                               {table.toLower()});
         r.Next();) {
        const auto m = limit.match(r.Text(QStringLiteral("def")));
        if (m.hasMatch())
            widths.insert(m.captured(1).toLower(), m.captured(2).toInt());
    }
    // a VARCHAR(n) column, should a table declare one
    for (KdReader r = db.Query(QStringLiteral("SELECT column_name, character_maximum_length FROM information_schema.columns"
                                              " WHERE table_schema = current_schema() AND table_name = ?"
                                              " AND character_maximum_length IS NOT NULL"),
                               {table.toLower()});
         r.Next();)
        widths.insert(r.Text(QStringLiteral("column_name")).toLower(), r.Value(1).toInt());
    return widths;
}

} // namespace

int Of(KdDatabase &db, const QString &table, const QString &column)
{
    // Read once per account and table: the schema does not change under a session.
    static QMutex mutex;
    static QHash<QString, Widths> known;
    // The engine and database name are part of the key, so two accounts open in one process keep
    // their own widths.
    const QString key = QString::number(int(db.Engine())) + u'/' + db.Name() + u'/' + table.toLower();
    {
        QMutexLocker lock(&mutex);
        const auto it = known.constFind(key);
        if (it != known.constEnd())
            return it->value(column.toLower());
    }
    // The mutex is let go during the schema read; a thread missing at the same moment reads too,
    // and its insert replaces an equal map.
    const Widths widths = db.Engine() == SqlEngine::PostgreSQL ? readPostgres(db, table) : readSqlite(db, table);
    QMutexLocker lock(&mutex);
    known.insert(key, widths);
    return widths.value(column.toLower());
}

QString TooLong(const QString &caption, int width, const QString &ending)
{
    return QStringLiteral("%1不能超过%2个字符").arg(PlainCaption(caption)).arg(width) + ending;
}

QString Check(KdDatabase &db, const QString &table, const QList<Text> &texts, const QString &ending)
{
    for (const Text &t : texts) {
        const int width = Of(db, table, t.column);
        // toUcs4 counts code points as char_length does, so a character outside the basic plane
        // counts once, not twice.
        if (width > 0 && t.value.toUcs4().size() > width)
            return TooLong(t.caption, width, ending);
    }
    return {};
}

} // namespace KdTextWidths

QString PlainCaption(QString caption)
{
    // Both the ASCII blank and the ideographic space U+3000 can spread a caption, so both are
    // removed.
    caption.remove(u' ');
    caption.remove(QChar(0x3000));
    return caption;
}
