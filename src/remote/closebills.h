#pragma once

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

struct EngineContext;

// The receipts and payments a site may send, as the send conditions ask
// for them. Empty texts and absent values put no condition.
struct CloseBillConditions
{
    QString cVouchType;             // "48", "49" or "" for both
    QString cExchName;
    QString cVouchID1, cVouchID2;   // number range
    std::optional<Money> iAmount1, iAmount2;     // amount in the document's currency
    std::optional<Money> iRAmount1, iRAmount2;   // balance not yet written off
    QDate dVouchDate1, dVouchDate2;
    QString cDwCode, cDepCode, cSSCode, cPersonCode;
    QString cBillMan;               // maker
    QString cCancelMan;             // the user who wrote it off
    int iHX = 1;                    // 1 not written off, 2 written off, 3 both
    int iSend = 1;                  // 1 not sent, 2 sent, 3 both
    int bPrepay = 0;                // 1: prepayments only
    QString cFlag;                  // side
};

// One candidate, with the names the list shows.
struct CloseBillRow
{
    QString cTypeName;   // "收款单" or "付款单"
    QString cVouchID;
    QDate dVouchDate;
    QString cDwName;
    QString cSSName;
    QString cCode;
    QString cexch_name;
    double iexchrate = 0;
    Money iAmount_f;
    Money iAmount;
    QString cBankAccount;
    QString cNoteNo;
    QString csItemCode;
    QString cDepName;
    QString cPersonName;
    QString cOperator;
    QString cDigest;
};

struct CloseBillList
{
    QVector<CloseBillRow> rows;
    std::optional<Money> total_f;   // both absent when nothing matched
    std::optional<Money> total;
};

// The candidates in number order. A settlement paid for others travels
// neither as its parent nor as a split row: the receiver cannot rebuild
// the split. Throws KdError.
CloseBillList Ap_Proc_CloseBill(const EngineContext &ctx, const CloseBillConditions &c);

// The settlements of a side with the names of their counterparty,
// department, person and settlement style (cDwName, cDepName,
// cPersonName, cSSName), for a FROM clause; binds the side once.
QString CloseBillView(bool receivables);

// The type name of a settlement type code.
QString CloseBillTypeName(const QString &cVouchType);
