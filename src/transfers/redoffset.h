#pragma once

// Red documents offset against blue ones of the same counterparty ("9N"):
// automatically, each red other document against the blue document it
// reverses, or by hand, a total spread over a red document's lines.

#include "ledger/ledgertypes.h"
#include "transfers/prepayoffset.h"

#include <QDate>
#include <QString>
#include <QVector>

struct EngineContext;

namespace RedOffset {

using PrepayOffset::OpenDoc;

struct Search
{
    QString dwCode, currency, deptCode, person;
    QDate date;                 // the offset date: documents after it are left out
};

// The counterparty's open red lines, balances positive.
QVector<OpenDoc> Reds(EngineContext &ctx, const Search &search);
// Its open blue lines, as of the offset date.
QVector<OpenDoc> Blues(EngineContext &ctx, const Search &search);

// A red document and the blue one it reverses, with the amount to offset.
struct Pair
{
    OpenDoc red;
    QString blueType, blueTypeName, blueId;
    Money amount;
};

// Pairs each red other document (a row without a line id) with the
// audited blue document its cVouchID1 names, in the same currency and
// counterparty: the red balance, or the blue balance when that is less.
// The blue balance each pair takes is gone for the next red document.
QVector<Pair> Pairs(EngineContext &ctx, const QVector<OpenDoc> &reds, const QString &dwCode,
                    const QString &currency);

// Spreads the total over a red document's lines: its negative lines take
// their whole balance, the current line what that leaves, the others in
// order the rest, each up to its balance.
QVector<Money> SpreadRed(const QVector<Money> &balances, int current, Money total);

// The local amounts of a side's items add up to the total's local value:
// the first item takes the difference.
void SpreadLocal(EngineContext &ctx, clsDJList &items, Money total, const QString &currency, double rate);

struct Offset
{
    QString dwCode, currency;
    double rate = 1;
    QDate date;
    QVector<OpenDoc> reds, blues;
    QVector<Money> redAmounts, blueAmounts;
};

struct Result
{
    QString cancelNo;
    bool voucherNeeded = false;
};
// Books one offset through PostRedBlue; its date and amounts are checked
// again first as the window checks them (the refusal in the log): a
// currency the account keeps, a foreign one's rate by IsUsableRate (a
// local offset is booked at 1), no amount below a cent, no negative amount
// but on a negative red line, something offset.
Result Post(EngineContext &ctx, const Offset &offset);

namespace Text {
inline const QString NoPairs = QStringLiteral("没有能自动红冲的单据");
inline const QString Done = QStringLiteral("自动红冲成功！");
inline const QString NoAmount = QStringLiteral("请您输入对冲金额");
inline const QString OverRed = QStringLiteral("对冲金额不能大于红票余额 ");
inline const QString OverBlue = QStringLiteral("转账金额应小于余额");
inline const QString BlueNegative = QStringLiteral("转账金额应大于0");
inline const QString BadRate = QStringLiteral("汇率应大于0");
inline const QString UnknownCurrency = QStringLiteral("非法的币名！");
}

} // namespace RedOffset
