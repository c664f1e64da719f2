#pragma once

#include "common/shownfigure.h"
#include "kit/money.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

struct EngineContext;

// The write-off session: one write-off (核销) as the settlement forms and
// payment selection hand it to the write-off posting. One settlement
// document (receipt "48" or payment "49"), the documents or lines written
// off against it, the prepayments of the same counterparty used up with it
// and, when the settlement pays for several counterparties, one bucket per
// counterparty. Plain data; the only logic is in the totals and in the
// rounding balance of RemoveRest.

// One document or document line written off.
struct Vouch
{
    QString Key;
    QString cVouchType;
    QString cVouchCode;
    QString cInvCode;            // empty when the whole document is written off
    int iInvID = 0;              // with cInvCode the line key
    QDate dVouchDate;
    QString cDeptCode;
    QString cPerson;
    QString cDigest;
    int iFlag = 0;               // row kind of the open item in Ap_Detail
    Money iCancelAmount_f;
    Money iCancelAmount;
    Money iDisAmount_f;
    Money iDisAmount;
    QString cExchname;           // the document's own currency and rate: intermediate-currency sessions
    double iexchrate = 0.0;
    Money iCancelAmount_m;       // the intermediate-currency amount, for the settlement form only
    // The item's open balance (document currency) its cash discount was
    // worked out on, as shown; the posting compares it under its lock.
    ShownFigure shownBalance_f;
};

// One earlier prepayment used up by the write-off.
struct PreBill
{
    QString Key;
    QString cJSDNum;
    Money iUsedAmount_f;
    Money iUsedAmount;
};

// A list of items in insertion order, reachable by 1-based position or by
// key. Keys compare without case, as codes do in the database: two keys
// that differ only in case would name the same document or counterparty.
// Items keep their address while they stay in the list. The members are
// defined (and instantiated for the three item types) in the .cpp file.
template <class Item>
class KeyedItems
{
public:
    KeyedItems() = default;
    KeyedItems(KeyedItems &&) noexcept = default;
    KeyedItems &operator=(KeyedItems &&) noexcept = default;

    // Stores a new item under Key (under no key when Key is empty). A key
    // already present throws KdError and stores nothing.
    Item &Add(const QString &Key = {});
    int Count() const { return int(m_items.size()); }
    bool Remove(int index);
    bool Remove(const QString &key);
    void clear();

    class iterator
    {
    public:
        using Base = typename std::vector<std::unique_ptr<Item>>::const_iterator;
        explicit iterator(Base it) : m_it(it) {}
        Item &operator*() const { return **m_it; }
        Item *operator->() const { return m_it->get(); }
        iterator &operator++() { ++m_it; return *this; }
        bool operator==(const iterator &) const = default;

    private:
        Base m_it;
    };
    iterator begin() const { return iterator(m_items.begin()); }
    iterator end() const { return iterator(m_items.end()); }

protected:
    Item *find(int index) const;
    Item *find(const QString &key) const;
    // Drops every item the predicate picks, keeping the others in order.
    template <class Pred>
    void removeWhere(Pred pred);

private:
    std::vector<std::unique_ptr<Item>> m_items;
    QHash<QString, Item *> m_byKey;    // case-folded key
};

class Vouchs : public KeyedItems<Vouch>
{
public:
    Vouch *item(int index) const { return find(index); }   // 1-based; nullptr when none
    Vouch *item(const QString &key) const { return find(key); }
    QString KeyValid(const QString &key) const;            // the stored Key, "" when none
    void Refresh();                                        // drops the rows with iCancelAmount_f exactly 0
    Money sumCancelAmount() const;
    Money sumCancelAmount_f() const;
};

class PreBills : public KeyedItems<PreBill>
{
public:
    PreBill *item(int index) const { return find(index); }
    PreBill *item(const QString &key) const { return find(key); }
    QString KeyValid(const QString &key) const;
    void Refresh();                                        // drops the prepayments with iUsedAmount_f exactly 0
    Money Total() const;                                   // Σ iUsedAmount_f
    Money sumUsedAmount() const;
};

// One counterparty's bucket of a settlement that pays for several.
struct Customer
{
    QString Key;                 // counterparty code
    ::Vouchs Vouchs;
    ::PreBills PreBills;
    Money iAmountFor;            // this counterparty's share of the settlement
    Money iJsdHxAmount_f;
    Money iJsdHxAmount;
    Money iPrePayAmount_f;
    Money iConvertDiff;

    // Written off minus prepayments used, not rounded; discounts are not in it.
    Money iJsSum() const;
    Money iJsSum_f() const;

    // The rounding balance of RemoveRest on this bucket alone.
    bool Balance(EngineContext &ctx, const QString &cExchname, double iexchrate);
};

class Customers : public KeyedItems<Customer>
{
public:
    // A position or key that is not present throws KdError.
    Customer &item(int index) const;
    Customer &item(const QString &key) const;
};

class cLsCancel
{
public:
    QString cRPFlag;             // "48" receipt or "49" payment
    QString cJSDNum;             // Ap_CloseBill.cVouchID of the settlement
    QDate dJSDDate;              // the write-off's date; its period is the posting's
    QString cDwCode;
    QString cExchname;           // empty counts as the local currency
    QString cOrderNo;            // the sales order a receivables receipt is bound to; usually empty
    double iexchrate = 0.0;
    bool bPayFor = false;        // rows live in Customers, Vouchs and PreBills stay empty
    ::Vouchs Vouchs;
    ::PreBills PreBills;
    ::Customers Customers;
    Money iJsdHxAmount_f;        // intermediate-currency sessions
    Money iJsdHxAmount;
    Money iPrePayAmount_f;
    Money iConvertDiff;          // written by the intermediate-currency posting

    // Written off minus prepayments used (pay-for: the buckets' sums),
    // rounded to 2 decimals; discounts are not in it.
    Money iJsSum() const;
    Money iJsSum_f() const;

    // Prepares the session for posting: drops the rows and prepayments with
    // an original amount of exactly 0, then moves the local rounding
    // difference onto the first row, so that the local total equals the
    // original total converted (each pay-for bucket on its own).
    //
    // A foreign currency with a rate of 0 cannot be converted: false, with
    // "汇率不能为0!" in the context's messages, and no amount is changed.
    bool RemoveRest(EngineContext &ctx);
};
