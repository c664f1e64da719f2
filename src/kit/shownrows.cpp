#include "kit/shownrows.h"

#include "kit/kddatabase.h"
#include "kit/money.h"

namespace {

const QChar kKeySeparator(0x1f);

} // namespace

QByteArray ComparableText(const QVariant &value)
{
    if (value.isNull())
        return QByteArrayLiteral("\x01");
    if (value.metaType() == QMetaType::fromType<Money>())
        return QByteArray::number(qlonglong(value.value<Money>().units()));
    return value.toString().toUtf8();
}

QString ShownRows::keyOf(const QVariantList &values)
{
    QStringList parts;
    for (const QVariant &v : values)
        parts << v.toString().trimmed();
    return parts.join(kKeySeparator);
}

QString ShownRows::changedText(const QString &what)
{
    return QStringLiteral("%1在您打开此窗口后已被其他人修改，本次没有保存，请重新打开后再修改。").arg(what);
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
    clear();
    m_sql = sql;
    m_params = params;
    m_keyColumns = qMax(1, keyColumns);
    m_stamps = readStamps(db, &m_rows, &m_columns, &m_order);
}

QVariant ShownRows::value(const QString &key, const QString &column) const
{
    const int index = m_columns.indexOf(column.toLower());
    const auto row = m_rows.constFind(key);
    if (index < 0 || row == m_rows.cend())
        return {};
    return row->value(index);
}

QHash<QString, QByteArray> ShownRows::readStamps(KdDatabase &db, QHash<QString, QVariantList> *rows,
                                                 QStringList *columns, QStringList *order) const
{
    QHash<QString, QByteArray> stamps;
    KdReader r = db.Query(m_sql, m_params);
    for (int i = 0; columns && i < r.FieldCount(); ++i)
        *columns << r.FieldName(i).toLower();
    while (r.Next()) {
        QVariantList values;
        QByteArray stamp;
        for (int i = 0; i < r.FieldCount(); ++i) {
            values << r.Value(i);
            stamp += ComparableText(values.last()) + '\x1f';
        }
        const QString key = keyOf(values.mid(0, m_keyColumns));
        if (order && !stamps.contains(key))
            *order << key;
        stamps.insert(key, stamp);
        if (rows)
            rows->insert(key, values);
    }
    return stamps;
}

void ShownRows::reread(KdDatabase &db, const QStringList &keys)
{
    if (!isRead() || keys.isEmpty())
        return;
    QHash<QString, QVariantList> rows;
    const QHash<QString, QByteArray> now = readStamps(db, &rows);
    for (const QString &key : keys) {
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

QStringList ShownRows::changedSince(KdDatabase &db, const QStringList &keys) const
{
    if (!isRead() || keys.isEmpty())
        return {};
    const QHash<QString, QByteArray> now = readStamps(db);
    QStringList changed;
    for (const QString &key : keys)
        if (now.value(key) != m_stamps.value(key))
            changed << key;
    return changed;
}

QStringList ShownRows::changedSince(KdDatabase &db) const
{
    if (!isRead())
        return {};
    const QHash<QString, QByteArray> now = readStamps(db);
    QStringList changed;
    for (auto it = m_stamps.cbegin(); it != m_stamps.cend(); ++it)
        if (now.value(it.key()) != it.value())
            changed << it.key();
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!m_stamps.contains(it.key()))
            changed << it.key();
    changed.sort();
    return changed;
}
