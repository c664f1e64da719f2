#pragma once

#include "kit/money.h"

#include <QString>
#include <optional>

// The ledger-total record of the ledger and statement reports: a row, or a
// running total of rows. Debit and credit are the ledger's own columns on
// either side (a payable's credit stays in the credit triple); amounts in
// local currency, in the original currency (_f) and quantities.
struct LedgerSumRec
{
    double iPrice = 0;
    double iExchRate = 0;
    Money iDebitAmount;
    Money iDebitAmount_f;
    double iDebitQuantity = 0;
    Money iCreditAmount;
    Money iCreditAmount_f;
    double iCreditQuantity = 0;
    QString cDirection;          // direction word of the balance ("贷" credit)
    Money iBalance;
    Money iBalance_f;
    double iBalQuantity = 0;
};

using LedgerSum = LedgerSumRec;

// Adds the source's debit and credit triples into the target. The
// balance: left alone without `balance`, copied with the direction when it
// is true, added when it is false. Price and rate are never touched.
void AddSumRec(LedgerSumRec &target, const LedgerSumRec &source,
               std::optional<bool> balance = std::nullopt);

// Zeroes the three balance fields; the direction and the rest stay.
void ClearPeriodSum(LedgerSumRec &record);
