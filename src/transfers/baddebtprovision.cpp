#include "transfers/baddebtprovision.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/kddatabase.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"

namespace BadDebtProvision {

namespace {

QVariant money(Money m)
{
    return QVariant::fromValue(m);
}

bool inMoneyRange(Money m)
{
    static const Money largest = Money::fromString(QStringLiteral("99999999999.9999"));
    return m.abs() <= largest;
}

// The first figure of the basis that is not the one stored now: its
// refusal, "" when every one stands.
QString movedFigure(EngineContext &ctx, const Basis &basis)
{
    if (basis.remain.isShown()) {
        const Money remain = Money::fromVariant(ctx.db.Scalar(QStringLiteral("SELECT iRemainAmount FROM Ar_BadPara")));
        if (!basis.remain.stands(remain))
            return Text::RemainMoved;
    }
    for (const ShownBase &b : basis.bases) {
        const Money now = b.method == Aging ? GetOverdueSum(ctx, b.interval.from, b.interval.to) : Base(ctx, b.method);
        if (!b.figure.stands(now))
            return Text::BaseMoved(b);
    }
    return {};
}

} // namespace

QString Text::BaseMoved(const ShownBase &base)
{
    switch (base.method) {
    case SalesPercent: return FigureMovedText(QStringLiteral("销售总额"));
    case Aging: return FigureMovedText(base.interval.caption + QStringLiteral("余额"));
    default: return FigureMovedText(QStringLiteral("应收账款总额"));
    }
}

Parameters ReadParameters(EngineContext &ctx)
{
    Parameters p;
    KdReader r = ctx.db.Query(QStringLiteral("SELECT iJtStyle, nJtRate, iRemainAmount, dJtDate, cCancelNo"
                                             " FROM Ar_BadPara"));
    if (!r.Next())
        return p;
    p.exists = true;
    p.style = r.Int(QStringLiteral("iJtStyle"));
    p.rateGiven = !r.IsNull(QStringLiteral("nJtRate"));
    p.rate = r.Double(QStringLiteral("nJtRate"));
    p.remain = r.Amount(QStringLiteral("iRemainAmount"));
    p.provided = r.Date(QStringLiteral("dJtDate")).isValid();
    p.cancelNo = r.Text(QStringLiteral("cCancelNo"));
    return p;
}

Money Base(EngineContext &ctx, int method)
{
    const QString sql = method == SalesPercent
                            ? QStringLiteral("SELECT SUM(a.iNatMoney) AS iNatMoney FROM SaleBillVouchs a INNER JOIN SaleBillVouch b"
                                             " ON a.SBVID = b.SBVID WHERE b.bFirst = 0 AND b.cInvalider IS NULL"
                                             " AND b.cVerifier <> ''")
                            : QStringLiteral("SELECT SUM(COALESCE(iDAmount, 0)) - SUM(COALESCE(iCAmount, 0)) AS iDAmount"
                                             " FROM Ap_Detail WHERE cFlag = 'AR' AND iFlag < 3");
    return Money::fromVariant(ctx.db.Scalar(sql));
}

Money Provision(Money base, const Parameters &p)
{
    if (!p.rateGiven)
        return base;
    return Money::fromDouble(base.toDouble() * p.rate).rounded(2);
}

QVector<Interval> Intervals(EngineContext &ctx)
{
    QVector<Interval> out;
    int from = 0;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT iCount, cDays, iRate FROM Ar_BadAge ORDER BY cNum"));
         r.Next();) {
        Interval i;
        i.from = from;
        i.to = r.Int(QStringLiteral("iCount"));
        i.caption = r.Text(QStringLiteral("cDays"));
        i.ratePercent = r.Double(QStringLiteral("iRate"));
        out.append(i);
        from = i.to + 1;
    }
    return out;
}

Money GetOverdueSum(EngineContext &ctx, int from, int to)
{
    QString sql = QStringLiteral("SELECT SUM(COALESCE(d.iDAmount, 0)) - SUM(COALESCE(d.iCAmount, 0)) AS iDAmount"
                                 " FROM Ap_Detail d"
                                 " LEFT JOIN PayCondition p ON d.cPayCode = p.cPayCode"
                                 " WHERE d.cFlag = 'AR' AND d.iFlag < 3");
    const QString due = QStringLiteral("AddDays(d.dRegDate, COALESCE(p.iPayCreDays, 0))");
    const QDate login = ctx.values().dLoginDate;
    QVariantList params;
    // The lower day count bounds the due date from above, the upper from
    // below; an open interval has no lower due date.
    if (to != 0) {
        sql += QStringLiteral(" AND ") + due + QStringLiteral(" >= ?");
        params << login.addDays(-to);
    }
    if (from != 0) {
        sql += QStringLiteral(" AND ") + due + QStringLiteral(" <= ?");
        params << login.addDays(-from);
    }
    return Money::fromVariant(ctx.db.Scalar(sql, params));
}

QString Record(EngineContext &ctx, Money amount, const Basis &basis, bool *moved)
{
    if (moved)
        *moved = false;
    // Below a cent is no provision: the voucher would carry 0.00.
    if (amount.rounded(2).isZero()) {
        ctx.messages.add(Text::NoAmount, MsgStyle::Information);
        return {};
    }
    // Dated on the login date: that month must still be open on the
    // receivables side, read under the posting lock the close takes too.
    const auto monthOpen = [&] {
        return OnReceivablesSide(ctx, [](EngineContext &ar) {
            int period = 0;
            return OpenPeriodOf(ar, ar.values().dLoginDate, period);
        });
    };
    return RunPosting(
        ctx, {},
        [&](QString &cancelNo) {
            const Parameters p = ReadParameters(ctx);
            if (!p.exists) {
                ctx.messages.add(Text::NoParameters, MsgStyle::Warning);
                return false;
            }
            // Another user may have provided since the window opened, or be
            // providing now: the date is claimed by the write itself, so that
            // of two at once the second waits for the first and finds it set.
            if (ctx.db.Execute(QStringLiteral("UPDATE Ar_BadPara SET dJtDate = ? WHERE dJtDate IS NULL"),
                               {ctx.values().dLoginDate})
                == 0) {
                ctx.messages.add(Text::AlreadyDone, MsgStyle::Warning);
                return false;
            }
            // The amount is the provision less the balance the window read:
            // another user's bad debt or recovery since moves either. Read
            // once the claim above holds the row.
            if (const QString why = movedFigure(ctx, basis); !why.isEmpty()) {
                ctx.messages.add(why, MsgStyle::Warning);
                if (moved)
                    *moved = true;
                return false;
            }
            if (!inMoneyRange(amount) || !inMoneyRange(p.remain + amount)) {
                ctx.messages.add(Text::OutOfRange, MsgStyle::Warning);
                return false;
            }
            if (PostBadDebtProvision(ctx, amount, false).isEmpty())
                return false;
            ctx.db.Execute(QStringLiteral("UPDATE Ar_BadPara SET iRemainAmount = COALESCE(iRemainAmount, 0) + ?"),
                           {money(amount)});
            cancelNo = p.cancelNo;
            return true;
        },
        nullptr, false, nullptr, monthOpen);
}

} // namespace BadDebtProvision
