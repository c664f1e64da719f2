#pragma once

// The booked operations a user may take back: listed by kind and
// conditions for the cancel-operation window, which undoes them one by one.

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

struct EngineContext;
struct SessionContext;

enum class CancelOpType { InvoicePosting, DocumentPosting, WriteOff, Transfer, ExchGainLoss, Merge, Provision };

// The types offered on the session's side, in the list's order: invoice
// postings only while the side's business module is not started, the
// bad-debt provision on the receivables side, which keeps bad debts.
QVector<CancelOpType> CancelOpTypes(const SessionContext &s);
QString CancelOpTypeText(CancelOpType type, bool receivables);
// Postings of documents show the document's own type and number.
inline bool IsDocumentPostingType(CancelOpType type)
{
    return type == CancelOpType::InvoicePosting || type == CancelOpType::DocumentPosting;
}

struct CancelOpFilter
{
    QString dwCode;
    QString deptCode;
    QString person;
    QDate from;
    QDate to;
    std::optional<Money> amountFrom;
    std::optional<Money> amountTo;
};

struct CancelOpRow
{
    QString procStyle;
    QString cancelNo;
    QString vouchType;
    QString vouchId;
    QDate date;
    QString dwCode;
    QString deptCode;
    QString person;
    Money amount;     // as shown: the amount range filters on it
};

// Operations without a voucher in an open month, one row per operation.
// Throws KdError.
QVector<CancelOpRow> ListCancelOps(EngineContext &ctx, CancelOpType type, const CancelOpFilter &filter);
