#pragma once

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

struct EngineContext;

// The credit-period and discount-period alert: the open documents whose
// period runs out within the days ahead, and the alarm level of a
// counterparty's balance against its credit line.
namespace Alert {

// One set of alert conditions (the alert object's properties). Texts left
// empty and numbers left 0 ask for nothing.
struct Conditions
{
    int iAlertType = 0;                 // 0 credit period, 1 discount period
    int iAlertDays = 0;                 // days ahead
    QString dCurDate;                   // alert date "yyyy-mm-dd"
    QString cDwCode1, cDwCode2;
    QString cVouchClass;                // "0"/"P" (AP), "2"/"R" (AR), "" all
    QString cVouchType;
    QString cVouchID1, cVouchID2;
    QString dVouchDate1, dVouchDate2;   // as the dialog shows them, read by TypedDate
    QString dRegDate1, dRegDate2;
    QString cExchname;
    QString iAmount1, iAmount2;         // number texts
    QString iRAmount1, iRAmount2;
    QString cDepCode, cPersonCode, cCode, cItemCode;
    int iCheck = 0;                     // 1 audited, 2 unaudited, 3 both
    int iBill = 0;                      // 1 voucher made, 2 none yet, 3 both
    QString cFlag;
};

// One document the alert lists.
struct Row
{
    QString cTypeName, cVouchID;
    QDate dVouchDate;
    QString cDwName, cDepName, cPersonName, cItemCode, cItem_Class, cexch_name;
    double iexchrate = 0;
    Money iAmount_f, iRAmount_f, iAmount, iRAmount;
    QString cPayName;
    QDate dExpireDate;
    QString cDigest;
    double iCreLine = 0;
    QString cDwCode;
};

// The documents due: open invoices and payable (receivable) documents of
// the side whose credit period (the payment terms' credit days) or first
// discount period ends on or before the alert date plus the days ahead.
// KdError when a condition is not usable or the database refuses.
QVector<Row> Ap_Proc_Alert(EngineContext &ctx, const Conditions &conditions);

// The alarm level of a ratio of balance to credit line (1.0 = 100 %):
// the text of the level whose lower bound is not above it and whose upper
// bound (0: none) lies above it; "" when none.
QString GetAlarmLevel(EngineContext &ctx, double ratio);
// Whether the side has any alarm level.
bool GetAlarmLevels(EngineContext &ctx);
// The balance of a counterparty the way its credit line is used: what we
// owe a vendor on the payables side, what a customer owes us on the other.
Money creditBalance(EngineContext &ctx, const QString &dwCode);

// The list's rows: 17 cells (16 without a credit line), then "合计" with
// the four totals when there is any row.
QVector<QStringList> gridRows(EngineContext &ctx, const QVector<Row> &rows);

} // namespace Alert
