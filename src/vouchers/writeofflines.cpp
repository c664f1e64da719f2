#include "detailrows.h"
#include "keptsql.h"
#include "linebuilders.h"

#include "common/bytestring.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchkinds.h"

QString DocumentSubject(EngineContext &ctx, const QString &type, const QString &id, const QString &dwCode,
                        const QString &currency, QString &itemClass, QString &itemCode, const QString &side)
{
    const int kind = GetVouchKind(type);
    const bool sales = kind == VouchKind::SaleInvoice;
    if (sales || kind == VouchKind::PurInvoice) {
        KdReader r = ctx.db.Query(
            sales ? QStringLiteral("SELECT cItem_Class, cItemCode, cHeadCode FROM SaleBillVouch WHERE cVouchType = ? AND cSBVCode = ?")
                  : QStringLiteral("SELECT cItem_Class, cItemCode, cHeadCode FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?"),
            {type, id});
        if (r.Next() && !r.IsNull(QStringLiteral("cHeadCode"))) {
            itemClass = r.Text(QStringLiteral("cItem_Class"));
            itemCode = r.Text(QStringLiteral("cItemCode"));
            return r.Text(QStringLiteral("cHeadCode"));
        }
        return GetCtrlCode(ctx, dwCode, currency, side);
    }
    if (kind == VouchKind::Receivable || kind == VouchKind::Payable) {
        KdReader r = KeptQuery(ctx, QStringLiteral("SELECT cItem_Class, cItemCode, cCode FROM Ap_Vouch WHERE cVouchType = ?"
                                                   " AND cVouchID = ?"),
                                    {type, id});
        if (r.Next() && !r.IsNull(QStringLiteral("cCode"))) {
            itemClass = r.Text(QStringLiteral("cItem_Class"));
            itemCode = r.Text(QStringLiteral("cItemCode"));
            return r.Text(QStringLiteral("cCode"));
        }
        r = KdReader();
        return GetVouchKmCode(ctx, type, id);
    }
    return GetCtrlCode(ctx, dwCode, currency, side);
}

QString GetWriteOffRowCode(EngineContext &ctx, const QString &type, const QString &id, const QString &dwCode,
                           const QString &currency, bool prepay, const QString &jsdId, const QString &jsdType,
                           Money debit, Money credit, int flag, const QString &rowSide, QString &payer,
                           QString &itemClass, QString &itemCode)
{
    switch (GetVouchKind(type)) {
    case VouchKind::SaleInvoice:
        // A residual row (iFlag 1) stands on the same subject as the
        // invoice's own row.
        return flag == 0 || flag == 1 ? DocumentSubject(ctx, type, id, dwCode, currency, itemClass, itemCode)
                                      : QString();
    case VouchKind::PurInvoice:
    case VouchKind::Receivable:
    case VouchKind::Payable:
        return DocumentSubject(ctx, type, id, dwCode, currency, itemClass, itemCode);
    case VouchKind::Receipt:
    case VouchKind::Payment: {
        QString side;
        const bool itself = !prepay && id == jsdId && type == jsdType;
        if (itself || (prepay && flag == 6))
            return GetJsdCode(ctx, dwCode, type, id, false, payer, itemClass, itemCode, side);
        if (flag == 6)
            return {};
        const bool receivables = rowSide == QLatin1String("AR");
        if (debit + credit >= Money() && type == jsdType)
            return receivables ? GetPreCode(ctx, dwCode, currency) : GetApPreCode(ctx, dwCode, currency);
        const QString code = GetJsdCode(ctx, dwCode, type, id, true, payer, itemClass, itemCode, side);
        if ((code == QLatin1String("A") || code == QLatin1String("C")) && type == jsdType)
            return GetPreCode(ctx, dwCode, currency);
        return code;
    }
    default:
        break;
    }
    BasicSubjRec basic;
    if (type == QLatin1String("9O")) {
        LoadInputCode(ctx, basic);
        return basic.Setting(QStringLiteral("01"));
    }
    if (type == QLatin1String("9Q")) {
        LoadInputCode(ctx, basic);
        return basic.Setting(QStringLiteral("49"));
    }
    return {};
}

void BuildWriteOffLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    const QString side = ctx.values().cFlag;
    const QString settleType = side == QLatin1String("AR") ? QStringLiteral("48") : QStringLiteral("49");
    using Row = DetailRow;
    QList<Row> rows;
    for (KdReader r = KeptQuery(ctx, QStringLiteral("SELECT * FROM Ap_Detail WHERE cProcStyle = ? AND cCancelNo = ?"
                                                    " AND cFlag = ? ORDER BY iFlag DESC, Auto_ID"),
                                     {request.cProcStyle, request.cCancelNo, side});
         r.Next();) {
        Row row;
        for (int i = 0; i < r.FieldCount(); ++i)
            row.v.insert(r.FieldName(i).toLower(), r.Value(i));
        rows << row;
    }
    QString jsdId, jsdType;
    for (const Row &row : rows) {
        if (row.flag() == 6) {
            jsdId = row.text("cVouchID");
            jsdType = row.text("cVouchType");
            break;
        }
    }
    long inid = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const Row &first = rows.at(i);
        const QString vouchType = first.text("cVouchType");
        const QString coType = first.text("cCoVouchType");
        const bool own = vouchType == coType;
        const QString docType = own ? vouchType : coType;
        const QString docId = own ? first.text("cVouchID") : first.text("cCoVouchID");
        const int kind = GetVouchKind(docType);
        QString payer, itemClass, itemCode;
        QString code = GetWriteOffRowCode(ctx, docType, docId, first.text("cDwCode"), first.text("cexch_name"),
                                          first.prepay(), jsdId, jsdType, first.amount("iDAmount"),
                                          first.amount("iCAmount"), first.flag(), first.text("cFlag"), payer,
                                          itemClass, itemCode);
        QString letter;
        if (code.startsWith(QLatin1Char('A')) || code.startsWith(QLatin1Char('C'))) {
            letter = code.left(1);
            code = code.mid(1);
        }
        QString tagType = vouchType;
        QString tag;
        if (!first.prepay()) {
            if (vouchType == QLatin1String("9O")) {
                tag = QStringLiteral("KZ");
            } else if (first.flag() == 4) {
                tagType = coType;
                tag = QStringLiteral("KZ");
            } else if (!own) {
                tagType = coType == QLatin1String("48") || coType == QLatin1String("49") ? QString() : coType;
                tag = side;
            } else {
                tag = letter == QLatin1String("C") ? QString() : side;
            }
        } else {
            tag = first.flag() == 6 && letter != QLatin1String("C") ? side : QString();
        }
        FLEditFlags flags;
        GetFLEditFlags(ctx, tagType, tag, flags);

        // The settlement side: one line for all its counterparties.
        Money md = first.amount("iDAmount"), mc = first.amount("iCAmount");
        Money md_f = first.amount("iDAmount_f"), mc_f = first.amount("iCAmount_f");
        double nd = first.number("iDAmount_s"), nc = first.number("iCAmount_s");
        int last = i;
        if (first.flag() == 6) {
            while (last + 1 < rows.size() && rows.at(last + 1).flag() == 6) {
                const Row &next = rows.at(++last);
                md += next.amount("iDAmount");
                mc += next.amount("iCAmount");
                md_f += next.amount("iDAmount_f");
                mc_f += next.amount("iCAmount_f");
                nd += next.number("iDAmount_s");
                nc += next.number("iCAmount_s");
            }
        }
        const Row &row = rows.at(last);
        clsFL line = NewLine(request, ++inid);
        line.doutdate = row.v.value(QStringLiteral("dvouchdate")).toDate();
        line.dt_date = line.doutdate;
        const bool document = kind >= VouchKind::SaleInvoice && kind <= VouchKind::Payment;
        line.coutbillsign = document ? row.text("cCoVouchType") : row.text("cVouchType");
        line.coutid = document ? row.text("cCoVouchID") : row.text("cVouchID");
        line.idoc = 1;
        line.cDigest = row.text("cDigest");
        line.cCode = code;
        line.md = md;
        line.mc = mc;
        line.md_f = md_f;
        line.mc_f = mc_f;
        line.nd_s = nd;
        line.nc_s = nc;
        line.nfrat = LineRate(ctx, row.text("cexch_name"), row.number("iExchRate"));
        line.csettle = row.text("cSSCode");
        line.cn_id = LineNoteNumber(row.text("cOrderNo"));
        line.cdept_id = row.text("cDeptCode");
        line.cperson_id = row.text("cPerson");
        const QString dw = row.flag() == 6 && letter == QLatin1String("C") ? payer : row.text("cDwCode");
        (row.text("cFlag") == QLatin1String("AR") ? line.ccus_id : line.csup_id) = dw;
        line.citem_id = itemCode.isEmpty() ? row.text("cItemCode") : itemCode;
        line.cItem_Class = itemClass;
        line.bPrepay = row.flag() < 6 && row.prepay();
        SetRowWriteBack(line, row);
        line.iLink = row.flag();
        SetLineDefines(line, row);
        SetFLEditFlags(line, flags);
        lines.AddFL(line);
        i = last;
        // The non-prepayment half of a prepayment document the write-off used.
        if (i + 1 < rows.size()) {
            const Row &next = rows.at(i + 1);
            if (!next.prepay() && next.text("cVouchID") != jsdId && next.text("cVouchType") == settleType)
                ++i;
        }
    }
}
