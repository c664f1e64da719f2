#pragma once

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

struct EngineContext;

// The payment (receipt) forecast: what falls due between two dates per
// forecast object and detail object, split into goods payments, other
// payables (receivables) and prepayments; optionally one row per document
// and along the levels of a class hierarchy.
namespace Forecast {

// The forecast objects and the detail objects of a side, in list order.
QStringList objectNames(const QString &side);
QStringList detailNames(const QString &side);
// The code of a typed code or name of an object ("" when none matches).
QString lookupObject(EngineContext &ctx, const QString &object, const QString &text);
// The picker kind of an object.
int pickerKind(const QString &side, const QString &object);
// The item combo's dimension column of a forecast object.
QString itemColumn(const QString &side, const QString &object);
// The class table of a forecast object, "" when it has no levels.
QString levelTable(const QString &side, const QString &object);
// "第二级[4位]" per grade of a class table, in grade order.
QStringList levelEntries(EngineContext &ctx, const QString &table);

struct Conditions
{
    QString cYcObject;                  // forecast object
    bool bCXFW = false;                 // FLCode1..FLCode2 is a range
    QString FLCode1, FLCode2;
    int iLvl1 = 0, iLvl2 = 0;           // class levels, 0 none
    QString cMxObject;                  // detail object
    bool bMXFW = false;
    QString MXCode1, MXCode2;
    QString cExchname;                  // "" every currency
    QDate dYcDate1, dYcDate2;
    bool bPast = true;                  // amounts already overdue at the first date
    int iDays = 0;                      // at most so many days overdue; 0 no limit
    bool bHk = true, bYsk = true, bPre = true;
    bool bInc = false;                  // documents not yet audited too
    int iSort = 0;                      // 0 by object code, 1 by the object's total
    bool descending = false;
    int iNum = 0;                       // 0: all objects
    // The window's toggles and item.
    bool bDetail = true;
    bool bOpen = false;
    QString cCurItem;

    bool levelMode() const { return iLvl1 != 0 || iLvl2 != 0; }
};

struct Amounts
{
    double Total_s = 0, Hk_s = 0, Ys_s = 0;
    Money Total_f, Total, Hk_f, Hk, Ys_f, Ys, Pre_f, Pre;
    void add(const Amounts &o);
};

struct Row
{
    QString FLCode, FLName;
    int iGrd = 0;
    QString MXCode, MXName;
    QString cVouchType, cVouchID;
    QDate dVouchDate, dExpireDate;
    Money iAmount_f, iAmount;
    double iAmount_s = 0;
    Amounts sums;
};

// The rows of one computation, in the order the grid lists them.
QVector<Row> compute(EngineContext &ctx, const Conditions &conditions);

// The grid rows: result rows with 小计 rows per detail object (one row per
// document) and per forecast object (detail columns shown), then "合计".
// `detailShown` says whether the detail columns have a width.
QVector<QStringList> gridRows(const Conditions &conditions, const QVector<Row> &rows, bool detailShown,
                              int quantityDecimals);

} // namespace Forecast
