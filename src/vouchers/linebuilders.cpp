/*
 * Turns a request (clsZD) into the voucher lines (clsFL) of its operation. BuildVoucherLines picks
 * a builder by the operation's kind or code, and each builder reads the source document and
 * appends numbered lines. The purchase-invoice and receivable/payable builders shown here book the
 * document's lines on one side and a counterparty line on the other. Within a run,
 * ReadAheadRequests first loads the purchase invoices of all requests in a few statements and
 * keeps them under run keys, which runProcVouchID and purInvoiceRows consult before querying.
 */
#include "linebuilders.h"
#include "zdstaging.h"
#include "detailrows.h"
#include "keptsql.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchkinds.h"
#include "kit/zzpubfun.h"

#include <QHash>
#include <QStringList>

// Zero for the local currency, so lines in it carry no rate, and the given rate for any other
// currency.
double LineRate(const EngineContext &ctx, const QString &currency, double rate)
{
    return currency == ctx.values().cLocalExchName ? 0 : rate;
}

namespace {

// The item of a line on `subject`: the inventory for class "ch", else the
// invoice line's own item when it is of the subject's class.
void setItem(const EngineContext &ctx, clsFL &line, const QString &subject, const QString &invCode,
             const QString &lineClass, const QString &lineItem)
{
    const QString itemClass = RunSubjItemClass(ctx, subject);
    line.cItem_Class = itemClass;
    if (itemClass == QLatin1String("ch"))
        line.citem_id = invCode;
    else if (!itemClass.isEmpty() && lineClass == itemClass)
        line.citem_id = lineItem;
    else
        line.citem_id.clear();
}

// The select list and FROM clause of purchase-invoice headers joined to their lines on PBVID.
// Callers put SELECT before it and a WHERE clause after it, and the line's item columns are
// renamed sXmClass and sXmCode.
const QString kPurInvoiceColumns = QStringLiteral(
    "h.PBVID, h.cPBVBillType, h.cPBVCode, h.cUnitCode, h.cHeadCode, h.cexch_name, h.cExchRate, h.dPBVDate,"
    " h.cPBVMemo, h.cDepCode, h.cPersonCode, h.cDefine1, h.cDefine2, h.cDefine3, h.cDefine4,"
    " h.cDefine5, h.cDefine6, h.cDefine7, h.cDefine8, h.cDefine9, h.cDefine10, l.ID,"
    " l.cInvCode, l.iMoney, l.iOriMoney, l.iTaxPrice, l.iOriTaxPrice, l.iPBVQuantity,"
    " l.cItem_Class AS sXmClass, l.cItemCode AS sXmCode"
    " FROM PurBillVouch h INNER JOIN PurBillVouchs l ON h.PBVID = l.PBVID");

// The first document number of an operation (GetProcVouchID), read ahead
// for the run.
QString runProcVouchID(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    // Uses the same key under which readAheadPurInvoices keeps the ids it reads.
    return RunCached(RunKey(QStringLiteral("procvouchid"), procStyle, cancelNo), [&] {
               return QVariant(GetProcVouchID(ctx, procStyle, cancelNo));
           }).toString();
}

// A purchase invoice's header and lines, one row per line in line order.
QList<DetailRow> purInvoiceRows(EngineContext &ctx, const QString &type, const QString &number)
{
    // Rows kept by the read-ahead are used when present. Otherwise the invoice is read on its own,
    // with the same columns and order.
    if (const QList<DetailRow> *ahead = RunRows(RunKey(QStringLiteral("purinvoice"), type, number)))
        return *ahead;
    QList<DetailRow> rows;
    DetailColumns::Shared columns;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT ") + kPurInvoiceColumns
                                       + QStringLiteral(" WHERE h.cPBVBillType = ? AND h.cPBVCode = ? ORDER BY h.PBVID, l.ID"),
                                   {type, number});
         r.Next();)
        rows << DetailRow::of(r, columns);
    return rows;
}

// The purchase invoices of the requests, read in a few statements: each
// operation's first document number, then every invoice's lines.
void readAheadPurInvoices(EngineContext &ctx, const QList<const clsZD *> &requests)
{
    // Each cancel number is taken once, from purchase-invoice requests only, and nothing is read
    // when there are none.
    DistinctTexts distinct;
    for (const clsZD *request : requests)
        if (GetVouchKind(request->cProcStyle) == VouchKind::PurInvoice)
            distinct.add(request->cCancelNo);
    const QVariantList &numbers = distinct.values();
    if (numbers.isEmpty())
        return;
    QHash<QString, QString> firstIds;
    QVariantList params;
    const QString inNumbers = InTexts(ctx, QStringLiteral("cCancelNo"), numbers, params);
    // All Ap_Detail rows of those numbers are read in Auto_ID order, and the first row per style
    // and number gives that operation's id. Rows of styles that no request asked for are keyed but
    // never used.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cProcStyle, cCancelNo, cVouchID FROM Ap_Detail WHERE %1"
                                                  " ORDER BY Auto_ID").arg(inNumbers),
                                   params);
         r.Next();) {
        const QString key = RunKey(QStringLiteral("procvouchid"), r.Text(QStringLiteral("cProcStyle")),
                                    r.Text(QStringLiteral("cCancelNo")));
        if (!firstIds.contains(key))
            firstIds.insert(key, NullToEmpty(r.Value(QStringLiteral("cVouchID"))));
    }
    DistinctTexts typeTexts, idTexts;
    QStringList invoiceKeys;
    for (const clsZD *request : requests) {
        if (GetVouchKind(request->cProcStyle) != VouchKind::PurInvoice)
            continue;
        // Keeps each request's id, which is empty when Ap_Detail had no row, and notes the invoice
        // key that the build will look up.
        const QString key = RunKey(QStringLiteral("procvouchid"), request->cProcStyle, request->cCancelNo);
        const QString id = firstIds.value(key);
        RunKeep(key, id);
        invoiceKeys << RunKey(QStringLiteral("purinvoice"), request->cProcStyle, id);
        typeTexts.add(request->cProcStyle);
        idTexts.add(id);
    }
    const QVariantList &types = typeTexts.values(), &ids = idTexts.values();
    QHash<QString, QList<DetailRow>> invoices;
    DetailColumns::Shared columns;
    // Types and ids are matched separately, so the read may bring back combinations that no
    // request asked for. Only the requested keys are kept below, with an empty list for any that
    // has no rows.
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT ") + kPurInvoiceColumns
                                       + QStringLiteral(" WHERE h.cPBVBillType IN (%1) AND h.cPBVCode IN (%2)"
                                                        " ORDER BY h.PBVID, l.ID")
                                             .arg(KdPlaceholders(types.size()), KdPlaceholders(ids.size())),
                                   types + ids);
         r.Next();)
        invoices[RunKey(QStringLiteral("purinvoice"), r.Text(QStringLiteral("cPBVBillType")),
                         r.Text(QStringLiteral("cPBVCode")))]
            << DetailRow::of(r, columns);
    for (const QString &key : std::as_const(invoiceKeys))
        RunKeepRows(key, invoices.value(key));
}

} // namespace

void ReadAheadRequests(EngineContext &ctx, const QList<const clsZD *> &requests)
{
    // Outside a run nothing is read ahead.
    if (!InRun())
        return;
    readAheadPurInvoices(ctx, requests);
    ReadAheadWriteOffs(ctx, requests);
}

void BuildPurInvoiceLines(EngineContext &ctx, const clsZD &invoiceRequest, clsFLList &lines)
{
    // Purchase-invoice lines are payables lines whatever category asked for them.
    clsZD request = invoiceRequest;
    request.cProcSign = QStringLiteral("AP");
    const QString type = request.cProcStyle;
    // The operation's document number, possibly taken from the read-ahead.
    const QString number = runProcVouchID(ctx, request.cProcStyle, request.cCancelNo);
    FLEditFlags body;
    GetFLEditFlags(ctx, type, QString(), body);
    // The counterparty line is started before the rows so that the first row can fill its header
    // fields; it gets its number and totals after the loop.
    clsFL payable = NewLine(request, 0);
    Money goods, goods_f, tax, tax_f;
    double quantity = 0;
    long inid = 0;
    bool first = true;
    QString lastClass, lastItem;
    for (const DetailRow &r : purInvoiceRows(ctx, type, number)) {
        const QString currency = r.Text(QStringLiteral("cexch_name"));
        const double rate = LineRate(ctx, currency, r.Double(QStringLiteral("cExchRate")));
        // Header fields are taken from the first row only.
        if (first) {
            first = false;
            const QString vendor = r.Text(QStringLiteral("cUnitCode"));
            payable.csup_id = vendor;
            // A NULL header subject falls back to the vendor's payables control subject, while an
            // empty one is kept as it is.
            payable.cCode = r.IsNull(QStringLiteral("cHeadCode")) ? GetApCtrlCode(ctx, vendor, currency)
                                                                  : r.Text(QStringLiteral("cHeadCode"));
            payable.cDigest = r.Text(QStringLiteral("cPBVMemo"));
            payable.nfrat = rate;
            payable.cdept_id = r.Text(QStringLiteral("cDepCode"));
            payable.cperson_id = r.Text(QStringLiteral("cPersonCode"));
            payable.cTableName = QStringLiteral("PurBillVouch");
            payable.cFieldName = QStringLiteral("PBVID");
            payable.iBillno_id = r.Text(QStringLiteral("PBVID"));
            SetLineDefines(payable, r);
        }
        // For each inventory, codes[0] books the goods and codes[1] the tax.
        InvSubjRec subjects;
        const QString invCode = r.Text(QStringLiteral("cInvCode"));
        RunInvSubjCodes(ctx, invCode, subjects);

        // A template holding the fields that the goods line and the tax line share.
        clsFL line = NewLine(request, ++inid);
        line.coutbillsign = type;
        line.coutid = number;
        line.doutdate = r.Date(QStringLiteral("dPBVDate"));
        line.idoc = 1;
        line.cDigest = r.Text(QStringLiteral("cPBVMemo"));
        line.nfrat = rate;
        line.cdept_id = r.Text(QStringLiteral("cDepCode"));
        line.cperson_id = r.Text(QStringLiteral("cPersonCode"));
        line.csup_id = payable.csup_id;
        line.cTableName = QStringLiteral("PurBillVouchs");
        line.cFieldName = QStringLiteral("ID");
        line.iBillno_id = r.Text(QStringLiteral("ID"));
        SetLineDefines(line, r);
        SetFLEditFlags(line, body);

        clsFL goodsLine = line;
        goodsLine.cCode = subjects.codes[0];
        goodsLine.md = r.Amount(QStringLiteral("iMoney"));
        goodsLine.md_f = r.Amount(QStringLiteral("iOriMoney"));
        goodsLine.nd_s = r.Double(QStringLiteral("iPBVQuantity"));
        setItem(ctx, goodsLine, goodsLine.cCode, invCode, r.Text(QStringLiteral("sXmClass")),
                r.Text(QStringLiteral("sXmCode")));
        lines.AddFL(goodsLine);
        goods += goodsLine.md;
        goods_f += goodsLine.md_f;
        quantity += goodsLine.nd_s;
        // The payable line takes the item of whichever line, goods or tax, was added last.
        lastClass = goodsLine.cItem_Class;
        lastItem = goodsLine.citem_id;

        // A tax line is added only when the local tax is non-zero. It takes the next number, so
        // the lines run goods, tax, goods and so on in invoice order.
        const Money taxLocal = r.Amount(QStringLiteral("iTaxPrice"));
        if (!taxLocal.isZero()) {
            clsFL taxLine = line;
            taxLine.inid = ++inid;
            taxLine.cCode = subjects.codes[1];
            taxLine.md = taxLocal;
            taxLine.md_f = r.Amount(QStringLiteral("iOriTaxPrice"));
            taxLine.bTaxFlag = true;
            setItem(ctx, taxLine, taxLine.cCode, invCode, r.Text(QStringLiteral("sXmClass")),
                    r.Text(QStringLiteral("sXmCode")));
            lines.AddFL(taxLine);
            tax += taxLine.md;
            tax_f += taxLine.md_f;
            lastClass = taxLine.cItem_Class;
            lastItem = taxLine.citem_id;
        }
    }

    FLEditFlags control;
    // The counterparty flags use the context's side, while the body lines use none.
    GetFLEditFlags(ctx, type, ctx.values().cFlag, control);
    payable.inid = ++inid;
    payable.coutbillsign = type;
    payable.coutid = number;
    // Dated by the request's bill date rather than the invoice's date.
    payable.doutdate = request.dBillDate;
    payable.idoc = 2;
    payable.mc = goods + tax;
    payable.mc_f = goods_f + tax_f;
    payable.nc_s = quantity;
    payable.cItem_Class = lastClass;
    payable.citem_id = lastItem;
    SetFLEditFlags(payable, control);
    lines.AddFL(payable);
}

void BuildApVouchLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    const QString type = request.cProcStyle;
    // Read directly, without the run cache that the purchase-invoice builder uses.
    const QString number = GetProcVouchID(ctx, request.cProcStyle, request.cCancelNo);
    const QString side = ctx.values().cFlag;

    clsFL head = NewLine(request, 1);
    head.coutbillsign = type;
    head.coutid = number;
    head.idoc = 1;
    FLEditFlags headFlags;
    // The header is the counterparty's line on both sides.
    GetFLEditFlags(ctx, type, QStringLiteral("AR"), headFlags);

    // These stay empty when the header is missing; then only the bare header line is added and no
    // body lines follow.
    QString link;
    QString headFlag;
    QString dwCode;
    KdReader h = ctx.db.Query(QStringLiteral("SELECT * FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"),
                              {type, number});
    if (h.Next()) {
        link = h.Text(QStringLiteral("cLink"));
        headFlag = h.Text(QStringLiteral("cFlag"));
        dwCode = h.Text(QStringLiteral("cDwCode"));
        const QString currency = h.Text(QStringLiteral("cexch_name"));
        QString code = h.Text(QStringLiteral("cCode"));
        if (code.isEmpty()) {
            // An empty header subject falls back to the party's control subject for the header's
            // own flag.
            code = headFlag == QLatin1String("AR") ? GetCtrlCode(ctx, dwCode, currency, QStringLiteral("AR"))
                                                   : GetApCtrlCode(ctx, dwCode, currency, QStringLiteral("AP"));
        }
        head.cCode = code;
        const bool debit = h.Bool(QStringLiteral("bD_C"));
        const Money amount = h.Amount(QStringLiteral("iAmount"));
        const Money amount_f = h.Amount(QStringLiteral("iAmount_f"));
        const double quantity = h.Double(QStringLiteral("iAmount_s"));
        // The header is booked only on the context's side and signed by direction. On the AR side
        // a debit header of 100 gives md 100 and a credit one md -100. On the other side a credit
        // header gives mc 100 and a debit one mc -100. Quantities follow the same sign.
        if (side == QLatin1String("AR")) {
            const int sign = debit ? 1 : -1;
            head.md = sign > 0 ? amount : -amount;
            head.md_f = sign > 0 ? amount_f : -amount_f;
            head.nd_s = sign * quantity;
        } else {
            const int sign = debit ? -1 : 1;
            head.mc = sign > 0 ? amount : -amount;
            head.mc_f = sign > 0 ? amount_f : -amount_f;
            head.nc_s = sign * quantity;
        }
        head.doutdate = h.Date(QStringLiteral("dVouchDate"));
        head.cDigest = h.Text(QStringLiteral("cDigest"));
        head.nfrat = LineRate(ctx, currency, h.Double(QStringLiteral("iExchRate")));
        head.cdept_id = h.Text(QStringLiteral("cDeptCode"));
        head.cperson_id = h.Text(QStringLiteral("cPerson"));
        (headFlag == QLatin1String("AR") ? head.ccus_id : head.csup_id) = dwCode;
        head.citem_id = h.Text(QStringLiteral("cItemCode"));
        head.cItem_Class = h.Text(QStringLiteral("cItem_Class"));
        // A blank cVouchID1 leaves cBlueID empty rather than whitespace.
        head.cBlueID = h.Text(QStringLiteral("cVouchID1")).trimmed().isEmpty() ? QString()
                                                                                : h.Text(QStringLiteral("cVouchID1"));
        head.cTableName = QStringLiteral("AP_Vouch");
        head.cFieldName = QStringLiteral("Auto_id");
        head.iBillno_id = h.Text(QStringLiteral("Auto_ID"));
        SetLineDefines(head, h);
    }
    SetFLEditFlags(head, headFlags);
    lines.AddFL(head);
    // Body lines are found through the header's cLink, so without a link the voucher has the
    // header line alone.
    if (link.isEmpty())
        return;

    FLEditFlags lineFlags;
    GetFLEditFlags(ctx, type, QString(), lineFlags);
    // Body lines take the document type's flags with code control set to Neither.
    lineFlags.ccodecontrol = CodeControl::Neither;
    // Body lines are numbered from 2, after the header, in Auto_id order. Each goes on the side
    // its own bD_C gives, with its amounts as stored.
    long inid = 1;
    for (KdReader l = ctx.db.Query(QStringLiteral("SELECT * FROM Ap_Vouchs WHERE cLink = ? ORDER BY Auto_id"), {link});
         l.Next();) {
        clsFL line = NewLine(request, ++inid);
        line.coutbillsign = type;
        line.coutid = number;
        line.doutdate = head.doutdate;
        line.idoc = 1;
        line.cDigest = l.Text(QStringLiteral("cDigest"));
        line.cCode = l.Text(QStringLiteral("cCode"));
        (l.Bool(QStringLiteral("bD_C")) ? line.md : line.mc) = l.Amount(QStringLiteral("iAmount"));
        (l.Bool(QStringLiteral("bD_C")) ? line.md_f : line.mc_f) = l.Amount(QStringLiteral("iAmount_f"));
        line.nfrat = LineRate(ctx, l.Text(QStringLiteral("cexch_name")), l.Double(QStringLiteral("iExchRate")));
        line.cdept_id = l.Text(QStringLiteral("cDeptCode"));
        line.cperson_id = l.Text(QStringLiteral("cPerson"));
        (headFlag == QLatin1String("AR") ? line.ccus_id : line.csup_id) = dwCode;
        line.citem_id = l.Text(QStringLiteral("cItemCode"));
        line.cItem_Class = l.Text(QStringLiteral("cItem_Class"));
        line.cTableName = QStringLiteral("AP_Vouchs");
        line.cFieldName = QStringLiteral("Auto_ID");
        line.iBillno_id = l.Text(QStringLiteral("Auto_id"));
        SetFLEditFlags(line, lineFlags);
        lines.AddFL(line);
    }
}

bool BuildVoucherLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    const QString code = request.cProcStyle;
    // Invoices and receivable/payable documents are chosen by kind, and every other operation by
    // its exact code in the table below.
    switch (GetVouchKind(code)) {
    case VouchKind::SaleInvoice:
        BuildSaleInvoiceLines(ctx, request, lines);
        return true;
    case VouchKind::PurInvoice:
        BuildPurInvoiceLines(ctx, request, lines);
        return true;
    case VouchKind::Receivable:
    case VouchKind::Payable:
        BuildApVouchLines(ctx, request, lines);
        return true;
    default:
        break;
    }
    using Builder = void (*)(EngineContext &, const clsZD &, clsFLList &);
    // Built once on the first call; several codes share a builder.
    static const QHash<QString, Builder> byCode{
        {QStringLiteral("9P"), BuildWriteOffLines},
        {QStringLiteral("9F"), BuildBadDebtProvisionLines},
        {QStringLiteral("9G"), BuildBadDebtOccurrenceLines},
        {QStringLiteral("9H"), BuildBadDebtRecoveryLines},
        {QStringLiteral("XJ"), BuildCashSettleLines},
        {QStringLiteral("TP"), BuildNoteReturnLines},
        {QStringLiteral("9A"), BuildNoteProcLines},
        {QStringLiteral("9B"), BuildNoteProcLines},
        {QStringLiteral("9C"), BuildNoteProcLines},
        {QStringLiteral("9D"), BuildNoteProcLines},
        {QStringLiteral("9E"), BuildNoteProcLines},
        {QStringLiteral("9I"), BuildTransferLines},
        {QStringLiteral("9J"), BuildTransferLines},
        {QStringLiteral("9K"), BuildTransferLines},
        {QStringLiteral("9L"), BuildTransferLines},
        {QStringLiteral("9M"), BuildExchangeLines},
        {QStringLiteral("BZ"), BuildMergeLines},
        {QStringLiteral("9N"), BuildRedBlueLines},
    };
    // An unknown code builds no lines, and the result is true on every path.
    if (const Builder build = byCode.value(code))
        build(ctx, request, lines);
    return true;
}
