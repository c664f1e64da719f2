#pragma once

#include "documents/keysetpages.h"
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
    // or an order is not a plain column name with its direction. The
    // row's id (iID) ends the order, so rows alike keep one place.
    QString sql() const;
    // The same for a page: the rows after the one whose key is `after`
    // (empty: from the first), at most `limit` of them (0: all). The key
    // is the order's fields then iID, selected last as kOrderKey0...
    KeysetPages::Statement page(const QVariantList &after, int limit, bool nullsFirst) const;
    QStringList keyColumns() const;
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

// How many rows the statement has and what their total fields add up to
// (those among its fields), in one aggregate statement.
QueryListTotals QueryListAggregate(const EngineContext &ctx, const QueryListStatement &statement);

// The statement's rows a page at a time, for a list that fetches as it is
// scrolled; each row as RunQueryList hands it. `after` goes on after a row
// read before (lastKey() of an earlier reader); `pageRows` 0 reads every
// row left in one statement.
class QueryListReader
{
public:
    QueryListReader(const EngineContext &ctx, QueryListStatement statement, int pageRows, QVariantList after = {});
    bool next(QStringList &cells);
    // The total field t (QueryTotalFields) of the last row read; 0 when the
    // statement does not have it.
    Money total(int t) const;
    const QVariantList &lastKey() const { return m_pages.lastKey(); }

private:
    QueryListStatement m_statement;
    KeysetPages m_pages;
    int m_totalIndex[4];
};

// The total row's text of a sum: "" for 0.
QString QueryTotalText(const Money &sum);

// The general-ledger voucher a row's "记-12" and source-document date
// name: its voucher id (coutno_id); none when the text has no number or
// the ledger has no such voucher.
std::optional<QString> FindQueryVoucher(const EngineContext &ctx, const QString &pzNum, const QString &outBillDate);
