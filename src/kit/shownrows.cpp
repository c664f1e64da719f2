/*
 * Keeps a window's rows as read, by key, and tells which of them the database no longer holds the
 * same. read runs the statement and keeps, for each row, its values and a stamp: the values joined
 * as comparable text. The first keyColumns values form the row's key. The changedSince variants
 * read the rows again and compare stamps; where the key columns can be named, they read only the
 * asked keys. After a save, reread and written bring the kept copy in line with what was written.
 */
#include "kit/shownrows.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/money.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Joins a multi-column key's parts; readStamps splits on it to rebuild the values of a key it
// holds no row for.
const QChar kKeySeparator(0x1f);
// Keys per narrowed read: well inside either engine's count of parameters.
constexpr int kKeysPerRead = 200;

bool isPlainName(const QString &name)
{
    // Only such names go into the narrowed SQL; a key column needing quotes makes the narrowed
    // read fall back to the whole statement.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

} // namespace

QByteArray ComparableText(const QVariant &value)
{
    // The byte 0x01 keeps Null apart from "", which gives no bytes at all.
    if (value.isNull())
        return QByteArrayLiteral("\x01");
    // For example, 1234.5 read as Money stamps as "12345000" whichever engine returned it.
    if (value.metaType() == QMetaType::fromType<Money>())
        return QByteArray::number(qlonglong(value.value<Money>().units()));
    return value.toString().toUtf8();
}

namespace {

// A row's values as one comparable text.
QByteArray stampOf(const QVariantList &values)
{
    QByteArray stamp;
    // The separator after each value makes ("ab", "") and ("a", "b") stamp differently.
    for (const QVariant &value : values)
        stamp += ComparableText(value) + '\x1f';
    return stamp;
}

} // namespace

QString ShownRows::keyOf(const QVariantList &values)
{
    QStringList parts;
    // Trimmed, so a padded "V01 " and "V01" give one key.
    for (const QVariant &v : values)
        parts << v.toString().trimmed();
    return parts.join(kKeySeparator);
}

QString ShownRows::changedText(const QString &what)
{
    return QStringLiteral("%1在您打开此窗口后已被其他人修改，本次没有保存，请重新打开后再修改。").arg(what);
}

QString ShownRows::notReadText()
{
    return QStringLiteral("此窗口的内容未能从数据库读出，无法与其他人的修改比较，本次没有保存，请关闭后重新打开。");
}

void ShownRows::requireRead() const
{
    if (!isRead())
        throw KdError(notReadText());
}

void ShownRows::clear()
{
    m_sql.clear();
    m_params.clear();
    m_columns.clear();
    m_order.clear();
    m_rows.clear();
    m_stamps.clear();
}

void ShownRows::read(KdDatabase &db, const QString &sql, const QVariantList &params, int keyColumns)
{
    // Clearing first means a query that throws leaves an unread copy, never the previous one.
    clear();
    ShownRows read;
    read.m_sql = sql;
    read.m_params = params;
    // A count below 1 is taken as 1.
    read.m_keyColumns = qMax(1, keyColumns);
    read.m_stamps = read.readStamps(db, &read.m_rows, &read.m_columns, &read.m_order);
    // Only a read that succeeded counts as read.
    *this = std::move(read);
}

QVariant ShownRows::value(const QString &key, const QString &column) const
{
    // Column names are kept lower case; with duplicates the first one wins.
    const int index = m_columns.indexOf(column.toLower());
    const auto row = m_rows.constFind(key);
    if (index < 0 || row == m_rows.cend())
        return {};
    return row->value(index);
}

QHash<QString, QByteArray> ShownRows::readStamps(KdDatabase &db, QHash<QString, QVariantList> *rows,
                                                 QStringList *columns, QStringList *order,
                                                 const QString &lockClause) const
{
    QHash<QString, QByteArray> stamps;
    KdReader r = db.Query(m_sql + lockClause, m_params);
    for (int i = 0; columns && i < r.FieldCount(); ++i)
        *columns << r.FieldName(i).toLower();
    stampRows(r, stamps, rows, order);
    return stamps;
}

void ShownRows::stampRows(KdReader &r, QHash<QString, QByteArray> &stamps, QHash<QString, QVariantList> *rows,
                          QStringList *order) const
{
    while (r.Next()) {
        QVariantList values;
        for (int i = 0; i < r.FieldCount(); ++i)
            values << r.Value(i);
        const QByteArray stamp = stampOf(values);
        const QString key = keyOf(values.mid(0, m_keyColumns));
        // A key seen twice is listed once, and the later row replaces its values and stamp.
        if (order && !stamps.contains(key))
            *order << key;
        stamps.insert(key, stamp);
        if (rows)
            rows->insert(key, values);
    }
}

// The key columns' names as the statement gives them, when each is a plain
// name that only one column has; otherwise none.
QStringList ShownRows::keyColumnNames() const
{
    // For "SELECT cCode, cDep, ..." with two key columns this gives ccode and cdep, unless the
    // statement shows either name twice.
    const QStringList names = m_columns.mid(0, m_keyColumns);
    if (names.size() != m_keyColumns)
        return {};
    for (const QString &name : names)
        if (!isPlainName(name) || m_columns.count(name) != 1)
            return {};
    return names;
}

QHash<QString, QByteArray> ShownRows::readStamps(KdDatabase &db, const QStringList &keys,
                                                 QHash<QString, QVariantList> *rows, const QString &lockClause) const
{
    QStringList terms;
    for (const QString &name : keyColumnNames())
        terms << name + QStringLiteral(" = ?");
    // A key read is looked for by its values as read; one the window adds
    // by its text. A Null equals nothing, so such a key reads the whole.
    QList<QVariantList> keyValues;
    // Duplicate keys are read once.
    for (const QString &key : QSet<QString>(keys.cbegin(), keys.cend())) {
        const auto row = m_rows.constFind(key);
        QVariantList values;
        // A read row supplies its key values with their types as read; a key the window added
        // supplies its text parts.
        if (row != m_rows.cend())
            values = row->mid(0, m_keyColumns);
        else
            for (const QString &part : key.split(kKeySeparator))
                values << part;
        // One key that cannot be matched by value sends the whole statement back instead; callers
        // look stamps up by key, so the extra rows are harmless.
        const bool named = !terms.isEmpty() && values.size() == m_keyColumns
                           && std::none_of(values.cbegin(), values.cend(), [](const QVariant &v) { return v.isNull(); });
        if (!named)
            return readStamps(db, rows, nullptr, nullptr, lockClause);
        keyValues << values;
    }
    // With two key columns each key matches "(ccode = ? AND cdep = ?)", joined by OR. Parameters
    // are m_params followed by the key values, so 450 keys take three statements of 200, 200 and
    // 50 terms.
    const QString term = QLatin1Char('(') + terms.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    QHash<QString, QByteArray> stamps;
    for (qsizetype first = 0; first < keyValues.size(); first += kKeysPerRead) {
        QVariantList params = m_params;
        QStringList matches;
        for (const QVariantList &values : keyValues.mid(first, kKeysPerRead)) {
            params << values;
            matches << term;
        }
        // The statement is wrapped as a derived table so the key filter and lock clause apply to
        // its result.
        const QString sql = QStringLiteral("SELECT * FROM (%1) shown_rows WHERE %2%3")
                                .arg(m_sql, matches.join(QStringLiteral(" OR ")), lockClause);
        // A window that saves a row at a time reads one key again and
        // again: that statement is parsed once per connection.
        KdReader r = matches.size() == 1 ? db.KeptStatement(sql).Query(params) : db.Query(sql, params);
        stampRows(r, stamps, rows, nullptr);
    }
    return stamps;
}

void ShownRows::reread(KdDatabase &db, const QStringList &keys)
{
    // Nothing to update on an unread copy or an empty list.
    if (!isRead() || keys.isEmpty())
        return;
    QHash<QString, QVariantList> rows;
    const QHash<QString, QByteArray> now = readStamps(db, keys, &rows);
    for (const QString &key : keys) {
        // A key now present is added (and appended to the order) or updated; one absent is dropped
        // from every structure.
        if (now.contains(key)) {
            if (!m_stamps.contains(key))
                m_order << key;
            m_rows.insert(key, rows.value(key));
            m_stamps.insert(key, now.value(key));
        } else {
            m_order.removeAll(key);
            m_rows.remove(key);
            m_stamps.remove(key);
        }
    }
}

void ShownRows::written(KdDatabase &db, const QString &key, const QStringList &columns, const QVariantList &values)
{
    auto row = m_rows.find(key);
    // A row not held cannot be patched, so it is read back from the database.
    if (!isRead() || row == m_rows.end()) {
        reread(db, {key});
        return;
    }
    QVariantList now = *row;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const int index = m_columns.indexOf(columns.at(i).toLower());
        // An index below m_keyColumns covers both a column the statement does not show (-1) and a
        // key column, whose write would change the key; an ambiguous name is read back too.
        if (index < m_keyColumns || m_columns.count(columns.at(i).toLower()) != 1) {
            reread(db, {key});
            return;
        }
        now[index] = values.value(i);
    }
    *row = now;
    // A later comparison finds the row unchanged only if the database reads the written values
    // back as the same comparable text.
    m_stamps.insert(key, stampOf(now));
}

QStringList ShownRows::changedSince(KdDatabase &db, const QStringList &keys) const
{
    requireRead();
    if (keys.isEmpty())
        return {};
    // A key absent both then and now gives two empty stamps and counts as unchanged; a stored
    // stamp is never empty, so gone or new rows differ.
    const QHash<QString, QByteArray> now = readStamps(db, keys);
    QStringList changed;
    for (const QString &key : keys)
        if (now.value(key) != m_stamps.value(key))
            changed << key;
    return changed;
}

bool ShownRows::changedSinceTaking(KdDatabase &db, const QString &key, KdRowLock lock) const
{
    requireRead();
    // One narrowed statement both reads and takes the row.
    return readStamps(db, {key}, nullptr, KdLockClause(db, lock)).value(key) != m_stamps.value(key);
}

QStringList ShownRows::changedSince(KdDatabase &db) const
{
    requireRead();
    const QHash<QString, QByteArray> now = readStamps(db);
    QStringList changed;
    // First the rows changed or gone, then the rows that newly appeared; the result is sorted, not
    // in read order.
    for (auto it = m_stamps.cbegin(); it != m_stamps.cend(); ++it)
        if (now.value(it.key()) != it.value())
            changed << it.key();
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!m_stamps.contains(it.key()))
            changed << it.key();
    changed.sort();
    return changed;
}
