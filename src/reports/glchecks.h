#pragma once

#include <QString>

struct EngineContext;

// Two tests on the general ledger's data for a subject and a counterparty
// (the side's: a customer on "AR", a vendor on "AP"). A leaf subject is
// matched exactly, a parent takes its sub-subjects.

// The auxiliary balances hold a non-zero amount, foreign amount or
// quantity for the subject and counterparty in the period.
bool HasAccassBalance(EngineContext &ctx, const QString &subject, const QString &counterparty, int period);

// Posted voucher lines (not voided) of the subject and counterparty from
// the period on.
bool HasGLVouchLines(EngineContext &ctx, const QString &subject, const QString &counterparty, int period);
