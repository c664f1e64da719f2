#pragma once

#include "kit/kddatabase.h"

#include <QList>
#include <QString>
#include <utility>

// The plan of a large one-off statement on PostgreSQL. Each skips JIT
// compiling, which costs more than it saves on a statement run once. With
// `HashGroups` it gets the memory to hash its groups in memory where the
// server's default would sort them on disk (a sum per subject and vendor
// with many columns). With `IndexOrder` it groups the rows in the order an
// index gives them, neither hashed nor sorted: no memory per group, and
// the first groups reach the reader while the server still reads the rest.
// SQLite has nothing to set.
enum class KdPlan { ServerDefault, HashGroups, IndexOrder };

// The transaction of a report's large read statements, with the settings
// of `plan`. They end with the transaction, so it must be the outermost
// one. Rolls back unless committed.
class KdReportTransaction
{
public:
    explicit KdReportTransaction(KdDatabase &db, KdPlan plan = KdPlan::ServerDefault);
    void commit() { m_transaction.commit(); }

private:
    KdTransaction m_transaction;
};

// The settings of `plan` for the statements run while it lives, inside a
// transaction that goes on after them: the settings it found come back
// when it ends.
class KdPlanScope
{
public:
    KdPlanScope(KdDatabase &db, KdPlan plan);
    ~KdPlanScope();
    KdPlanScope(const KdPlanScope &) = delete;
    KdPlanScope &operator=(const KdPlanScope &) = delete;

private:
    KdDatabase &m_db;
    QList<std::pair<QString, QString>> m_found;
};
