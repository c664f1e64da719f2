#pragma once

#include "kit/money.h"

#include <QString>
#include <QVariantList>

struct SubjQuery;

struct EngineContext;
class KdReader;

// SQL pieces the subject ledgers share.
namespace SubjSql {

// A table or column name of a ledger query; KdError for anything else.
QString checkedName(const QString &name);
// The subsidiary ledger's column of a dimension (the general ledger's own
// names read the ledger's column of the same object).
QString ledgerColumn(const QString &column);
bool isCodeTable(const QString &table);
// A ledger code `t.<column>` as rows are grouped by: folded to lower case
// once per row, it is then hashed and compared as plain text, where the
// case-insensitive column folds both sides at every comparison. Each
// engine's lower() folds what its case-insensitive comparison folds, so the
// groups are the same.
QString groupKey(const QString &column);

// How the grouping and the detail object's archives name the grouped
// rows. The rows are grouped by the ledger's own codes in lower case
// (FLKey, MXKey of keyColumns), which groups them as the archives' codes
// would; the archives are joined after the grouping, to the grouped rows
// `gr`, once per group rather than once per ledger row. The keys sort as
// the archives' codes do.
// An archive that both objects name on the same ledger column is joined
// once; the subjects' table is keyed by the ledger's subject.
struct Archives
{
    QString fl, mx;
    QString flKey, mxKey;       // the ledger's expressions grouped by
    QString flCode, mxCode;     // the archives' codes
    QString joins;              // the archives joined to `gr`
};
Archives archivesOf(const SubjQuery &q, const QString &flColumn, const QString &mxColumn);
// "<flKey> AS FLKey, <mxKey> AS MXKey" for a grouped statement.
QString keyColumns(const Archives &a);
// The keys a statement groups by, and the grouped rows' key columns to
// order by: one key where both objects read the same ledger column.
QString groupKeys(const Archives &a);
QString orderKeys(const Archives &a);
// NaCo1, Name1, NaCo2, Name2 from the archives joined after the grouping:
// with `fullNames` a counterparty's name is its full name where it has one.
QString objectColumns(const SubjQuery &q, const Archives &a, bool fullNames = true);

// The subject or item range of the query (the item class too), its codes
// bound as values; "" without a range. On ledger rows: the item class and
// a range of subjects; on the archives after the grouping: a range of
// another archive's codes.
QString rangeCondition(const SubjQuery &q, QVariantList &params);
QString archiveRangeCondition(const SubjQuery &q, const Archives &a, QVariantList &params);

// The sums of ledger rows `t` joined with `code` by their voucher period:
// mbb (before M1), mdd, mcc (M1 on), Sumd, Sumc (the year), the same _f
// for foreign amounts (home-currency rows count 0) and _s for quantities
// (subjects without a unit count 0). Amounts come back as whole units.
QString valueList(const QString &localCurrency, QVariantList &params, int m1);
// Whole units of a summed amount column.
Money units(const KdReader &r, const QString &field);
// The condition on the query object: a class, district or department
// takes its sub-codes.
QString queryObjectCondition(const QString &column, const QString &code, QVariantList &params);
// The condition on the subject: a parent takes its sub-subjects.
QString subjectCondition(const EngineContext &ctx, const QString &subject, QVariantList &params);
// The extra subject condition the dialog handed over (one of the two it
// knows); KdError for any other text.
QString strcodeCondition(const QString &strcode);
bool isLeafSubject(const EngineContext &ctx, const QString &code);
bool isDebitSubject(const EngineContext &ctx, const QString &code);

// The last closed period; a closed year (13) counts as none, so that every
// subject ledger labels its periods alike.
int lastClosedPeriod(const EngineContext &ctx);
// A period after the last closed one (or period 0) is still open.
bool isPeriodOpen(const EngineContext &ctx, int period);
// The direction word of a debit-minus-credit balance.
QString debitDirection(Money balance);

} // namespace SubjSql
