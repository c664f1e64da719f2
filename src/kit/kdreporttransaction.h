#pragma once

#include "kit/kddatabase.h"

// The transaction of a report's large one-off read statements. On
// PostgreSQL they get the memory to hash and sort their groups in memory
// (the server's default would sort them on disk) and skip JIT compiling,
// which costs more than it saves on a statement run once. The settings end
// with the transaction; SQLite has nothing to set. Rolls back unless
// committed.
class KdReportTransaction
{
public:
    explicit KdReportTransaction(KdDatabase &db);
    void commit() { m_transaction.commit(); }

private:
    KdTransaction m_transaction;
};
