#pragma once

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

struct EngineContext;

// The arrears of each object of a dimension at a cut-off date: open
// invoices (货款), other payable or receivable documents (应付款 /
// 应收款) less open prepayments, against the counterparty's credit line.
namespace Arrears {

// One analysis dimension: where its objects' codes and names come from.
struct Dimension
{
    QString caption;
    QString flTable;        // "" when the ledger rows carry the name themselves
    QString flCode, flName; // in flTable, or the rows' own columns
    QString cxxm;           // the rows' column holding the object's code
    bool inventory = false; // QH
    int pickerKind = 0;     // SelectRef kind
};

// The ten dimensions of a side, in the dialog's order.
QVector<Dimension> dimensions(const QString &side);
// The code of an object typed as its code or name; "" when none matches.
QString lookupObject(EngineContext &ctx, const QString &side, int dimension, const QString &text);

enum class CreditFilter { All, Over, Within };

struct Conditions
{
    int dimension = 0;
    QString selCode;                    // the item combo's object, "" for 全部
    bool mx = false;                    // each object split by counterparty
    bool qh = false;                    // ... or by inventory
    QString currency;                   // "" every one, in local amounts
    QDate cutOff;
    std::optional<Money> low, high;     // the arrears range
    bool highest = true;                // 高: largest arrears first
    int count = 0;                      // 0: all objects
    bool hk = true, ysk = true, skd = true;
    bool unaudited = false;
    bool credit = true;
    CreditFilter creditFilter = CreditFilter::All;
    bool alarm = false;
    bool lastBusiness = false;
};

// Reads a balance bound as typed: none for "", "-" or "."; KdError for text
// that is no number.
std::optional<Money> boundOf(const QString &text);

struct Row
{
    QString fl, fl1, mx, mx1;
    Money qk, hk, ysk, skd;
    Money creLine;
};

// The objects' figures, filtered by the range and the credit line on
// their totals, ordered by arrears and cut to the count.
QVector<Row> computeRows(EngineContext &ctx, const Conditions &conditions);

struct LastBusiness
{
    QDate invoiceDate;
    Money invoiceAmount;
    QDate settleDate;
    Money settleAmount;
};

// The last invoice and the last payment (receipt) of a counterparty;
// unaudited ones too when asked.
LastBusiness GetLastBusiness(EngineContext &ctx, const QString &dwCode, const QString &currency, bool unaudited);

// The grid's rows: 20 cells (14 without the last business), then "总计"
// when there is an object.
QVector<QStringList> gridRows(EngineContext &ctx, const Conditions &conditions, const QVector<Row> &rows);

} // namespace Arrears
