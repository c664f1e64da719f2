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
    if (m_tables.contains(table.toLower()))
        run();
    m_tables << table.toLower();
    m_statements << sql;
    m_params += params;
}

KdReader JoinedWrites::query(const QString &sql, const QVariantList &params)
{
    if (m_statements.isEmpty())
        return KeptQuery(m_ctx, sql, params);
    const QString text = joined(sql);
    const QVariantList all = m_params + params;
    m_tables.clear();
    m_statements.clear();
    m_params.clear();
    return KeptQuery(m_ctx, text, all);
}

void JoinedWrites::run()
{
    if (m_statements.isEmpty())
        return;
    const QString last = m_statements.takeLast();
    const QString text = joined(last);
    const QVariantList all = m_params;
    m_tables.clear();
    m_statements.clear();
    m_params.clear();
    KeptExecute(m_ctx, text, all);
}

// "WITH w1 AS (<first>), w2 AS (<second>) <last>": the values follow the
// placeholders in the order of the text.
QString JoinedWrites::joined(const QString &last) const
{
    if (m_statements.isEmpty())
        return last;
    QStringList parts;
    for (qsizetype i = 0; i < m_statements.size(); ++i)
        parts << QStringLiteral("w%1 AS (%2)").arg(i + 1).arg(m_statements.at(i));
    return QStringLiteral("WITH %1 %2").arg(parts.join(QStringLiteral(", ")), last);
}
