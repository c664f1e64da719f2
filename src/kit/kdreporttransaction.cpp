#include "kit/kdreporttransaction.h"

KdReportTransaction::KdReportTransaction(KdDatabase &db, Memory memory) : m_transaction(db)
{
    if (db.Engine() != SqlEngine::PostgreSQL)
        return;
    db.Execute(QStringLiteral("SET LOCAL jit = off"));
    if (memory == Memory::HashGroups)
        db.Execute(QStringLiteral("SET LOCAL work_mem = '64MB'"));
}
