#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

// A fixed set of distinct column names, for rows kept as maps keyed by
// them: a row's values come out of its map in the map's own key order,
// without a search of the map per column.
class ColumnOrder
{
public:
    explicit ColumnOrder(const QStringList &names) : m_names(names)
    {
        for (qsizetype i = 0; i < names.size(); ++i)
            m_order << i;
        std::sort(m_order.begin(), m_order.end(), [&](qsizetype a, qsizetype b) { return names.at(a) < names.at(b); });
    }
    qsizetype size() const { return m_names.size(); }
    qsizetype slot(const char *name) const { return m_names.indexOf(QLatin1String(name)); }

    // Appends the map's values by slot to `values`, null for a name the map
    // does not hold.
    void appendValues(const QVariantMap &map, QVariantList &values) const
    {
        const qsizetype base = values.size();
        values.resize(base + m_names.size());
        auto it = map.constBegin();
        for (const qsizetype i : m_order) {
            const QString &name = m_names.at(i);
            // Most names are in the map: equality is tested first, one
            // comparison where an ordering test would take two.
            if (it != map.constEnd() && it.key() == name) {
                values[base + i] = it.value();
                ++it;
                continue;
            }
            while (it != map.constEnd() && it.key() < name)
                ++it;
            if (it != map.constEnd() && it.key() == name) {
                values[base + i] = it.value();
                ++it;
            }
        }
    }

private:
    QStringList m_names;
    QList<qsizetype> m_order;
};
