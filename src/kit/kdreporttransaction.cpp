/*
 * Sets PostgreSQL planner settings for a report's queries. settingsOf always turns jit off, then
 * adds working memory or turns off hash aggregation and sorting. setForTransaction applies all of
 * them with set_config local to the transaction. KdReportTransaction sets them on a transaction of
 * its own. KdPlanScope reads the current values first, sets the wanted ones, and puts the read
 * values back in its destructor. Neither does anything on another engine.
 */
#include "kit/kdreporttransaction.h"

#include "kit/kderror.h"

namespace {

using Settings = QList<std::pair<QString, QString>>;

Settings settingsOf(KdPlan plan)
{
    Settings settings{{QStringLiteral("jit"), QStringLiteral("off")}};
    switch (plan) {
    case KdPlan::ServerDefault:
        break;
    case KdPlan::HashGroups:
        settings.append({QStringLiteral("work_mem"), QStringLiteral("64MB")});
        break;
    case KdPlan::IndexOrder:
        settings.append({{QStringLiteral("enable_hashagg"), QStringLiteral("off")},
                         {QStringLiteral("enable_sort"), QStringLiteral("off")}});
        break;
    }
    return settings;
}

// All in one round trip, for the rest of the transaction.
void setForTransaction(KdDatabase &db, const Settings &settings)
{
    QStringList calls;
    QVariantList values;
    for (const auto &[name, value] : settings) {
        // The third argument true makes each setting local, so it ends with the transaction.
        calls << QStringLiteral("set_config(?, ?, true)");
        values << name << value;
    }
    db.Scalar(QStringLiteral("SELECT ") + calls.join(QStringLiteral(", ")), values);
}

} // namespace

// m_transaction is started by the member initialiser, so the settings below fall inside it.
KdReportTransaction::KdReportTransaction(KdDatabase &db, KdPlan plan) : m_transaction(db)
{
    if (db.Engine() == SqlEngine::PostgreSQL)
        setForTransaction(db, settingsOf(plan));
}

KdPlanScope::KdPlanScope(KdDatabase &db, KdPlan plan) : m_db(db)
{
    if (db.Engine() != SqlEngine::PostgreSQL)
        return;
    const Settings wanted = settingsOf(plan);
    QStringList reads;
    QVariantList names;
    for (const auto &setting : wanted) {
        reads << QStringLiteral("current_setting(?)");
        names << setting.first;
    }
    Settings found;
    {
        KdReader r = db.Query(QStringLiteral("SELECT ") + reads.join(QStringLiteral(", ")), names);
        // With no row, nothing is set and m_found stays empty, so the destructor does nothing.
        if (!r.Next())
            return;
        for (int i = 0; i < wanted.size(); ++i)
            found.append({wanted.at(i).first, r.Value(i).toString()});
    }
    setForTransaction(db, wanted);
    // Filled only after setForTransaction succeeded, so a failed set leaves the destructor with
    // nothing to restore.
    m_found = found;
}

KdPlanScope::~KdPlanScope()
{
    if (m_found.isEmpty())
        return;
    try {
        setForTransaction(m_db, m_found);
    } catch (const KdError &) {
        // A transaction the server ended takes its settings with it.
    }
}
