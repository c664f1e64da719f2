/*
 * Moves open items from one counterparty to another. Lines reads the transferring party's items
 * through PrepayOffset::ReadItems, negating settlement amounts and marking each line debit or
 * credit. The caller types a signed amount per line. Check validates the date, each line, the
 * target, the rate and the consistency of each document, and Post runs Check again before building
 * ClsNewDJ rows for PostMerge. Amounts follow the listed sign, so an amount typed against a
 * settlement is negative when its balance is shown negative.
 */
#include "transfers/mergeoffset.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/vouchkinds.h"
#include "ledger/ledgertypes.h"
#include "ledger/transferposting.h"
#include "transfers/processdate.h"

namespace MergeOffset {

namespace {

bool isSettlement(const QString &type)
{
    return type.startsWith(QLatin1Char('4'));
}

OpenItems::Kind kindOf(const Search &s)
{
    using K = OpenItems::Kind;
    // Setting only prepayments, or no flag at all, falls through to Settlements. Lines returns
    // before the no-flag case reaches here.
    if (s.goods && s.others)
        return s.prepayments ? K::Open : K::InvoicesAndDocuments;
    if (s.goods)
        return s.prepayments ? K::InvoicesAndSettlements : K::Invoices;
    if (s.others)
        return s.prepayments ? K::DocumentsAndSettlements : K::Documents;
    return K::Settlements;
}

int sign(Money m)
{
    return m > Money() ? 1 : m < Money() ? -1 : 0;
}

} // namespace

QVector<Line> Lines(EngineContext &ctx, const Search &search)
{
    if (!search.goods && !search.others && !search.prepayments)
        return {};
    PrepayOffset::Search s;
    s.dwCode = search.dwCode;
    s.currency = search.currency;
    s.deptFrom = s.deptTo = search.deptCode;
    s.personFrom = s.personTo = search.person;
    s.date = search.date;
    const bool ar = ctx.isReceivables();
    QVector<Line> lines;
    // iVertStyle 3 makes the read per line. Ordering by date, type and number keeps each
    // document's lines next to each other, which DocumentsConsistent depends on.
    for (OpenDoc &d : PrepayOffset::ReadItems(ctx, ctx.values().cFlag, ctx.options().iVertStyle == 3,
                                              kindOf(search), s, {}, {},
                                              QStringLiteral("o.dVouchDate, o.cVouchType, o.cVouchID"))) {
        // Payments and receipts stand on the other side of the account.
        const bool settlement = isSettlement(d.type);
        if (settlement) {
            d.amount_f = -d.amount_f;
            d.balance_f = -d.balance_f;
        }
        // On the receivables side an invoice is a debit and a receipt a credit. The payables side
        // reverses both.
        lines.append({d, settlement != ar});
    }
    return lines;
}

QString CheckAmount(Money amount, Money balance)
{
    // A zero amount passes because that line takes no part in the transfer.
    if (amount.isZero())
        return {};
    // Below a cent it would be booked as rows of nothing.
    if (sign(amount) != sign(balance) || amount.rounded(2).isZero())
        return Text::Illegal;
    if (amount.abs() > balance.abs())
        return Text::OverBalance;
    return {};
}

bool DocumentsConsistent(const QVector<Line> &lines, const QVector<Money> &amounts)
{
    // Each pass covers one run of consecutive lines with the same type name and number.
    for (int start = 0; start < lines.size();) {
        int end = start;
        Money balance, moved;
        bool anyAmount = false, partial = false;
        while (end < lines.size() && lines.at(end).doc.typeName == lines.at(start).doc.typeName
               && lines.at(end).doc.id == lines.at(start).doc.id) {
            const Money a = amounts.value(end);
            balance += lines.at(end).doc.balance_f;
            moved += a;
            anyAmount = anyAmount || !a.isZero();
            // partial becomes true as soon as one line moves anything other than its full balance.
            partial = partial || a != lines.at(end).doc.balance_f;
            ++end;
        }
        // Whatever is moved must net to the document's direction. For example, lines of 300 and
        // -100 with amounts 0 and -100 move -100 against a net of 200, and are refused. A document
        // with a net balance of 0 is refused whenever any amount is typed.
        if (anyAmount && sign(moved) * sign(balance) <= 0)
            return false;
        // A partial move must leave some balance with its original sign. Amounts of 200 and 0 on
        // the 300 and -100 lines leave 0 and are refused. Amounts of 300 and -100 are a full move
        // and pass.
        if (partial && sign(balance - moved) * sign(balance) <= 0)
            return false;
        start = end;
    }
    return true;
}

QString CheckDate(const EngineContext &ctx, const QDate &date)
{
    QString message;
    // The last argument supplies the transfer's own wording for a date after the login date. The
    // message stays "" when the date passes.
    CheckProcessDate(ctx, date, QStringLiteral("转账日期"), &message, QStringLiteral("应小于等于本会计日"));
    return message;
}

QString Check(EngineContext &ctx, const Merge &m)
{
    if (const QString refusal = CheckDate(ctx, m.date); !refusal.isEmpty())
        return refusal;
    bool any = false;
    for (int i = 0; i < m.lines.size(); ++i) {
        const QString refusal = CheckAmount(m.amounts.value(i), m.lines.at(i).doc.balance_f);
        if (!refusal.isEmpty())
            return refusal;
        any = any || !m.amounts.value(i).isZero();
    }
    if (!any)
        return Text::NothingChosen;
    if (m.toCode.isEmpty())
        return Text::NoTarget;
    if (m.toCode.compare(m.fromCode, Qt::CaseInsensitive) == 0)
        return Text::SameParty;
    // The target is accepted only when the archive lookup returns text equal to its code, ignoring
    // case.
    if (GetDwNameEx(ctx, m.toCode, 1).compare(m.toCode, Qt::CaseInsensitive) != 0)
        return Text::UnknownTarget;
    // Only a foreign currency needs a rate.
    if (m.currency != ctx.values().cLocalExchName && !IsUsableRate(m.rate))
        return Text::BadRate;
    if (!DocumentsConsistent(m.lines, m.amounts))
        return Text::Inconsistent;
    return {};
}

Result Post(EngineContext &ctx, const Merge &m)
{
    Result result;
    result.error = Check(ctx, m);
    if (!result.error.isEmpty())
        return result;
    // The local currency takes no rate: none typed stands for 1.
    const double rate = IsUsableRate(m.rate) ? m.rate : 1;
    clsNewDJList list;
    for (int i = 0; i < m.lines.size(); ++i) {
        const Money amount = m.amounts.value(i);
        if (amount.isZero())
            continue;
        const OpenDoc &d = m.lines.at(i).doc;
        ClsNewDJ n;
        n.dRegDate = m.date;
        n.cVouchType = d.type;
        n.cVouchID = d.id;
        n.cInvCode = d.invCode;
        n.iBVid = d.lineId;
        n.iexchrate = rate;
        n.cexch_name = m.currency;
        n.iAmount_f = amount;
        // The local amount comes from the typed foreign amount through CalcNatMoney at the chosen
        // rate.
        n.iAmount = CalcNatMoney(ctx, amount, m.currency, rate);
        // Every row is booked under the transferring party, and the target goes to PostMerge
        // separately.
        n.cDwCode = m.fromCode;
        n.dVouchDate = d.date;
        list.Add(n);
    }
    bool flag = false;
    // Only a message logged during this posting becomes the error. A failure that logs nothing
    // returns an empty cancel number and no error.
    const qsizetype logged = ctx.messages.all().size();
    result.cancelNo = PostMerge(ctx, list, m.toCode, &flag);
    if (result.cancelNo.isEmpty() && ctx.messages.all().size() > logged)
        result.error = ctx.messages.lastText();
    return result;
}

} // namespace MergeOffset
