#include "kit/kdrowlocks.h"

#include "kit/kddatabase.h"

void KdTakeRowsInKeyOrder(KdDatabase &db, const QString &table, const QString &key, const QString &keys,
                          const QVariantList &params)
{
    if (db.Engine() != SqlEngine::PostgreSQL)
        return;
    // The sort runs below the lock: the rows are taken as it hands them on.
    // Taken with each document a run writes: parsed once per connection.
    db.KeptStatement(QStringLiteral("SELECT %2 FROM %1 WHERE %2 IN (%3) ORDER BY %2 FOR UPDATE").arg(table, key, keys))
        .Execute(params);
}

QString KdLockClause(KdDatabase &db, KdRowLock lock)
{
    if (db.Engine() != SqlEngine::PostgreSQL)
        return {};
    return lock == KdRowLock::Share ? QStringLiteral(" FOR SHARE") : QStringLiteral(" FOR UPDATE");
}
