#pragma once

#include "kit/money.h"

#include <QDate>
#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QVector>
#include <limits>
#include <optional>

struct EngineContext;
class KdBillNo;

// Payment selection: the open payable documents of chosen vendors listed
// with what to pay of each (and the cash discount to take), then one
// payment per vendor written off at once against that vendor's rows.
// A payables-side function.

// The conditions (held by the list while it is open).
class clsSelectPay
{
public:
    QDate dPayDate;             // date and period of the payments; the days to it decide the discount
    QDate dVouchDate;           // documents dated after it are not offered
    QString cArriveDate;        // due-date limit as typed ("" none)
    bool bDisCount = false;     // only documents that still earn a cash discount
    QString cExchname;
    double iexchrate = 1;
    QString cDeptCode;
    QString cPerson;
    QString cDigest;

    // The chosen vendors; a code enters only after its lock was taken.
    QString AddVendor(const QString &code);
    QString Vendors(int index) const;       // 1-based; "" when none
    bool HasVendor(const QString &code) const;
    int VendorCount() const { return int(m_vends.size()); }
    void Remove(const QString &code);
    const QStringList &Vends() const { return m_vends; }

private:
    QStringList m_vends;
};

// The conditions' checks before the vendors are taken, in their order:
// "" when they pass, else the message, the page (1 dates, 2 others) and
// the field at fault.
struct CondRefusal
{
    QString message;
    int page = 0;
    QString field;
    bool ok() const { return message.isEmpty(); }
};
CondRefusal CheckSelectPayConds(EngineContext &ctx, const QString &payDate, const QString &vouchDate,
                                const QString &exchName, const QString &rate, const QString &deptCode);

// An amount or none, as std::optional<Money> but in the space of the amount
// alone (a list holds thousands of rows): none is the lowest 64-bit count,
// far beyond any amount a column holds, which a row's amounts come from.
class OptionalMoney
{
public:
    constexpr OptionalMoney() = default;
    constexpr OptionalMoney(std::nullopt_t) {}
    constexpr OptionalMoney(Money value) : m_value(value) {}
    constexpr OptionalMoney(const std::optional<Money> &value) : m_value(value.value_or(None)) {}

    constexpr bool has_value() const { return m_value != None; }
    constexpr explicit operator bool() const { return has_value(); }
    constexpr const Money &operator*() const { return m_value; }
    constexpr const Money *operator->() const { return &m_value; }
    constexpr Money value_or(Money other) const { return has_value() ? m_value : other; }
    constexpr void reset() { m_value = None; }
    operator std::optional<Money>() const { return has_value() ? std::optional<Money>(m_value) : std::nullopt; }
    constexpr bool operator==(const OptionalMoney &) const = default;

private:
    static constexpr Money None = Money::fromUnits(std::numeric_limits<std::int64_t>::min());
    Money m_value = None;
};

// The texts of an item that many rows have alike (a vendor's documents
// mostly have the same department, person and digest): held once for all
// of them, not once per row.
struct PayRowTexts : QSharedData
{
    QString dwName, typeName;
    QString invCode, invName;   // by line only
    QString deptCode, deptName;
    QString person, personName;
    QString digest;
};

// One open item offered.
struct PayRow
{
    QString dwCode;
    QString type;
    QString vouchId;
    QString invId;              // by line only
    QExplicitlySharedDataPointer<const PayRowTexts> texts;      // none: every text ""
    int iFlag = 0;              // the open item's kind: an invoice's tax item is 1
    QDate date;
    QDate due;
    Money amount;
    Money balance;
    OptionalMoney discAvail;
    OptionalMoney disc;
    OptionalMoney pay;

    const QString &dwName() const { return text(&PayRowTexts::dwName); }
    const QString &typeName() const { return text(&PayRowTexts::typeName); }
    const QString &invCode() const { return text(&PayRowTexts::invCode); }
    const QString &invName() const { return text(&PayRowTexts::invName); }
    const QString &deptCode() const { return text(&PayRowTexts::deptCode); }
    const QString &deptName() const { return text(&PayRowTexts::deptName); }
    const QString &person() const { return text(&PayRowTexts::person); }
    const QString &personName() const { return text(&PayRowTexts::personName); }
    const QString &digest() const { return text(&PayRowTexts::digest); }

    bool sameDocument(const PayRow &other) const { return type == other.type && vouchId == other.vouchId; }

private:
    const QString &text(QString PayRowTexts::*which) const;
};
// Its members move as bytes: a long list grows without moving row by row.
Q_DECLARE_TYPEINFO(PayRow, Q_RELOCATABLE_TYPE);

// One vendor's payment: its rows' payments added up.
struct VendorPayment
{
    QString dwCode;
    QString dwText;             // code, two blanks, abbreviation
    Money amount;
};

class SelectPayList
{
public:
    QVector<PayRow> rows;

    // The open items of the held vendors that meet the conditions; none
    // while no vendor is held.
    void FillVouch(EngineContext &ctx, const clsSelectPay &cond);

    // Takes a row whole (less its available discount) or drops it, then
    // settles the negative lines of its document.
    void SelectRow(int row, bool select);
    void SelectAll(bool select);
    // Negative lines paid out of what the document's positive lines pay.
    void RebalanceNegRows(const QString &type, const QString &vouchId);
    // A typed discount (`discount` true) or payment: "" when taken, else
    // the refusal; the rows are updated.
    QString ValidateCell(int row, bool discount, const QString &text);
    Money SumPayments() const;

    // One payment per vendor with a sum other than 0, by vendor code so
    // that each document is paid once however the rows are sorted.
    QVector<VendorPayment> VendorPayments() const;

private:
    // Pays the negative rows among one document's rows (indices in list
    // order) out of what its positive rows pay.
    void rebalance(const QVector<int> &documentRows);
};

// What the payment dialog adds to a vendor's payment.
struct PayBillRow
{
    VendorPayment payment;
    QString ssCode;             // required
    QString noteNo;
    QString code;               // settlement subject
};

struct PayBillOutcome
{
    QString dwCode;
    QString number;             // the payment written and booked; "" when refused
    QString message;            // the refusal
};

// The subject typed for a vendor's payment: "" when it may be used (its
// code in `code`), else the refusal.
QString CheckPayBillSubject(EngineContext &ctx, const QString &text, const QString &exchName, QString *code);

// "" when every vendor has a settlement style, else the message and the
// row at fault in `row`.
QString CheckSettleStyles(const QVector<PayBillRow> &rows, int *row);

// Writes and books one payment per vendor, each in one transaction: the
// payment row with a number of the settlement numbering, and its write-off
// against that vendor's paid rows. What the conditions, the list's cells
// and the payment dialog check is checked again, and only a vendor whose
// lock this session holds is paid. The posting and saving locks are waited
// for before the transaction and held to its commit. A refusal leaves no
// payment for that vendor and goes on with the next.
QVector<PayBillOutcome> GeneratePayments(EngineContext &ctx, KdBillNo &billNo, const clsSelectPay &cond,
                                         const QVector<PayBillRow> &bills, const SelectPayList &list);

namespace PaySelText {
inline const QString DiscNegative = QStringLiteral("折扣不能为负数！");
inline const QString DiscTooLarge = QStringLiteral("折扣必须小于余额！");
inline const QString PayNegative = QStringLiteral("付款金额不能为负数！");
inline const QString PayTooLarge = QStringLiteral("付款金额不能大于单据余额！");
inline const QString NothingToPay = QStringLiteral("付款金额大于零时才能付款！");
inline const QString NoStyle = QStringLiteral("结算方式不能为空！");
inline const QString VendorNotHeld = QStringLiteral("供应商'%1'未被本次付款选择锁定，请重新选择供应商！");
inline const QString NotVendorsDocument = QStringLiteral("单据'%1'不是供应商'%2'的单据！");
}
