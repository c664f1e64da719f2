/*
 * Loads a counterparty's open items into rows and shares a settlement amount out among them,
 * either in the settlement's own currency (bSameHx) or through an intermediate currency, whose
 * amounts sit in the mid column beside each row's settle. LoadVouch appends the documents and then
 * the rows FillCancelJsd marks as settlement rows. After that, AutoWriteOff, DblClick and
 * ValidateCell fill the discount, settle and mid amounts, and each of them ends by recomputing the
 * negative lines of the touched document against its positive lines. GetRemainSame and
 * GetRemainMid work out what is still free for a row from head's amounts and every other row's
 * allocation, so each edit is checked against the whole grid. Conversion errors are gathered in
 * m_errors while the calculation goes on with 0.
 */
#include "settlement/writeoffgrid.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/values.h"
#include "kit/kddatabase.h"
#include "settlement/advances.h"

#include <QHash>
#include <algorithm>

namespace {

Money r2(Money m)
{
    // Rounds to two decimals, the precision at which the grid shows and compares amounts.
    return m.rounded(2);
}

Money val(const std::optional<Money> &m)
{
    // An empty amount counts as 0 in sums and limits.
    return m.value_or(Money());
}

QString dateText(const QDate &d)
{
    // An invalid date shows as an empty cell.
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace

QString HxMoneyText(const std::optional<Money> &value)
{
    // An amount of none shows as empty, not as 0; DeleteBlankRow and the numeric sort both treat
    // an empty cell as no value.
    return value ? value->toGroupedString(2) : QString();
}

QString HxRow::typeCode() const
{
    return GetCodePart(typeText);
}

QString HxRow::cell(int column) const
{
    // SortByColumn and DeleteBlankRow read rows through this text, so a change of format here
    // changes their results too; an unknown column gives "".
    switch (column) {
    case HxCol::Type: return typeText;
    case HxCol::Number: return vouchId;
    case HxCol::Product: return product;
    case HxCol::Key: return key;
    case HxCol::SortKey: return sortKey;
    case HxCol::Dept: return dept;
    case HxCol::Person: return person;
    case HxCol::Digest: return digest;
    case HxCol::Date: return dateText(date);
    case HxCol::Due: return dateText(due);
    case HxCol::InvId: return invId;
    case HxCol::Flag: return flag;
    case HxCol::Amount: return amount.toGroupedString(2);
    case HxCol::Balance: return balance.toGroupedString(2);
    case HxCol::DiscAvail: return HxMoneyText(discAvail);
    case HxCol::Disc: return HxMoneyText(disc);
    case HxCol::Settle: return HxMoneyText(settle);
    case HxCol::Mid: return HxMoneyText(mid);
    case HxCol::Exch: return exch;
    default: return {};
    }
}

// ---- loading ----

// A counterparty's items in the settlement's currency, or in the currencies
// the intermediate currency settles.
CancelViewFilter WriteOffGrid::counterpartyFilter(const QString &dwCode) const
{
    CancelViewFilter filter;
    filter.dwCode = dwCode;
    // The grid looks up names and terms itself, once per code.
    filter.withNames = filter.withLookups = false;
    // In same-currency mode only items in the settlement's currency qualify; otherwise every
    // currency named in head.mid does, because those are converted through its rates.
    if (head.bSameHx)
        filter.exchName = head.cExchName;
    else
        filter.exchNames = head.mid.names();
    return filter;
}

void WriteOffGrid::FillCancelVouch(EngineContext &ctx, const QString &dwCode, bool writeOffState)
{
    cLastDwCode = dwCode;
    CancelViewFilter filter = counterpartyFilter(dwCode);
    // Only items with the head's sign are offered; the state filter is added only when
    // writeOffState asks for it.
    filter.extra.add(QStringLiteral("v.cSign = ?"), {head.sign()});
    if (writeOffState)
        filter.extra.append(cVouchFilter);
    filter.extra.append(cHxSql);
    const OpenItems::Query q = GetCancelViewSql(ctx, filter, head.side, 0);

    // Payment terms are few: each is read once for the whole load.
    QHash<QString, PayTerms> terms;
    CodeNames depts(ctx, GetDepNameByCode), persons(ctx, GetPersonNameByCode);
    const bool normal = head.normalDirection();
    // Oldest first, so that Auto settles the oldest documents first; the
    // user may sort otherwise.
    const QString order = head.byLine ? QStringLiteral(" ORDER BY dVouchDate, cVouchType, cVouchID, iFlag, iBVid")
                                      : QStringLiteral(" ORDER BY dVouchDate, cVouchType, cVouchID, iFlag");
    // Rows are appended to whatever rows already holds; LoadVouch relies on this to put the
    // settlement rows after the documents.
    for (KdReader r = ctx.db.Query(q.sql + order, q.params); r.Next();) {
        HxRow row;
        const QString type = r.Text(QStringLiteral("cVouchType"));
        row.typeText = CodeNameText(type, r.Text(QStringLiteral("cTypeName")));
        row.vouchId = r.Text(QStringLiteral("cVouchID"));
        // The key joins the type code and the number, and by line also the product code and line
        // id, so the rows of one document get distinct keys.
        row.key = type + row.vouchId;
        if (head.byLine) {
            const QString inv = r.Text(QStringLiteral("cInvCode"));
            row.product = CodeNameText(inv, r.Text(QStringLiteral("cInvName")));
            row.invId = r.Text(QStringLiteral("iBVid"));
            row.key += inv + row.invId;
        }
        // A null department leaves the cell empty; otherwise the cell shows the code with its
        // name.
        if (!r.Value(QStringLiteral("cDeptCode")).isNull()) {
            const QString dept = r.Text(QStringLiteral("cDeptCode"));
            row.dept = CodeNameText(dept, depts.of(dept));
        }
        const QString person = r.Text(QStringLiteral("cPerson"));
        if (!person.isEmpty())
            row.person = CodeNameText(person, persons.of(person));
        row.digest = r.Text(QStringLiteral("cDigest"));
        row.date = r.Date(QStringLiteral("dVouchDate"));
        // The kind of the open item travels with the row: a tax row stays one.
        const int iFlag = r.Int(QStringLiteral("iFlag"));
        if (iFlag != 0)
            row.flag = QString::number(iFlag);
        row.amount = r.Amount(QStringLiteral("iAmount_f"));
        row.balance = r.Amount(QStringLiteral("iRAmount_f"));
        const QVariant payCode = r.Value(QStringLiteral("cPayCode"));
        const PayTerms *t = nullptr;
        // A row without a pay code gets no terms, so it gets neither credit days nor a discount.
        if (!payCode.isNull()) {
            const QString code = payCode.toString().trimmed();
            auto it = terms.find(code);
            if (it == terms.end())
                it = terms.insert(code, ReadPayTerms(ctx, code));
            t = &it.value();
        }
        // Due is the document date plus the credit days when the terms were found, else the
        // document date itself; with 30 credit days it falls 30 days after the document.
        row.due = t && t->found ? row.date.addDays(t->creditDays) : row.date;
        if (normal && head.dispCurAgio && t) {
            // The rate depends on the days from the document date to head.dDate and is a whole
            // percentage of the balance: 2 on a balance of 1,000.00 offers 20.00. Only a positive
            // balance in the normal direction is offered one.
            const int rate = CashDiscRateOf(*t, int(row.date.daysTo(head.dDate)), true);
            if (rate != 0 && row.balance > Money())
                row.discAvail = r2(row.balance.multipliedBy(rate / 100.0));
        }
        if (!head.bSameHx)
            row.exch = r.Text(QStringLiteral("cexch_name"));
        // A row is open only with a positive balance; in the refund direction no row may take a
        // discount.
        row.open = row.balance > Money();
        row.noDiscount = !normal;
        rows.append(std::move(row));
    }
    // cHxSql applies to this one load and is then emptied, so a condition set for one load does
    // not carry into the next.
    cHxSql = ViewCondition();
}

void WriteOffGrid::FillCancelJsd(EngineContext &ctx, const QString &dwCode, bool writeOffState)
{
    // The type loaded is the other of 48 and 49: a head type of 48 gives 49, and any other gives
    // 48.
    const QString opposite = head.cRPType == QLatin1String("48") ? QStringLiteral("49") : QStringLiteral("48");
    CancelViewFilter filter = counterpartyFilter(dwCode);
    filter.extra.add(QStringLiteral("v.cVouchType = ?"), {opposite});
    if (writeOffState)
        filter.extra.append(cPreFilter);
    const OpenItems::Query q = GetCancelViewSql(ctx, filter, head.side, 3);
    // When AdvanceSign is negative, amount and balance both change sign, so those rows take part
    // in the negative-line rules below.
    const int sign = AdvanceSign(head.side, opposite);
    CodeNames depts(ctx, GetDepNameByCode), persons(ctx, GetPersonNameByCode);
    for (KdReader r = ctx.db.Query(q.sql + QStringLiteral(" ORDER BY dVouchDate, cVouchID"), q.params); r.Next();) {
        HxRow row;
        const QString type = r.Text(QStringLiteral("cVouchType"));
        row.typeText = CodeNameText(type, r.Text(QStringLiteral("cTypeName")));
        row.vouchId = r.Text(QStringLiteral("cVouchID"));
        row.key = type + row.vouchId;
        const QString dept = r.Text(QStringLiteral("cDeptCode")), person = r.Text(QStringLiteral("cPerson"));
        // Unlike on the document rows, the department and the person are shown even when empty.
        row.dept = CodeNameText(dept, depts.of(dept));
        row.person = CodeNameText(person, persons.of(person));
        row.digest = r.Text(QStringLiteral("cDigest"));
        row.date = r.Date(QStringLiteral("dVouchDate"));
        // An advance of the other type shows its size: a refund settles it.
        row.amount = r.Amount(QStringLiteral("iAmount_f"));
        row.balance = r.Amount(QStringLiteral("iRAmount_f"));
        if (sign < 0) {
            row.amount = -row.amount;
            row.balance = -row.balance;
        }
        if (!head.bSameHx)
            row.exch = r.Text(QStringLiteral("cexch_name"));
        // These rows are open whatever their balance, and are given no discount and no due date
        // here.
        row.settlement = true;
        row.open = true;
        rows.append(std::move(row));
    }
}

void WriteOffGrid::LoadVouch(EngineContext &ctx, const QString &dwCode, bool writeOffState)
{
    // Documents come first, then the settlement rows, each set in its own query's date order.
    FillCancelVouch(ctx, dwCode, writeOffState);
    FillCancelJsd(ctx, dwCode, writeOffState);
}

// ---- documents and free amounts ----

bool WriteOffGrid::sameDoc(int a, int b) const
{
    // Compares the shown type text (code and name together) with the number.
    return rows[a].typeText == rows[b].typeText && rows[a].vouchId == rows[b].vouchId;
}

// A document's rows count as one block only while they are adjacent: after a sort that splits
// them, each run is handled on its own.
int WriteOffGrid::blockTop(int row) const
{
    int top = row;
    while (top > 0 && sameDoc(top - 1, row))
        --top;
    return top;
}

int WriteOffGrid::blockBottom(int row) const
{
    int bottom = row;
    while (bottom + 1 < count() && sameDoc(bottom + 1, row))
        ++bottom;
    return bottom;
}

Money WriteOffGrid::GetRemainSame(int row) const
{
    // Starts from the settlement amount and takes off what other rows already hold. The row's own
    // positive settle is left out, since it is the amount being replaced, and its document's
    // negative lines count at their full balance, which gives that room back. Example: settlement
    // 500, the row's document with a -50 line, another document settling 100: 500 + 50 - 100 = 450
    // free. Same-type rows with a zero balance are not counted. A row of -1 subtracts every
    // settle.
    Money free = head.settleAmount();
    for (int i = 0; i < count(); ++i) {
        const HxRow &x = rows[i];
        const bool ownDoc = row >= 0 && sameDoc(i, row);
        const bool sameType = row >= 0 && x.typeText == rows[row].typeText;
        if (ownDoc && x.balance < Money())
            free -= x.balance;
        else if (!sameType || (!ownDoc && x.balance < Money()) || (i != row && x.balance > Money()))
            free -= val(x.settle);
    }
    return free + head.prePay;
}

Money WriteOffGrid::toMid(Money amount, const QString &currency, bool toMid) const
{
    QString error;
    // A missing rate gives 0 and adds the message to m_errors, so the calculation runs on.
    const Money m = ToMidAmount(amount, currency, toMid, &error);
    if (!error.isEmpty())
        m_errors << error;
    return m;
}

Money WriteOffGrid::settleFromMid(const HxRow &x, Money mid, std::optional<Money> disc) const
{
    // Converted back at a rate below 1, the rounded intermediate amount can
    // come to more than the row has open.
    const Money settle = r2(toMid(mid, x.exch, false));
    // A non-positive row gets the converted amount as it is; a positive row is capped at its
    // balance less the discount (the one passed, else the row's own).
    if (x.balance <= Money())
        return settle;
    return std::min(settle, x.balance - disc.value_or(val(x.disc)));
}

Money WriteOffGrid::midBalance(int row) const
{
    return r2(toMid(rows[row].balance, rows[row].exch, true));
}

Money WriteOffGrid::GetRemainMid(int row) const
{
    // Mirrors GetRemainSame in the intermediate currency: balances are converted without rounding
    // for the sign tests, and the mid column takes the place of settle.
    Money free = toMid(head.hxAmount, head.cExchName, true);
    for (int i = 0; i < count(); ++i) {
        const HxRow &x = rows[i];
        const Money b = toMid(x.balance, x.exch, true);
        const bool ownDoc = row >= 0 && sameDoc(i, row);
        const bool sameType = row >= 0 && x.typeText == rows[row].typeText;
        if (ownDoc && b < Money())
            free -= b;
        else if (!sameType || (!ownDoc && b < Money()) || (i != row && b > Money()))
            free -= val(x.mid);
    }
    return free + toMid(head.prePay, head.cExchName, true);
}

double WriteOffGrid::GetMidRate(const QString &currency, bool intermediate) const
{
    const MidRate *r = head.mid.find(currency);
    // intermediate picks iMidExchRate, else iExchRate; an unknown currency gives 0, which the
    // callers treat as having no rate.
    return r ? (intermediate ? r->iMidExchRate : r->iExchRate) : 0.0;
}

Money WriteOffGrid::ToMidAmount(Money amount, const QString &currency, bool toMid, QString *error) const
{
    const double d = GetMidRate(currency, true);
    if (d == 0) {
        if (error)
            *error = QStringLiteral("币种“%1”没有对应中间币种的汇率。").arg(currency);
        return {};
    }
    // Converting towards the intermediate currency normally multiplies by the rate, and converting
    // back divides. When the intermediate currency is the local one, the currency's bCal decides,
    // and false turns the direction round. With rate 7 and bCal true, 100 becomes 700 and 700
    // returns to 100.
    bool multiply = toMid;
    if (head.mid.midIsLocal()) {
        const MidRate *r = head.mid.find(currency);
        const bool flag = r ? r->bCal : true;
        multiply = toMid == flag;
    }
    return multiply ? amount.multipliedBy(d) : amount.dividedBy(d);
}

Money WriteOffGrid::RowToLocal(Money amount, const QString &currency, QString *error) const
{
    Q_UNUSED(error);
    // Uses the plain exchange rate; a missing rate gives 0 and leaves error untouched.
    const double r = GetMidRate(currency, false);
    if (r == 0)
        return {};
    const MidRate *m = head.mid.find(currency);
    // bCal chooses between multiplying and dividing as in ToMidAmount, but without the
    // local-currency check.
    return r2(m && m->bCal ? amount.multipliedBy(r) : amount.dividedBy(r));
}

// ---- automatic write-off ----

void WriteOffGrid::clearAmounts(int row)
{
    rows[row].disc.reset();
    rows[row].settle.reset();
    rows[row].mid.reset();
}

void WriteOffGrid::AutoWriteOff()
{
    // The pool is the settlement amount in same-currency mode, else hxAmount; prePay adds to
    // either. In the intermediate mode the sum is converted and rounded once.
    Money pool = (head.bSameHx ? head.settleAmount() : head.hxAmount) + head.prePay;
    if (!head.bSameHx)
        pool = r2(toMid(pool, head.cExchName, true));
    // All earlier amounts are cleared first, so a rerun starts fresh.
    for (int i = 0; i < count(); ++i)
        clearAmounts(i);
    // Rows are visited in list order: oldest first after a load, but the user's order after a
    // sort. The loop stops once the pool is no longer positive.
    for (int i = 0; i < count(); ++i) {
        AutoRow(i, pool, true);
        if (pool <= Money())
            break;
    }
}

void WriteOffGrid::AutoRow(int row, Money &pool, bool whole)
{
    HxRow &x = rows[row];
    // No cash discount against a refund.
    if (!head.normalDirection())
        x.discAvail.reset();
    // A row that already holds any amount is skipped; the first row met of a document fills the
    // whole document, so its other rows are passed over later.
    if (x.disc || x.settle || x.mid)
        return;
    if (pool.isZero())
        return;
    if (whole) {
        if (head.bSameHx)
            AutoFillDocRows(row, pool);
        else
            AutoFillDocRowsMid(row, pool);
        return;
    }
    // With whole false, only this row takes its discount and what the pool allows, and then its
    // document's negative lines are recomputed.
    x.disc = x.discAvail;
    const Money take = std::min(pool, x.balance - val(x.disc));
    x.settle = take;
    pool -= take;
    Money none;
    RebalanceNegSame(row, none);
}

namespace {

// The rows of the document of `row`: upwards from the row above it, then
// downwards from the row itself.
QVector<int> walkOrder(int row, int top, int bottom)
{
    // Example: row 5 in a block from 3 to 7 gives 4, 3, 5, 6, 7.
    QVector<int> order;
    for (int i = row - 1; i >= top; --i)
        order << i;
    for (int i = row; i <= bottom; ++i)
        order << i;
    return order;
}

// What the blue lines of a document take now, in one amount column.
Money positiveSum(const QVector<HxRow> &rows, const QVector<int> &order, std::optional<Money> HxRow::*column)
{
    Money sum;
    for (int i : order) {
        const Money m = (rows[i].*column).value_or(Money());
        if (m > Money())
            sum += m;
    }
    return sum;
}

} // namespace

void WriteOffGrid::AutoFillDocRows(int row, Money &pool)
{
    // Negative lines are settled in full first, and the pool grows by what they give back; then
    // each positive line takes its discount and the smaller of its need and the pool. Example:
    // pool 100, with lines of +200 (discount 4) and -30: the -30 line makes the pool 130, and the
    // +200 line settles 130.
    const QVector<int> order = walkOrder(row, blockTop(row), blockBottom(row));
    for (int i : order) {
        HxRow &x = rows[i];
        if (x.balance < Money()) {
            // The pool moves by the old settle less the balance, so a line that was already set is
            // not counted twice.
            pool = pool - x.balance + val(x.settle);
            x.settle = x.balance;
        }
    }
    for (int i : order) {
        HxRow &x = rows[i];
        if (x.balance <= Money() || pool <= Money())
            continue;
        x.disc = x.discAvail;
        const Money need = x.balance - val(x.disc);
        const Money take = need < pool ? need : pool;
        x.settle = take;
        pool -= take;
    }
}

void WriteOffGrid::AutoFillDocRowsMid(int row, Money &pool)
{
    // The same two passes in the intermediate currency: the pool, need and mid are intermediate
    // amounts, and settle follows from mid converted back.
    const QVector<int> order = walkOrder(row, blockTop(row), blockBottom(row));
    for (int i : order) {
        HxRow &x = rows[i];
        const Money b = midBalance(i);
        if (b < Money()) {
            pool = pool - b + val(x.mid);
            x.mid = b;
            x.settle = r2(toMid(b, x.exch, false));
        }
    }
    for (int i : order) {
        HxRow &x = rows[i];
        const Money b = midBalance(i);
        if (b <= Money() || pool <= Money())
            continue;
        x.disc = x.discAvail;
        // The discount is in the row's currency, so it is converted before it is taken off.
        const Money need = b - r2(toMid(val(x.disc), x.exch, true));
        const Money take = need < pool ? need : pool;
        x.mid = take;
        x.settle = settleFromMid(x, take);
        pool -= take;
    }
}

// ---- red lines of a document ----

void WriteOffGrid::RebalanceNegSame(int row, Money &pool)
{
    // v is what the document's positive lines settle. Each negative line takes its balance as far
    // as v still covers it, and the lines after that take nothing. Example: positives of 100 with
    // lines of -30 and -90 give -30, then -70, which leaves v at 0.
    const QVector<int> order = walkOrder(row, blockTop(row), blockBottom(row));
    Money v = positiveSum(rows, order, &HxRow::settle);
    for (int i : order) {
        HxRow &x = rows[i];
        if (x.balance >= Money())
            continue;
        if (v <= Money()) {
            x.settle.reset();
            continue;
        }
        Money take = x.balance;
        if (take + v < Money())
            take = -v;
        x.settle = take;
        pool -= take;
        v += take;
    }
}

void WriteOffGrid::OffsetMinusRowsMid(int row, Money &total)
{
    const QVector<int> order = walkOrder(row, blockTop(row), blockBottom(row));
    // The same rule in the intermediate currency, with mid rounded and settle converted back from
    // it; total grows by each amount used, while s shrinks by it.
    Money s = positiveSum(rows, order, &HxRow::mid);
    for (int i : order) {
        HxRow &x = rows[i];
        const Money b = midBalance(i);
        if (b >= Money())
            continue;
        if (s <= Money()) {
            x.mid.reset();
            x.settle.reset();
            continue;
        }
        Money a = b;
        if (s + a < Money())
            a = -s;
        a = r2(a);
        x.mid = a;
        x.settle = r2(toMid(a, x.exch, false));
        total += a.abs();
        s -= a.abs();
    }
}

void WriteOffGrid::RowColChange(int row)
{
    if (row < 0 || row >= count())
        return;
    Money none;
    // After any change, the touched document's negative lines are recomputed in the active mode.
    if (head.bSameHx)
        RebalanceNegSame(row, none);
    else
        OffsetMinusRowsMid(row, none);
}

// ---- editing ----

namespace {

const QString kNegativeDisc = QStringLiteral("折扣金额不能为负数，请重新输入。");
const QString kDiscTooLarge = QStringLiteral("折扣金额必须小于单据余额，请重新输入。");
const QString kNegativeSettle = QStringLiteral("本次结算金额不能为负数，请重新输入。");
const QString kNotEnough = QStringLiteral("结算单金额不足，请重新输入。");
const QString kOverBalance = QStringLiteral("本次结算金额不能大于单据余额，请重新输入。");

CellCheck refuse(const QString &message)
{
    return {false, message};
}

} // namespace

CellCheck WriteOffGrid::ValidateCell(int row, int column, const QString &text)
{
    // An out-of-range row, like an unhandled column, returns {} and changes nothing.
    if (row < 0 || row >= count())
        return {};
    HxRow &x = rows[row];
    const Money value = Money::fromString(text.trimmed());   // an empty text or no number is 0
    // iError is the tolerance of the intermediate-currency checks, taken as an absolute value.
    const Money error = head.mid.iError.abs();
    if (column == HxCol::Disc) {
        // A discount must be at least 0 and below the balance, so a negative-balance row can take
        // none. The row then settles as much of the rest as is free.
        if (value < Money())
            return refuse(kNegativeDisc);
        if (value >= x.balance)
            return refuse(kDiscTooLarge);
        if (head.bSameHx) {
            x.settle = std::min(GetRemainSame(row), x.balance - value);
        } else {
            const Money m = r2(toMid(x.balance - value, x.exch, true));
            x.mid = std::min(GetRemainMid(row), m);
            x.settle = settleFromMid(x, *x.mid, value);
        }
        // A zero discount is stored as none, so the cell shows empty.
        x.disc = value.isZero() ? std::nullopt : std::optional<Money>(r2(value));
    } else if (column == HxCol::Settle) {
        // A zero clears discount, mid and settle together.
        if (value.isZero()) {
            x.disc.reset();
            x.mid.reset();
            x.settle.reset();
        } else if (value < Money()) {
            return refuse(kNegativeSettle);
        } else if (head.bSameHx) {
            // Two checks: the value may not exceed what the settlement still has free for this
            // row, and with the discount it may not exceed the balance.
            if (value > GetRemainSame(row))
                return refuse(kNotEnough);
            // On a negative-balance row any positive value fails here, so such rows are set only
            // by the rebalance.
            if (x.balance < value + val(x.disc))
                return refuse(kOverBalance);
            x.settle = r2(value);
        } else {
            const Money a = r2(toMid(value, x.exch, true));
            // The intermediate amount may exceed what is free by up to iError, so rounding
            // differences within it pass.
            if (GetRemainMid(row) < a - error)
                return refuse(kNotEnough);
            // Rounded into the intermediate currency a little more than the
            // balance can look equal to it: the row's own currency decides.
            if (x.balance < value + val(x.disc) || midBalance(row) < a + r2(toMid(val(x.disc), x.exch, true)))
                return refuse(kOverBalance);
            x.mid = a;
            x.settle = r2(value);
        }
    } else if (column == HxCol::Mid && !head.bSameHx) {
        if (value.isZero()) {
            x.disc.reset();
            x.settle.reset();
            x.mid.reset();
        } else if (value < Money()) {
            return refuse(kNegativeSettle);
        } else {
            // Typed directly in the intermediate currency; settle follows by conversion, capped by
            // settleFromMid.
            if (GetRemainMid(row) < value - error)
                return refuse(kNotEnough);
            if (midBalance(row) < value + r2(toMid(val(x.disc), x.exch, true)))
                return refuse(kOverBalance);
            x.mid = r2(value);
            x.settle = settleFromMid(x, *x.mid);
        }
    } else {
        return {};
    }
    // Only accepted edits reach here; the document's negative lines are then recomputed.
    RowColChange(row);
    return {};
}

void WriteOffGrid::DblClick(int row, int column)
{
    // The amount columns themselves are not toggled by a double click; anywhere else, it gives the
    // row its default amounts or clears them.
    if (row < 0 || row >= count() || column == HxCol::Disc || column == HxCol::Settle || column == HxCol::Mid)
        return;
    HxRow &x = rows[row];
    if (head.bSameHx) {
        // Toggle: a row holding an amount is cleared; otherwise it takes its available discount
        // and as much of the rest as is free.
        if (x.settle || x.disc) {
            x.settle.reset();
            x.disc.reset();
        } else {
            // Nothing free (or already more given than the settlement holds):
            // the row takes nothing.
            const Money free = GetRemainSame(row);
            if (free <= Money())
                return;
            if (!head.normalDirection())
                x.discAvail.reset();
            x.disc = x.discAvail;
            // A negative row gets no settle of its own here; the rebalance below sets it.
            if (x.balance < Money())
                return;
            x.settle = std::min(free, x.balance - val(x.disc));
        }
        Money none;
        RebalanceNegSame(row, none);
        return;
    }
    if (x.settle || x.disc || x.mid) {
        clearAmounts(row);
    } else {
        const Money free = GetRemainMid(row);
        // In the intermediate mode, a free amount whose absolute value is below
        // Money::fromUnits(100) is treated as nothing to take.
        if (free.abs() < Money::fromUnits(100))
            return;
        if (!head.normalDirection())
            x.discAvail.reset();
        x.disc = x.discAvail;
        Money b = midBalance(row);
        if (b < Money())
            return;
        b -= r2(toMid(val(x.disc), x.exch, true));
        x.mid = std::min(free, b);
        x.settle = settleFromMid(x, *x.mid);
    }
    Money none;
    OffsetMinusRowsMid(row, none);
}

QString WriteOffGrid::EditStartWarning(int row) const
{
    // A bad row, or a row that already settles something, gives no warning.
    if (row < 0 || row >= count() || rows[row].settle)
        return {};
    // -1 makes GetRemainSame subtract every row's settle, so the warning comes only when the
    // settlement and prePay are used up exactly.
    return GetRemainSame(-1).isZero() ? QStringLiteral("结算单无剩余金额！") : QString();
}

// ---- checks of the different-currency mode ----

CellCheck WriteOffGrid::CheckHxAmount(QString *midLabel) const
{
    // Same-currency mode returns a failed check with an empty message.
    if (head.bSameHx)
        return {false, {}};
    // hxAmount must be above 0 and no more than the settlement amount.
    if (head.hxAmount <= Money())
        return refuse(QStringLiteral("本次结算金额不能小于0，请重新输入。"));
    if (head.hxAmount > head.settleAmount())
        return refuse(QStringLiteral("本次结算金额不能大于结算单") + (head.payForParent ? QStringLiteral("代付") : QString())
                      + QStringLiteral("金额，请重新输入。"));
    if (midLabel)
        *midLabel = toMid(head.hxAmount + head.prePay, head.cExchName, true).toGroupedString(2);
    return {};
}

bool WriteOffGrid::CheckMidDiff() const
{
    // An empty grid passes.
    if (rows.isEmpty())
        return true;
    QString error;
    const Money b = r2(ToMidAmount(head.hxAmount + head.prePay, head.cExchName, true, &error));
    // A missing rate fails the check outright.
    if (!error.isEmpty())
        return false;
    Money c;
    for (const HxRow &x : rows)
        c += val(x.mid);
    // Nothing allocated in the intermediate currency passes: the booking
    // check then finds nothing written off.
    if (c.isZero())
        return true;
    // Otherwise the rows' intermediate total must match the converted head amount within iError:
    // 700.00 against 699.98 passes with a tolerance of 0.05.
    return (b - c).abs() <= head.mid.iError.abs();
}

// ---- totals, order, removal ----

std::array<Money, 6> WriteOffGrid::SumGrid() const
{
    // Indices: 0 amount, 1 balance, 2 available discount, 3 discount, 4 settle, 5 mid; empty
    // amounts add 0.
    std::array<Money, 6> sums{};
    for (const HxRow &x : rows) {
        sums[0] += x.amount;
        sums[1] += x.balance;
        sums[2] += val(x.discAvail);
        sums[3] += val(x.disc);
        sums[4] += val(x.settle);
        sums[5] += val(x.mid);
    }
    return sums;
}

void WriteOffGrid::SortByColumn(int column)
{
    if (count() < 2)
        return;
    // Text columns compare their cell strings as QString does, by code unit.
    const bool text = column == HxCol::Type || column == HxCol::Number || column == HxCol::Product
                      || column == HxCol::Dept || column == HxCol::Person || column == HxCol::Digest;
    const bool date = column == HxCol::Date || column == HxCol::Due;
    // Number columns are those from Flag to Disc in HxCol's order; any other column leaves the
    // order unchanged.
    const bool number = column >= HxCol::Flag && column <= HxCol::Disc;
    if (!text && !date && !number)
        return;
    if (text) {
        std::stable_sort(rows.begin(), rows.end(),
                         [column](const HxRow &a, const HxRow &b) { return a.cell(column) < b.cell(column); });
        return;
    }
    // The key column holds the number to sort by; an empty one sorts first.
    const QDate origin(100, 1, 1);
    // sortKey is overwritten on each numeric sort. Dates become day counts from a fixed early
    // origin, so later dates give larger numbers; amounts are parsed again from the shown text and
    // written with four decimals.
    for (HxRow &x : rows) {
        if (date) {
            const QDate d = column == HxCol::Date ? x.date : x.due;
            x.sortKey = d.isValid() ? QString::number(origin.daysTo(d)) : QString();
        } else {
            const QString c = x.cell(column);
            x.sortKey = c.isEmpty() ? QString() : Money::fromString(c).toString(4);
        }
    }
    // The sort is stable and ascending only; empty keys sort before any number and keep their
    // order among themselves.
    std::stable_sort(rows.begin(), rows.end(), [](const HxRow &a, const HxRow &b) {
        if (a.sortKey.isEmpty() || b.sortKey.isEmpty())
            return a.sortKey.isEmpty() && !b.sortKey.isEmpty();
        return Money::fromString(a.sortKey) < Money::fromString(b.sortKey);
    });
}

void WriteOffGrid::DeleteBlankRow(int column)
{
    // Walks from the end, so removing a row does not shift the rows still to be visited.
    for (int i = count() - 1; i >= 0; --i) {
        if (rows[i].cell(column).isEmpty())
            BWDelLine(i);
    }
}

void WriteOffGrid::BWDelLine(int row)
{
    // An out-of-range row is ignored.
    if (row >= 0 && row < count())
        rows.removeAt(row);
}
