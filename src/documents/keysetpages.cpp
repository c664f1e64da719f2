/*
 * Reads a list's rows page by page with keyset pagination and builds the SQL condition that starts
 * a page after a key. next() gets a row through advance(), which asks the page callback for a
 * fresh statement after m_after whenever the reader runs dry. next() then stores the row's key
 * columns in m_after for the following page. A page shorter than pageRows ends the reading.
 */
#include "documents/keysetpages.h"

#include "kit/kderror.h"

KeysetPages::KeysetPages(KdDatabase db, PageStatement page, QStringList keyColumns, int pageRows, QVariantList after)
    : m_db(std::move(db)), m_page(std::move(page)), m_keyColumns(std::move(keyColumns)), m_pageRows(pageRows),
      m_after(std::move(after))
{
}

KeysetPages::~KeysetPages() = default;

bool KeysetPages::advance()
{
    for (;;) {
        // A reader without fields is taken to have no rows, so the first call queries the first
        // page.
        if (m_reader.FieldCount() > 0 && m_reader.Next()) {
            ++m_readRows;
            return true;
        }
        // A short page was the last one.
        if (m_started && (m_pageRows <= 0 || m_readRows < m_pageRows)) {
            m_reader = KdReader();
            return false;
        }
        m_started = true;
        const Statement s = m_page(m_after, qMax(0, m_pageRows));
        m_reader = m_db.Query(s.sql, s.params);
        m_readRows = 0;
    }
}

bool KeysetPages::next()
{
    if (m_done)
        return false;
    if (!advance()) {
        m_done = true;
        return false;
    }
    if (m_keyIndex.isEmpty()) {
        // Looked up once, not for every row.
        for (const QString &column : m_keyColumns) {
            int index = -1;
            for (int c = 0; c < m_reader.FieldCount() && index < 0; ++c)
                if (m_reader.FieldName(c).compare(column, Qt::CaseInsensitive) == 0)
                    index = c;
            if (index < 0)
                throw KdError(QStringLiteral("列表缺少列 %1").arg(column));
            m_keyIndex << index;
        }
    }
    // The key is replaced by this row's, so the next page starts after it.
    m_after.clear();
    for (int index : m_keyIndex)
        m_after << m_reader.Value(index);
    return true;
}

namespace {

// "Later" than a value: greater in an ascending term, smaller in a
// descending one; where Nulls stand decides whether they are later too.
// Empty when nothing is later.
QString laterThan(const KeysetTerm &term, const QVariant &value, bool nullsFirst, QVariantList &params)
{
    const bool greater = !term.descending;
    // Nulls count as the smallest value on SQLite, the greatest on PostgreSQL.
    const bool nullsLater = greater != nullsFirst;
    if (value.isNull())
        return nullsLater ? QString() : term.column + QStringLiteral(" IS NOT NULL");
    params << value;
    const QString compare = term.column + (greater ? QStringLiteral(" > ?") : QStringLiteral(" < ?"));
    return nullsLater ? QStringLiteral("(%1 OR %2 IS NULL)").arg(compare, term.column) : compare;
}

} // namespace

QString KeysetAfter(const QList<KeysetTerm> &terms, const QVariantList &key, bool nullsFirst, QVariantList &params)
{
    // For ascending terms a, b and key (1, 2) without later Nulls this gives (a > ?) OR (a = ? AND
    // b > ?) with params 1, 1, 2.
    if (key.size() != terms.size())
        throw KdError(QStringLiteral("列表的位置与排序不符。"));
    QStringList alternatives;
    QStringList equal;
    QVariantList equalParams;
    for (int i = 0; i < terms.size(); ++i) {
        QVariantList laterParams;
        const QString later = laterThan(terms.at(i), key.at(i), nullsFirst, laterParams);
        if (!later.isEmpty()) {
            alternatives << QStringLiteral("(") + QStringList(equal + QStringList{later}).join(QStringLiteral(" AND "))
                    + QStringLiteral(")");
            params << equalParams << laterParams;
        }
        if (key.at(i).isNull()) {
            equal << terms.at(i).column + QStringLiteral(" IS NULL");
        } else {
            equal << terms.at(i).column + QStringLiteral(" = ?");
            equalParams << key.at(i);
        }
    }
    // "1 = 0" matches no row, as when an ascending single term's key is Null on the side where
    // Nulls sort last.
    return alternatives.isEmpty() ? QStringLiteral("1 = 0") : alternatives.join(QStringLiteral(" OR "));
}
