#pragma once

#include "common/currency.h"
#include "kit/money.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct EngineContext;
class ShownRows;

// Write-off through an intermediate currency: the currencies that may be
// settled through it, each with its rate to the intermediate currency and
// to the local one (table Ap_MidExch), and the error the conversion may
// leave.

struct MidRate
{
    QString cExchName;
    double iMidExchRate = 0;    // an amount times this is the intermediate amount
    double iExchRate = 0;       // to the local currency
    bool bCal = true;           // the currency's conversion flag: local = amount × rate
};

struct MidRates
{
    QString cMidExch;
    QString cLocalExch;
    Money iError;
    QVector<MidRate> rates;

    const MidRate *find(const QString &currency) const;   // exact name; nullptr when absent
    bool midIsLocal() const { return cMidExch == cLocalExch; }
    QStringList names() const;
};

enum class MidRatesLoad { Loaded, NoRows, SettlementMissing };

// The rates of an intermediate currency for a write-off of a settlement in
// `settleExch` at `settleRate`: the settlement's currency takes the
// settlement's rate; with the local currency as intermediate currency a
// rate to it is the exchange rate.
MidRatesLoad LoadMidRates(EngineContext &ctx, const QString &cMidExch, const QString &settleExch, double settleRate,
                          MidRates &out);

inline const QString kMidSettlementMissing = QStringLiteral("结算单币种的中间币种没有设置或没有保存。");
inline const QString kMidDiffTooLarge = QStringLiteral("中间币种兑换差异超过误差范围!");

// The settings window's table: one row per currency of the account.
struct MidExchRow
{
    QString cExchName;
    QString midRate;            // texts as typed, "" when not set
    QString exchRate;
};

// The currencies of the account, the local one first.
QStringList MidExchCurrencies(EngineContext &ctx);

// Every currency of the account with the stored rates of `cMidExch`, then
// completed: the settlement's currency takes the settlement's rate, an
// empty local rate the rate kept for the login date, a 0 is emptied, and
// with the local currency as intermediate currency column 1 follows
// column 2. `errorText` takes the stored allowed error while it is empty.
// `shown` keeps the stored rows as read, for the save to compare.
QVector<MidExchRow> LoadMidExchRows(EngineContext &ctx, const QString &cMidExch, const QString &settleExch,
                                    double settleRate, QString &errorText, ShownRows &shown);

// The rate cell check: the text a typed rate cell ends with, and the row's
// other column when it follows (with the local currency as intermediate).
void ValidateMidRateCell(const QString &cMidExch, const QString &localExch, const QString &settleExch,
                         double settleRate, MidExchRow &row, int column, const QString &typed);

// Replaces the rows of `cMidExch` by the rows with both rates, in one
// transaction, unless another user changed them since `shown` read them:
// the rates form one set. "" when saved, else the refusal (nothing written).
QString SaveMidExch(EngineContext &ctx, const QString &cMidExch, const QVector<MidExchRow> &rows,
                    const QString &errorText, const ShownRows &shown);
