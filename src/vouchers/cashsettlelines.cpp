/*
 * Builds the voucher lines of a cash settlement in three passes over the operation rows. Rows with
 * flag 0 go on the subjects of the documents they point to, found by GetCoDocCode. Rows with flag
 * 5 go on the subjects of their settle styles. Finally, the goods and tax lines come from the
 * invoice paid by the first flag-5 row. All lines are filled alike by fillCashLine, dated the
 * request's bill date, and numbered by one running inid.
 */
#include "detailrows.h"
#include "linebuilders.h"
#include "zdstaging.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchkinds.h"

// Reads the subject, item class and item code of a document from the table its type selects. The
// type ranges are compared as text, so "05" falls inside "01"–"06" and "07" does not. Types
// outside every range, or with no matching row, leave the three outputs untouched.
void GetCoDocCode(EngineContext &ctx, const QString &type, const QString &id, const QString &dwCode, QString &code,
                  QString &itemClass, QString &itemCode, const QString &side)
{
    // An empty `side` falls back to the session's flag, which both the close-bill match and the
    // choice of fallback code below use.
    const QString flag = side.isEmpty() ? ctx.values().cFlag : side;
    const bool settlement = type == QLatin1String("48") || type == QLatin1String("49");
    KdReader r;
    if ((type >= QLatin1String("01") && type <= QLatin1String("06"))
        || (type >= QLatin1String("26") && type <= QLatin1String("29"))) {
        r = ctx.db.Query(type.startsWith(QLatin1Char('2'))
                             ? QStringLiteral("SELECT cHeadCode, cItem_Class, cItemCode, cexch_name FROM SaleBillVouch"
                                              " WHERE cVouchType = ? AND cSBVCode = ?")
                             : QStringLiteral("SELECT cHeadCode, cItem_Class, cItemCode, cexch_name FROM PurBillVouch"
                                              " WHERE cPBVBillType = ? AND cPBVCode = ?"),
                         {type, id});
    } else if ((type >= QLatin1String("R0") && type <= QLatin1String("R9"))
               || (type >= QLatin1String("P0") && type <= QLatin1String("P9"))) {
        r = ctx.db.Query(QStringLiteral("SELECT cCode, cItem_Class, cItemCode, cexch_name FROM Ap_Vouch"
                                        " WHERE cVouchType = ? AND cVouchID = ?"),
                         {type, id});
    } else if (settlement) {
        // Settlement types match on counterparty and side as well, and rows with iPayForOther 1
        // are left out.
        r = ctx.db.Query(QStringLiteral("SELECT cPreCode, cItem_Class, cItemCode, cexch_name FROM Ap_CloseBill"
                                        " WHERE cVouchType = ? AND cVouchID = ? AND cDwCode = ? AND cFlag = ?"
                                        " AND iPayForOther <> 1"),
                         {type, id, dwCode, flag});
    } else {
        return;
    }
    if (!r.Next())
        return;
    // A null column becomes an empty text, and all three outputs are written before the fallback.
    code = NullToEmpty(r.Value(0));
    itemClass = NullToEmpty(r.Value(1));
    itemCode = NullToEmpty(r.Value(2));
    // A stored subject wins. Only an empty one is replaced by the counterparty's code.
    if (!code.isEmpty())
        return;
    const QString currency = NullToEmpty(r.Value(3));
    // Of the types that reach this point, only 48 and 49 start with '4', so the prepayment codes
    // serve the settlement documents.
    const bool prepay = type.startsWith(QLatin1Char('4'));
    // The "AR" side takes the customer's prepayment or control code, and any other side takes the
    // vendor's.
    if (flag == QLatin1String("AR"))
        code = prepay ? GetPreCode(ctx, dwCode, currency) : GetCtrlCode(ctx, dwCode, currency);
    else
        code = prepay ? GetApPreCode(ctx, dwCode, currency) : GetApCtrlCode(ctx, dwCode, currency);
}

namespace {

// What every line of a cash settlement takes from its ledger row.
void fillCashLine(const EngineContext &ctx, const clsZD &request, clsFL &line, const DetailRow &row)
{
    // The dates come from the request, not the row.
    line.doutdate = line.dt_date = request.dBillDate;
    line.idoc = 1;
    line.nfrat = LineRate(ctx, row.text("cexch_name"), row.number("iExchRate"));
    line.cDigest = row.text("cDigest");
    line.csettle = row.text("cSSCode");
    line.cdept_id = row.text("cDeptCode");
    line.cperson_id = row.text("cPerson");
    (ctx.isReceivables() ? line.ccus_id : line.csup_id) = row.text("cDwCode");
}

// The goods and tax lines of the invoice the first settlement row pays.
void addInvoiceGoodsLines(EngineContext &ctx, const clsZD &request, clsFLList &lines, long &inid,
                          const DetailRow &settle)
{
    const QString type = settle.text("cCoVouchType");
    const QString number = settle.text("cCoVouchID");
    const int kind = GetVouchKind(type);
    const bool sales = kind == VouchKind::SaleInvoice;
    // Only a sale or purchase invoice has goods lines. Any other co-document adds nothing.
    if (!sales && kind != VouchKind::PurInvoice)
        return;
    // Both queries give their columns the same aliases, so one reading loop serves sales and
    // purchases. Invoice lines come in order of their line id.
    KdReader r = ctx.db.Query(
        sales ? QStringLiteral("SELECT l.AutoID AS ibvid, l.cInvCode AS cInv, l.iNatMoney AS goods, l.iNatTax AS tax,"
                               " l.iMoney AS goods_f, l.iTax AS tax_f, l.iQuantity AS qty, l.cItem_Class, l.cItemCode"
                               " FROM SaleBillVouch h INNER JOIN SaleBillVouchs l ON h.SBVID = l.SBVID"
                               " WHERE h.cSBVCode = ? AND h.cVouchType = ? ORDER BY l.AutoID")
              : QStringLiteral("SELECT l.ID AS ibvid, l.cInvCode AS cInv, l.iMoney AS goods, l.iTaxPrice AS tax,"
                               " l.iOriMoney AS goods_f, l.iOriTaxPrice AS tax_f, l.iPBVQuantity AS qty, l.cItem_Class,"
                               " l.cItemCode FROM PurBillVouch h INNER JOIN PurBillVouchs l ON h.PBVID = l.PBVID"
                               " WHERE h.cPBVCode = ? AND h.cPBVBillType = ? ORDER BY l.ID"),
        {number, type});
    const bool receivables = ctx.isReceivables();
    FLEditFlags flags;
    GetFLEditFlags(ctx, type, QString(), flags);
    // A refund books the goods as a return.
    const bool income = settle.amount("iCAmount") > Money();
    while (r.Next()) {
        InvSubjRec subjects;
        const QString inv = r.Text(QStringLiteral("cInv"));
        RunInvSubjCodes(ctx, inv, subjects);
        // The item class comes from the first subject of the inventory, or else from the invoice
        // line. A "ch" class takes the inventory code as its item.
        QString itemClass = RunSubjItemClass(ctx, subjects.codes[0]);
        if (itemClass.isEmpty())
            itemClass = r.Text(QStringLiteral("cItem_Class"));
        const QString item = itemClass == QLatin1String("ch") ? inv : r.Text(QStringLiteral("cItemCode"));

        // The base line is a template. Each copy made from it below gets its own inid.
        clsFL base = NewLine(request, 0);
        fillCashLine(ctx, request, base, settle);
        base.coutbillsign = type;
        base.coutid = number;
        base.cn_id = LineNoteNumber(settle.text("cOrderNo"));
        base.cItem_Class = itemClass;
        base.citem_id = item;
        base.cTableName = receivables ? QStringLiteral("SaleBillVouchs") : QStringLiteral("PurBillVouchs");
        base.cFieldName = receivables ? QStringLiteral("AutoId") : QStringLiteral("ID");
        base.iBillno_id = r.Text(QStringLiteral("ibvid"));
        base.iLink = settle.flag();
        (sales ? base.nc_s : base.nd_s) = r.Double(QStringLiteral("qty"));
        SetFLEditFlags(base, flags);

        // Each invoice line yields a goods line and then a tax line. For example, a sale with
        // goods 1000 and tax 130 gives credits of 1000 and 130.
        for (const bool taxLine : {false, true}) {
            clsFL line = base;
            line.inid = ++inid;
            line.cCode = taxLine ? subjects.codes[1] : sales ? subjects.codes[income ? 0 : 2] : subjects.codes[0];
            const Money local = r.Amount(taxLine ? QStringLiteral("tax") : QStringLiteral("goods"));
            const Money foreign = r.Amount(taxLine ? QStringLiteral("tax_f") : QStringLiteral("goods_f"));
            (sales ? line.mc : line.md) = local;
            (sales ? line.mc_f : line.md_f) = foreign;
            line.bTaxFlag = taxLine;
            lines.AddFL(line);
        }
    }
}

} // namespace

// Makes the invoice and prepayment lines, then the receipt or payment lines, then the invoice
// goods lines, with inid running across all three passes.
void BuildCashSettleLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    const QString side = ctx.values().cFlag;
    const bool receivables = ctx.isReceivables();
    long inid = 0;

    // The invoice's own rows and the prepayments left over.
    FLEditFlags invoiceFlags;
    GetFLEditFlags(ctx, QString(), side, invoiceFlags);
    const QList<DetailRow> rows = LoadOperationRows(ctx, request.cProcStyle, request.cCancelNo);
    for (const DetailRow &row : rows) {
        // This pass takes only the rows with flag 0.
        if (row.flag() != 0)
            continue;
        const QString coType = row.text("cCoVouchType");
        const QString coId = row.text("cCoVouchID");
        clsFL line = NewLine(request, ++inid);
        fillCashLine(ctx, request, line, row);
        line.coutbillsign = coType;
        line.coutid = coId;
        // Cut to the voucher's 10 bytes like every other line: 10 characters
        // of a double-byte number would not fit.
        line.cn_id = LineNoteNumber(row.text("cOrderNo"));
        line.md = row.amount("iDAmount");
        line.mc = row.amount("iCAmount");
        line.md_f = row.amount("iDAmount_f");
        line.mc_f = row.amount("iCAmount_f");
        line.nd_s = row.number("iDAmount_s");
        line.nc_s = row.number("iCAmount_s");
        // The document's subject and item are written straight into the line.
        GetCoDocCode(ctx, coType, coId, row.text("cDwCode"), line.cCode, line.cItem_Class, line.citem_id);
        // A co-document starting with '4' points at Ap_CloseBill with no field name or bill id.
        // Any other co-document points at its invoice header through SBVID or PBVID and its auto
        // id.
        if (coType.startsWith(QLatin1Char('4'))) {
            line.cTableName = QStringLiteral("Ap_CloseBill");
        } else {
            line.cTableName = coType.startsWith(QLatin1Char('2')) ? QStringLiteral("SaleBillVouch")
                                                                  : QStringLiteral("PurBillVouch");
            line.cFieldName = coType.startsWith(QLatin1Char('2')) ? QStringLiteral("SBVID") : QStringLiteral("PBVID");
            line.iBillno_id = QString::number(GetVouchAutoID(ctx, coType, coId));
        }
        line.cProcStyle = row.text("cProcStyle");
        line.cCancelNo = row.text("cCancelNo");
        line.iLink = row.flag();
        SetLineDefines(line, row);
        SetFLEditFlags(line, invoiceFlags);
        lines.AddFL(line);
    }

    // The receipts or payments on their settle styles' subjects.
    const DetailRow *firstSettle = nullptr;
    // This second pass goes over the same rows and takes only those with flag 5.
    for (const DetailRow &row : rows) {
        if (row.flag() != 5)
            continue;
        // The pointer stays valid because `rows` is not changed and lives until the function ends.
        if (!firstSettle)
            firstSettle = &row;
        FLEditFlags flags;
        GetFLEditFlags(ctx, row.text("cVouchType"), side, flags);
        clsFL line = NewLine(request, ++inid);
        fillCashLine(ctx, request, line, row);
        line.cCode = GetSettleSubjCode(ctx, row.text("cSSCode"), row.text("cexch_name"));
        // The item class comes from the settle subject, and a "ch" class takes the row's inventory
        // code as its item.
        line.cItem_Class = RunSubjItemClass(ctx, line.cCode);
        line.citem_id = line.cItem_Class == QLatin1String("ch") ? row.text("cInvCode") : QString();
        line.coutbillsign = row.text("cVouchType");
        line.coutid = row.text("cVouchID");
        line.cn_id = LineNoteNumber(row.text("cOrderNo"));
        // Debit and credit are summed and booked as a debit on receivables and as a credit
        // otherwise.
        const Money sum = row.amount("iDAmount") + row.amount("iCAmount");
        const Money sum_f = row.amount("iDAmount_f") + row.amount("iCAmount_f");
        (receivables ? line.md : line.mc) = sum;
        (receivables ? line.md_f : line.mc_f) = sum_f;
        line.nd_s = row.number("iDAmount_s");
        line.nc_s = row.number("iCAmount_s");
        line.cTableName = QStringLiteral("Ap_CloseBill");
        // The line points at its Ap_CloseBill row through the counterparty code and the voucher
        // id.
        line.cFieldName = row.text("cDwCode");
        line.iBillno_id = row.text("cVouchID");
        line.iLink = row.flag();
        SetFLEditFlags(line, flags);
        lines.AddFL(line);
    }
    // With no flag-5 row no goods lines are added.
    if (firstSettle)
        addInvoiceGoodsLines(ctx, request, lines, inid, *firstSettle);
}
