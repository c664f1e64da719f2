#pragma once

#include "writeback.h"

#include <QString>

struct EngineContext;

// The second write-back of a saved voucher of a run: each saved line finds
// the work lines merged into it by the merge number at the end of its
// source id (from byte 31 on) and writes its voucher id, account and item
// straight into their source rows, the work tables left as they are. Run
// inside the caller's transaction while the run's work rows exist;
// database failures throw KdError.

// The source documents and processing rows of the voucher's lines.
void WritePzByMergeNo(EngineContext &ctx, const GlVoucher &voucher);
// The ledger rows of the voucher's lines, a new one where none matches;
// false (nothing done) when the voucher has no lines.
bool WritePzToDetailByMergeNo(EngineContext &ctx, const GlVoucher &voucher);
// The voucher id into every ledger row of one operation, both sides.
void SetDetailPzID(EngineContext &ctx, const QString &procStyle, const QString &cancelNo, const QString &voucherId);
// Takes the voucher link off one document and its own ledger rows.
bool ClearPzLink(EngineContext &ctx, const QString &type, const QString &number);
