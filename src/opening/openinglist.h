#pragma once

// The opening-balance list without its window: every opening document of
// the side that still carries a balance, one row per document and
// counterparty, its filter (conditions on the list's columns, every value
// bound) and its total.

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <optional>

struct EngineContext;

// One row of the list, in the order of its 18 columns.
struct OpeningListRow
{
    QString typeName;      // "预付款" for type 49
    QString number;
    QDate date;
    QString dwCode, dwName, code, currency, digest;
    QString direction;     // "借" or "贷"
    Money amount_f, amount;
    QString deptCode, deptName, itemClass, itemCode, itemName, personCode, personName;
    QString typeCode;      // not shown
};

// Conditions on the list's result columns; `where` holds "?" for each of
// `params`.
struct OpeningListFilter
{
    QString where;
    QVariantList params;
    bool isEmpty() const { return where.isEmpty(); }
};

// What the filter dialog collects; empty fields set no condition.
struct OpeningFilterFields
{
    QString kind;          // "采购发票", "应付单", "预付款", "暂估"; else every kind
    QString typeCode;
    QString numberFrom, numberTo;
    QDate dateFrom, dateTo;
    QString subject;       // by prefix
    QString currency;
    QString dwCode;
    int direction = 0;     // 1 positive, -1 negative
    std::optional<Money> amountFFrom, amountFTo, amountFrom, amountTo;
    QString itemCode;
    QString deptCode;      // by prefix
    QString personCode;
    QString digest;        // contained
};
// The ledger view the opening documents of the session's side are read
// from: the customers' on the receivables side, the vendors' otherwise.
QString OpeningLedgerView(const EngineContext &ctx);

OpeningListFilter BuildOpeningFilter(const EngineContext &ctx, const OpeningFilterFields &fields);

// The rows by the filter, in `orderClause` (the sort panel's columns, never
// a user's text) or the database's order. A row missing a value it cannot
// go without (type name but of 49, counterparty name, currency, the name
// of a salesperson it names) is left out.
QVector<OpeningListRow> LoadOpeningList(const EngineContext &ctx, const OpeningListFilter &filter = {},
                                        const QString &orderClause = {});

// The row of one document and counterparty as the list would read it now;
// none once it has no balance there (deleted).
std::optional<OpeningListRow> StoredOpeningListRow(const EngineContext &ctx, const QString &type,
                                                   const QString &number, const QString &dwCode);
// Whether two rows of one document show the same balance: its date,
// counterparty and amounts as the list shows them (to the cent).
bool SameListedBalance(const OpeningListRow &a, const OpeningListRow &b);

// The net local total of rows: debit rows add, credit rows subtract.
Money OpeningListTotal(const QVector<OpeningListRow> &rows);
// "借 1,234.50", "贷 1,234.50" or "0.00".
QString OpeningTotalText(Money net);

// The type code of a list row's type name ("预收款"/"收款单" 48,
// "预付款"/"付款单" 49, else the side's type of that name or code).
QString OpeningTypeOfName(const EngineContext &ctx, const QString &typeName);
// The kind name a card takes for a type: "发票", "应付单", "应付票据",
// "预付款", "" for others.
QString OpeningKindName(const QString &type);
// A document's stored direction, for a row whose original balance is 0:
// true for a credit (positive) document.
bool GetStoredDirection(const EngineContext &ctx, const QString &type, const QString &number);
