#pragma once

#include "analysis/aging.h"
#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

struct EngineContext;

// The payment aging: how many days after the due date of the settled
// document each settlement of a registration-date range came, read from the
// side's ledger view and laid out by aging interval, by month of the settled
// document or as a list of documents in interval sections.
namespace PayAging {

using Aging::Output;

struct Conditions
{
    Output output = Output::Intervals;
    QString strCXXM = QStringLiteral("cDwCode");     // analysis column
    QString strMXXM = QStringLiteral("cDwCode");     // detail column
    QString strCX;                      // one code, or the lower and the upper one joined by a blank
    bool range = false;                 // strCX is a range
    bool bMX = true;                    // lines down to the detail object
    QString currency;                   // "" or 所有币种: every one, in local amounts
    QDate dateFrom, dateTo;             // registration dates of the settlements
    QDate cutOff;                       // the end date when days are not counted to the settlement
    bool ownTerms = true;               // credit days from the document's terms, else the counterparty's
    bool toSettlement = true;           // days counted to the settlement's date, else to the cut-off
    int iCols = 0;                      // months + 1 for the by-month output
};

// One result column: number, key (upper bound in days, or "yyyyMM") and caption.
struct Column
{
    int num = 0;
    QString key;
    QString caption;
    int days = 0;
};

// The column table. Intervals and documents: the side's aging intervals,
// entry 0 "账期内"; empty when the side has none. Months: the cut-off month
// and iCols - 1 months before it, the last one "以前".
QVector<Column> buildColumns(EngineContext &ctx, const Conditions &conditions);

// One group of the detail statement: analysis value, detail value, settled
// document and registration date.
struct SettlementRow
{
    QVariant xm;                        // analysis value, Null when the ledger has none
    QVariant enter;                     // detail value
    QString dwCode;                     // the settled document's counterparty
    QString vType, vID;
    QDate vDate, rDate;
    Money money, money_f;
    QString payCode;
    QVariant prepay;                    // Null, 0 or 1
};

// The groups of the settlements in the range, ordered by analysis value,
// detail value, document and date.
QVector<SettlementRow> settlementRows(EngineContext &ctx, const Conditions &conditions);

// Whole days from the due date of the settled document to the end date:
// positive when the settlement came late.
int lateDays(EngineContext &ctx, const Conditions &conditions, const SettlementRow &row);
// The interval entry of a day count: the first whose bound is not below it,
// else the last one.
int intervalOf(const QVector<Column> &columns, int days);
// The month entry of a document date: the last one ("以前") for a date
// before every month, -1 for one after the cut-off month.
int monthOf(const QVector<Column> &columns, const QDate &date);

struct Result
{
    QVector<QStringList> rows;
    bool currencyForeign = false;       // BBflag
};

Result compute(EngineContext &ctx, const Conditions &conditions, const QVector<Column> &columns);

// Name of a code of a detail or analysis column; "" for a column not known.
QString GetMxItemName(EngineContext &ctx, const QString &column, const QString &code);
QString GetCxItemName(EngineContext &ctx, const QString &column, const QString &code);

} // namespace PayAging
