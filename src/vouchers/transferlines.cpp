/*
 * Books transfers and offsets: every operation row except flag-6 rows becomes one line on the
 * subject of the document whose balance it moves. The subject is chosen by document kind: receipts
 * and payments by their settlement code, invoices and payable/receivable documents through
 * OwnSideDocumentSubject, anything else the side's control subject. Which side the document
 * belongs to sets the line's subject control, and a line controlled as AR or AP has its amount
 * fixed.
 */
#include "detailrows.h"
#include "linebuilders.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchkinds.h"

QString OwnSideDocumentSubject(EngineContext &ctx, const QString &type, const QString &id, const QString &dwCode,
                               const QString &currency)
{
    const QString ar = QStringLiteral("AR"), ap = QStringLiteral("AP");
    QVariant stored;
    QString fallback;
    switch (GetVouchKind(type)) {
    case VouchKind::SaleInvoice:
        stored = ctx.db.Scalar(QStringLiteral("SELECT cHeadCode FROM SaleBillVouch WHERE cVouchType = ? AND cSBVCode = ?"),
                               {type, id});
        // A sales invoice with no stored head subject falls back to the customer's receivables
        // control subject.
        return stored.isNull() ? GetCtrlCode(ctx, dwCode, currency, ar) : stored.toString();
    case VouchKind::PurInvoice:
        stored = ctx.db.Scalar(QStringLiteral("SELECT cHeadCode FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?"),
                               {type, id});
        return stored.isNull() ? GetCtrlCode(ctx, dwCode, currency, ap) : stored.toString();
    case VouchKind::Receivable:
    case VouchKind::Payable:
        stored = ctx.db.Scalar(QStringLiteral("SELECT cCode FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"), {type, id});
        if (!stored.isNull())
            return stored.toString();
        // With no stored subject, a "P" type takes the payables control subject and any other type
        // the receivables one.
        return type.startsWith(QLatin1Char('P')) ? GetApCtrlCode(ctx, dwCode, currency, ap)
                                                 : GetCtrlCode(ctx, dwCode, currency, ar);
    default:
        return {};
    }
}

void BuildTransferLines(EngineContext &ctx, const clsZD &request, clsFLList &lines)
{
    const QString code = request.cProcStyle;
    const QString sessionSide = ctx.values().cFlag;
    // For "9I" and "9J" the side follows each row's own cFlag; the other codes keep the session's
    // side for every row.
    const bool acrossSides = code == QLatin1String("9I") || code == QLatin1String("9J");
    QString settleSide = sessionSide;
    long inid = 0;
    for (const DetailRow &row : LoadOperationRows(ctx, code, request.cCancelNo, false)) {
        if (row.flag() == 6)
            continue;
        // A row with any debit amount is booked as a debit only, and its credit amounts are then
        // ignored.
        const bool debit = !row.amount("iDAmount").isZero();
        if (acrossSides)
            settleSide = row.text("cFlag");
        const QString type = row.text("cCoVouchType");
        const QString id = row.text("cCoVouchID");
        const QString dwCode = row.text("cDwCode");
        const QString currency = row.text("cexch_name");
        const int kind = GetVouchKind(type);
        QString account;
        if (kind == VouchKind::Receipt || kind == VouchKind::Payment) {
            QString payer, itemClass, itemCode, side = settleSide;
            const QString jsd = GetJsdCode(ctx, dwCode, type, id, true, payer, itemClass, itemCode, side);
            // A settlement code starting with a digit is the subject itself; an empty code, "A" or
            // "C" means the prepayment subject of the settle side; any other code loses its first
            // character.
            if (!jsd.isEmpty() && jsd.at(0).isDigit())
                account = jsd;
            else if (jsd.isEmpty() || jsd == QLatin1String("A") || jsd == QLatin1String("C"))
                account = GetPreCode(ctx, dwCode, currency, settleSide);
            else
                account = jsd.mid(1);
        } else if (kind >= VouchKind::SaleInvoice && kind <= VouchKind::Payable) {
            account = OwnSideDocumentSubject(ctx, type, id, dwCode, currency);
        } else {
            // A row of no known document kind stands on its side's control
            // subject, never on the subject of the row before it.
            account = settleSide == QLatin1String("AR") ? GetCtrlCode(ctx, dwCode, currency, settleSide)
                                                        : GetApCtrlCode(ctx, dwCode, currency, settleSide);
        }

        // Each line stands, amount fixed, on a subject of its document's side.
        FLEditFlags flags;
        // Flags are read for the session's side; the control then moves to the other side for a
        // document of that side, and for "48" and "49" to the settle side.
        GetFLEditFlags(ctx, type, sessionSide, flags);
        const bool receivables = sessionSide == QLatin1String("AR");
        if (receivables && (kind == VouchKind::PurInvoice || kind == VouchKind::Payable))
            flags.ccodecontrol = QStringLiteral("AP");
        else if (!receivables && (kind == VouchKind::SaleInvoice || kind == VouchKind::Receivable))
            flags.ccodecontrol = QStringLiteral("AR");
        else if (type == QLatin1String("48") || type == QLatin1String("49"))
            flags.ccodecontrol = settleSide;
        // An AR or AP subject control makes the amount fixed.
        if (flags.ccodecontrol == QLatin1String("AR") || flags.ccodecontrol == QLatin1String("AP"))
            flags.bvalueedit = false;

        clsFL line = NewLine(request, ++inid);
        FillFromRow(ctx, line, row);
        line.doutdate = row.date("dVouchDate");
        line.coutbillsign = type;
        line.coutid = id;
        line.cCode = account;
        if (debit) {
            line.md = row.amount("iDAmount");
            line.md_f = row.amount("iDAmount_f");
        } else {
            line.mc = row.amount("iCAmount");
            line.mc_f = row.amount("iCAmount_f");
        }
        line.nd_s = row.number("iDAmount_s");
        line.nc_s = row.number("iCAmount_s");
        line.cItem_Class = row.text("cItem_Class");
        line.citem_id = row.text("cItemCode");
        line.bPrepay = row.prepay();
        // Only flag-1 rows are written back: "48" and "49" through SetRowWriteBack, "P" and "R"
        // documents to AP_Vouch keyed by type followed by ID.
        if (row.flag() == 1 && (type == QLatin1String("48") || type == QLatin1String("49"))) {
            SetRowWriteBack(line, row);
        } else if (row.flag() == 1 && (type.startsWith(QLatin1Char('P')) || type.startsWith(QLatin1Char('R')))) {
            line.cTableName = QStringLiteral("AP_Vouch");
            line.cFieldName = QStringLiteral("cLink");
            line.iBillno_id = type + id;
        }
        SetFLEditFlags(line, flags);
        lines.AddFL(line);
    }
}
