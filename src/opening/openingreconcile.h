#pragma once

// The opening balances of the side against the general ledger's, subject
// by subject: every leaf subject the side controls, in the side's normal
// direction (payables credit-positive, receivables debit-positive).

#include "kit/money.h"

#include <QString>
#include <QVector>

struct EngineContext;

struct ReconcileRow
{
    QString code, name;            // the total row: "" and "合计"
    Money ledger_f, ledger;        // the side's opening rows
    Money gl_f, gl;                // the general ledger's opening balance
    bool total = false;            // local columns only
    Money difference_f() const { return ledger_f - gl_f; }
    Money difference() const { return ledger - gl; }
};

// One row per subject, then the total row. Only the side's opening rows
// (period 0) count, estimated payables among them.
QVector<ReconcileRow> ReconcileOpening(const EngineContext &ctx);
