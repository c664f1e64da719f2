/*
 * Accumulates ledger-total records and clears their balances for the ledger and statement reports.
 */
#include "common/ledgersum.h"

void AddSumRec(LedgerSumRec &target, const LedgerSumRec &source, std::optional<bool> balance)
{
    target.iDebitAmount += source.iDebitAmount;
    target.iDebitAmount_f += source.iDebitAmount_f;
    target.iDebitQuantity += source.iDebitQuantity;
    target.iCreditAmount += source.iCreditAmount;
    target.iCreditAmount_f += source.iCreditAmount_f;
    target.iCreditQuantity += source.iCreditQuantity;
    // With no balance mode only the debit and credit triples move.
    if (!balance)
        return;
    if (*balance) {
        // True takes the source's balance as the latest, with its direction.
        target.iBalance = source.iBalance;
        target.iBalance_f = source.iBalance_f;
        target.iBalQuantity = source.iBalQuantity;
        target.cDirection = source.cDirection;
    } else {
        // False sums balances and leaves the target's direction.
        target.iBalance += source.iBalance;
        target.iBalance_f += source.iBalance_f;
        target.iBalQuantity += source.iBalQuantity;
    }
}

void ClearPeriodSum(LedgerSumRec &record)
{
    // The direction string is not reset.
    record.iBalance = {};
    record.iBalance_f = {};
    record.iBalQuantity = 0;
}
