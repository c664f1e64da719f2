/*
 * Builds the voucher lines of three bad-debt operations into a clsFLList: the provision, the
 * occurrence and the recovery. The provision reads the single Ar_BadPara row, while the occurrence
 * and the recovery read the operation rows loaded for the request's process style and cancel
 * number. Every line is made by NewLine from the request, given its edit flags by SetFLEditFlags,
 * then added. The occurrence and the recovery book their balancing amount on the subject
 * badDebtSubject finds, and a KdError stops a build that cannot be booked.
 */
#include "detailrows.h"
#include "linebuilders.h"
#include "writeback.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchkinds.h"
#include "kit/kderror.h"

namespace {

// The provision subject, else the bad-debt entry of the basic subjects.
QString badDebtSubject(EngineContext &ctx)
{
    // A non-empty provision subject is kept. Only an empty one falls back to the "05" setting of
    // the basic subjects.
    QString code = GetBadDebtSubj(ctx);
    if (code.isEmpty()) {
        BasicSubjRec basic;
        LoadInputCode(ctx, basic);
        code = basic.Setting(QStringLiteral("05"));
    }
    return code;
}

// Only one side is written: md and md_f when `debit` is true, else mc and mc_f. The other pair
// keeps what NewLine or FillFromRow left in it.
void putAmounts(clsFL &line, bool debit, Money local, Money foreign)
{
    (debit ? line.md : line.mc) = local;
    (debit ? line.md_f : line.mc_f) = foreign;
}

} // namespace

void BuildBadDebtProvisionLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    // The parameter row keeps only the last provision: its amount belongs to
    // the request only while it is that provision, recorded and not yet
    // on a voucher. Anything else stops the run rather than book a wrong
    // or a second amount.
    KdReader r = ctx.db.Query(QStringLiteral("SELECT iJtAmount, cHzCode, cDyCode, cCancelNo, dJtDate, cPZID FROM Ar_BadPara"));
    // No row at all, or a row with no dJtDate, means no provision has been run yet.
    if (!r.Next() || r.IsNull(QStringLiteral("dJtDate")))
        throw KdError(QStringLiteral("未执行坏账计提！"));
    const QString recorded = r.Text(QStringLiteral("cCancelNo"));
    // The numbers are compared only when both are non-empty, so an empty cCancelNo on either side
    // passes this check.
    if (!recorded.isEmpty() && !request.cCancelNo.isEmpty() && recorded != request.cCancelNo)
        throw KdError(QStringLiteral("坏账计提%1已被以后的计提取代，不能制单。").arg(request.cCancelNo));
    // A cPZID that is not null means this provision is already on a voucher.
    if (!r.IsNull(QStringLiteral("cPZID")))
        throw KdError(QStringLiteral("凭证已生成,不能重复制单。"));
    const Money amount = r.Amount(QStringLiteral("iJtAmount"));
    const QString codes[2] = {r.Text(QStringLiteral("cHzCode")), r.Text(QStringLiteral("cDyCode"))};
    // Every value needed has been copied out above, so the reader is replaced with an empty one
    // before the flag lookups query the database again.
    r = KdReader();

    FLEditFlags flags;
    GetFLEditFlags(ctx, QStringLiteral("9F"), ctx.values().cFlag, flags);
    // Both lines use the "9F" flags of the session's side, with code control forced to Neither.
    flags.ccodecontrol = CodeControl::Neither;
    for (int i = 0; i < 2; ++i) {
        clsFL line = NewLine(request, i + 1);
        line.cCode = codes[i];
        (i == 0 ? line.mc : line.md) = amount;
        line.doutdate = ctx.values().dLoginDate;
        line.cDigest = QStringLiteral("计提坏账准备");
        line.cTableName = QStringLiteral("AR_BadPara");
        // Together with cTableName this points both lines back at the parameter row.
        line.iBillno_id = QStringLiteral("1");
        SetFLEditFlags(line, flags);
        lines.AddFL(line);
    }
}

// Makes one credit line for each operation row on its document's subject, then one debit line on
// the bad-debt subject for the sum of those credits.
void BuildBadDebtOccurrenceLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    const QList<DetailRow> rows = LoadOperationRows(ctx, request.cProcStyle, request.cCancelNo, false);
    const QString badDebt = badDebtSubject(ctx);
    Money total, total_f;
    long inid = 0;
    for (const DetailRow &row : rows) {
        const QString type = row.text("cVouchType");
        QString itemClass, itemCode;
        // Bad debts are booked on the receivables side whatever the session's.
        const QString side = row.text("cFlag");
        // The subject is found and checked for the row's own cFlag, not the session's.
        const QString code = GetValidCtrlCode(
            ctx,
            DocumentSubject(ctx, type, row.text("cVouchID"), row.text("cDwCode"), row.text("cexch_name"), itemClass,
                            itemCode, side),
            side);
        FLEditFlags flags;
        // The flags are taken for the row's type on the "AR" side, matching the side used for the
        // subject.
        GetFLEditFlags(ctx, type, QStringLiteral("AR"), flags);
        clsFL line = NewLine(request, ++inid);
        FillFromRow(ctx, line, row);
        line.cCode = code;
        line.mc = row.amount("iCAmount");
        line.mc_f = row.amount("iCAmount_f");
        line.nc_s = row.number("iCAmount_s");
        line.nd_s = row.number("iDAmount_s");
        line.doutdate = row.date("dVouchDate");
        line.cItem_Class = itemClass;
        line.citem_id = itemCode;
        SetFLEditFlags(line, flags);
        lines.AddFL(line);
        // Only credits are summed. For example, rows crediting 300 and 200 produce a bad-debt
        // debit of 500 (local and foreign are summed separately).
        total += line.mc;
        total_f += line.mc_f;
    }
    // With no rows the loop has added nothing, and no total line is made either.
    if (rows.isEmpty())
        return;

    // The total line copies the first row's fields and date and gets the next inid after the row
    // lines.
    const DetailRow &first = rows.constFirst();
    FLEditFlags flags;
    GetFLEditFlags(ctx, first.text("cVouchType"), QStringLiteral("KZ"), flags);
    clsFL line = NewLine(request, ++inid);
    FillFromRow(ctx, line, first);
    line.coutbillsign = request.cProcStyle;
    // The total line is tied to the operation itself rather than to any one document.
    line.coutid = GetProcVouchID(ctx, request.cProcStyle, request.cCancelNo);
    line.cCode = badDebt;
    line.md = total;
    line.md_f = total_f;
    line.doutdate = first.date("dVouchDate");
    line.cDigest = QStringLiteral("坏账发生");
    line.iLink = 0;
    SetFLEditFlags(line, flags);
    lines.AddFL(line);
}

// Makes four lines. The receipt is debited on its settlement subject, then the first row's amount
// is debited and credited on the counterparty's control code and credited on the bad-debt subject.
void BuildBadDebtRecoveryLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    const QList<DetailRow> rows = LoadOperationRows(ctx, request.cProcStyle, request.cCancelNo, false);
    if (rows.isEmpty())
        return;
    const QString badDebt = badDebtSubject(ctx);
    // The receipt is the first row when that row's type is "48", otherwise the second row. A
    // single row of another type gives receiptAt 1 with size 1, which throws.
    const int receiptAt = rows.constFirst().text("cVouchType") == QLatin1String("48") ? 0 : 1;
    if (receiptAt >= rows.size())
        throw KdError(QStringLiteral("坏账收回 %1 没有收款记录，不能制单。").arg(request.cCancelNo));
    const DetailRow &receipt = rows.at(receiptAt);
    const DetailRow &first = rows.constFirst();

    QString settleCode, srcFlag, coType, coId;
    bool found = false;
    {
        // The first Ap_CloseBill row matching the receipt's type, number and counterparty supplies
        // the source flag, the subject and the co-document.
        KdReader r = ctx.db.Query(QStringLiteral("SELECT cSrcFlag, cCode, cCoVouchType, cCoVouchID FROM Ap_CloseBill"
                                                 " WHERE cVouchType = ? AND cVouchID = ? AND cDwCode = ?"),
                                  {receipt.text("cVouchType"), receipt.text("cVouchID"), receipt.text("cDwCode")});
        if (r.Next()) {
            found = true;
            srcFlag = r.Text(QStringLiteral("cSrcFlag"));
            settleCode = r.Text(QStringLiteral("cCode"));
            coType = r.Text(QStringLiteral("cCoVouchType"));
            coId = r.Text(QStringLiteral("cCoVouchID"));
        }
    }
    // Only when no matching row exists does the subject come from the receipt's settle style and
    // currency.
    if (!found)
        settleCode = GetSettleSubjCode(ctx, receipt.text("cSSCode"), receipt.text("cexch_name"));
    const QString side = receipt.text("cFlag");
    // The control code of the receipt's counterparty and currency, checked for the receipt's side.
    const QString control = GetValidCtrlCode(
        ctx, GetCtrlCode(ctx, receipt.text("cDwCode"), receipt.text("cexch_name"), side), side);
    // A "C" source flag changes the receipt line three ways: code control becomes "AR", the
    // customer comes from the note through GetNoteDwCode, and iLink is 3.
    const bool byNote = srcFlag == QLatin1String("C");

    // The receipt on its settlement subject.
    FLEditFlags receiptFlags;
    GetFLEditFlags(ctx, QStringLiteral("9H"), QStringLiteral("KZ"), receiptFlags);
    if (byNote)
        receiptFlags.ccodecontrol = QStringLiteral("AR");
    clsFL line = NewLine(request, 1);
    FillFromRow(ctx, line, receipt);
    // Only the customer field is kept on this line.
    line.csup_id.clear();
    line.ccus_id = byNote ? GetNoteDwCode(ctx, coType, coId) : receipt.text("cDwCode");
    line.doutdate = line.dt_date = receipt.date("dVouchDate");
    line.cDigest = receipt.text("cDigest") + QStringLiteral("(结算)");
    line.cCode = settleCode;
    // Debit and credit are summed into one debit. For example, iDAmount 0 and iCAmount 800 give a
    // debit of 800.
    putAmounts(line, true, receipt.amount("iDAmount") + receipt.amount("iCAmount"),
               receipt.amount("iDAmount_f") + receipt.amount("iCAmount_f"));
    line.cn_id = LineNoteNumber(receipt.text("cOrderNo"));
    line.csettle = receipt.text("cSSCode");
    SetRowWriteBack(line, receipt);
    line.bPrepay = receipt.prepay();
    line.iLink = byNote ? 3 : receipt.flag();
    // The user-defined fields copied from the row are cleared.
    line.cDefine = {};
    SetFLEditFlags(line, receiptFlags);
    lines.AddFL(line);

    // The debt comes back and is paid at once; the bad-debt subject takes it.
    const struct
    {
        QString code;
        bool debit;
        const char *tag;
    } rest[] = {{control, true, "AR"}, {control, false, "AR"}, {badDebt, false, "KZ"}};
    // The loop continues numbering after the receipt, so these lines are 2, 3 and 4. Each takes
    // the first row's summed amount: with 800, the control code is debited 800 and credited 800,
    // and the bad-debt subject is credited 800.
    long inid = 1;
    for (const auto &part : rest) {
        FLEditFlags flags;
        // Each part takes the "9H" flags of its own tag, "AR" for the control lines and "KZ" for
        // the bad-debt line.
        GetFLEditFlags(ctx, QStringLiteral("9H"), QLatin1String(part.tag), flags);
        clsFL next = NewLine(request, ++inid);
        FillFromRow(ctx, next, first);
        next.doutdate = next.dt_date = first.date("dVouchDate");
        next.cCode = part.code;
        putAmounts(next, part.debit, first.amount("iDAmount") + first.amount("iCAmount"),
                   first.amount("iDAmount_f") + first.amount("iCAmount_f"));
        next.cn_id = LineNoteNumber(first.text("cOrderNo"));
        next.csettle = first.text("cSSCode");
        SetRowWriteBack(next, first);
        next.bPrepay = first.prepay();
        SetFLEditFlags(next, flags);
        lines.AddFL(next);
    }
}
