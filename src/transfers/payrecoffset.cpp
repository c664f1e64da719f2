/*
 * Offsets the session side's open items against the opposite side's open items for one customer
 * and one vendor, booked as 9I on receivables or 9J on payables. Items reads each list through
 * PrepayOffset::ReadItems, filtered by side, kind and sign. The picks come from the caller or from
 * Plan and Take. Post runs CheckAmounts, then CheckBooking, then builds a clsZZ through Request
 * and hands it to PostTransfer. The own list is always the session's side (cFlag) and the other
 * list the opposite side. The bySide texts swap their wording to match.
 */
#include "transfers/payrecoffset.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/launchchecks.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"
#include "ledger/ledgertypes.h"
#include "ledger/posting.h"
#include "ledger/transferposting.h"
#include "transfers/processdate.h"

namespace PayRecOffset {

namespace {

bool ar(const EngineContext &ctx)
{
    return ctx.isReceivables();
}

// AP text first, AR second.
QString bySide(const EngineContext &ctx, const char *ap, const char *arText)
{
    // ap is used in a payables session and arText in a receivables session.
    return QString::fromUtf8(ar(ctx) ? arText : ap);
}

// The list's side: the session's for the own list.
QString sideOf(const EngineContext &ctx, bool own)
{
    return own ? ctx.values().cFlag : OtherSide(ctx);
}

Money sumOf(const QVector<Pick> &picks)
{
    Money sum;
    for (const Pick &p : picks)
        sum += p.amount;
    return sum;
}

bool foreign(const EngineContext &ctx, const Offset &o)
{
    // Only the own currency decides foreignness. CheckAmounts compares the two lists' currencies
    // separately.
    return o.ownCurrency != ctx.values().cLocalExchName;
}

// One side of the request; the first item takes the rounding of the
// side's total in a foreign currency.
void addItems(EngineContext &ctx, const Offset &o, bool own, clsDJList &list)
{
    const QVector<Pick> &picks = own ? o.own : o.other;
    const bool inForeign = foreign(ctx, o);
    // The local currency always uses rate 1, whatever rate was typed.
    const double rate = inForeign ? o.rate : 1;
    const QString flag = sideOf(ctx, own);
    Money localSum;
    for (const Pick &p : picks) {
        // Zero picks add no row, so they take no part in the rounding either.
        if (p.amount.isZero())
            continue;
        clsDJ dj(flag, p.doc.type, p.doc.id);
        dj.cDwCode = own ? o.ownCode : o.otherCode;
        dj.cexch_name = o.ownCurrency;
        // The red kind books each amount negated, in both the foreign and the local columns.
        dj.iAmount_f = o.kind.red ? -p.amount : p.amount;
        dj.iAmount = CalcNatMoney(ctx, dj.iAmount_f, o.ownCurrency, rate);
        // A line id is present only when the item was read per line, and only then does the row
        // carry its line and code.
        if (p.doc.lineId != 0) {
            dj.iInvID = p.doc.lineId;
            dj.cInvCode = p.doc.invCode;
        }
        localSum += dj.iAmount;
        list.Add(dj);
    }
    // The first row absorbs the gap between the local value of the side's total and the sum of the
    // per-row local values. For example, if two picks of 0.01 each convert to 0.02 while their
    // 0.02 total converts to 0.03, the first row rises by 0.01.
    if (!inForeign || list.Count() == 0)
        return;
    const Money total = sumOf(picks);
    const Money wanted = CalcNatMoney(ctx, o.kind.red ? -total : total, o.ownCurrency, rate);
    if (wanted != localSum)
        list.item(1).iAmount += wanted - localSum;
}

} // namespace

QString ProcStyle(const EngineContext &ctx)
{
    return ar(ctx) ? QStringLiteral("9I") : QStringLiteral("9J");
}

QString OtherSide(const EngineContext &ctx)
{
    return ar(ctx) ? QStringLiteral("AP") : QStringLiteral("AR");
}

QString SettlementType(const EngineContext &ctx, bool own, bool red)
{
    // Payments on the payables side, receipts on the receivables side;
    // the red kind swaps them.
    const bool payables = (sideOf(ctx, own) == QLatin1String("AP")) != red;
    // For example, the own list on a payables session gives "49", and the red kind turns it into
    // "48". The other list takes the opposite side.
    return payables ? QStringLiteral("49") : QStringLiteral("48");
}

bool ByProduct(EngineContext &ctx, bool own)
{
    // The own side reads the session option. The other side reads its own setting from
    // AccInformation, where "3" means per line.
    if (own)
        return ctx.options().iVertStyle == 3;
    const QVariant style = ctx.db.Scalar(
        QStringLiteral("SELECT cValue FROM AccInformation WHERE cSysID = ? AND cID = '01'"), {OtherSide(ctx)});
    return style.toString().trimmed() == QLatin1String("3");
}

QVector<OpenDoc> Items(EngineContext &ctx, const Search &search)
{
    PrepayOffset::Search s;
    s.dwCode = search.dwCode;
    s.deptFrom = s.deptTo = search.deptCode;
    s.personFrom = s.personTo = search.person;
    s.currency = search.currency;
    s.date = search.date;
    const QString side = sideOf(ctx, search.own);
    // Prepayments are never read per line.
    const bool byLine = !search.kind.prepayments && ByProduct(ctx, search.own);
    QVector<OpenDoc> docs;
    // Prepayments are read as settlements of the single type SettlementType gives. Otherwise
    // invoices and documents are read, filtered by cSign "F" for red and "Z" for blue.
    if (search.kind.prepayments) {
        docs = PrepayOffset::ReadItems(ctx, side, false, OpenItems::Kind::Settlements, s,
                                       QStringLiteral("o.cVouchType = ?"),
                                       {SettlementType(ctx, search.own, search.kind.red)},
                                       QStringLiteral("o.dVouchDate, o.cVouchID"));
    } else {
        docs = PrepayOffset::ReadItems(ctx, side, byLine, OpenItems::Kind::InvoicesAndDocuments, s,
                                       QStringLiteral("o.cSign = ?"),
                                       {search.kind.red ? QStringLiteral("F") : QStringLiteral("Z")},
                                       QStringLiteral("o.dVouchDate, o.cVouchType, o.cVouchID"));
    }
    // A prepayment and a red document stand against the side's direction:
    // listed as what there is to offset.
    if (search.kind.prepayments != search.kind.red) {
        for (OpenDoc &d : docs) {
            d.amount_f = -d.amount_f;
            d.balance_f = -d.balance_f;
        }
    }
    return docs;
}

Money OwnSum(const Offset &offset)
{
    return sumOf(offset.own);
}

Money OtherSum(const Offset &offset)
{
    return sumOf(offset.other);
}

QString CheckAmounts(EngineContext &ctx, const Offset &o)
{
    if (foreign(ctx, o)) {
        // In a foreign currency, a rate must have been typed and be above 0.
        if (!o.rateGiven)
            return QStringLiteral("请您输入汇率");
        if (o.rate <= 0)
            return QStringLiteral("汇率应大于0");
    }
    // Currencies are compared only when both lists hold picks.
    if (!o.own.isEmpty() && !o.other.isEmpty() && o.ownCurrency != o.otherCurrency)
        return Text::CurrenciesDiffer(ctx, o.ownCurrency, o.otherCurrency);
    const auto tooMuch = [](const QVector<Pick> &picks) {
        for (const Pick &p : picks)
            if (!p.amount.isZero() && p.doc.balance_f > Money() && p.amount > p.doc.balance_f)
                return true;
        return false;
    };
    if (tooMuch(o.own))
        return bySide(ctx, "应付转账金额大于余额", "应收转账金额大于余额");
    if (tooMuch(o.other))
        return bySide(ctx, "应收转账金额大于余额", "应付转账金额大于余额");
    // The message depends on whether an amount was typed.
    if (OwnSum(o).isZero() && OtherSum(o).isZero())
        return o.amountTyped ? QStringLiteral("请您选择要转账的单据")
                                                  : QStringLiteral("请您选择输入转账金额");
    return {};
}

QString RemainderQuestion(const EngineContext &ctx, const Offset &o)
{
    const Money own = OwnSum(o), other = OtherSum(o);
    if (own == other)
        return {};
    // The list with the larger sum leaves the remainder.
    const bool ownLarger = own > other;
    // The larger list leaves the remainder. For example, in a receivables session with own 500 and
    // other 300, ownLarger is true, payablesLarger is false, and the question concerns the
    // receivables remainder.
    const bool payablesLarger = ownLarger != ar(ctx);
    if (payablesLarger)
        return o.kind.prepayments ? QStringLiteral("是否将应付剩余金额作为应收款处理")
                                  : QStringLiteral("是否将应付剩余金额作为预收款处理");
    return o.kind.prepayments ? QStringLiteral("是否将应收剩余金额作为应付款处理")
                              : QStringLiteral("是否将应收剩余金额作为预付款处理");
}

QString CheckBooking(EngineContext &ctx, const Offset &o)
{
    // The date may have changed since the lists were read.
    QString message;
    if (CheckProcessDate(ctx, o.date, QStringLiteral("转账日期"), &message) != DateRefusal::None)
        return message;
    // The other side's closed periods must all come before the transfer's period. With the other
    // side closed through period 4, a date in period 5 passes and one in period 4 is refused.
    const int otherClosed = LastClosedPeriod(ctx, OtherSide(ctx));
    if (otherClosed >= PeriodOf(ctx, o.date))
        return Text::OtherClosed(ctx, otherClosed);
    const auto late = [&](const QVector<Pick> &picks) {
        for (const Pick &p : picks)
            if (p.amount > Money() && p.doc.date > o.date)
                return true;
        return false;
    };
    if (late(o.own))
        return bySide(ctx, "应付款日期应小于等于转账日期", "应收款日期应小于等于转账日期");
    if (late(o.other))
        return bySide(ctx, "应收款日期应小于等于转账日期", "应付款日期应小于等于转账日期");
    if (o.ownCode.isEmpty())
        return Text::UnknownOwn(ctx);
    if (o.otherCode.isEmpty())
        return Text::UnknownOther(ctx);
    return {};
}

clsZZ Request(EngineContext &ctx, const Offset &o)
{
    clsZZ zz;
    zz.cCustCode = o.ownCode;
    zz.cVendCode = o.otherCode;
    zz.cexch_name = o.ownCurrency;
    zz.iexchrate = foreign(ctx, o) ? o.rate : 1;
    zz.dDate = o.date;
    zz.bPre = o.kind.prepayments;
    zz.cDeptCode = o.deptCode;
    zz.cPerson = o.person;
    addItems(ctx, o, true, zz.CDJlist1);
    addItems(ctx, o, false, zz.CDJlist2);
    return zz;
}

Result Post(EngineContext &ctx, const Offset &o)
{
    Result result;
    result.error = CheckAmounts(ctx, o);
    if (result.error.isEmpty())
        result.error = CheckBooking(ctx, o);
    if (!result.error.isEmpty())
        return result;
    const clsZZ zz = Request(ctx, o);
    // When no pick holds an amount, the result is returned empty, with no posting and no error.
    if (zz.CDJlist1.Count() == 0 && zz.CDJlist2.Count() == 0)
        return result;
    // PostTransfer puts its failure text in result.error through the pointer.
    result.cancelNo = PostTransfer(ctx, ProcStyle(ctx), zz, false, &result.error);
    return result;
}

// Takes balances greedily in list order until the total is used up. For example, balances of 100,
// 80 and 50 with a total of 150 give picks of 100 and 50. Totals above all balances take every
// item and leave the rest unused.
QVector<Pick> Take(const QVector<OpenDoc> &items, Money total)
{
    QVector<Pick> picks;
    Money rest = total;
    for (const OpenDoc &d : items) {
        if (rest.isZero())
            break;
        const Money take = d.balance_f <= rest ? d.balance_f : rest;
        rest -= take;
        picks.append({d, take});
    }
    return picks;
}

// Each list takes up to the same total on its own. Date, kind, department and person come from the
// own search. The rate keeps its default and is not marked as typed.
AutoPlan Plan(EngineContext &ctx, const Search &own, const Search &other, Money total)
{
    AutoPlan plan;
    plan.total = total;
    Offset &o = plan.offset;
    o.ownCode = own.dwCode;
    o.otherCode = other.dwCode;
    o.ownCurrency = own.currency;
    o.otherCurrency = other.currency;
    o.date = own.date;
    o.kind = own.kind;
    o.deptCode = own.deptCode;
    o.person = own.person;
    o.own = Take(Items(ctx, own), total);
    o.other = Take(Items(ctx, other), total);
    return plan;
}

QString ShortfallQuestion(const AutoPlan &plan)
{
    const Money own = OwnSum(plan.offset), other = OtherSum(plan.offset);
    // The question arises only when both lists fall short, and it offers the larger sum. For
    // example, a total of 1000 with own 600 and other 800 names 800.
    if (own >= plan.total || other >= plan.total)
        return {};
    return QStringLiteral("本次可以用来转账的单据总余额小于您所输的转账总金额，若继续将根据转账总金额")
           + (own > other ? own : other).toGroupedString(2) + QStringLiteral("进行转账");
}

namespace Text {

QString NothingFound()
{
    return QStringLiteral("未找到转账的单据！");
}

QString CurrenciesDiffer(const EngineContext &ctx, const QString &own, const QString &other)
{
    return bySide(ctx, "应付(", "应收(") + own + bySide(ctx, ")与应收(", ")与应付(") + other
           + QStringLiteral(")的币种不同");
}

QString UnknownOwn(const EngineContext &ctx)
{
    return QStringLiteral("请输入合法") + bySide(ctx, "供应商！", "客户！");
}

QString UnknownOther(const EngineContext &ctx)
{
    return QStringLiteral("请输入合法") + bySide(ctx, "客户！", "供应商！");
}

QString OtherClosed(const EngineContext &ctx, int month)
{
    return bySide(ctx, "应收系统", "应付系统") + QString::number(month) + QStringLiteral("月已结账,不能执行此功能");
}

} // namespace Text

} // namespace PayRecOffset
