/*
 * IsPzNeeded reads the Ap_Detail rows of one process style and cancel number in Auto_ID order and
 * decides from their subjects. subjectOfRow finds the subject of each row's source document by its
 * kind, falling back to a control or prepayment code. The first row gives the reference subject.
 * It returns true as soon as any row's subject is empty or differs from that reference.
 */
#include "ledger/monthclose.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/values.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"

#include <QVector>

namespace {

struct DetailRow
{
    // Filled from cCoVouchType, cCoVouchID, cDwCode, cexch_name and cFlag, in that order.
    QString type, id, dw, currency, flag;
};

// The subject a row's source document stands on; "" when its kind has
// none. `side` is the side of a settlement's own lookup, `preSide` (not
// empty) asks for its prepayment subject on that side.
QString subjectOfRow(EngineContext &ctx, const DetailRow &row, const QString &side, const QString &preSide,
                     bool &hasKind)
{
    hasKind = true;
    // A valid, non-null head code wins even if trimming leaves it empty; only a null or invalid
    // lookup result uses the fallback.
    const auto headOr = [&](const QVariant &head, const QString &fallback) {
        const QString code = head.isNull() ? QString() : head.toString().trimmed();
        return head.isValid() && !head.isNull() ? code : fallback;
    };
    switch (GetVouchKind(row.type)) {
    case VouchKind::SaleInvoice:
        return headOr(ctx.db.Scalar(QStringLiteral("SELECT cHeadCode FROM SaleBillVouch WHERE cVouchType = ? AND cSBVCode = ?"),
                                    {row.type, row.id}),
                      GetCtrlCode(ctx, row.dw, row.currency, QStringLiteral("AR")));
    case VouchKind::PurInvoice:
        return headOr(ctx.db.Scalar(QStringLiteral("SELECT cHeadCode FROM PurBillVouch WHERE cPBVBillType = ? AND cPBVCode = ?"),
                                    {row.type, row.id}),
                      GetCtrlCode(ctx, row.dw, row.currency, QStringLiteral("AP")));
    case VouchKind::Receivable:
    case VouchKind::Payable: {
        const QVariant code =
            ctx.db.Scalar(QStringLiteral("SELECT cCode FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"), {row.type, row.id});
        // A type starting with 'P' takes the payable control code, any other type the receivable
        // one.
        const QString fallback = row.type.startsWith(QLatin1Char('P'))
                                     ? GetApCtrlCode(ctx, row.dw, row.currency, QStringLiteral("AP"))
                                     : GetCtrlCode(ctx, row.dw, row.currency, QStringLiteral("AR"));
        return headOr(code, fallback);
    }
    case VouchKind::Receipt:
    case VouchKind::Payment: {
        QString payer, itemClass, itemCode, jsdSide = side;
        QString code = GetJsdCode(ctx, row.dw, row.type, row.id, !preSide.isEmpty(), payer, itemClass, itemCode, jsdSide);
        // One leading 'A' or 'C' is dropped, so "A1122" is compared as "1122".
        if (code.startsWith(QLatin1Char('A')) || code.startsWith(QLatin1Char('C')))
            code.remove(0, 1);
        // With no settlement code, the prepayment code on `preSide` stands in.
        return code.isEmpty() ? GetPreCode(ctx, row.dw, row.currency, preSide) : code;
    }
    default:
        // false tells the caller to keep the subject it already has.
        hasKind = false;
        return {};
    }
}

} // namespace

bool IsPzNeeded(EngineContext &ctx, const QString &procStyle, const QString &cancelNo)
{
    QVector<DetailRow> rows;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cCoVouchType, cCoVouchID, cDwCode, cexch_name, cFlag FROM Ap_Detail"
                                                  " WHERE cProcStyle = ? AND cCancelNo = ? ORDER BY Auto_ID"),
                                   {procStyle, cancelNo});
         r.Next();)
        rows.append({r.Text(QStringLiteral("cCoVouchType")), r.Text(QStringLiteral("cCoVouchID")),
                     r.Text(QStringLiteral("cDwCode")), r.Text(QStringLiteral("cexch_name")),
                     r.Text(QStringLiteral("cFlag"))});
    // With no rows there is nothing to compare, so no voucher is needed.
    if (rows.isEmpty())
        return false;

    const QString session = ctx.values().cFlag;
    // The side's own prepayment offset weighs its settlements on their
    // prepayment subject from the first row on.
    const bool ownPrepayOffset = (session == QLatin1String("AP") && procStyle == QLatin1String("9L"))
                                 || (session == QLatin1String("AR") && procStyle == QLatin1String("9K"));
    const QString firstType = rows.first().type;
    // The reference asks for a prepayment subject only when the own-side offset applies and the
    // first row is of type 48 or 49; otherwise `preSide` is empty.
    const QString refPreSide = ownPrepayOffset && (firstType == QLatin1String("48") || firstType == QLatin1String("49"))
                                   ? session
                                   : QString();
    bool hasKind = false;
    const QString reference = subjectOfRow(ctx, rows.first(), session, refPreSide, hasKind);

    const bool crossSides = procStyle == QLatin1String("9I") || procStyle == QLatin1String("9J");
    QString subject;
    for (const DetailRow &row : rows) {
        // In styles 9I and 9J a row's own non-empty flag picks its side; an empty flag falls back
        // to the session's side.
        const QString side = crossSides && !row.flag.isEmpty() ? row.flag : session;
        const QString found = subjectOfRow(ctx, row, side, side, hasKind);
        // A row of a kind without subject keeps the one before it.
        if (hasKind)
            subject = found;
        // The first row is looked up again here with `preSide` set to its side, so it can differ
        // from a reference found with an empty `preSide`. An empty reference makes every row
        // return true at once.
        if (subject.isEmpty() || reference.isEmpty() || subject != reference)
            return true;
    }
    // Every row matched the reference, so no voucher is needed.
    return false;
}
