#pragma once

#include "common/enginecontext.h"
#include "kit/kddatabase.h"

#include <functional>

// A voucher run repeats the same few statements for every line and every
// voucher it saves: each is prepared once per connection and kept.
inline int KeptExecute(EngineContext &ctx, const QString &sql, const QVariantList &params = {})
{
    return ctx.db.KeptStatement(sql).Execute(params);
}

inline KdReader KeptQuery(EngineContext &ctx, const QString &sql, const QVariantList &params = {})
{
    return ctx.db.KeptStatement(sql).Query(params);
}

inline QVariant KeptScalar(EngineContext &ctx, const QString &sql, const QVariantList &params = {})
{
    return ctx.db.KeptStatement(sql).Scalar(params);
}

// "column IN (...)" over the texts of a text column, their values added to
// `params`. On PostgreSQL they go as one JSON parameter: the planner weighs
// each element of a list against the column's statistics, dearer with
// hundreds of them than the read itself.
QString InTexts(const EngineContext &ctx, const QString &column, const QVariantList &texts, QVariantList &params);

// The writes of one voucher save, each to one table and reading no other.
// On PostgreSQL they wait and go together as one statement (data-modifying
// WITH), a round trip for many; the statements of one WITH see none of each
// other's rows, so a write to a table one of them writes sends those first.
// On SQLite each runs at once: there is no round trip to save.
class JoinedWrites
{
public:
    explicit JoinedWrites(EngineContext &ctx) : m_ctx(ctx), m_join(ctx.db.Engine() == SqlEngine::PostgreSQL) {}

    // Whether the writes wait (PostgreSQL) or run at once.
    bool joins() const { return m_join; }
    // From now on a write to a table written already waits too, for a
    // statement of its own after the others: the next query goes with the
    // first of them and sees the rows as they stood before them all.
    void hold() { m_holding = true; }

    void execute(const QString &table, const QString &sql, const QVariantList &params);
    // A read of tables none of the waiting writes touches, sent with them;
    // held, one that sees those tables as they were before the writes.
    // Where a lead waits, its columns ride on each row (see lead()).
    KdReader query(const QString &sql, const QVariantList &params);
    // Sends what waits.
    void run();

    // A one-row read that goes first, with the first writes sent: the text
    // "(SELECT c FROM n)" in them stands for its column c. The statement
    // that carries it comes from `prepare`, which may plan it afresh. Joins
    // only.
    void lead(const QString &sql, const QVariantList &params, std::function<KdStatement(const QString &)> prepare);
    // Takes the lead's columns (after the read's own) of a row that query()
    // returned; false for the row that only carries them.
    bool takeLead(const KdReader &r);
    // The lead's values once it has been read, else empty.
    const QVariantList &led() const { return m_led; }

private:
    // Writes to distinct tables, one statement.
    struct Group
    {
        QStringList tables;   // lower case
        QStringList statements;
        QVariantList params;
    };
    static QString joined(const QStringList &statements, const QString &last);
    // The first writes with the lead before them and `last` after.
    KdReader sendLead(const Group &first, const QString &last, const QVariantList &params);

    EngineContext &m_ctx;
    bool m_join;
    bool m_holding = false;
    QList<Group> m_groups;
    QString m_lead;
    QVariantList m_leadParams;
    std::function<KdStatement(const QString &)> m_prepare;
    int m_leadColumns = 0;
    QVariantList m_led;
};
