/*
 * Builds the settlement query's filter, keeps the query's three write-off boxes consistent, and
 * loads and saves the repair list of settlements that lack a write-off person. The filter starts
 * from the common conditions and is narrowed by the boxes. WriteOffBoxes::toggle is called once
 * per change and adjusts the other boxes. Rows from LoadCancelManRepair are edited by the user and
 * handed back to SaveCancelManRepair, which writes only the rows still without a person.
 */
#include "settlement/jsdquery.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"

QueryFilter SettlementQueryFilter(const SettlementConditions &c)
{
    // iPayForOther below 2 leaves out the split rows. Every later condition is appended to this
    // clause.
    QueryFilter f{QStringLiteral(" WHERE iPayForOther < 2"), {}};
    AppendCommonConditions(f, c, QStringLiteral("cCancelMan"));
    // When both write-off boxes are ticked, or neither is, no write-off condition is added and
    // both kinds are listed.
    if (c.writtenOff && !c.open)
        f.add(QStringLiteral("COALESCE(cCancelMan, '') <> ''"));
    if (c.open && !c.writtenOff)
        f.add(QStringLiteral("COALESCE(cCancelMan, '') = '' AND bPrepay = 0"));
    // Prepay adds its own condition on top of whichever write-off narrowing applies.
    if (c.prepay)
        f.add(QStringLiteral("bPrepay = 1"));
    if (!c.cSSCode.isEmpty())
        f.add(QStringLiteral("cSSCode = ?"), {c.cSSCode});
    return f;
}

// Example: ticking Prepay sets open false and writtenOff true, so the filter lists only
// written-off prepayments. Unticking WrittenOff forces open back on, and unticking Open forces
// writtenOff back on.
void WriteOffBoxes::toggle(Box box, bool ticked)
{
    switch (box) {
    case WrittenOff:
        writtenOff = ticked;
        if (!ticked)
            open = true;
        break;
    case Open:
        open = ticked;
        if (ticked)
            prepay = false;
        else
            writtenOff = true;
        break;
    case Prepay:
        prepay = ticked;
        if (ticked) {
            open = false;
            writtenOff = true;
        }
        break;
    }
}

QList<CancelManRow> LoadCancelManRepair(const EngineContext &ctx)
{
    QList<CancelManRow> rows;
    KdReader r = ctx.db.Query(
        QStringLiteral("SELECT Auto_ID, cVouchType, cVouchID, cCancelMan, iAmount, iRAmount FROM Ap_CloseBill"
                       " WHERE cFlag = ? AND COALESCE(cCancelMan, '') = '' AND (bPrepay = 1 OR iRAmount < iAmount)"
                       " ORDER BY Auto_ID"),
        {ctx.values().cFlag});
    while (r.Next()) {
        CancelManRow row;
        row.autoId = r.Long(QStringLiteral("Auto_ID"));
        row.cVouchType = r.Text(QStringLiteral("cVouchType"));
        row.cVouchID = r.Text(QStringLiteral("cVouchID"));
        row.cCancelMan = r.Text(QStringLiteral("cCancelMan"));
        row.iAmount = r.Amount(QStringLiteral("iAmount"));
        row.iRAmount = r.Amount(QStringLiteral("iRAmount"));
        rows << row;
    }
    // The reader is released before the type names are looked up, so those lookups run after the
    // result set is done.
    r = KdReader();
    for (CancelManRow &row : rows)
        row.cTypeName = GetVouchTypeName(ctx, row.cVouchType, 0);
    return rows;
}

QList<CancelManRow> SaveCancelManRepair(const EngineContext &ctx, const QList<CancelManRow> &changed)
{
    QList<CancelManRow> kept;
    KdTransaction transaction(ctx.db);
    for (const CancelManRow &row : changed) {
        // The COALESCE condition turns the update into a no-op for a row that got a person after
        // it was loaded. A blank person is written as a null string.
        const int written =
            ctx.db.Execute(QStringLiteral("UPDATE Ap_CloseBill SET cCancelMan = ? WHERE Auto_ID = ?"
                                          " AND cFlag = ? AND COALESCE(cCancelMan, '') = ''"),
                           {row.cCancelMan.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                               : QVariant(row.cCancelMan.trimmed()),
                            row.autoId, ctx.values().cFlag});
        // A row that was written is not reported back.
        if (written > 0)
            continue;
        CancelManRow now = row;
        // For a row that was not written, this reads the person it holds now. A deleted row gives
        // an invalid value, which becomes an empty string.
        now.cCancelMan = ctx.db.Scalar(QStringLiteral("SELECT cCancelMan FROM Ap_CloseBill WHERE Auto_ID = ?"),
                                       {row.autoId})
                             .toString();
        kept << now;
    }
    // All the rows' updates commit together.
    transaction.commit();
    return kept;
}
