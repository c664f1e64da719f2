#pragma once

// Bad debts of the receivables, whatever the session's side: a customer's
// open receivables written off as bad debts ("9G"), a receipt booked as a
// bad debt that came back ("9H"), and what the ledger and the provision
// record say of both. The postings move the provision balance themselves.

#include "kit/money.h"
#include "ledger/ledgertypes.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

struct EngineContext;

namespace BadDebts {

namespace Text {
inline const QString NegativeRow = QStringLiteral("请您选择正单据");
inline const QString AmountNotPositive = QStringLiteral("本次发生坏账金额应大于0");
inline const QString AmountOverBalance = QStringLiteral("本次发生坏账金额应小于等于余额");
inline const QString NothingChosen = QStringLiteral("请您先选择坏账发生的单据");
inline const QString NoParameters = QStringLiteral("坏账计提参数未设置");
}

// ---- occurrence --------------------------------------------------------------

// What the occurrence lists: one customer's blue receivables (sales
// invoices and receivable documents) still open in one currency, narrowed
// by the optional bounds (an empty or unset bound is open).
struct OccurSearch
{
    QString custCode, deptCode, person, currency;
    QString family;             // "": all, "2": sales invoices, "R": receivable documents
    QString typeCode;
    QString idFrom, idTo;
    QDate dateFrom, dateTo, dueFrom, dueTo;
    std::optional<Money> balanceFrom, balanceTo;
};

struct OccurDoc
{
    QString type, typeName, id;
    QDate date, due;
    Money balance;              // in the document's currency
    QString depName, personName;
};

QVector<OccurDoc> OpenReceivables(EngineContext &ctx, const OccurSearch &search);

// The list of the results window: rows ticked and the amounts taken.
class OccurList
{
public:
    struct Row
    {
        OccurDoc doc;
        bool ticked = false;
        std::optional<Money> amount;    // unset: the row takes no amount
    };

    void reset(const QVector<OccurDoc> &docs);
    const QVector<Row> &rows() const { return m_rows; }
    bool isEmpty() const { return m_rows.isEmpty(); }

    // Ticks or unticks a row: a ticked one takes its balance, and the
    // negative rows of its document come along while that covers them.
    // The refusal's text, "" when done.
    QString toggle(int row);
    void tickAll();
    void untickAll();
    // The check of an amount typed into a row: "" when it passes.
    QString checkAmount(int row, Money amount) const;
    void setAmount(int row, std::optional<Money> amount);

    Money tickedBalance() const;
    Money amountTotal() const;

    // The occurrence of the rows that take an amount above 0; a negative
    // row ticked along takes none and is not posted (an item without an
    // amount would take its whole document).
    clsHzfs request(EngineContext &ctx, const QString &custCode, const QDate &date, const QString &currency,
                    double rate, const QString &deptCode, const QString &person) const;
    // After a posting: each posted row's balance is lowered by its amount,
    // rows left at 0 go.
    void applyPosted();

private:
    QVector<Row> m_rows;
};

// ---- recovery ----------------------------------------------------------------

struct Receipt
{
    QString id;
    Money balance;              // in the receipt's currency
};

// A customer's receipts that may be taken: not written off, open, not a
// payment made for others, in the currency.
QVector<Receipt> OpenReceipts(EngineContext &ctx, const QString &custCode, const QString &currency);

// The receipt a recovery names, checked in order ("结算单…不存在", "…已核销",
// "结算单币种与选择的不同", "结算单金额不等于收回金额"): "" when it may be
// booked.
QString CheckReceipt(EngineContext &ctx, const QString &custCode, const QString &receiptId, const QString &currency,
                     Money amount);

// ---- query -------------------------------------------------------------------

struct Summary
{
    bool anyRows = false;       // bad debts occurred or recovered
    Money occurred, recovered;
    bool parameters = false;    // the provision record exists
    Money opening, provided, remain;
};
Summary ReadSummary(EngineContext &ctx);

struct DetailLine
{
    QDate date;
    QString customer;
    bool recovery = false;
    Money amount_f, amount;
};
// Every occurrence and recovery in date order, cancelled rows left out.
QVector<DetailLine> ReadDetail(EngineContext &ctx);

} // namespace BadDebts
