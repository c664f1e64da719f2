/*
 * Finds the counterparties with open prepayments and offsets each one's prepayments against its
 * payables through PrepayOffset::Post. Run reads both sides of a counterparty and takes the
 * smaller net, capped by what is left of a limited total. It then locks the counterparty, reads
 * both sides again under the lock and offsets the possibly smaller amount. Side::take turns that
 * amount into picks on each side's documents. offsetOne posts them, writes the counterparty's Line
 * and adds what was booked to the Outcome, which the next counterparty's limit is measured
 * against.
 */
#include "transfers/autoprepay.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "transfers/prepayoffset.h"

#include <QStringList>

namespace AutoPrepay {

namespace {

using PrepayOffset::OpenDoc;
using PrepayOffset::Pick;

Money smaller(Money a, Money b)
{
    return a < b ? a : b;
}

// The documents of one side with their balances in the offset's direction.
struct Side
{
    QVector<OpenDoc> docs;
    QVector<Money> balances;

    // Sum of all balances, negatives included; Run offsets nothing when this is zero or below.
    Money net() const
    {
        Money sum;
        for (const Money &b : balances)
            sum += b;
        return sum;
    }

    // `amount` taken from the side: lines standing against it first, whole,
    // then the others in order, each up to its balance.
    QVector<Pick> take(Money amount) const
    {
        QVector<Pick> picks;
        Money rest = amount;
        for (int i = 0; i < docs.size(); ++i) {
            // Negative lines are taken whole and raise what the positive lines must cover.
            // Example: balances -50, 100, 200 and amount 120 give picks -50, 100 and 70, summing
            // to 120.
            if (balances.at(i) < Money()) {
                picks.append({docs.at(i), balances.at(i)});
                rest -= balances.at(i);
            }
        }
        // Run never asks for more than net(), so the positive balances always reach rest and the
        // picks sum to amount.
        for (int i = 0; i < docs.size() && rest > Money(); ++i) {
            if (balances.at(i) <= Money())
                continue;
            const Money part = smaller(rest, balances.at(i));
            picks.append({docs.at(i), part});
            rest -= part;
        }
        return picks;
    }
};

// Department and person bounds come from the prepayment or the payable half of the request; code,
// currency, date and direction are the same for both sides.
PrepayOffset::Search searchOf(const Request &r, const QString &code, bool prepayments)
{
    PrepayOffset::Search s;
    s.dwCode = code;
    s.deptFrom = prepayments ? r.deptFrom : r.payDeptFrom;
    s.deptTo = prepayments ? r.deptTo : r.payDeptTo;
    s.personFrom = prepayments ? r.personFrom : r.payPersonFrom;
    s.personTo = prepayments ? r.personTo : r.payPersonTo;
    s.currency = r.currency;
    s.date = r.date;
    s.normalDir = r.normalDir;
    return s;
}

Side sideOf(const QVector<OpenDoc> &docs)
{
    // The open items give a red document's balance already turned
    // positive, so both directions read it alike.
    Side side;
    // balances stays index-aligned with docs, which take relies on.
    side.docs = docs;
    for (const OpenDoc &d : docs)
        side.balances << d.balance_f;
    return side;
}

Side prepaymentsOf(EngineContext &ctx, const Request &r, const QString &code)
{
    return sideOf(PrepayOffset::Prepayments(ctx, searchOf(r, code, true)));
}

Side payablesOf(EngineContext &ctx, const Request &r, const QString &code)
{
    return sideOf(PrepayOffset::Payables(ctx, searchOf(r, code, false)));
}

// Holds a counterparty's lock for the length of its offset.
class HeldLock
{
public:
    HeldLock(EngineContext &ctx, const QString &type, const QString &code) : m_ctx(ctx), m_type(type), m_code(code)
    {
        // Locks under the session user and station name; held() tells Run whether it got the lock.
        m_held = LockVouchID(ctx, type, QStringLiteral("转账"), ctx.values().cUserName, GetStationName(), code);
    }
    ~HeldLock()
    {
        // Unlocks only what this object locked; deleting the copy operations keeps it to one
        // unlock.
        if (m_held)
            UnLockVouchID(m_ctx, m_type, m_code);
    }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    bool held() const { return m_held; }

private:
    EngineContext &m_ctx;
    QString m_type, m_code;
    bool m_held = false;
};

QString lockType(const EngineContext &ctx)
{
    return ctx.isReceivables() ? QStringLiteral("90") : QStringLiteral("91");
}

// Offsets `amount` of one counterparty; the line says what came of it.
Line offsetOne(EngineContext &ctx, const Request &r, const QString &code, const Side &pre, const Side &pay,
               Money amount, Outcome &outcome)
{
    Line line{code, GetDwName(ctx, code), {}, false};
    PrepayOffset::Offset o;
    o.dwCode = code;
    o.prepayDwText = o.payDwText = code;
    o.prepayCurrency = o.payCurrency = r.currency;
    o.prepayNormalDir = o.payNormalDir = r.normalDir;
    o.rateGiven = r.rateGiven;
    o.rate = r.rate;
    o.date = r.date;
    o.prepayments = pre.take(amount);
    o.payables = pay.take(amount);
    // Comparing the log's size after Post with this tells whether the posting wrote a new message.
    const qsizetype before = ctx.messages.all().size();
    PrepayOffset::Result result;
    try {
        result = PrepayOffset::Post(ctx, o);
    } catch (const KdError &e) {
        result.error = e.description();
    }
    // An empty process number means nothing was booked; the text is the thrown or returned error,
    // else the newest log message, else a generic failure text.
    if (result.cancelNo.isEmpty()) {
        // A posting lock that stayed busy says so in the log, not in the error.
        line.text = !result.error.isEmpty()               ? result.error
                    : ctx.messages.all().size() > before       ? ctx.messages.lastText()
                                                          : QStringLiteral("记账失败");
        return line;
    }
    line.booked = true;
    // The line shows the amount signed by the direction, grouped, to two decimals.
    line.text = (r.normalDir ? amount : -amount).toGroupedString(2);
    outcome.booked += amount;
    // Only postings that report a voucher is needed add their process number.
    if (result.voucherNeeded)
        outcome.voucherNos << result.cancelNo;
    return line;
}

} // namespace

QStringList Counterparties(EngineContext &ctx, const Request &r)
{
    // Conditions and params are built in step so each placeholder gets its value in order; an
    // empty end of the code range adds no bound.
    QStringList where{QStringLiteral("cCoVouchType = ?"), QStringLiteral("cFlag = ?"), QStringLiteral("iFlag < 3"),
                      QStringLiteral("cexch_name = ?"), QStringLiteral("dVouchDate <= ?")};
    QVariantList params{PrepayOffset::PrepayType(ctx, r.normalDir), ctx.values().cFlag, r.currency, r.date};
    if (!r.dwFrom.isEmpty()) {
        where << QStringLiteral("cDwCode >= ?");
        params << r.dwFrom;
    }
    if (!r.dwTo.isEmpty()) {
        where << QStringLiteral("cDwCode <= ?");
        params << r.dwTo;
    }
    QStringList codes;
    for (KdReader q = ctx.db.Query(QStringLiteral("SELECT DISTINCT cDwCode FROM Ap_Detail WHERE %1 ORDER BY cDwCode")
                                       .arg(where.join(QLatin1String(" AND "))),
                                   params);
         q.Next();)
        codes << q.Text(QStringLiteral("cDwCode"));
    return codes;
}

Outcome Run(EngineContext &ctx, const Request &r, const QStringList &codes)
{
    Outcome outcome;
    for (const QString &code : codes) {
        // Example: a total of 500 with 300 booked leaves 200; a counterparty with net prepayments
        // 350 and payables 280 is then offset by 200. Once left reaches zero the loop stops.
        const Money left = r.total - outcome.booked;
        if (r.limited && left <= Money())
            break;
        const Side pre = prepaymentsOf(ctx, r, code);
        const Money p = pre.net();
        // A counterparty whose prepayments net to nothing or less is skipped before its payables
        // are read.
        if (p <= Money())
            continue;
        const Side pay = payablesOf(ctx, r, code);
        const Money q = pay.net();
        if (q <= Money())
            continue;
        Money amount = smaller(p, q);
        if (r.limited)
            amount = smaller(amount, left);
        // The lock lives until the end of this iteration, so it is freed after the offset and on
        // every continue below.
        const HeldLock lock(ctx, lockType(ctx), code);
        if (!lock.held()) {
            const QString name = GetDwName(ctx, code);
            outcome.lines.append(
                {code, name,
                 VouchLockRefusal(ctx, QLatin1Char('\'') + code + name + QStringLiteral("'被其他用户锁定"), lockType(ctx), code),
                 false});
            continue;
        }
        // Read again under the lock: another user may have offset since.
        const Side lockedPre = prepaymentsOf(ctx, r, code);
        const Side lockedPay = payablesOf(ctx, r, code);
        // The amount can only shrink under the lock; a counterparty emptied meanwhile gets no line
        // at all.
        amount = smaller(amount, smaller(lockedPre.net(), lockedPay.net()));
        if (amount <= Money())
            continue;
        outcome.lines.append(offsetOne(ctx, r, code, lockedPre, lockedPay, amount, outcome));
    }
    return outcome;
}

} // namespace AutoPrepay
