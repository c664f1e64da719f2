#pragma once

#include "settlement/openitemviews.h"

#include <QDate>
#include <QList>
#include <QString>

struct EngineContext;

// The conditions of the settlement form's two search dialogs, built from the
// dialogs' field texts. Typed texts travel only as bound values.

// The corresponding-document filter: narrows one reload of the write-off
// grid. Texts as the dialog shows them: the kind and type entries as listed,
// department and person as codes, dates "YYYY/MM/DD", amounts "#,##0.00".
struct VouchFilterFields
{
    QString side = QStringLiteral("AP");
    QString vouchName;          // "所有种类" or "" for any kind
    QString vouchType;          // "code  name"; "所有类型" or "" for any type
    QString deptCode;
    QString personCode;
    QString codeFrom, codeTo;
    QString dateFrom, dateTo;
    QString amountFrom, amountTo;
    QString balanceFrom, balanceTo;
};

struct VouchFilters
{
    ViewCondition cVouchFilter;   // open documents
    ViewCondition cPreFilter;     // open settlements of the other type
};

// Conditions over the open-item view's columns (alias v).
VouchFilters BuildVouchFilter(const VouchFilterFields &f);

// The settlement locate: the fields of the dialog, department and person as
// codes, the style by code or name.
struct LocaFields
{
    QString jsdCode;
    QString date;               // "YYYY/MM/DD"
    QString sStyle;
    QString code;               // settlement subject
    QString exchName;
    QString deptCode;
    QString personCode;
    QString noteNo;
    QString bankCode;
    QString amount;
    bool payFor = false;
};

// Conditions over Ap_CloseBill's columns; empty when nothing was filled in.
ViewCondition BuildLocaFilter(const EngineContext &ctx, const LocaFields &f);

// The first of `ids` (settlement Auto_IDs in list order) whose row meets
// the condition; -1 when none does.
qint64 FirstJsdMatch(EngineContext &ctx, const ViewCondition &condition, const QList<qint64> &ids);

// A date as the dialogs show it ("YYYY/MM/DD", "-" also taken); invalid when
// it is none.
QDate FilterDate(const QString &text);
// An amount field's number: separators allowed, no number counts as 0.
Money FilterAmount(const QString &text);
// Why a typed amount bound cannot be used: no number, or beyond what an
// amount column holds; "" when it reads or is empty.
QString FilterAmountRefusal(const QString &text);
