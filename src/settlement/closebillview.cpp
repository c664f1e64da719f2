/*
 * Reads a settlement's rows from Ap_CloseBill for display. openRows selects them by type, number
 * and side, and by counterparty when one is given, leaving out rows whose iPayForOther is 1, in
 * Auto_ID order. CloseBillRows returns only their keys, while ReadCloseBillView turns them into
 * display texts by looking up names and formatting amounts. A pay-for share, with iPayForOther 2,
 * takes its balance from the open-item ledger through shareBalance instead of from its stored
 * balance column.
 */
#include "settlement/closebillview.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/dates.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "documents/documentlookups.h"
#include "kit/kddatabase.h"
#include "ledger/openitems.h"
#include "settlement/advances.h"

namespace {

QString side(const EngineContext &ctx)
{
    // The same code filters cFlag here and sets the open-item side in shareBalance.
    return ctx.isReceivables() ? QStringLiteral("AR") : QStringLiteral("AP");
}

QString stored(const KdReader &r, const char *field)
{
    const QVariant v = r.Value(QLatin1String(field));
    // Null columns read as empty text; other values are trimmed.
    return v.isNull() ? QString() : v.toString().trimmed();
}

// The rows of one document; the counterparty narrows them when given.
KdReader openRows(const EngineContext &ctx, const QString &type, const QString &number, const QString &dwCode)
{
    QString sql = QStringLiteral("SELECT * FROM Ap_CloseBill WHERE cVouchType = ? AND cVouchID = ?");
    QVariantList params{type, number};
    if (!dwCode.isEmpty()) {
        sql += QStringLiteral(" AND cDwCode = ?");
        params << dwCode;
    }
    // Parameters are appended in the same order as their placeholders, so the side comes last.
    sql += QStringLiteral(" AND cFlag = ? AND iPayForOther <> 1 ORDER BY Auto_ID");
    params << side(ctx);
    return ctx.db.Query(sql, params);
}

// A pay-for share's balance: its row keeps the share as split, what was
// used of it stands in the ledger. A share not yet written off is whole.
Money shareBalance(const EngineContext &ctx, const KdReader &r, bool local, Money split)
{
    // A share with no cCancelMan is returned whole, as split.
    if (stored(r, "cCancelMan").isEmpty())
        return split;
    OpenItems::Filter f;
    f.side = side(ctx);
    f.grain = OpenItems::Grain::Balance;
    f.dwCode = stored(r, "cDwCode");
    f.vouchType = stored(r, "cVouchType");
    f.vouchId = stored(r, "cVouchID");
    f.local = local;
    f.withNames = f.withLookups = false;
    const OpenItems::Query q = OpenItems::select(f);
    Money open;
    // Every ledger row of the document adds its iRAmount_f to the open sum.
    for (KdReader o = ctx.db.Query(q.sql, q.params); o.Next();)
        open += o.Amount(QStringLiteral("iRAmount_f"));
    // The ledger sum is turned into a size the same way ListOpenAdvances does.
    return AdvanceSign(f.side, f.vouchType) < 0 ? -open : open;
}

} // namespace

QList<CloseBillKey> CloseBillRows(const EngineContext &ctx, const QString &type, const QString &number,
                                  const QString &dwCode)
{
    QList<CloseBillKey> rows;
    for (KdReader r = openRows(ctx, type, number, dwCode); r.Next();)
        rows.append({stored(r, "cVouchID"), stored(r, "cDwCode"), stored(r, "cVouchType")});
    return rows;
}

CloseBillView ReadCloseBillView(const EngineContext &ctx, const QString &type, const QString &number,
                                const QString &dwCode, bool firstShow)
{
    CloseBillView v;
    // Each row overwrites the view, so with several rows the last one's values remain; found tells
    // whether any row was read.
    for (KdReader r = openRows(ctx, type, number, dwCode); r.Next();) {
        v.found = true;
        v.txtCust = GetNameByKind(ctx, stored(r, "cDwCode"), 0);
        v.txtJSDCode = stored(r, "cVouchID");
        const QString subject = stored(r, "cCode");
        v.txtCode = subject.isEmpty() ? QString() : GetSubjName(ctx, subject);

        const QString currency = stored(r, "cexch_name");
        // At the first showing the amounts are the original ones; whether
        // they are empty is judged on the columns of the document's currency.
        const bool local = currency == ctx.values().cLocalExchName;
        // At the first showing the _f columns are read, otherwise the columns without the suffix.
        const char *amountField = firstShow ? "iAmount_f" : "iAmount";
        const char *balanceField = firstShow ? "iRAmount_f" : "iRAmount";
        // For a local-currency document at first showing, nullness is tested on iAmount though the
        // value comes from iAmount_f; so a null iAmount gives an empty Money even when iAmount_f
        // holds a value.
        const bool amountNull = r.Value(QLatin1String(firstShow && local ? "iAmount" : amountField)).isNull();
        const bool balanceNull = r.Value(QLatin1String(firstShow && local ? "iRAmount" : balanceField)).isNull();
        const Money amount = amountNull ? Money() : Money::fromVariant(r.Value(QLatin1String(amountField)));
        Money balance = balanceNull ? Money() : Money::fromVariant(r.Value(QLatin1String(balanceField)));
        if (KdValues::whole(r.Value(QStringLiteral("iPayForOther"))) == 2)
            balance = shareBalance(ctx, r, !firstShow, amount);
        v.txtAmount = amount.toGroupedString(2);
        v.txtye = balance.toGroupedString(2);
        // The settled part is amount minus balance, e.g. 1,000.00 with 250.00 still open shows
        // 750.00.
        v.txtjsje = (amount - balance).toGroupedString(2);

        const QVariant date = r.Value(QStringLiteral("dVouchDate"));
        v.txtDate = date.isNull() ? QString() : ShownDateText(KdValues::date(date));
        v.CboCurClass = currency;
        const QVariant rate = r.Value(QStringLiteral("iExchRate"));
        // The rate is shown with the currency's number of decimals.
        v.txtRate = rate.isNull() ? QString() : QString::number(KdValues::number(rate), 'f', GetExchDec(ctx, currency));
        v.txtNote = stored(r, "cNoteNo");
        v.txtBankCode = stored(r, "cBankAccount");
        v.txtDept = GetNameByKind(ctx, stored(r, "cDeptCode"), 3);
        v.txtPsn = GetNameByKind(ctx, stored(r, "cPerson"), 4);
        const bool prepay = KdValues::flag(r.Value(QStringLiteral("bPrepay")));
        v.txtSumPrePay = prepay ? QStringLiteral("是") : QStringLiteral("否");
        // At the first showing the style code is turned into its name; otherwise the code itself
        // is shown.
        v.CboSStyle = firstShow ? GetSSName(ctx, stored(r, "cSSCode"), 0) : stored(r, "cSSCode");
        v.TxtItem.clear();
        // Prepayments take their item from cItem_Class and cItemCode, other rows from the
        // subject's item class and csItemCode; a row with neither leaves TxtItem empty.
        if (prepay)
            v.TxtItem = ItemCodeName(ctx, stored(r, "cItem_Class"), stored(r, "cItemCode"), 1);
        else if (!subject.isEmpty())
            v.TxtItem = ItemCodeName(ctx, SubjectItemClass(ctx, subject), stored(r, "csItemCode"), 1);
        v.txtlrr = stored(r, "cOperator");
        v.txthxr = stored(r, "cCancelMan");
        v.txtDigest = stored(r, "cDigest");
    }
    return v;
}
