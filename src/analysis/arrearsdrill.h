#pragma once

#include "analysis/arrears.h"

#include <QStringList>
#include <QVector>

struct EngineContext;

// The arrears of the rows of an arrears list broken down by counterparty,
// or their goods amounts by inventory, in the layout of a hidden work grid,
// and the copy of such a grid for display with the credit left and a total.
namespace ArrearsDrill {

// Object kinds: 0 counterparty, 1 counterparty class, 2 district,
// 3 department, 4 person, 5 inventory, 6 inventory class.
enum ObjectKind { Counterparty, CounterpartyClass, District, Department, Person, Inventory, InventoryClass };

// What a breakdown reads: the objects' class and archive columns, the
// document column that names the object, and the months of a
// month-based breakdown.
struct DrillConditions
{
    int kind = -1;
    QString code;                       // one object, "" for each list row's own
    QString strcode;                    // cvencode / ccuscode, cDepCode, cPersonCode; "" for inventories
    QString strclassF, strclassT;       // class column and table
    QString strcodeF, strcodeT, strcodeN; // object code column, table and name column
    QString cunh;                       // the inventory column of invoice lines (kinds 5 and 6)
    int month = 0;                      // month-based: the last month counted, 1 to 12
};

// The conditions of a kind on the current side; nothing for a kind
// outside 0 to 6.
DrillConditions SetArrearsConditions(EngineContext &ctx, int kind, const QString &code);
// The same for a breakdown up to a month of the login year.
DrillConditions SetArrearsMonthConditions(EngineContext &ctx, int kind, const QString &code, int month);

// One list row of the arrears window: the object's code and name.
struct ListRow
{
    QString code, name;
};

// Per list row (kind 3 to 6), its arrears split by counterparty: rows of
// code, name, arrears, credit line, goods and share, other documents and
// share, prepayments and share, alarm level and the six last-business
// fields when asked; a row per counterparty whose arrears is not 0, the
// group ordered as asked and closed by "  小计:" when its total is not 0.
QVector<QStringList> FillArrearsFlexGrid(EngineContext &ctx, const Arrears::Conditions &conditions,
                                         const DrillConditions &drill, const QVector<ListRow> &list);
// Per list row (kind 0 to 4), its open goods amount by inventory.
QVector<QStringList> FillInvGoodsFlexGrid(EngineContext &ctx, const Arrears::Conditions &conditions,
                                          const DrillConditions &drill, const QVector<ListRow> &list);

// Last invoice date, amount, share; last settlement date, amount, share.
QString GetLastBizDate(EngineContext &ctx, const QString &dwCode, Money arrears, const QString &currency);

// The open part of a counterparty's invoice lines dated up to the cut-off,
// from the first open month on or opening invoices, of one inventory when
// given.
Money SumSqlAmount(EngineContext &ctx, const QString &dwCode, const QDate &cutOff, const QString &currency,
                   const QString &invCode = {});

// The display rows of a work grid: `count` rows (0 all) from the top or
// from the bottom up, amounts as "##,##0.00", empty and zero cells " - ",
// the credit left after the credit line, and "总  计：" over the rows that
// are no subtotals.
QVector<QStringList> CopyArrearsFlexGrid(int count, bool fromTop, const QVector<QStringList> &source);

} // namespace ArrearsDrill
