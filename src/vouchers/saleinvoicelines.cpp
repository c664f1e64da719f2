/*
 * Builds the voucher of one sales invoice: for each invoice line an income or return credit and,
 * when taxed, an output-tax credit, then one receivable debit for their totals, numbered last. The
 * receivable's subject, date, rate, department, person and defines come from the first row; each
 * line's subjects come from its inventory's subject settings, and its item follows the subject's
 * item class through saleLineItem. GetInvStd supplies the model text appended to income digests.
 */
#include "detailrows.h"
#include "linebuilders.h"
#include "zdstaging.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchkinds.h"

QString GetInvStd(EngineContext &ctx, const QString &invCode)
{
    // A NULL model, or no such inventory, gives "".
    return NullToEmpty(ctx.db.Scalar(QStringLiteral("SELECT cInvStd FROM Inventory WHERE cInvCode = ?"), {invCode}));
}

namespace {

// The item of a sales line on a subject of `itemClass`: inventories are the
// items of class "ch", unless the line names an item of that class itself.
QString saleLineItem(const QString &itemClass, const KdReader &r)
{
    const QString lineClass = r.Text(QStringLiteral("sXmClass"));
    const QString lineItem = r.Text(QStringLiteral("sXmCode"));
    // For a subject of class "ch", a line with no item of its own uses its inventory code, and a
    // line item of class "01" gives ""; for any other class only an item of that same class is
    // kept.
    if (itemClass != QLatin1String("ch"))
        return lineClass == itemClass ? lineItem : QString();
    if (lineItem.isEmpty())
        return r.Text(QStringLiteral("cInvCode"));
    return lineClass == QLatin1String("ch") ? lineItem : QString();
}

} // namespace

void BuildSaleInvoiceLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    const QString type = request.cProcStyle;
    // The invoice number is resolved from the processing code and cancel number; the query returns
    // one row per invoice line, each carrying the header fields.
    const QString number = GetProcVouchID(ctx, type, request.cCancelNo);
    KdReader r = ctx.db.Query(
        QStringLiteral("SELECT h.SBVID, h.cCusCode, h.cHeadCode, h.cexch_name, h.iExchRate, h.dDate,"
                       " h.cMemo AS cMemoHead, h.cDepCode, h.cPersonCode, h.cDefine1, h.cDefine2, h.cDefine3,"
                       " h.cDefine4, h.cDefine5, h.cDefine6, h.cDefine7, h.cDefine8, h.cDefine9, h.cDefine10,"
                       " l.AutoID, l.cInvCode, l.iNatMoney, l.iMoney, l.iNatTax, l.iTax, l.iQuantity,"
                       " l.cItem_Class AS sXmClass, l.cItemCode AS sXmCode"
                       " FROM SaleBillVouch h INNER JOIN SaleBillVouchs l ON h.SBVID = l.SBVID"
                       " WHERE h.cVouchType = ? AND h.cSBVCode = ? ORDER BY h.SBVID, l.AutoID"),
        {type, number});

    FLEditFlags body;
    GetFLEditFlags(ctx, type, QString(), body);
    // The receivable line is created before the loop, filled from the first row and completed once
    // the totals are known.
    clsFL receivable = NewLine(request, 0);
    Money amount, amount_f, tax, tax_f;
    double quantity = 0;
    long inid = 0;
    bool first = true;
    while (r.Next()) {
        const QString customer = r.Text(QStringLiteral("cCusCode"));
        const double rate = LineRate(ctx, r.Text(QStringLiteral("cexch_name")), r.Double(QStringLiteral("iExchRate")));
        const QString memo = r.Text(QStringLiteral("cMemoHead"));
        if (first) {
            first = false;
            // With no stored subject, the customer's control subject for the invoice currency is
            // used; either one then goes through GetValidCtrlCode.
            const QString head = r.IsNull(QStringLiteral("cHeadCode"))
                                     ? GetCtrlCode(ctx, customer, r.Text(QStringLiteral("cexch_name")))
                                     : r.Text(QStringLiteral("cHeadCode"));
            receivable.cCode = GetValidCtrlCode(ctx, head);
            receivable.cDigest = memo.isEmpty() ? QStringLiteral("应收账款") : memo;
            receivable.doutdate = r.Date(QStringLiteral("dDate"));
            receivable.nfrat = rate;
            receivable.cdept_id = r.Text(QStringLiteral("cDepCode"));
            receivable.cperson_id = r.Text(QStringLiteral("cPersonCode"));
            receivable.ccus_id = customer;
            receivable.cTableName = QStringLiteral("SaleBillVouch");
            receivable.cFieldName = QStringLiteral("SBVID");
            receivable.iBillno_id = r.Text(QStringLiteral("SBVID"));
            SetLineDefines(receivable, r);
        }
        InvSubjRec subjects;
        const QString invCode = r.Text(QStringLiteral("cInvCode"));
        // codes[0] is the income subject, codes[1] output tax and codes[2] the return subject.
        RunInvSubjCodes(ctx, invCode, subjects);
        const Money natMoney = r.Amount(QStringLiteral("iNatMoney"));
        amount += natMoney;
        amount_f += r.Amount(QStringLiteral("iMoney"));
        quantity += r.Double(QStringLiteral("iQuantity"));

        clsFL line = NewLine(request, 0);
        line.coutsign = QStringLiteral("AR");
        line.coutbillsign = type;
        line.coutid = number;
        line.doutdate = r.Date(QStringLiteral("dDate"));
        line.idoc = 1;
        line.cDigest = memo;
        line.nfrat = rate;
        line.cdept_id = r.Text(QStringLiteral("cDepCode"));
        line.cperson_id = r.Text(QStringLiteral("cPersonCode"));
        line.ccus_id = customer;
        line.cTableName = QStringLiteral("SaleBillVouchs");
        line.cFieldName = QStringLiteral("AutoID");
        line.iBillno_id = r.Text(QStringLiteral("AutoID"));
        SetLineDefines(line, r);
        SetFLEditFlags(line, body);

        // A line of no positive amount is a return.
        clsFL income = line;
        income.inid = ++inid;
        const bool isIncome = natMoney > Money();
        income.cCode = subjects.codes[isIncome ? 0 : 2];
        // The credit keeps the sign of iNatMoney, so a return is written as a negative credit on
        // the return subject.
        income.mc = natMoney;
        income.mc_f = r.Amount(QStringLiteral("iMoney"));
        income.nc_s = r.Double(QStringLiteral("iQuantity"));
        income.cItem_Class = RunSubjItemClass(ctx, income.cCode);
        income.citem_id = saleLineItem(income.cItem_Class, r);
        // The model text goes only onto income lines on a "ch" subject, looked up by the item
        // chosen for the line.
        if (isIncome && income.cItem_Class == QLatin1String("ch"))
            income.cDigest += QLatin1Char('_') + GetInvStd(ctx, income.citem_id);
        lines.AddFL(income);

        // The tax line depends on the foreign tax iTax alone; when it is zero, iNatTax is neither
        // written nor added to the receivable.
        if (!r.Amount(QStringLiteral("iTax")).isZero()) {
            clsFL taxLine = line;
            taxLine.inid = ++inid;
            taxLine.cCode = subjects.codes[1];
            taxLine.mc = r.Amount(QStringLiteral("iNatTax"));
            taxLine.mc_f = r.Amount(QStringLiteral("iTax"));
            taxLine.bTaxFlag = true;
            taxLine.cItem_Class = RunSubjItemClass(ctx, taxLine.cCode);
            taxLine.citem_id = saleLineItem(taxLine.cItem_Class, r);
            lines.AddFL(taxLine);
            tax += taxLine.mc;
            tax_f += taxLine.mc_f;
        }
    }
    // An invoice with no rows adds no lines at all, not even the receivable.
    if (first)
        return;

    FLEditFlags control;
    GetFLEditFlags(ctx, type, ctx.values().cFlag, control);
    // For lines of 100 with tax 13 and 50 with tax 6.5, the lines are numbered 1 to 4 and the
    // receivable is number 5, with a debit of 169.5.
    receivable.inid = ++inid;
    receivable.coutsign = QStringLiteral("AR");
    receivable.coutbillsign = type;
    receivable.coutid = number;
    receivable.idoc = 1;
    receivable.md = amount + tax;
    receivable.md_f = amount_f + tax_f;
    // The receivable's quantity is the sum of every line's quantity, returns included.
    receivable.nd_s = quantity;
    SetFLEditFlags(receivable, control);
    lines.AddFL(receivable);
}
