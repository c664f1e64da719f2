#pragma once

// The yearly bad-debt provision of the receivables: its base and figures
// by the account's method, the overdue amounts of the aging method, and
// its record in the single row of Ar_BadPara. Bad debts are a receivables
// feature: side "AR" whatever the session's side.

#include "common/shownfigure.h"
#include "kit/money.h"

#include <QString>
#include <QVector>

struct EngineContext;

namespace BadDebtProvision {

enum Method { ReceivablesPercent = 1, SalesPercent = 2, Aging = 3, Direct = 4 };

// The one row of parameters; `exists` false when there is none.
struct Parameters
{
    bool exists = false;
    int style = 0;
    bool rateGiven = false;     // an empty rate means 100%
    double rate = 0;            // a fraction: 0.005 is 0.5%
    Money remain;
    bool provided = false;      // this year's provision is made
    QString cancelNo;
};
Parameters ReadParameters(EngineContext &ctx);

// The base of a percentage method: the receivables balance of every
// customer (method 1) or the audited sales (method 2).
Money Base(EngineContext &ctx, int method);
// The base times the rate, to the cent; the base itself without a rate.
Money Provision(Money base, const Parameters &parameters);

// One aging interval with the day range it covers: the first from 0,
// each next from the day after the previous upper bound; `to` 0 is open.
struct Interval
{
    int from = 0, to = 0;
    QString caption;
    double ratePercent = 0;
};
QVector<Interval> Intervals(EngineContext &ctx);

// The receivables overdue between `from` and `to` days at the login date,
// both included, by due date (registration date plus the payment terms'
// credit days). `from` 0 takes the items not yet due too; `to` 0 leaves
// the interval open, so (0, 0) is every open item.
Money GetOverdueSum(EngineContext &ctx, int from, int to);

// A base figure a provision was worked out on, as the window read it: a
// percentage method's base, or the overdue sum of an aging interval.
struct ShownBase
{
    int method = ReceivablesPercent;
    Interval interval;          // Aging only
    ShownFigure figure;
};

// What the amount was worked out on, each figure carried compared: the
// provision balance (not by sales, whose amount is the provision itself),
// and the bases the user left as read (a typed base rests on nothing
// stored).
struct Basis
{
    ShownFigure remain;
    QVector<ShownBase> bases;
};

// Records the provision: the login date, the amount and the provision
// balance raised by it, in one transaction under the posting lock and only
// while this year has none yet and the login month is open on the
// receivables side ("业务日期所在月份已结账或不在本年度，不能记账！"); an amount
// below a cent is refused as 0; neither may leave what a money column
// holds. A balance or base read again there that is not the one shown is
// refused ("坏账准备余额已发生变化，请重新计算"), with *moved set. The
// provision's process number, "" with the refusal in the log.
QString Record(EngineContext &ctx, Money amount, const Basis &basis, bool *moved = nullptr);

namespace Text {
inline const QString NoAmount = QStringLiteral("坏账计提金额不能等于0");
inline const QString OutOfRange = QStringLiteral("坏账计提金额超出允许范围");
inline const QString NoParameters = QStringLiteral("坏账计提参数表为空,记账失败");
inline const QString AlreadyDone = QStringLiteral("本年度已计提过坏账");
inline const QString NotSetUp = QStringLiteral("请您先进行坏账的初始设置");
inline const QString RemainMoved = FigureMovedText(QStringLiteral("坏账准备余额"));
// "应收账款总额…", "销售总额…", "31-90余额…"
QString BaseMoved(const ShownBase &base);
}

} // namespace BadDebtProvision
