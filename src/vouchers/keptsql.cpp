#include "keptsql.h"

#include <QJsonArray>
#include <QJsonDocument>

QString InTexts(const EngineContext &ctx, const QString &column, const QVariantList &texts, QVariantList &params)
{
    if (ctx.db.Engine() != SqlEngine::PostgreSQL) {
        params += texts;
        return QStringLiteral("%1 IN (%2)").arg(column, KdPlaceholders(texts.size()));
    }
    params << QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(texts)).toJson(QJsonDocument::Compact));
    return QStringLiteral("%1 IN (SELECT CAST(e AS citext) FROM json_array_elements_text(CAST(? AS json)) AS j(e))").arg(column);
}

void JoinedWrites::execute(const QString &table, const QString &sql, const QVariantList &params)
{
    if (!m_join) {
        KeptExecute(m_ctx, sql, params);
        return;
    }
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
    const Group first = m_groups.takeFirst();
    return KeptQuery(m_ctx, joined(first.statements, sql), first.params + params);
}

void JoinedWrites::run()
{
    while (!m_groups.isEmpty()) {
        Group group = m_groups.takeFirst();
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
