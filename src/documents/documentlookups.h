#pragma once

#include "kit/money.h"

#include <QString>

struct EngineContext;

// Single questions about documents, asked by the document list, the card,
// its checks and the opening-balance forms. Every value is bound; type
// codes are compared in capitals. A database failure reaches the caller as
// KdError.

// Does the number exist for the type? Invoices (01-06, 26-29) and other
// documents (P0-P9, R0-R9) of either side; receipts and payments (48, 49),
// notes (50, 51) and opening estimates (80) of the session's side only.
// Any other type: false without a query.
bool IsVouchCodeExist(const EngineContext &ctx, const QString &code, const QString &type);

// The internal id of a document by type and number, 0 when none. For a
// receipt or payment (48, 49) of the session's side: without `splitRow`
// the parent of a payment made for other units (split rows skipped), with
// it an ordinary row or a split row (parents skipped), the lowest id first.
// Notes by their key side + type + number; opening estimates (80) of
// either side.
qint64 GetDjAutoID(const EngineContext &ctx, const QString &type, const QString &code, bool splitRow = false);

// Is the invoice or other document audited? True when its row exists and
// its verifier is not Null (an empty text counts as audited). False for a
// missing document and for any other type.
bool IsVouchAudited(const EngineContext &ctx, const QString &type, const QString &code);

// Do an other document's head and lines balance in local currency? The
// head's amount and each line's, plus when its debit flag is set and minus
// otherwise, must add up to 0.00. True for an id that does not exist.
bool IsVouchBalanced(const EngineContext &ctx, qint64 autoId);

// The control subject of a counterparty by the option iSetBasis (1 its
// class, 2 itself, 3 its district) from Ap_CtrlCode of the session's side,
// the key taken as it is; otherwise the side's default control subject
// (Ap_InputCode '31'); "" when neither is kept.
QString GetVouchCtrlCode(const EngineContext &ctx, const QString &code);

// Credit a customer has used on the receivables side: unverified sales
// invoices (without the invoice `excludeId`), unaudited receivable
// documents, the ledger's open balance and receipts not yet written off;
// each limited to the department when one is given.
Money GetCusCreUsed(const EngineContext &ctx, const QString &customer, const QString &department,
                    const QString &excludeId);

// An item of a class by its code or name: mode 0 its code, 1 its name; ""
// when none. The class "ch" is the inventory archive.
QString ItemCodeName(const EngineContext &ctx, const QString &itemClass, const QString &text, int mode);

// The item class a subject is kept by ("" for none or an unknown subject).
QString SubjectItemClass(const EngineContext &ctx, const QString &code);

// What a subject asks of a document: a department (department
// accounting) and an item of its item class; nothing for an unknown one.
struct SubjectFacts
{
    bool deptSubj = false;
    QString itemClass;
};
SubjectFacts SubjectFactsOf(const EngineContext &ctx, const QString &code);

// A subject's code by its code or name; "" when none.
QString SubjectCodeOf(const EngineContext &ctx, const QString &text);

// An amount as the card shows it: "#,##0.00", halves away from zero.
QString GroupedAmountText(Money amount);
