/*
 * Draws blocks of ids for four document tables from a per-key counter in the KdIdGen table. GetId
 * resolves the key to its table and column. It then opens a transaction, creates the counter row
 * if missing, and raises the counter above both its own value and the table's current largest id.
 * Finally it reads the counter back, commits, and returns the first id of the block.
 */
#include "kit/kdidgen.h"

#include "kit/kddatabase.h"
#include "kit/kderror.h"

namespace {

struct IdTable
{
    const char *key;
    const char *table;
    const char *column;
};

// Table and column names are spliced into SQL text, so only these entries can reach the
// statements.
constexpr IdTable idTables[] = {
    {"PurBill", "PurBillVouch", "PBVID"},
    {"PurBills", "PurBillVouchs", "ID"},
    {"BillVouch", "SaleBillVouch", "SBVID"},
    {"BillVouchs", "SaleBillVouchs", "AutoID"},
};

const IdTable &idTableOf(const QString &key)
{
    for (const IdTable &t : idTables) {
        if (key.compare(QLatin1String(t.key), Qt::CaseInsensitive) == 0)
            return t;
    }
    // An unknown key throws before any statement or transaction starts.
    throw KdError(QStringLiteral("没有编号表“%1”。").arg(key));
}

} // namespace

void KdIdGen::GetId(KdDatabase &db, const QString &tableKey, int count, qint64 &id)
{
    const IdTable &t = idTableOf(tableKey);
    // The table's spelling is used, so "purbill" and "PurBill" share one counter row.
    const QString key = QLatin1String(t.key);
    // A count of 0 or less still reserves one id.
    const qint64 reserve = std::max(count, 1);
    const QString largest = QStringLiteral("(SELECT COALESCE(MAX(%1), 0) FROM %2)")
                                .arg(QLatin1String(t.column), QLatin1String(t.table));
    KdTransaction transaction(db);
    // DO NOTHING keeps an existing counter untouched; only a first draw for the key starts it at
    // 0.
    db.Execute(QStringLiteral("INSERT INTO KdIdGen (cTableKey, iLastId) VALUES (?, 0) "
                              "ON CONFLICT (cTableKey) DO NOTHING"),
               {key});
    // One statement reads and raises the counter: the row lock (PostgreSQL)
    // or the write lock (SQLite) keeps every other drawer out meanwhile.
    db.Execute(QStringLiteral("UPDATE KdIdGen SET iLastId = CASE WHEN iLastId >= %1 THEN iLastId ELSE %1 END + ? "
                              "WHERE cTableKey = ?")
                   .arg(largest),
               {reserve, key});
    // Read inside the same transaction, so it sees the value this transaction just wrote.
    const qint64 last = db.Scalar(QStringLiteral("SELECT iLastId FROM KdIdGen WHERE cTableKey = ?"), {key}).toLongLong();
    transaction.commit();
    // Counter 40, largest PBVID 45, count 3: the CASE gives 45, plus 3 stores 48, and id = 48 − 3
    // + 1 = 46, the block being 46..48.
    id = last - reserve + 1;
}
