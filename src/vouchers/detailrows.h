#pragma once

#include "kit/kddatabase.h"
#include "kit/kdvalues.h"
#include "kit/money.h"
#include "zdtypes.h"

#include <QDate>
#include <QList>
#include <QVariantMap>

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

// One ledger row of an operation, read whole: the builders take columns by
// name, look back at the first row and sum runs of rows. It also keeps any
// row read ahead for a run, with a reader's typed accessors.
struct DetailRow : KdFieldAccess<DetailRow>
{
    QVariantMap v;   // column names in lower case

    // The reader's current row; `maps` serves all the reader's rows.
    static DetailRow of(const KdReader &r, RowMaps &maps);
    QVariant Value(const QString &field) const { return v.value(key(field)); }
    // A column name in lower case, as the map keys it.
    static QString key(const QString &field);

    QString text(const char *column) const;
    Money amount(const char *column) const;
    double number(const char *column) const;
    QDate date(const char *column) const;
    int flag() const;
    bool prepay() const;
    bool receivables() const;   // the row's own side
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
