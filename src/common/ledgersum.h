#pragma once

#include "platform/money.h"

#include <QString>
#include <optional>

// The ledger-total record of the ledger and statement reports: a row, or a
// running total of rows. The increase triple is the side that raises the
// balance (credit on the payables side, debit on the receivables side and
// in the subject ledgers); amounts in local currency, in the original
// currency (_f) and quantities.
struct LedgerSumRec
{
    double iPrice = 0;
    double iExchRate = 0;
    Money iIncAmount;
    Money iIncAmount_f;
    double iIncQuantity = 0;
    Money iDecAmount;
    Money iDecAmount_f;
    double iDecQuantity = 0;
    QString cDirection;          // direction word of the balance ("贷" credit)
    Money iBalance;
    Money iBalance_f;
    double iBalQuantity = 0;
};

using LedgerSum = LedgerSumRec;

// Adds the source's increase and decrease triples into the target. The
// balance: left alone without `balance`, copied with the direction when it
// is true, added when it is false. Price and rate are never touched.
void AddSumRec(LedgerSumRec &target, const LedgerSumRec &source,
               std::optional<bool> balance = std::nullopt);

// Zeroes the three balance fields; the direction and the rest stay.
void ClearPeriodSum(LedgerSumRec &record);
