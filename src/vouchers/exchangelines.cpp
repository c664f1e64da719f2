/*
 * Builds the voucher lines of three kinds of operation from the operation's stored detail rows,
 * and looks up the subject a source document carries in its header. Each builder loads the rows
 * with LoadOperationRows and turns each row into a clsFL numbered from 1 through NewLine and
 * FillFromRow. It then picks and validates the line's subject code, sets edit flags and appends
 * the line to `lines`. The exchange builder follows the rows with gain-and-loss lines that balance
 * them. The merge builder works out a rate that is missing, and the red-blue builder books each
 * row on one side chosen by whether the context is receivables.
 */
#include "detailrows.h"
#include "linebuilders.h"

#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchkinds.h"

// Looks up the subject code and item on a document's header, choosing the table by where `type`
// falls in plain string order. "01"-"06" reads purchase bills, "26"-"29" sale bills, "R0"-"R9" or
// "P0"-"P9" Ap_Vouch, and "48"-"49" Ap_CloseBill rows of the context's cFlag. It returns empty for
// any other type or when no row matches.
QString GetDocKmCode(EngineContext &ctx, const QString &type, const QString &id, QString &itemClass, QString &itemCode)
{
    // Cleared first so that the caller's item fields are empty on every early return.
    itemClass.clear();
    itemCode.clear();
    const auto within = [&type](const char *from, const char *to) {
        return type >= QLatin1String(from) && type <= QLatin1String(to);
    };
    KdReader r;
    if (within("01", "06"))
        r = ctx.db.Query(QStringLiteral("SELECT cHeadCode, cItem_Class, cItemCode FROM PurBillVouch"
                                        " WHERE cPBVBillType = ? AND cPBVCode = ?"),
                         {type, id});
    else if (within("26", "29"))
        r = ctx.db.Query(QStringLiteral("SELECT cHeadCode, cItem_Class, cItemCode FROM SaleBillVouch"
                                        " WHERE cVouchType = ? AND cSBVCode = ?"),
                         {type, id});
    else if (within("R0", "R9") || within("P0", "P9"))
        r = ctx.db.Query(QStringLiteral("SELECT cCode, cItem_Class, cItemCode FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"),
                         {type, id});
    else if (within("48", "49"))
        r = ctx.db.Query(QStringLiteral("SELECT cPreCode, cItem_Class, cItemCode FROM Ap_CloseBill"
                                        " WHERE cVouchType = ? AND cVouchID = ? AND cFlag = ?"),
                         {type, id, ctx.values().cFlag});
    else
        return {};
    if (!r.Next())
        return {};
    itemClass = NullToEmpty(r.Value(1));
    itemCode = NullToEmpty(r.Value(2));
    return NullToEmpty(r.Value(0));
}

namespace {

// A line numbered `inid`, filled from a detail row and carrying the row's local and foreign
// amounts on the sides the row books them.
clsFL rowLine(EngineContext &ctx, const clsZD &request, long inid, const DetailRow &row)
{
    clsFL line = NewLine(request, inid);
    FillFromRow(ctx, line, row);
    line.md = row.amount("iDAmount");
    line.mc = row.amount("iCAmount");
    line.md_f = row.amount("iDAmount_f");
    line.mc_f = row.amount("iCAmount_f");
    return line;
}

// The rate of a merged row booked without one, from its own amounts.
double rateFromAmounts(const EngineContext &ctx, const clsFL &line, const QString &currency)
{
    // Takes whichever side is booked. For example, debit 0, credit 700 and foreign credit 100 give
    // 700 and 100, so the rate is 7 when GetExchBCal returns true and 100/700 otherwise. The
    // result is zero when either amount is zero, so there is no division by zero.
    const Money local = line.md.isZero() ? line.mc : line.md;
    const Money foreign = line.md_f.isZero() ? line.mc_f : line.md_f;
    if (local.isZero() || foreign.isZero())
        return 0;
    return GetExchBCal(ctx, currency) ? local.toDouble() / foreign.toDouble() : foreign.toDouble() / local.toDouble();
}

} // namespace

void BuildExchangeLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    const QList<DetailRow> rows = LoadOperationRows(ctx, request.cProcStyle, request.cCancelNo, true, true);
    BasicSubjRec basic;
    LoadInputCode(ctx, basic);
    const QString gainLoss = basic.Setting(QStringLiteral("02"));
    Money debit, credit;
    long inid = 0;
    FLEditFlags rowFlags;
    GetFLEditFlags(ctx, QStringLiteral("9M"), QStringLiteral("AR"), rowFlags);
    // Each row becomes one line with its own amounts, and the totals of both sides are summed to
    // balance them below.
    for (const DetailRow &row : rows) {
        clsFL line = rowLine(ctx, request, ++inid, row);
        QString code;
        // Prepayment rows take the prepayment subject. Other rows take the subject on their
        // document's header, or the party's control subject when the header has none.
        if (row.prepay()) {
            code = GetPreCode(ctx, row.text("cDwCode"), row.text("cexch_name"));
        } else {
            code = GetDocKmCode(ctx, row.text("cVouchType"), row.text("cVouchID"), line.cItem_Class, line.citem_id);
            if (code.isEmpty())
                code = GetCtrlCode(ctx, row.text("cDwCode"), row.text("cexch_name"));
        }
        line.cCode = GetValidCtrlCode(ctx, code);
        // The rate the items were revalued at, also for the local currency.
        line.nfrat = row.number("iExchRate");
        line.doutdate = row.date("dRegDate");
        SetFLEditFlags(line, rowFlags);
        lines.AddFL(line);
        debit += row.amount("iDAmount");
        credit += row.amount("iCAmount");
    }
    // Checked after the loop, which does nothing for no rows, because the balancing lines copy
    // their fields from the last row.
    if (rows.isEmpty())
        return;

    const DetailRow &last = rows.constLast();
    FLEditFlags flags;
    // Balancing lines take the "KZ" edit flags, while the rows take "AR".
    GetFLEditFlags(ctx, QStringLiteral("9M"), QStringLiteral("KZ"), flags);
    // Balances the rows on the gain-and-loss subject: the rows' debit total goes on a credit line
    // and their credit total on a debit line, each skipped when zero. Rows totalling debit 120 and
    // credit 80 are followed by a credit line of 120 and a debit line of 80.
    for (const bool onCredit : {true, false}) {
        const Money amount = onCredit ? debit : credit;
        if (amount.isZero())
            continue;
        clsFL line = NewLine(request, ++inid);
        FillFromRow(ctx, line, last);
        line.doutdate = last.date("dRegDate");
        line.cCode = gainLoss;
        (onCredit ? line.mc : line.md) = amount;
        line.nfrat = 0;
        line.cDigest = QStringLiteral("汇兑损益");
        // Balancing lines point at no source row: the table and field are cleared and the bill id
        // is "0".
        line.cTableName.clear();
        line.cFieldName.clear();
        line.iBillno_id = QStringLiteral("0");
        SetFLEditFlags(line, flags);
        lines.AddFL(line);
    }
}

void BuildMergeLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    FLEditFlags flags;
    GetFLEditFlags(ctx, QStringLiteral("BZ"), QStringLiteral("AR"), flags);
    // The "BZ" flags, with their code control set to the context's side.
    flags.ccodecontrol = ctx.values().cFlag;
    long inid = 0;
    for (const DetailRow &row : LoadOperationRows(ctx, request.cProcStyle, request.cCancelNo, true, true)) {
        clsFL line = rowLine(ctx, request, ++inid, row);
        QString code = row.text("cCode");
        // A row with no subject of its own takes the prepayment subject when its document type
        // begins with "4", and the party's control subject otherwise.
        if (code.isEmpty()) {
            code = row.text("cVouchType").startsWith(QLatin1Char('4'))
                       ? GetPreCode(ctx, row.text("cDwCode"), row.text("cexch_name"))
                       : GetCtrlCode(ctx, row.text("cDwCode"), row.text("cexch_name"));
        }
        line.cCode = GetValidCtrlCode(ctx, code);
        line.nd_s = row.number("iDAmount_s");
        line.nc_s = row.number("iCAmount_s");
        line.doutdate = row.date("dRegDate");
        line.cItem_Class = row.text("cItem_Class");
        line.citem_id = row.text("cItemCode");
        const QString currency = row.text("cexch_name");
        // Local currency books no rate, and a foreign row stored with rate 0 gets one worked out
        // from its own amounts.
        if (currency == ctx.values().cLocalExchName)
            line.nfrat = 0;
        else if (row.number("iExchRate") == 0)
            line.nfrat = rateFromAmounts(ctx, line, currency);
        else
            line.nfrat = row.number("iExchRate");
        SetFLEditFlags(line, flags);
        lines.AddFL(line);
    }
}

void BuildRedBlueLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    // Receivables book only each row's debit amounts, and otherwise only its credit amounts. The
    // quantities of both sides are copied either way.
    const bool receivables = ctx.isReceivables();
    long inid = 0;
    for (const DetailRow &row : LoadOperationRows(ctx, request.cProcStyle, request.cCancelNo)) {
        const QString type = row.text("cVouchType");
        FLEditFlags flags;
        // Edit flags are taken per row, keyed by that row's own document type.
        GetFLEditFlags(ctx, type, ctx.values().cFlag, flags);
        clsFL line = NewLine(request, ++inid);
        FillFromRow(ctx, line, row);
        line.cCode = GetValidCtrlCode(
            ctx, OwnSideDocumentSubject(ctx, type, row.text("cVouchID"), row.text("cDwCode"), row.text("cexch_name")));
        if (receivables) {
            line.md = row.amount("iDAmount");
            line.md_f = row.amount("iDAmount_f");
        } else {
            line.mc = row.amount("iCAmount");
            line.mc_f = row.amount("iCAmount_f");
        }
        line.nc_s = row.number("iCAmount_s");
        line.nd_s = row.number("iDAmount_s");
        // Dated by the document date, where the other builders use the registration date.
        line.doutdate = row.date("dVouchDate");
        SetFLEditFlags(line, flags);
        lines.AddFL(line);
    }
}
