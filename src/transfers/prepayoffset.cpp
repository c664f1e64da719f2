/*
 * Reads a counterparty's open prepayments and open payables (receivables on that side) through the
 * open-item query, checks an offset picked between them, and books it as one transfer. Check and
 * Post share checkOffset. It checks the date and the window's fields first, then reads every
 * pick's document again through refreshPicks, and only then compares amounts, so balances and
 * dates come from the database rather than from the caller. Post builds the request from that
 * refreshed copy, one side per list through addItems, and hands it to PostTransfer.
 */
#include "transfers/prepayoffset.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "kit/kddatabase.h"
#include "ledger/ledgertypes.h"
#include "ledger/monthclose.h"
#include "ledger/openitems.h"
#include "ledger/transferposting.h"
#include "transfers/processdate.h"
#include "common/currency.h"
#include "ledger/ledgervalues.h"
#include "ledger/posting.h"

#include <QStringList>
#include <algorithm>

namespace PrepayOffset {

namespace {

bool ar(const EngineContext &ctx)
{
    return ctx.isReceivables();
}

// AP text first, AR second.
QString bySide(const EngineContext &ctx, const char *ap, const char *arText)
{
    return QString::fromUtf8(ar(ctx) ? arText : ap);
}

QVector<OpenDoc> readItems(EngineContext &ctx, const Search &search, OpenItems::Kind kind, const QString &extra,
                           const QVariantList &extraParams, const QString &order)
{
    // The side comes from the session's cFlag, and items are read per document line only when
    // iVertStyle is 3.
    return ReadItems(ctx, ctx.values().cFlag, ctx.options().iVertStyle == 3, kind, search, extra, extraParams, order);
}

} // namespace

QVector<OpenDoc> ReadItems(EngineContext &ctx, const QString &side, bool byLine, OpenItems::Kind kind,
                           const Search &search, const QString &extra, const QVariantList &extraParams,
                           const QString &order)
{
    OpenItems::Filter filter;
    filter.side = side;
    filter.grain = byLine ? OpenItems::Grain::Line : OpenItems::Grain::Document;
    filter.kind = kind;
    filter.dwCode = search.dwCode;
    filter.exchName = search.currency;
    const OpenItems::Query q = OpenItems::select(filter);
    // The date bound always applies. Its parameter follows the open-item query's own parameters
    // because that query's placeholders come first in the wrapped statement.
    QStringList where{QStringLiteral("o.dVouchDate <= ?")};
    QVariantList params = q.params;
    params << search.date;
    // Adds a bound only for a non-empty value, so an empty from or to leaves that end of the range
    // open; only the value is a parameter.
    const auto bound = [&](const char *column, const char *op, const QString &value) {
        if (value.isEmpty())
            return;
        where << QStringLiteral("o.%1 %2 ?").arg(QLatin1String(column), QLatin1String(op));
        params << value;
    };
    bound("cDeptCode", ">=", search.deptFrom);
    bound("cDeptCode", "<=", search.deptTo);
    bound("cPerson", ">=", search.personFrom);
    bound("cPerson", "<=", search.personTo);
    // The caller's condition comes last, and its parameters are appended after all others to match
    // its place in the WHERE clause.
    if (!extra.isEmpty()) {
        where << extra;
        params << extraParams;
    }
    const bool perLine = filter.grain == OpenItems::Grain::Line;
    QVector<OpenDoc> docs;
    for (KdReader r = ctx.db.Query(QStringLiteral("SELECT * FROM (%1) o WHERE %2 ORDER BY %3")
                                       .arg(q.sql, where.join(QLatin1String(" AND ")), order),
                                   params);
         r.Next();) {
        OpenDoc d;
        d.type = r.Text(QStringLiteral("cVouchType"));
        d.typeName = r.Text(QStringLiteral("cTypeName"));
        d.id = r.Text(QStringLiteral("cVouchID"));
        d.date = r.Date(QStringLiteral("dVouchDate"));
        d.expire = r.Date(QStringLiteral("dExpireDate"));
        d.ssName = r.Text(QStringLiteral("cSSName"));
        d.digest = r.Text(QStringLiteral("cDigest"));
        // In document grain lineId stays 0, which refreshPicks and addItems take to mean a whole
        // document.
        if (perLine) {
            d.lineId = long(r.Long(QStringLiteral("iBVid")));
            d.invCode = r.Text(QStringLiteral("cInvCode"));
            d.invName = r.Text(QStringLiteral("cInvName"));
        }
        d.amount_f = r.Amount(QStringLiteral("iAmount_f"));
        d.balance_f = r.Amount(QStringLiteral("iRAmount_f"));
        docs.append(d);
    }
    return docs;
}

namespace {

Money sumOf(const QVector<Pick> &picks)
{
    Money sum;
    for (const Pick &p : picks)
        sum += p.amount;
    return sum;
}

// One side of the request: a signed item per non-zero pick; in a foreign
// currency the first item absorbs the rounding of the side's total.
void addItems(EngineContext &ctx, const Offset &o, const QVector<Pick> &picks, bool settlements, clsDJList &list,
              bool foreign)
{
    const QString flag = ctx.values().cFlag;
    Money localSum, total;
    for (const Pick &p : picks) {
        if (p.amount.isZero())
            continue;
        // Prepayment items take the settlement type of the offset's direction, not the document's
        // own type; payable items keep their type.
        clsDJ dj(flag, settlements ? PrepayType(ctx, o.prepayNormalDir) : p.doc.type, p.doc.id);
        dj.cDwCode = o.dwCode;
        dj.cexch_name = o.prepayCurrency;
        // Positive in the normal direction, negated in the reverse one; in local currency the rate
        // passed is 1.
        dj.iAmount_f = o.prepayNormalDir ? p.amount : -p.amount;
        dj.iAmount = CalcNatMoney(ctx, dj.iAmount_f, o.prepayCurrency, foreign ? o.rate : 1);
        if (!settlements && p.doc.lineId != 0) {
            dj.iInvID = p.doc.lineId;
            dj.cInvCode = p.doc.invCode;
        }
        localSum += dj.iAmount;
        total += p.amount;
        list.Add(dj);
    }
    if (!foreign || list.Count() == 0)
        return;
    // Converts the side's total once and compares it with the per-item sum. For example, if three
    // picks of 1.00 each convert to 6.67 and the total 3.00 converts to 20.00, diff is -0.01 and
    // the first item becomes 6.66; in the reverse direction the same diff is added with the
    // opposite sign.
    const Money wanted = CalcNatMoney(ctx, total, o.prepayCurrency, o.rate);
    const Money diff = wanted - localSum.abs();
    if (!diff.isZero())
        list.item(1).iAmount += o.prepayNormalDir ? diff : -diff;
}

} // namespace

void NetRedLines(const QVector<Money> &balances, QVector<Money> &amounts)
{
    // Only lines with a positive balance feed S; zero-balance lines are neither counted nor
    // rewritten. For example, balances 100, -30, -90 with 80 on the first line give S = 80. The
    // second line takes -30 (S falls to 50), the third takes -50 since 50 - 90 is below 0, and S
    // ends at 0.
    Money rest;
    for (int i = 0; i < balances.size(); ++i)
        if (balances.at(i) > Money())
            rest += amounts.value(i);
    for (int i = 0; i < balances.size(); ++i) {
        if (balances.at(i) >= Money())
            continue;
        if (rest <= Money()) {
            amounts[i] = Money();
            continue;
        }
        const Money take = rest + balances.at(i) < Money() ? -rest : balances.at(i);
        amounts[i] = take;
        rest += take;
    }
}

QString ProcStyle(const EngineContext &ctx)
{
    return ar(ctx) ? QStringLiteral("9K") : QStringLiteral("9L");
}

QString PrepayType(const EngineContext &ctx, bool normalDir)
{
    // Normal payables and reverse receivables give "49"; normal receivables and reverse payables
    // give "48".
    return (normalDir != ar(ctx)) ? QStringLiteral("49") : QStringLiteral("48");
}

QVector<OpenDoc> Prepayments(EngineContext &ctx, const Search &search)
{
    QVector<OpenDoc> docs = readItems(ctx, search, OpenItems::Kind::Settlements, QStringLiteral("o.cVouchType = ?"),
                                      {PrepayType(ctx, search.normalDir)}, QStringLiteral("o.dVouchDate, o.cVouchID"));
    // A prepayment stands against the side's direction: shown as what is
    // left to offset.
    for (OpenDoc &d : docs) {
        // In the reverse direction amounts keep the sign as read.
        if (search.normalDir) {
            d.amount_f = -d.amount_f;
            d.balance_f = -d.balance_f;
        }
    }
    return docs;
}

QVector<OpenDoc> Payables(EngineContext &ctx, const Search &search)
{
    // 'Z' selects the normal direction's documents, 'F' the reverse one.
    return readItems(ctx, search, OpenItems::Kind::InvoicesAndDocuments, QStringLiteral("o.cSign = ?"),
                     {search.normalDir ? QStringLiteral("Z") : QStringLiteral("F")},
                     QStringLiteral("o.dExpireDate, o.cVouchType, o.cVouchID"));
}

namespace {

// The picks as the database holds them now: each one the counterparty's
// open document of its grid's currency and direction, its balance and date
// read again (a caller's may be stale or made up), named once, of at least
// a cent and above 0 but on a line whose own balance is below 0. The
// refusal, "" when every pick stands.
QString refreshPicks(EngineContext &ctx, const Offset &o, QVector<Pick> &picks, bool prepayments)
{
    Search s;
    s.dwCode = o.dwCode;
    s.currency = prepayments ? o.prepayCurrency : o.payCurrency;
    s.normalDir = prepayments ? o.prepayNormalDir : o.payNormalDir;
    // Every date: a pick dated after the offset gets the date rule's own text.
    s.date = QDate(9999, 12, 31);
    const QVector<OpenDoc> open = prepayments ? Prepayments(ctx, s) : Payables(ctx, s);
    LedgerValues::NamedItems named;
    for (Pick &p : picks) {
        if (p.amount.isZero())
            continue;
        const auto found = std::find_if(open.cbegin(), open.cend(), [&](const OpenDoc &d) {
            return d.type.compare(p.doc.type, Qt::CaseInsensitive) == 0
                   && d.id.compare(p.doc.id, Qt::CaseInsensitive) == 0 && d.lineId == p.doc.lineId;
        });
        if (found == open.cend())
            return Text::NotOpen(ctx).arg(p.doc.type, p.doc.id);
        // Zero picks were skipped above, so only non-zero picks count as naming a document twice.
        if (!named.add(p.doc.type, p.doc.id, p.doc.lineId != 0 ? QString::number(p.doc.lineId) : QString()))
            return PostText::Repeated.arg(p.doc.type, p.doc.id);
        // From here the pick carries the database's balance and date, which the later checks and
        // the posting use.
        p.doc = *found;
        if (p.amount.abs().rounded(2).isZero())
            return PostText::BelowCent;
        // A negative amount is allowed only on a payable line whose balance is negative, and may
        // not go below it. For example, with a balance of -30, an amount of -30 passes, while -40
        // is refused as over the balance.
        if (p.amount < Money() && (prepayments || p.doc.balance_f >= Money()))
            return Text::NotPositive();
        if (p.amount < Money() && p.amount < p.doc.balance_f)
            return Text::OverBalance();
    }
    return {};
}

// The window's checks of the amounts and dates, on the picks as read again.
QString checkAmounts(EngineContext &ctx, const QDate &date, const QVector<Pick> &prepayments,
                     const QVector<Pick> &payables)
{
    for (const Pick &p : prepayments) {
        if (!p.amount.isZero() && p.doc.balance_f < p.amount)
            return bySide(ctx, "预付转账金额大于余额", "预收转账金额大于余额");
    }
    const Money prepaySum = sumOf(prepayments);
    if (prepaySum.isZero())
        return bySide(ctx, "请您选择输入预付转账金额", "请您选择输入预收转账金额");
    for (const Pick &p : payables) {
        // A payable with a negative balance skips this test, since refreshPicks already bounded
        // its negative amount.
        if (!p.amount.isZero() && p.doc.balance_f > Money() && p.doc.balance_f < p.amount)
            return bySide(ctx, "应付转账金额大于余额", "应收转账金额大于余额");
    }
    const Money paySum = sumOf(payables);
    if (paySum.isZero())
        return bySide(ctx, "请您选择输入应付转账金额", "请您选择输入应收转账金额");
    if (prepaySum != paySum)
        return ctx.isReceivables() ? TransferText::UnequalAr : TransferText::UnequalAp;
    for (const Pick &p : prepayments) {
        // Only positive amounts are dated against the offset date, so a negative pick on a later
        // document passes.
        if (p.amount > Money() && p.doc.date > date)
            return bySide(ctx, "预付款日期应小于等于转账日期", "预收款日期应小于等于转账日期");
    }
    for (const Pick &p : payables) {
        if (p.amount > Money() && p.doc.date > date)
            return bySide(ctx, "应付款日期应小于等于转账日期", "应收款日期应小于等于转账日期");
    }
    return {};
}

// Check, and the offset with its picks as read again for the posting.
QString checkOffset(EngineContext &ctx, const Offset &o, Offset &fresh)
{
    QString message;
    // Checks that need no reading run first; the database is queried again only once they pass.
    if (CheckProcessDate(ctx, o.date, QStringLiteral("转账日期"), &message) != DateRefusal::None)
        return message;
    if (o.prepayments.isEmpty())
        return bySide(ctx, "请您先选择预付单", "请您先选择预收单");
    if (o.payables.isEmpty())
        return bySide(ctx, "请您先选择应付单", "请您先选择应收单");
    const QString pre = bySide(ctx, "预付款(", "预收款(");
    const QString pay = bySide(ctx, ")与应付款(", ")与应收款(");
    if (o.prepayDwText != o.payDwText)
        return pre + o.prepayDwText + pay + o.payDwText + bySide(ctx, ")的供应商不同", ")的客户不同");
    if (o.prepayCurrency != o.payCurrency)
        return pre + o.prepayCurrency + pay + o.payCurrency + QStringLiteral(")的币种不同");
    if (o.prepayNormalDir != o.payNormalDir)
        return QStringLiteral("方向不同");
    // A rate is required only in a foreign currency; otherwise o.rate is ignored and Post passes
    // 1.
    if (o.prepayCurrency != ctx.values().cLocalExchName) {
        if (!o.rateGiven)
            return QStringLiteral("请您输入汇率");
        if (!IsUsableRate(o.rate))
            return QStringLiteral("汇率应大于0");
    }
    // A full copy, so the posting keeps every field of the offset, with only the picks replaced by
    // what refreshPicks reads.
    fresh = o;
    if (QString refusal = refreshPicks(ctx, o, fresh.prepayments, true); !refusal.isEmpty())
        return refusal;
    if (QString refusal = refreshPicks(ctx, o, fresh.payables, false); !refusal.isEmpty())
        return refusal;
    return checkAmounts(ctx, o.date, fresh.prepayments, fresh.payables);
}

} // namespace

QString Check(EngineContext &ctx, const Offset &o)
{
    // The refreshed copy is discarded; Post repeats the checks rather than relying on an earlier
    // Check.
    Offset fresh;
    return checkOffset(ctx, o, fresh);
}

Result Post(EngineContext &ctx, const Offset &given)
{
    Result result;
    Offset o;
    result.error = checkOffset(ctx, given, o);
    if (!result.error.isEmpty())
        return result;
    const bool foreign = o.prepayCurrency != ctx.values().cLocalExchName;
    clsZZ zz;
    zz.cexch_name = o.prepayCurrency;
    zz.iexchrate = foreign ? o.rate : 1;
    zz.dDate = o.date;
    zz.cCustCode = o.dwCode;
    addItems(ctx, o, o.prepayments, true, zz.CJSDList, foreign);
    addItems(ctx, o, o.payables, false, zz.CDJlist1, foreign);
    // Returns with neither a cancel number nor an error when a side yields no item.
    if (zz.CJSDList.Count() == 0 || zz.CDJlist1.Count() == 0)
        return result;
    // Counts the messages before posting, so that a refusal PostTransfer only logs, without
    // filling the error, can be told apart from earlier messages and reported.
    const qsizetype logged = ctx.messages.all().size();
    result.cancelNo = PostTransfer(ctx, ProcStyle(ctx), zz, false, &result.error);
    if (!result.cancelNo.isEmpty())
        result.voucherNeeded = IsPzNeeded(ctx, ProcStyle(ctx), result.cancelNo);
    else if (result.error.isEmpty() && ctx.messages.all().size() > logged)
        result.error = ctx.messages.lastText();   // a refusal under the lock
    return result;
}

namespace Text {

QString NoPrepayments(const EngineContext &ctx)
{
    return bySide(ctx, "未找到符合要求的预付款", "未找到符合要求的预收款");
}

QString NotOpen(const EngineContext &ctx)
{
    // %1 takes the document type and %2 its id, as refreshPicks fills them.
    return bySide(ctx, "单据%1%2不是该供应商的未结单据，不能转账。", "单据%1%2不是该客户的未结单据，不能转账。");
}

QString NotPositive()
{
    return QStringLiteral("转账金额应大于0");
}

QString OverBalance()
{
    return QStringLiteral("转账金额应小于余额");
}

QString Success()
{
    return QStringLiteral("操作成功！");
}

QString Failure()
{
    return QStringLiteral("操作失败！");
}

} // namespace Text

} // namespace PrepayOffset
