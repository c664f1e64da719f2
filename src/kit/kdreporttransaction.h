#pragma once

#include "kit/kddatabase.h"

// The transaction of a report's large one-off read statements. On
// PostgreSQL they skip JIT compiling, which costs more than it saves on a
// statement run once. With `Memory::HashGroups` they get the memory to
// hash their groups in memory where the server's default would sort them
// on disk (a sum per subject and vendor with many columns). With
// `Memory::IndexOrder` they group the rows in the order an index gives
// them, neither hashed nor sorted: no memory per group, and the first
// groups reach the reader while the server still reads the rest. The
// settings end with the transaction, so it must be the outermost one;
// SQLite has nothing to set. Rolls back unless committed.
class KdReportTransaction
{
public:
    enum class Memory { ServerDefault, HashGroups, IndexOrder };
    explicit KdReportTransaction(KdDatabase &db, Memory memory = Memory::ServerDefault);
    void commit() { m_transaction.commit(); }

private:
    KdTransaction m_transaction;
};
