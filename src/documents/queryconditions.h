#pragma once

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The filters of the invoice, document and settlement queries over their
// views. Every typed value travels bound; an amount reads with thousands
// separators ("1,000.00" is 1000).

struct QueryFilter
{
    QString where;              // " WHERE ..." with "?" for the values
    QVariantList params;

    void add(const QString &piece, const QVariantList &values = {})
    {
        where += QStringLiteral(" AND ") + piece;
        params << values;
    }
};

// What the three condition dialogs have in common, as their fields hold it
// after the checks: codes for names, dates read, amounts as typed.
struct QueryConditions
{
    QString cVouchType;         // a type code; "" any
    QString cExchName;
    QString cVouchID1, cVouchID2;
    QDate dDate1, dDate2;
    QString cDwCode;
    QString cDeptCode;          // and the departments under it
    QString cPerson;
    QString cOperator;
    QString cCheckMan;          // the auditor (the write-off person of settlements)
    QString amount1, amount2;   // bounds of iAmount
    QString balance1, balance2; // bounds of iRAmount
};

struct InvoiceConditions : QueryConditions
{
    bool audited = false;
    bool settled = false;       // a part of it settled
    QString cSPTCode;
    QString cInvCode;           // one of its lines
    QString cOrderCode;
    QString cPayCode;
    int busType = 0;            // 0 any, 1 ordinary, 2 consignment
    QString cCode;              // and the subjects under it
    int negative = 0;           // 0 any, 1 negative invoices, 2 positive ones
};

struct DocumentConditions : QueryConditions
{
    bool audited = false;
    bool settled = false;
    QString cPayCode;
    QString cDigest;            // found anywhere in the digest
};

// The view of each query and side: invoices, documents, settlements.
enum class QueryKind { Invoices = 0, Documents = 1, Settlements = 2 };
QString QueryViewName(QueryKind kind, bool receivables);
QStringList QueryViewNames();

// The amount of a bound field; 0 for a text that is no amount (the dialogs
// refuse those before).
Money QueryAmount(const QString &text);
// Appends what the three dialogs share; `checkColumn` names the column of
// cCheckMan.
void AppendCommonConditions(QueryFilter &f, const QueryConditions &c, const QString &checkColumn);

QueryFilter InvoiceQueryFilter(const InvoiceConditions &c, bool receivables);
QueryFilter DocumentQueryFilter(const DocumentConditions &c);
