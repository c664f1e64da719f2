#include "kit/kdreporttransaction.h"

KdReportTransaction::KdReportTransaction(KdDatabase &db) : m_transaction(db)
{
    if (db.Engine() != SqlEngine::PostgreSQL)
        return;
    db.Execute(QStringLiteral("SET LOCAL work_mem = '64MB'"));
    db.Execute(QStringLiteral("SET LOCAL jit = off"));
}
