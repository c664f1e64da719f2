#pragma once

#include "kit/kddatabase.h"
#include "kit/kdvalues.h"
#include "kit/money.h"
#include "zdtypes.h"

#include <QDate>
#include <QList>
#include <QVariantMap>

#include <array>
#include <memory>

struct EngineContext;

// A reader's rows as maps keyed by column names in lower case. The names are
// sorted once, so each row's map is built by appending at its end: a row of
// sixty columns costs no search.
class RowMaps
{
public:
    // The current row; a null column is left out when `skipNull`, and a
    // name read twice keeps its last column.
    QVariantMap of(const KdReader &r, bool skipNull = false);

private:
    struct Column
    {
        QString name;
        int index = 0;
        bool repeated = false;   // the same name as the column before it here
    };
    QList<Column> m_columns;
};

// The columns of one reader's rows, shared by every DetailRow read from it,
// so that a row holds its values alone and a name is folded once per
// reader rather than once per row.
class DetailColumns
{
public:
    // Made with a reader's first row.
    using Shared = std::shared_ptr<const DetailColumns>;

    int indexOf(const QString &field) const;
    const QString &name(int index) const { return m_columns.name(index); }
    int count() const { return m_columns.count(); }
    // The column of the user field cDefine<n> (1-10), -1 when none: every
    // line reads all ten.
    int defineColumn(int n) const { return m_defines.at(size_t(n - 1)); }

private:
    friend struct DetailRow;
    explicit DetailColumns(const KdReader &r);
    KdColumns m_columns;
    std::array<int, 10> m_defines;
};

// One ledger row of an operation, read whole: the builders take columns by
// name, look back at the first row and sum runs of rows. It also keeps any
// row read ahead for a run, with a reader's typed accessors.
struct DetailRow : KdFieldAccess<DetailRow>
{
    // The reader's current row; `columns` serves all the reader's rows.
    static DetailRow of(const KdReader &r, DetailColumns::Shared &columns);
    // A column's value; null for a column the row does not have.
    QVariant Value(const QString &field) const;
    QVariant Value(int column) const { return column < 0 ? QVariant() : m_values.at(column); }
    const QString &FieldName(int column) const { return m_columns->name(column); }
    // The user field cDefine<n> (1-10); null where the row has none.
    QVariant define(int n) const { return m_columns ? Value(m_columns->defineColumn(n)) : QVariant(); }
    // The row keyed by column names in lower case, a name read twice
    // keeping its last column.
    QVariantMap map() const;

    QString text(const char *column) const;
    Money amount(const char *column) const;
    double number(const char *column) const;
    QDate date(const char *column) const;
    int flag() const;
    bool prepay() const;
    bool receivables() const;   // the row's own side

private:
    DetailColumns::Shared m_columns;
    QVariantList m_values;
};

// The operation's ledger rows on the session's side, in booking order; with
// `withoutVoucher` only the rows that carry no voucher yet.
QList<DetailRow> LoadOperationRows(EngineContext &ctx, const QString &code, const QString &cancelNo,
                                   bool sessionSideOnly = true, bool withoutVoucher = false);

// What a line on one ledger row takes from it: its document, digest,
// department and person, the counterparty on the row's side, the row as
// write-back target, its link and its user fields.
void FillFromRow(const EngineContext &ctx, clsFL &line, const DetailRow &row);

// The user fields cDefine1-10 of the reader's row (empty where it has none).
void SetLineDefines(clsFL &line, const KdReader &r);
// The same of a ledger row.
void SetLineDefines(clsFL &line, const DetailRow &row);

// The write-back target of a line on a ledger row: the settlement itself
// when the row stands on a receipt or payment, else the row.
void SetRowWriteBack(clsFL &line, const DetailRow &row);

// A settlement's note number as a voucher line holds it: 10 bytes at most.
QString LineNoteNumber(const QString &orderNo);
