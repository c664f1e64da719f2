#include "kit/kdbackend.h"

#include "kit/kderror.h"

#include <utility>

namespace KdBackend {

namespace {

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
                if (escapes && sql.at(i) == QLatin1Char('\\'))
                    ++i;
                ++i;
            }
            ++i;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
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
        for (qsizetype k = marks.size() - 1; k >= 0; --k)
            numbered->replace(marks.at(k), 1, QLatin1Char('$') + QString::number(k + 1));
    }
    return count;
}

bool isScript(const QString &sql)
{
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
    return more;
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
    if (!m_error.isEmpty())
        throw KdError(std::exchange(m_error, QString()));
    return fetchRow(m_row);
}

void ReadAheadResult::detach()
{
    if (m_haveFirst) {
        m_buffer.push_back(m_row);
        m_haveFirst = false;
    }
    try {
        Row row;
        while (fetchRow(row))
            m_buffer.push_back(row);
    } catch (const KdError &e) {
        m_error = e.description();
    }
}

} // namespace KdBackend
