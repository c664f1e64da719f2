#pragma once

#include "kit/money.h"
#include "settlement/openitemviews.h"
#include "settlement/writeoffmidrates.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <array>
#include <optional>

struct EngineContext;

// The write-off grid of a settlement: the counterparty's open documents and
// open settlements of the other type, the amounts the user settles on each
// (by hand, by a double click or automatically in grid order), the offset
// of a document's red lines against its blue ones, and the totals. Rows are
// numbered from 0; -1 stands for "no row" (the whole settlement).
//
// Cell amounts are held as the grid shows them: rounded to two decimals.

namespace HxCol {
enum : int {
    Type = 0, Number = 1, Product = 2, Key = 3, SortKey = 4, Dept = 5, Person = 6, Digest = 7, Date = 8, Due = 9,
    InvId = 10, Flag = 11, Amount = 12, Balance = 13, DiscAvail = 14, Disc = 15, Settle = 16, Mid = 17, Exch = 18,
    Count = 19
};
}

struct HxRow
{
    QString typeText;           // type code, two blanks, name
    QString vouchId;
    QString product;            // code, two blanks, name; by line only
    QString key;
    QString sortKey;
    QString dept;
    QString person;
    QString digest;
    QDate date;
    QDate due;
    QString invId;
    QString flag;
    Money amount;
    Money balance;
    std::optional<Money> discAvail;
    std::optional<Money> disc;
    std::optional<Money> settle;
    std::optional<Money> mid;
    QString exch;
    bool settlement = false;    // an open settlement of the other type
    bool open = false;          // positive balance: its amount cells take input
    bool noDiscount = false;    // reverse direction: the discount cell is marked 0

    QString typeCode() const;
    QString cell(int column) const;   // as the grid shows it
};

// The settlement and the form's values the grid works with.
struct WriteOffHead
{
    QString side = QStringLiteral("AP");
    QString cRPType = QStringLiteral("49");
    QString cDwCode;
    QString cJSDNum;
    QDate dDate;
    QString cExchName;
    double rate = 1;
    Money amount;               // the settlement's amount
    Money amountFor;            // a pay-for parent: the chosen counterparty's part
    bool payForParent = false;
    Money prePay;               // prepayments used
    Money hxAmount;             // different-currency mode: the amount to settle
    bool bSameHx = true;
    bool byLine = false;        // write-off by inventory line
    bool dispCurAgio = false;   // cash discounts shown
    MidRates mid;               // different-currency mode

    // A payment on the payables side (a receipt on the receivables side).
    bool normalDirection() const { return (cRPType == QLatin1String("48")) == (side == QLatin1String("AR")); }
    QString sign() const { return normalDirection() ? QStringLiteral("Z") : QStringLiteral("F"); }
    Money settleAmount() const { return payForParent ? amountFor : amount; }
};

struct CellCheck
{
    bool ok = true;
    QString message;            // warning (48) when refused
};

class WriteOffGrid
{
public:
    WriteOffHead head;
    QVector<HxRow> rows;
    ViewCondition cVouchFilter; // corresponding-document filter for the next load
    ViewCondition cPreFilter;
    ViewCondition cHxSql;       // write-off filter, for the next load only
    QString cLastDwCode;

    int count() const { return int(rows.size()); }

    // Loading.
    void InitHxGrid() { rows.clear(); }
    void FillCancelVouch(EngineContext &ctx, const QString &dwCode, bool writeOffState = true);
    void FillCancelJsd(EngineContext &ctx, const QString &dwCode, bool writeOffState = true);
    void LoadVouch(EngineContext &ctx, const QString &dwCode, bool writeOffState = true);

    // Amounts still free.
    Money GetRemainSame(int row) const;
    Money GetRemainMid(int row) const;

    // Conversion through the intermediate currency. A currency missing from
    // the rates converts to 0 and leaves its text in `error` (shown as stop).
    Money ToMidAmount(Money amount, const QString &currency, bool toMid, QString *error = nullptr) const;
    double GetMidRate(const QString &currency, bool intermediate) const;
    Money RowToLocal(Money amount, const QString &currency, QString *error = nullptr) const;

    // Automatic write-off in grid order.
    void AutoWriteOff();
    void AutoRow(int row, Money &pool, bool whole);
    void AutoFillDocRows(int row, Money &pool);
    void AutoFillDocRowsMid(int row, Money &pool);

    // The red lines of the document of `row` settled at most as far as its
    // blue lines are settled now.
    void RebalanceNegSame(int row, Money &pool);
    void OffsetMinusRowsMid(int row, Money &total);
    void RowColChange(int row);

    // Editing.
    CellCheck ValidateCell(int row, int column, const QString &text);
    void DblClick(int row, int column = -1);
    QString EditStartWarning(int row) const;   // "" or the warning

    // Checks of the different-currency mode.
    CellCheck CheckHxAmount(QString *midLabel = nullptr) const;
    bool CheckMidDiff() const;

    // Totals of columns 12 to 17.
    std::array<Money, 6> SumGrid() const;

    void SortByColumn(int column);
    void DeleteBlankRow(int column);
    void BWDelLine(int row);

    // Conversion errors met since the last call (stop messages).
    QStringList takeErrors() { return std::exchange(m_errors, {}); }

private:
    CancelViewFilter counterpartyFilter(const QString &dwCode) const;
    int blockTop(int row) const;
    int blockBottom(int row) const;
    bool sameDoc(int a, int b) const;
    Money toMid(Money amount, const QString &currency, bool toMid) const;
    Money midBalance(int row) const;
    // Column 16 of a row for its intermediate amount, at most what the row
    // has open less its discount (`disc`, or the row's own).
    Money settleFromMid(const HxRow &x, Money mid, std::optional<Money> disc = std::nullopt) const;
    void clearAmounts(int row);

    mutable QStringList m_errors;
};

// Money as a cell shows it.
QString HxMoneyText(const std::optional<Money> &value);
