/*
 * Finds a counterparty's open red and blue items, pairs red documents with the blue ones they
 * reverse, spreads a typed total over a red document's lines and books one offset. Post first asks
 * offsetRefusal and then CheckProcessDate. It then fills a clsHpdc request with addItems, one call
 * per side, and hands it to PostRedBlue. Only a non-empty cancel number leads on to IsPzNeeded for
 * a "9N" voucher. SpreadLocal, called from addItems, keeps each side's local amounts equal to the
 * local value of its foreign total.
 */
#include "transfers/redoffset.h"

#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "ledger/ledgertypes.h"
#include "ledger/monthclose.h"
#include "ledger/posting.h"
#include "ledger/redblueposting.h"
#include "transfers/processdate.h"

#include <QHash>

namespace RedOffset {

namespace {

// An empty currency counts as local too, so an offset without one is booked at rate 1 and paired
// on iRAmount.
bool isLocal(const EngineContext &ctx, const QString &currency)
{
    return currency.isEmpty() || currency == ctx.values().cLocalExchName;
}

// The red and blue reads differ only in the cSign value bound to the filter, F or Z. The
// department and person become one-value ranges, and items come sorted by date, type and id.
QVector<OpenDoc> read(EngineContext &ctx, const Search &search, bool red)
{
    PrepayOffset::Search s;
    s.dwCode = search.dwCode;
    s.currency = search.currency;
    s.deptFrom = s.deptTo = search.deptCode;
    s.personFrom = s.personTo = search.person;
    s.date = search.date;
    // The open items give a red item's balance already turned positive.
    return PrepayOffset::ReadItems(ctx, ctx.values().cFlag, true, OpenItems::Kind::InvoicesAndDocuments, s,
                                   QStringLiteral("o.cSign = ?"), {red ? QStringLiteral("F") : QStringLiteral("Z")},
                                   QStringLiteral("o.dVouchDate, o.cVouchType, o.cVouchID"));
}

// One clsDJ is built per nonzero amount; amounts.value(i) gives zero past the end of a shorter
// amount list, so those documents are skipped. Each item's local amount is converted on its own,
// and the sum of the foreign amounts added lets SpreadLocal put the rounding difference on the
// first item.
void addItems(EngineContext &ctx, const Offset &o, const QVector<OpenDoc> &docs, const QVector<Money> &amounts,
              clsDJList &list)
{
    Money total;
    for (int i = 0; i < docs.size(); ++i) {
        const Money amount = amounts.value(i);
        if (amount.isZero())
            continue;
        const OpenDoc &d = docs.at(i);
        clsDJ dj(ctx.values().cFlag, d.type, d.id);
        dj.iInvID = d.lineId;
        dj.cInvCode = d.invCode;
        dj.iAmount_f = amount;
        dj.iAmount = CalcNatMoney(ctx, amount, o.currency, o.rate);
        dj.cexch_name = o.currency;
        dj.cDwCode = o.dwCode;
        list.Add(dj);
        total += amount;
    }
    SpreadLocal(ctx, list, total, o.currency, o.rate);
}

} // namespace

QVector<OpenDoc> Reds(EngineContext &ctx, const Search &search)
{
    return read(ctx, search, true);
}

QVector<OpenDoc> Blues(EngineContext &ctx, const Search &search)
{
    return read(ctx, search, false);
}

QVector<Pair> Pairs(EngineContext &ctx, const QVector<OpenDoc> &reds, const QString &dwCode, const QString &currency)
{
    const QString flag = ctx.values().cFlag;
    const bool local = isLocal(ctx, currency);
    QHash<QString, Money> taken;      // per blue document, by earlier pairs
    QVector<Pair> pairs;
    for (const OpenDoc &red : reds) {
        if (red.lineId != 0)
            continue;
        // The blue id is the red document's cVouchID1, read only when the red row is audited;
        // trimming lets a padded id match.
        const QString reversed =
            ctx.db.Scalar(QStringLiteral("SELECT cVouchID1 FROM Ap_Vouch WHERE cVouchType = ? AND cVouchID = ?"
                                         " AND cFlag = ? AND cCheckMan IS NOT NULL"),
                          {red.type, red.id, flag})
                .toString()
                .trimmed();
        if (reversed.isEmpty())
            continue;
        // The blue document must share the red one's type, flag, currency and counterparty and be
        // audited too; with no such row the red document stays unpaired.
        KdReader blue = ctx.db.Query(QStringLiteral("SELECT v.cVouchType, v.cVouchID, v.iRAmount, v.iRAmount_f,"
                                                    " t.cTypeName FROM Ap_Vouch v LEFT JOIN Ap_VouchType t"
                                                    " ON t.cTypeCode = v.cVouchType WHERE v.cVouchID = ?"
                                                    " AND v.cVouchType = ? AND v.cFlag = ? AND v.cexch_name = ?"
                                                    " AND v.cDwCode = ? AND v.cCheckMan IS NOT NULL"),
                                     {reversed, red.type, flag, currency, dwCode});
        if (!blue.Next())
            continue;
        const QString key = red.type + QLatin1Char('|') + reversed;
        // Local offsets use iRAmount, foreign ones iRAmount_f. Example: a blue open at 100 and two
        // reds of 60 and 70 reversing it. The first red takes 60, so taken is 60. The second sees
        // 40 open and takes 40, and a third would see 0 and be skipped.
        const Money open = blue.Amount(local ? QStringLiteral("iRAmount") : QStringLiteral("iRAmount_f")) - taken.value(key);
        if (open <= Money())
            continue;
        Pair p;
        p.red = red;
        p.blueType = blue.Text(QStringLiteral("cVouchType"));
        p.blueTypeName = blue.Text(QStringLiteral("cTypeName"));
        p.blueId = blue.Text(QStringLiteral("cVouchID"));
        p.amount = open >= red.balance_f ? red.balance_f : open;
        taken[key] += p.amount;
        pairs.append(p);
    }
    return pairs;
}

QVector<Money> SpreadRed(const QVector<Money> &balances, int current, Money total)
{
    QVector<Money> amounts(balances.size());
    Money negatives;
    for (int i = 0; i < balances.size(); ++i) {
        if (balances.at(i) < Money()) {
            amounts[i] = balances.at(i);
            negatives += balances.at(i);
        }
    }
    Money rest = total + negatives.abs();
    // With no valid current line only the negative lines are filled.
    if (current < 0 || current >= balances.size())
        return amounts;
    if (rest <= balances.at(current)) {
        amounts[current] = rest;
        return amounts;
    }
    amounts[current] = balances.at(current);
    rest -= balances.at(current);
    // Any rest left once every positive line is full stays unassigned.
    for (int i = 0; i < balances.size() && rest > Money(); ++i) {
        if (i == current || balances.at(i) <= Money())
            continue;
        const Money take = rest <= balances.at(i) ? rest : balances.at(i);
        amounts[i] = take;
        rest -= take;
    }
    return amounts;
}

// Items are numbered from 1. Example: if the items' local amounts sum to 9.99 while the total
// converts to 10.00, the first item's local amount gets 0.01 added. Local-currency and empty lists
// are left alone.
void SpreadLocal(EngineContext &ctx, clsDJList &items, Money total, const QString &currency, double rate)
{
    if (items.Count() == 0 || currency.isEmpty() || currency == ctx.values().cLocalExchName)
        return;
    Money sum;
    for (int i = 1; i <= items.Count(); ++i)
        sum += items.item(i).iAmount;
    const Money wanted = CalcNatAmount(ctx, total, currency, rate, 2);
    if (wanted != sum)
        items.item(1).iAmount += wanted - sum;
}

namespace {

// What the offset window and its dialog refuse, asked again of any
// caller: "" or the window's refusal. The balances themselves are read
// again under the posting lock.
QString offsetRefusal(EngineContext &ctx, const Offset &o)
{
    if (!IsKnownCurrency(ctx, o.currency))
        return Text::UnknownCurrency;
    if (!isLocal(ctx, o.currency) && !IsUsableRate(o.rate))
        return Text::BadRate;
    // Below a cent an amount books no row: the offset would report a
    // success for nothing.
    for (const QVector<Money> *amounts : {&o.redAmounts, &o.blueAmounts})
        for (const Money amount : *amounts)
            if (!amount.isZero() && amount.rounded(2).isZero())
                return PostText::BelowCent;
    Money red;
    for (int i = 0; i < o.reds.size(); ++i) {
        const Money amount = o.redAmounts.value(i);
        // only a line that is itself negative takes a negative amount
        if (amount < Money() && o.reds.at(i).balance_f >= Money())
            return Text::NoAmount;
        red += amount;
    }
    // The red amounts must add up to more than zero, so negative lines alone offset nothing.
    if (red <= Money())
        return Text::NoAmount;
    // a negative blue line is netted with its own balance
    for (int i = 0; i < o.blues.size(); ++i)
        if (o.blueAmounts.value(i) < Money() && o.blues.at(i).balance_f >= Money())
            return Text::BlueNegative;
    return {};
}

} // namespace

// A refusal stops before anything is built: the result keeps an empty cancel number and
// voucherNeeded false, and the reason goes to ctx.messages as a warning.
Result Post(EngineContext &ctx, const Offset &o)
{
    Result result;
    if (const QString refusal = offsetRefusal(ctx, o); !refusal.isEmpty()) {
        ctx.messages.add(refusal, MsgStyle::Warning);
        return result;
    }
    QString message;
    if (CheckProcessDate(ctx, o.date, QStringLiteral("对冲日期"), &message) != DateRefusal::None) {
        ctx.messages.add(message, MsgStyle::Warning);
        return result;
    }
    clsHpdc request;
    request.dDate = o.date;
    // A local offset is booked at 1 whatever rate came with it.
    request.iexchrate = isLocal(ctx, o.currency) ? 1 : o.rate;
    try {
        // Both sides are built before PostRedBlue runs, so a conversion error on either side books
        // nothing.
        addItems(ctx, o, o.reds, o.redAmounts, request.CRedVouch);
        addItems(ctx, o, o.blues, o.blueAmounts, request.CBlueVouchs);
    } catch (const KdError &e) {
        // an amount the rate carries out of range
        ctx.messages.add(e.description(), MsgStyle::Warning);
        return result;
    }
    // An empty cancel number means nothing was booked, and no voucher is asked about.
    result.cancelNo = PostRedBlue(ctx, request);
    if (!result.cancelNo.isEmpty())
        result.voucherNeeded = IsPzNeeded(ctx, QStringLiteral("9N"), result.cancelNo);
    return result;
}

} // namespace RedOffset
