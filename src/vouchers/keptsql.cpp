/*
 * Implements the helpers of keptsql.h: an IN list over text values, and JoinedWrites. JoinedWrites
 * holds a save's writes in groups of statements to distinct tables and sends each group as one
 * WITH. execute() queues a write on PostgreSQL and runs it at once elsewhere; query() sends the
 * oldest group ahead of a read, and run() flushes the rest. A lead from lead() rides in front of
 * the first group sent, and takeLead() or run() collect its values into m_led.
 */
#include "keptsql.h"

#include <QJsonArray>
#include <QJsonDocument>

QString InTexts(const EngineContext &ctx, const QString &column, const QVariantList &texts, QVariantList &params)
{
    if (ctx.db.Engine() != SqlEngine::PostgreSQL) {
        params += texts;
        return QStringLiteral("%1 IN (%2)").arg(column, KdPlaceholders(texts.size()));
    }
    // The texts go as one compact JSON array string, which is cast back into rows of citext for
    // the comparison.
    params << QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(texts)).toJson(QJsonDocument::Compact));
    return QStringLiteral("%1 IN (SELECT CAST(e AS citext) FROM json_array_elements_text(CAST(? AS json)) AS j(e))").arg(column);
}

void JoinedWrites::execute(const QString &table, const QString &sql, const QVariantList &params)
{
    if (!m_join) {
        KeptExecute(m_ctx, sql, params);
        return;
    }
    // A new group starts when none is waiting or the last one already writes this table, since the
    // statements of one WITH cannot see each other's rows. Unless held, whatever waits is sent
    // first, so at most one group waits.
    if (m_groups.isEmpty() || m_groups.last().tables.contains(table.toLower())) {
        if (!m_holding)
            run();
        m_groups.append(Group{});
    }
    Group &group = m_groups.last();
    group.tables << table.toLower();
    group.statements << sql;
    group.params += params;
}

KdReader JoinedWrites::query(const QString &sql, const QVariantList &params)
{
    if (m_groups.isEmpty())
        return KeptQuery(m_ctx, sql, params);
    // Only the oldest group goes with the read, and any groups after it keep waiting.
    const Group first = m_groups.takeFirst();
    if (m_lead.isEmpty())
        return KeptQuery(m_ctx, joined(first.statements, sql), first.params + params);
    // The lead's row goes with every row of the read, and alone when it has
    // none; the read's columns keep their places.
    const QString read = QStringLiteral("SELECT q.*, n.* FROM n LEFT JOIN (SELECT x.*, 1 AS q_row FROM (%1) AS x) AS q ON TRUE")
                             .arg(sql);
    return sendLead(first, read, params);
}

KdReader JoinedWrites::sendLead(const Group &first, const QString &last, const QVariantList &params)
{
    const QString lead = QStringLiteral("n AS (%1)").arg(m_lead);
    QStringList parts{lead};
    for (qsizetype i = 0; i < first.statements.size(); ++i)
        parts << QStringLiteral("w%1 AS (%2)").arg(i + 1).arg(first.statements.at(i));
    // Parameters follow the text order: the lead's, then the writes', then the read's. The lead is
    // cleared afterwards so that it is sent only once.
    const QVariantList all = m_leadParams + first.params + params;
    m_lead.clear();
    return m_prepare(QStringLiteral("WITH %1 %2").arg(parts.join(QStringLiteral(", ")), last)).Query(all);
}

void JoinedWrites::lead(const QString &sql, const QVariantList &params, std::function<KdStatement(const QString &)> prepare)
{
    m_lead = sql;
    m_leadParams = params;
    m_prepare = std::move(prepare);
    m_led.clear();
}

bool JoinedWrites::takeLead(const KdReader &r)
{
    if (!m_prepare || !r.HasField(QStringLiteral("q_row")))
        return true;
    // The lead's columns follow the read's own and q_row.
    const int marker = r.FieldIndex(QStringLiteral("q_row"));
    // Lead values are taken from the first row only, because every row carries the same ones.
    if (m_led.isEmpty())
        for (int i = marker + 1; i < r.FieldCount(); ++i)
            m_led << r.Value(i);
    return !r.Value(marker).isNull();
}

void JoinedWrites::run()
{
    if (!m_lead.isEmpty() && !m_groups.isEmpty()) {
        KdReader r = sendLead(m_groups.takeFirst(), QStringLiteral("SELECT * FROM n"), {});
        if (r.Next())
            for (int i = 0; i < r.FieldCount(); ++i)
                m_led << r.Value(i);
    }
    while (!m_groups.isEmpty()) {
        Group group = m_groups.takeFirst();
        // The group's last statement becomes the main one and the others become its WITH parts; a
        // group of one is sent as it stands.
        const QString last = group.statements.takeLast();
        KeptExecute(m_ctx, joined(group.statements, last), group.params);
    }
}

// "WITH w1 AS (<first>), w2 AS (<second>) <last>": the values follow the
// placeholders in the order of the text.
QString JoinedWrites::joined(const QStringList &statements, const QString &last)
{
    if (statements.isEmpty())
        return last;
    QStringList parts;
    for (qsizetype i = 0; i < statements.size(); ++i)
        parts << QStringLiteral("w%1 AS (%2)").arg(i + 1).arg(statements.at(i));
    return QStringLiteral("WITH %1 %2").arg(parts.join(QStringLiteral(", ")), last);
}
