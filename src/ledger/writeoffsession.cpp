/*
 * Implements the write-off session's keyed lists, totals and rounding balance. KeyedItems owns
 * each item through a unique_ptr in insertion order and indexes the non-empty keys, case-folded,
 * in a hash of raw pointers, so every add and removal updates both. The totals subtract
 * prepayments used from amounts written off, and RemoveRest drops the zero rows before balanceRows
 * puts the whole local rounding difference on one row.
 */
#include "ledger/writeoffsession.h"

#include "common/currency.h"
#include "common/enginecontext.h"
#include "kit/kderror.h"

#include <algorithm>

namespace {

// Keys are indexed and looked up folded, so "ab" and "AB" find the same item, while the item
// itself keeps its Key as given.
QString folded(const QString &key)
{
    return key.toCaseFolded();
}

// The rounding balance: the first row with an original amount takes the
// difference between the converted original total and the local total, so
// the whole rounding difference sits on one row. Prepayments and discounts
// are never adjusted.
bool balanceRows(EngineContext &ctx, Vouchs &rows, Money originalTotal, Money localTotal,
                 const QString &currency, double rate)
{
    // The row is picked by its original amount, not its local one: a row with only a local amount
    // never takes the difference.
    Vouch *first = nullptr;
    for (Vouch &row : rows) {
        if (!row.iCancelAmount_f.isZero()) {
            first = &row;
            break;
        }
    }
    // No row with an original amount means nothing to balance, and the rate is not even checked.
    if (!first)
        return true;
    bool ok = false;
    const Money converted = CalcNatAmount(ctx, originalTotal, currency, rate, 2, &ok);
    if (!ok) {
        // a 0 taken as 1 here would book foreign amounts as local ones
        ctx.messages.add(QStringLiteral("汇率不能为0!"), MsgStyle::Stop);
        return false;
    }
    // Example: if the original total converts to 650.00 and the local total is 649.98, a first row
    // of 300.00 becomes 300.02 and the local total then matches.
    first->iCancelAmount = converted - localTotal + first->iCancelAmount;
    return true;
}

} // namespace

template <class Item>
Item &KeyedItems<Item>::Add(const QString &Key)
{
    // The duplicate check runs before anything is created, so a throw leaves the list as it was.
    if (!Key.isEmpty() && m_byKey.contains(folded(Key)))
        throw KdError(QStringLiteral("关键字“%1”已在集合中").arg(Key));
    // Each item lives on the heap, so the pointer kept in m_byKey and the returned reference stay
    // valid while the vector grows.
    auto item = std::make_unique<Item>();
    item->Key = Key;
    Item &added = *item;
    m_items.push_back(std::move(item));
    if (!Key.isEmpty())
        m_byKey.insert(folded(Key), &added);
    return added;
}

template <class Item>
Item *KeyedItems<Item>::find(int index) const
{
    // Positions are 1-based: 0, negatives and positions past Count give nullptr.
    return index >= 1 && index <= Count() ? m_items[std::size_t(index - 1)].get() : nullptr;
}

template <class Item>
Item *KeyedItems<Item>::find(const QString &key) const
{
    return key.isEmpty() ? nullptr : m_byKey.value(folded(key), nullptr);
}

template <class Item>
template <class Pred>
void KeyedItems<Item>::removeWhere(Pred pred)
{
    // The predicate is negated, so the kept items move to the front in their order and the removed
    // ones gather at the end.
    auto gone = std::stable_partition(m_items.begin(), m_items.end(),
                                      [&](const std::unique_ptr<Item> &item) { return !pred(*item); });
    // The removed items' keys leave the index before erase destroys the items whose Key is read
    // here.
    for (auto it = gone; it != m_items.end(); ++it) {
        if (!(*it)->Key.isEmpty())
            m_byKey.remove(folded((*it)->Key));
    }
    m_items.erase(gone, m_items.end());
}

template <class Item>
bool KeyedItems<Item>::Remove(int index)
{
    Item *item = find(index);
    if (!item)
        return false;
    removeWhere([item](const Item &each) { return &each == item; });
    return true;
}

template <class Item>
bool KeyedItems<Item>::Remove(const QString &key)
{
    Item *item = find(key);
    if (!item)
        return false;
    removeWhere([item](const Item &each) { return &each == item; });
    return true;
}

template <class Item>
void KeyedItems<Item>::clear()
{
    m_items.clear();
    m_byKey.clear();
}

template class KeyedItems<Vouch>;
template class KeyedItems<PreBill>;
template class KeyedItems<Customer>;

QString Vouchs::KeyValid(const QString &key) const
{
    const Vouch *row = item(key);
    // Gives the key as stored, so a lookup in other case returns the stored spelling.
    return row ? row->Key : QString();
}

void Vouchs::Refresh()
{
    // Only the original amount decides: a row with a local amount but an original of 0 is dropped
    // too.
    removeWhere([](const Vouch &row) { return row.iCancelAmount_f.isZero(); });
}

Money Vouchs::sumCancelAmount() const
{
    Money sum;
    for (const Vouch &row : *this)
        sum += row.iCancelAmount;
    return sum;
}

Money Vouchs::sumCancelAmount_f() const
{
    Money sum;
    for (const Vouch &row : *this)
        sum += row.iCancelAmount_f;
    return sum;
}

QString PreBills::KeyValid(const QString &key) const
{
    const PreBill *pre = item(key);
    return pre ? pre->Key : QString();
}

void PreBills::Refresh()
{
    removeWhere([](const PreBill &pre) { return pre.iUsedAmount_f.isZero(); });
}

Money PreBills::Total() const
{
    Money sum;
    for (const PreBill &pre : *this)
        sum += pre.iUsedAmount_f;
    return sum;
}

Money PreBills::sumUsedAmount() const
{
    Money sum;
    for (const PreBill &pre : *this)
        sum += pre.iUsedAmount;
    return sum;
}

Money Customer::iJsSum() const
{
    return Vouchs.sumCancelAmount() - PreBills.sumUsedAmount();
}

Money Customer::iJsSum_f() const
{
    return Vouchs.sumCancelAmount_f() - PreBills.Total();
}

bool Customer::Balance(EngineContext &ctx, const QString &cExchname, double iexchrate)
{
    return balanceRows(ctx, Vouchs, iJsSum_f(), iJsSum(), cExchname, iexchrate);
}

Customer &Customers::item(int index) const
{
    if (Customer *bucket = find(index))
        return *bucket;
    throw KdError(QStringLiteral("集合中没有第 %1 项").arg(index));
}

Customer &Customers::item(const QString &key) const
{
    if (Customer *bucket = find(key))
        return *bucket;
    throw KdError(QStringLiteral("集合中没有“%1”").arg(key));
}

Money cLsCancel::iJsSum() const
{
    Money sum;
    if (bPayFor) {
        for (const Customer &bucket : Customers)
            sum += bucket.iJsSum();
    } else {
        sum = Vouchs.sumCancelAmount() - PreBills.sumUsedAmount();
    }
    return sum.rounded(2);
}

Money cLsCancel::iJsSum_f() const
{
    Money sum;
    if (bPayFor) {
        for (const Customer &bucket : Customers)
            sum += bucket.iJsSum_f();
    } else {
        sum = Vouchs.sumCancelAmount_f() - PreBills.Total();
    }
    return sum.rounded(2);
}

bool cLsCancel::RemoveRest(EngineContext &ctx)
{
    if (!bPayFor) {
        Vouchs.Refresh();
        PreBills.Refresh();
        // The totals handed over here are the rounded ones of cLsCancel, while a bucket's Balance
        // uses its own unrounded sums.
        return balanceRows(ctx, Vouchs, iJsSum_f(), iJsSum(), cExchname, iexchrate);
    }
    // every bucket converts with the session's currency and rate, so a rate
    // that cannot convert fails on the first bucket with rows, before any change
    for (Customer &bucket : Customers) {
        bucket.Vouchs.Refresh();
        bucket.PreBills.Refresh();
        if (!bucket.Balance(ctx, cExchname, iexchrate))
            return false;
    }
    return true;
}
