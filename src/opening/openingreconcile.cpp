/*
 * Builds, for each leaf subject the side controls, the side's opening balance from the subsidiary
 * ledger next to the general ledger's balance for the module's first month, followed by one total
 * row. Two hashes keyed by subject code are filled first, one per source. The subject list from
 * Code then drives the output, so amounts under a code missing from that list never appear.
 */
#include "opening/openingreconcile.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"

#include <QHash>

namespace {

// The local and foreign amount of one subject from one source. A code absent from a hash yields a
// default-constructed Pair.
struct Pair
{
    Money local, foreign;
};

} // namespace

QVector<ReconcileRow> ReconcileOpening(const EngineContext &ctx)
{
    const bool ar = ctx.isReceivables();
    const QString side = ctx.values().cFlag;

    // The ledger's opening rows, signed in the side's direction.
    QHash<QString, Pair> ledger;
    // Receivables net debit less credit and payables net credit less debit, so each side's normal
    // balance comes out positive. The alias changes with the side, and `column` picks it back up
    // when reading.
    const QString ledgerSql =
        ar ? QStringLiteral("SELECT cCode, SUM(iDAmount - iCAmount) AS iDAmount, SUM(iDAmount_f - iCAmount_f) AS iDAmount_f")
           : QStringLiteral("SELECT cCode, SUM(iCAmount - iDAmount) AS iCAmount, SUM(iCAmount_f - iDAmount_f) AS iCAmount_f");
    const QString column = ar ? QStringLiteral("iDAmount") : QStringLiteral("iCAmount");
    // Only opening rows of the session's side count (iSignSeq 0 and iPeriod 0), summed per
    // subject.
    for (KdReader r = ctx.db.Query(ledgerSql + QStringLiteral(" FROM Ap_Detail WHERE iSignSeq = 0 AND iPeriod = 0"
                                                              " AND cFlag = ? GROUP BY cCode"),
                                   {side});
         r.Next();)
        ledger.insert(r.Text(QStringLiteral("cCode")), {r.Amount(column), r.Amount(column + QStringLiteral("_f"))});

    // The general ledger's balances of the module's first month; a balance
    // without a currency is its own foreign amount.
    QHash<QString, Pair> gl;
    // Each text is spliced into "CASE WHEN cbegind_c = '借' THEN %1 END". For receivables a 借
    // balance of 100 gives 100, and a balance in the other direction gives -100. For payables the
    // signs swap.
    const QString debit = ar ? QStringLiteral("mb ELSE -mb") : QStringLiteral("-mb ELSE mb");
    const QString debitF = ar ? QStringLiteral("mb_f ELSE -mb_f") : QStringLiteral("-mb_f ELSE mb_f");
    const QString glSql = QStringLiteral(
                              "SELECT cCode, SUM(CASE WHEN cbegind_c = '借' THEN %1 END) AS mb,"
                              " SUM(CASE WHEN cExch_Name IS NULL THEN (CASE WHEN cbegind_c = '借' THEN %1 END)"
                              " ELSE (CASE WHEN cbegind_c = '借' THEN %2 END) END) AS mb_f"
                              " FROM GL_accsum WHERE iPeriod = ? GROUP BY cCode")
                              .arg(debit, debitF);
    // The period bound here is the session's iStartMonth.
    for (KdReader r = ctx.db.Query(glSql, {ctx.values().iStartMonth}); r.Next();)
        gl.insert(r.Text(QStringLiteral("cCode")), {r.Amount(QStringLiteral("mb")), r.Amount(QStringLiteral("mb_f"))});

    QVector<ReconcileRow> rows;
    // Only the local columns are added into the total, so its foreign amounts keep their default
    // value.
    ReconcileRow total;
    total.name = QStringLiteral("合计");
    total.total = true;
    // The bEnd <> 0 condition keeps leaf subjects. ORDER BY cCode fixes the row order, and the
    // total row is appended after them.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cCode, cCode_Name FROM Code WHERE cOther = ? AND bEnd <> 0"
                                                  " ORDER BY cCode"),
                                   {side});
         r.Next();) {
        ReconcileRow row;
        row.code = r.Text(QStringLiteral("cCode"));
        row.name = r.Text(QStringLiteral("cCode_Name"));
        const Pair own = ledger.value(row.code);
        const Pair general = gl.value(row.code);
        row.ledger = own.local;
        row.ledger_f = own.foreign;
        row.gl = general.local;
        row.gl_f = general.foreign;
        total.ledger += row.ledger;
        total.gl += row.gl;
        rows.append(row);
    }
    rows.append(total);
    return rows;
}
