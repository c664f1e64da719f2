#pragma once

#include "documents/queryconditions.h"
#include "kit/money.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct EngineContext;

// The statement of the query result list: the fields of its column set
// from one query view, the dialog's filter and the set's order.
struct QueryListStatement
{
    QString view;
    QStringList fields;
    QStringList orderBy;        // "field ASC" / "field DESC"
    QueryFilter filter;

    // The SQL text; KdError when the view is not a query view or a field
    // or an order is not a plain column name with its direction.
    QString sql() const;
};

// The four money columns the list totals, in this order.
const QStringList &QueryTotalFields();

struct QueryListTotals
{
    int count = 0;
    Money sums[4];              // iAmount_f, iAmount, iRAmount_f, iRAmount
    bool stopped = false;       // the row sink asked to stop
};

// Runs the statement; each row reaches `row` as the cell texts of its
// fields: amounts "#,##0.00", the rate with eight decimals, dates
// "yyyy-MM-dd", a Null as "". A false answer stops the reading.
QueryListTotals RunQueryList(const EngineContext &ctx, const QueryListStatement &statement,
                             const std::function<bool(const QStringList &cells)> &row);

// The total row's text of a sum: "" for 0.
QString QueryTotalText(const Money &sum);

// The general-ledger voucher a row's "记-12" and source-document date
// name: its voucher id (coutno_id); none when the text has no number or
// the ledger has no such voucher.
std::optional<QString> FindQueryVoucher(const EngineContext &ctx, const QString &pzNum, const QString &outBillDate);
