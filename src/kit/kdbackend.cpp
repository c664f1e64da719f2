/*
 * Scans SQL text for the characters that are code, skipping string literals, quoted names,
 * comments and dollar-quoted bodies. On that scan it counts and renumbers "?" placeholders, splits
 * a statement into tokens, matches each "?" to a column, and tells a script from a single
 * statement. It also writes dates by hand, splits schema-qualified table names and hands bulk rows
 * to a statement. ReadAheadResult gives out rows in a fixed order: the first row read by
 * readFirst(), then rows buffered by detach(), then a failure that detach() kept back, then rows
 * fetched live.
 */
#include "kit/kdbackend.h"

#include "kit/kdbulkrows.h"
#include "kit/kderror.h"

#include <QHash>
#include <QSet>
#include <utility>

namespace KdBackend {

namespace {

// Letters, digits and underscore: the characters of a word or of a dollar-quote tag.
bool isTagChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Walks `sql`, calling `onCode(i)` for every character outside string
// literals, quoted names and comments.
template<typename F>
void forEachCodeChar(const QString &sql, F onCode)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == QLatin1Char('\'')) {
            // E'...' strings take backslash escapes
            const bool escapes = i > 0 && (sql.at(i - 1) == QLatin1Char('E') || sql.at(i - 1) == QLatin1Char('e'))
                && (i < 2 || !isTagChar(sql.at(i - 2)));
            ++i;
            while (i < n && sql.at(i) != QLatin1Char('\'')) {
                // Steps over the escaped character, so \' does not close the literal.
                if (escapes && sql.at(i) == QLatin1Char('\\'))
                    ++i;
                ++i;
            }
            // A doubled quote ('it''s') closes here and opens a new literal at once, so the whole
            // run is still skipped. An unterminated literal runs to the end of the text.
            ++i;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            // An unclosed quoted name skips to the end of the text. A doubled "" inside a name is
            // skipped as two adjacent names.
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            // The newline is consumed with the comment and never reported as code.
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('$') && (i == 0 || !isTagChar(sql.at(i - 1))) && !next.isDigit()) {
            // $tag$ ... $tag$ (a dollar-quoted body of a function)
            qsizetype j = i + 1;
            while (j < n && isTagChar(sql.at(j)))
                ++j;
            if (j < n && sql.at(j) == QLatin1Char('$')) {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype end = sql.indexOf(tag, j + 1);
                i = end < 0 ? n : end + tag.size();
            } else {
                onCode(i);
                ++i;
            }
        } else {
            onCode(i);
            ++i;
        }
    }
}

} // namespace

// Counts placeholders with the scan, so a "?" inside 'a?b' or a comment is not counted.
int countPlaceholders(const QString &sql, QString *numbered)
{
    int count = 0;
    QList<qsizetype> marks;
    forEachCodeChar(sql, [&](qsizetype i) {
        if (sql.at(i) == QLatin1Char('?')) {
            ++count;
            marks << i;
        }
    });
    if (numbered) {
        *numbered = sql;
        // Replaces from the last mark back so earlier offsets stay valid: "a=? and b=?" becomes
        // "a=$1 and b=$2".
        for (qsizetype k = marks.size() - 1; k >= 0; --k)
            numbered->replace(marks.at(k), 1, QLatin1Char('$') + QString::number(k + 1));
    }
    return count;
}

namespace {

// Code of a statement as words (quoted names unquoted), "?" and operators;
// a string literal is one "'" token, a comment none.
QStringList tokens(const QString &sql)
{
    QStringList out;
    QString word;
    const auto flush = [&] {
        if (!word.isEmpty())
            out << std::exchange(word, QString());
    };
    // what forEachCodeChar skipped between two code characters
    const auto skipped = [&](qsizetype from, qsizetype to) {
        if (from >= to)
            return;
        const QChar open = sql.at(from);
        if (open == QLatin1Char('"') || open == QLatin1Char('`') || open == QLatin1Char('[')) {
            // Drops the opening and closing delimiters. For "a""b" this yields a""b, which the
            // next line turns into a"b.
            QString name = sql.mid(from + 1, to - from - 2);
            if (open == QLatin1Char('"'))
                name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            // Keeps a qualified name as one word: t."Col" gives "t.Col".
            if (!word.endsWith(QLatin1Char('.')))
                flush();
            word += name;
        } else if (open != QLatin1Char('-') && open != QLatin1Char('/')) {
            flush();
            out << QStringLiteral("'");
        }
    };
    qsizetype last = -1;
    forEachCodeChar(sql, [&](qsizetype i) {
        skipped(last + 1, i);
        last = i;
        const QChar c = sql.at(i);
        // A dot joins a word only once the word has begun, so "a.b" is one token but a leading "."
        // stands alone.
        if (isTagChar(c) || (c == QLatin1Char('.') && !word.isEmpty())) {
            word += c;
            return;
        }
        flush();
        if (c.isSpace())
            return;
        static const QString pairs = QStringLiteral("<>!|");
        // Joins two adjacent characters into one operator, such as "<=", "<>", "!=" or "||". The
        // source check keeps "< =" as two tokens.
        if (!out.isEmpty() && out.constLast().size() == 1 && pairs.contains(out.constLast().at(0))
            && (c == QLatin1Char('=') || c == QLatin1Char('>') || c == QLatin1Char('|'))
            && i > 0 && sql.at(i - 1) == out.constLast().at(0))
            out.last() += c;
        else
            out << QString(c);
    });
    // Handles a literal, quoted name or comment that ends the text.
    skipped(last + 1, sql.size());
    flush();
    return out;
}

bool isWord(const QString &token)
{
    static const QSet<QString> keywords = {
        QStringLiteral("select"), QStringLiteral("where"), QStringLiteral("and"), QStringLiteral("or"),
        QStringLiteral("not"), QStringLiteral("set"), QStringLiteral("on"), QStringLiteral("when"),
        QStringLiteral("then"), QStringLiteral("else"), QStringLiteral("end"), QStringLiteral("is"),
        QStringLiteral("null"), QStringLiteral("by"), QStringLiteral("having"), QStringLiteral("values"),
        QStringLiteral("as"), QStringLiteral("case"), QStringLiteral("in"), QStringLiteral("like"),
        QStringLiteral("between"), QStringLiteral("from"), QStringLiteral("distinct"), QStringLiteral("all"),
        QStringLiteral("any"), QStringLiteral("exists"),
    };
    // Accepts a token that starts like an identifier and is not a listed keyword, so in "WHERE x =
    // ?" the x qualifies but WHERE does not.
    return !token.isEmpty() && (token.at(0).isLetter() || token.at(0) == QLatin1Char('_'))
        && !keywords.contains(token.toLower());
}

bool isComparison(const QString &token)
{
    static const QSet<QString> ops = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="),
                                      QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<="),
                                      QStringLiteral(">=")};
    return ops.contains(token);
}

bool isArithmetic(const QString &token)
{
    static const QSet<QString> ops = {QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("*"),
                                      QStringLiteral("/"), QStringLiteral("%"), QStringLiteral("||"),
                                      QStringLiteral("."), QStringLiteral("::")};
    // ":" counts too, because the tokenizer emits "::" as two ":" tokens.
    return ops.contains(token) || token == QLatin1String(":");
}

QString columnOf(const QString &word)
{
    // With no dot, lastIndexOf gives -1 and the whole word is returned: "t.col" gives "col", "col"
    // gives "col".
    return word.mid(word.lastIndexOf(QLatin1Char('.')) + 1);
}

} // namespace

QByteArray dateText(const QDate &date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    // Only years 1..9999 fit the fixed four-digit layout. Other years go through QDate::toString.
    if (year < 1 || year > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    QByteArray text(10, '-');
    const auto digits = [&text](int at, int value, int width) {
        // Writes digits right to left with zero padding. For 2024-03-07 this gives "2024" at 0,
        // "03" at 5 and "07" at 8; the dashes at 4 and 7 come from the initial fill.
        for (int i = width - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    digits(0, year, 4);
    digits(5, month, 2);
    digits(8, day, 2);
    return text;
}

QStringList placeholderColumns(const QString &sql)
{
    const QStringList t = tokens(sql);
    QStringList columns;
    QHash<qsizetype, qsizetype> slot;   // token index of a "?" -> its number
    for (qsizetype k = 0; k < t.size(); ++k) {
        if (t.at(k) == QLatin1String("?")) {
            slot.insert(k, columns.size());
            columns << QString();
        }
    }
    // Out-of-range indexes read as "", which no predicate accepts, so a "?" near either end is
    // judged safely.
    const auto at = [&](qsizetype k) { return k >= 0 && k < t.size() ? t.at(k) : QString(); };
    // "column <op> ?" alone: no arithmetic on either side
    for (auto it = slot.cbegin(); it != slot.cend(); ++it) {
        const qsizetype k = it.key();
        // "t.a = ?" maps to "a". "x + a = ?" and "a = ? + 1" stay "" because arithmetic touches
        // the comparison.
        if (isComparison(at(k - 1)) && isWord(at(k - 2)) && !isArithmetic(at(k - 3)) && !isArithmetic(at(k + 1)))
            columns[it.value()] = columnOf(at(k - 2));
    }
    // INSERT INTO t (a, b) VALUES (?, ?), (?, ?), also after a WITH or inside one
    for (qsizetype insert = 0; insert < t.size(); ++insert) {
        if (t.at(insert).compare(QLatin1String("insert"), Qt::CaseInsensitive) != 0)
            continue;
        // With no "(" the index is -1, so the name loop's k > 0 guard stops at once.
        qsizetype k = t.indexOf(QStringLiteral("("), insert);
        QStringList names;
        for (++k; k > 0 && k < t.size() && t.at(k) != QLatin1String(")"); ++k)
            if (t.at(k) != QLatin1String(","))
                names << columnOf(t.at(k));
        ++k;
        // Only a column list followed directly by VALUES is used. INSERT ... SELECT leaves its
        // "?"s as they are.
        if (at(k).compare(QLatin1String("values"), Qt::CaseInsensitive) != 0)
            continue;
        for (++k; at(k) == QLatin1String("("); ++k) {
            int item = 0;
            int depth = 0;
            // Index of the first token of the current item.
            qsizetype start = k + 1;
            for (++k; k < t.size(); ++k) {
                const QString &tok = t.at(k);
                if (tok == QLatin1String("("))
                    ++depth;
                else if (depth > 0 && tok == QLatin1String(")"))
                    --depth;
                else if (depth == 0 && (tok == QLatin1String(",") || tok == QLatin1String(")"))) {
                    // An item that is exactly one "?" takes the column at the same position. In
                    // VALUES (?, now(), ?) the items are 0 and 2; the nested parentheses of now()
                    // only change the depth.
                    if (k == start + 1 && slot.contains(start) && item < names.size())
                        columns[slot.value(start)] = names.at(item);
                    ++item;
                    start = k + 1;
                    if (tok == QLatin1String(")"))
                        break;
                }
            }
            // Another tuple follows only after a comma. Stepping onto the comma lets the loop's
            // ++k land on the next "(".
            if (at(k + 1) != QLatin1String(","))
                break;
            ++k;
        }
    }
    return columns;
}

QPair<QString, QString> splitTableName(const QString &table)
{
    // Splits at the first dot only, and trims both parts.
    const qsizetype dot = table.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {QString(), table.trimmed()};
    return {table.left(dot).trimmed(), table.mid(dot + 1).trimmed()};
}

bool isScript(const QString &sql)
{
    // Text with no ';' at all is settled without a scan.
    if (!sql.contains(QLatin1Char(';')))
        return false;
    bool afterSemicolon = false;
    bool more = false;
    forEachCodeChar(sql, [&](qsizetype i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char(';'))
            afterSemicolon = true;
        else if (afterSemicolon && !c.isSpace())
            more = true;
    });
    // Only code after a ';' counts, so "select 1;" or a trailing comment gives false, while "a; b"
    // gives true.
    return more;
}

QVariantList joinedRows(std::span<const QVariantList> rows)
{
    QVariantList values;
    // Flattens the rows in order: two rows of three values give six parameters.
    for (const QVariantList &row : rows)
        values += row;
    return values;
}

std::unique_ptr<Result> executeRows(Statement &statement, std::span<const QVariantList> rows)
{
    // A RowsStatement takes the rows as they are. Any other statement runs once with every row's
    // values, so its SQL must hold placeholders for all of them.
    if (auto *inPlace = dynamic_cast<RowsStatement *>(&statement))
        return inPlace->executeRows(rows);
    return statement.execute(joinedRows(rows));
}

bool ReadAheadResult::next()
{
    if (m_haveFirst) {
        m_haveFirst = false;
        return true;
    }
    if (!m_buffer.empty()) {
        m_row = std::move(m_buffer.front());
        m_buffer.pop_front();
        return true;
    }
    // A failure met during detach() surfaces only after the buffered rows. The exchange clears it,
    // so it is thrown once.
    if (!m_error.isEmpty())
        throw KdError(std::exchange(m_error, QString()));
    return fetchRow(m_row);
}

void ReadAheadResult::detach()
{
    if (m_haveFirst) {
        // The unread first row goes to the front of the buffer, so next() still returns it first.
        m_buffer.push_back(m_row);
        m_haveFirst = false;
    }
    try {
        Row row;
        while (fetchRow(row))
            m_buffer.push_back(row);
    } catch (const KdError &e) {
        // Kept rather than thrown, so the rows read before the failure still reach the caller.
        m_error = e.description();
    }
}

} // namespace KdBackend
