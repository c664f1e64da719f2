/*
 * Answers two existence questions about the general ledger for one subject and one counterparty.
 * Each public test builds a condition from the subject and the side's counterparty column, adds
 * its own period and amount condition, and asks the database for at most one row. A row exists
 * when the scalar comes back valid.
 */
#include "reports/glchecks.h"

#include "common/enginecontext.h"
#include "kit/kddatabase.h"
#include "reports/subjectsql.h"
#include "kit/kdlike.h"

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
        params << KdLikePrefix(subject);
    }
    // The counterparty column follows the side: ccus_id on receivables, csup_id otherwise. Its
    // value goes in after the subject's so the placeholders stay in order.
    sql += ctx.isReceivables() ? QStringLiteral(" AND ccus_id = ?") : QStringLiteral(" AND csup_id = ?");
    params << counterparty;
    return sql;
}

// Is there a row of `table` for the subject and counterparty that meets
// `more`, whose values are `moreValues`?
bool anyRow(EngineContext &ctx, const QString &table, const QString &subject, const QString &counterparty,
            const QString &more, const QVariantList &moreValues)
{
    QVariantList params;
    const QString where = subjectAndCounterparty(ctx, subject, counterparty, params);
    // The extra values go last because `more` is appended after `where` in the statement text.
    params << moreValues;
    return ctx.db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2%3 LIMIT 1").arg(table, where, more), params).isValid();
}

} // namespace

bool HasAccassBalance(EngineContext &ctx, const QString &subject, const QString &counterparty, int period)
{
    return anyRow(ctx, QStringLiteral("GL_accass"), subject, counterparty,
                  QStringLiteral(" AND iperiod = ? AND (mb <> 0 OR mb_f <> 0 OR nb_s <> 0)"), {period});
}

bool HasGLVouchLines(EngineContext &ctx, const QString &subject, const QString &counterparty, int period)
{
    return anyRow(ctx, QStringLiteral("GL_accvouch"), subject, counterparty,
                  QStringLiteral(" AND iperiod >= ? AND (ibook = 1 OR COALESCE(cbook, '') <> '') AND (iflag IS NULL OR iflag = 2)"),
                  {period});
}
