#include "reports/glchecks.h"

#include "common/enginecontext.h"
#include "kit/kddatabase.h"
#include "reports/subjectsql.h"

namespace {

// The subject and counterparty condition on a general-ledger table.
QString subjectAndCounterparty(EngineContext &ctx, const QString &subject, const QString &counterparty,
                               QVariantList &params)
{
    QString sql;
    if (SubjSql::isLeafSubject(ctx, subject)) {
        sql = QStringLiteral("ccode = ?");
        params << subject;
    } else {
        sql = QStringLiteral("ccode LIKE ? ESCAPE '!'");
        params << SubjSql::prefixPattern(subject);
    }
    sql += ctx.isReceivables() ? QStringLiteral(" AND ccus_id = ?") : QStringLiteral(" AND csup_id = ?");
    params << counterparty;
    return sql;
}

} // namespace

bool HasAccassBalance(EngineContext &ctx, const QString &subject, const QString &counterparty, int period)
{
    QVariantList params;
    const QString where = subjectAndCounterparty(ctx, subject, counterparty, params);
    params << period;
    return ctx.db
        .Scalar(QStringLiteral("SELECT 1 FROM GL_accass WHERE %1 AND iperiod = ?"
                               " AND (mb <> 0 OR mb_f <> 0 OR nb_s <> 0) LIMIT 1")
                    .arg(where),
                params)
        .isValid();
}

bool HasGLVouchLines(EngineContext &ctx, const QString &subject, const QString &counterparty, int period)
{
    QVariantList params;
    const QString where = subjectAndCounterparty(ctx, subject, counterparty, params);
    params << period;
    return ctx.db
        .Scalar(QStringLiteral("SELECT 1 FROM GL_accvouch WHERE %1 AND iperiod >= ? AND (ibook = 1 OR cbook IS NOT NULL)"
                               " AND (iflag IS NULL OR iflag = 2) LIMIT 1")
                    .arg(where),
                params)
        .isValid();
}
