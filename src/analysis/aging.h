#pragma once

#include "analysis/ageintervals.h"
#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

struct EngineContext;

// The aging of open items: the work table of every open item up to a
// cut-off date, and the grid rows read back from it by aging interval, by
// month or by document. Engine code: the window hands its conditions in and
// appends the rows it gets back.
namespace Aging {

enum Kind { Payables = 1, Prepayments = 2, Balance = 3 };      // iFXFX
enum class Output { Intervals, Months, Documents };            // 账龄, 月份, 单据

QString outputText(Output output);
Output outputOf(const QString &text);     // anything but 月份 and 单据 is 账龄

// The analysis objects of a side in list order ("供应商", "供应商分类", ...);
// the inventory ones only when write-off is by product.
QStringList objectNames(const QString &side, bool byProduct);
// Its dimension column (cDwCode, cDwCCode, ...); "" for an unknown name.
QString objectColumn(const QString &side, const QString &name);
// The detail objects: the counterparty, 存货 (only by product), 部门, 业务员.
QStringList detailNames(const QString &side, bool byProduct);
// cDwCode, cInvCode, cDeptCode or cPerson; cDwCode for any other name.
QString detailColumn(const QString &side, const QString &name);
// The reference kind of an object's picker (SelectRef); -1 when none.
int objectPickerKind(const QString &side, const QString &name);
// The code of a typed code or name of an object ("" when not found).
QString objectCode(EngineContext &ctx, const QString &name, const QString &text);
// Whether the column holds hierarchical class codes (a code takes its children).
bool isClassColumn(const QString &column);

struct Conditions
{
    int kind = Payables;                // iFXFX
    Output output = Output::Intervals;
    QString objectName = QStringLiteral("供应商");   // the dialog's analysis object
    QString detailName = QStringLiteral("供应商");   // and its detail object
    QString strCXXM = QStringLiteral("cDwCode");
    QString strMXXM = QStringLiteral("cDwCode");
    QString strCX;                      // one code, or the lower and the upper one joined by a blank
    bool range = false;                 // strCX is a range
    bool bMX = true;                    // rows down to the detail object
    bool bSHDJ = false;                 // documents not yet audited too
    bool bXYED = true;                  // the credit-line column
    bool bFXRQ = false;                 // basis: the document date; else the due date
    bool ownTerms = true;               // due date by the document's own terms, else the counterparty's
    bool point = true;                  // 点余额: booked by the registration date
    QString currency;                   // "" or 所有币种: every one, in local amounts
    QDate cutOff;
    int iCols = 0;                      // months + 1 for the by-month output
    QString workTable = QStringLiteral("TmpYsZlFx_AP_0");
};

// One result column: number, bound (days; for months "yyyy-MM") and caption.
struct Column
{
    int num = 0;
    QString bound;
    QString caption;
    int days = 0;
    QDate month;                        // first day of the month (by-month output)
    bool notDue = false;                // the by-month column of items after the cut-off month
};

// The column table of an output. Intervals and documents: the side's aging
// intervals, entry 0 "账期内" ("当天" for prepayments). Months: a column for
// items after the cut-off month, then the cut-off month and iCols - 1 months
// before it, the last one taking everything older. Empty when the side has
// no interval (the log has the reader's message).
QVector<Column> buildColumns(EngineContext &ctx, const Conditions &conditions);

// Lower and upper code of the object filter.
struct CodeRange
{
    QString lower;
    QString upper;
};
CodeRange splitCodes(const QString &strCX, bool range);

// The grid rows of one computation, each a list of cells.
struct Result
{
    QVector<QStringList> rows;
    bool currencyForeign = false;       // BBflag: amounts in the chosen foreign currency
};

// Drops and builds the work table, reads the rows for the output and drops
// the table again, also when a statement fails (the KdError then passes on).
Result compute(EngineContext &ctx, const Conditions &conditions, const QVector<Column> &columns);

// The steps of compute, for the tests and the benchmark.
bool foreignCurrency(const EngineContext &ctx, const Conditions &conditions);
void buildWorkTable(EngineContext &ctx, const Conditions &conditions);
void dropWorkTable(EngineContext &ctx, const QString &name);
QVector<QStringList> fillAgingRows(EngineContext &ctx, const Conditions &conditions, const QVector<Column> &columns);
QVector<QStringList> fillAgingDocRows(EngineContext &ctx, const Conditions &conditions, const QVector<Column> &columns);

// The interval part of one row of the balance kind: raising amounts per
// column (youngest first) set against the row's lowering pool (iPre), the
// oldest first. A pool left after the youngest column shows nowhere.
QVector<Money> offsetPrepayments(QVector<Money> amounts, Money pool);

// "#,##0.00"; "" for 0 unless `zero`.
QString amountText(Money amount, bool zero = false);
// 100 * part / whole as "0.00"; "" when either is 0.
QString percentText(Money part, Money whole);

} // namespace Aging
