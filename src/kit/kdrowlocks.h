#pragma once

#include <QString>
#include <QVariantList>

class KdDatabase;

// Takes the rows of `table` whose `key` is among `keys` (a SELECT of one
// column, or a list of placeholders) for the rest of the transaction, in
// key order: two writers that take rows of one table this way before any
// other never wait on each other crosswise. SQLite's writer holds the
// whole file, so there it takes nothing.
void KdTakeRowsInKeyOrder(KdDatabase &db, const QString &table, const QString &key, const QString &keys,
                          const QVariantList &params = {});

// How a statement takes the rows it reads: shared, so that others who take
// them shared go on and only a writer of them waits; or for update, as their
// writer would.
enum class KdRowLock { Share, Update };

// " FOR SHARE" or " FOR UPDATE" to end a statement that takes the rows it
// reads; empty on SQLite, whose writer holds the whole file.
QString KdLockClause(KdDatabase &db, KdRowLock lock);
