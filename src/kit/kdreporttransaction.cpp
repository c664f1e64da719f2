#include "kit/kdreporttransaction.h"

KdReportTransaction::KdReportTransaction(KdDatabase &db, Memory memory) : m_transaction(db)
{
    if (db.Engine() != SqlEngine::PostgreSQL)
        return;
    switch (memory) {
    case Memory::ServerDefault:
        db.Execute(QStringLiteral("SET LOCAL jit = off"));
        break;
    case Memory::HashGroups:
        db.Execute(QStringLiteral("SET LOCAL jit = off"));
        db.Execute(QStringLiteral("SET LOCAL work_mem = '64MB'"));
        break;
    case Memory::IndexOrder:
        // One round trip for all three.
        db.Execute(QStringLiteral("SELECT set_config('jit', 'off', true), set_config('enable_hashagg', 'off', true),"
                                  " set_config('enable_sort', 'off', true)"));
        break;
    }
}
