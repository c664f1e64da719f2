#include "common/ledgersum.h"

void AddSumRec(LedgerSumRec &target, const LedgerSumRec &source, std::optional<bool> balance)
{
    target.iIncAmount += source.iIncAmount;
    target.iIncAmount_f += source.iIncAmount_f;
    target.iIncQuantity += source.iIncQuantity;
    target.iDecAmount += source.iDecAmount;
    target.iDecAmount_f += source.iDecAmount_f;
    target.iDecQuantity += source.iDecQuantity;
    if (!balance)
        return;
    if (*balance) {
        target.iBalance = source.iBalance;
        target.iBalance_f = source.iBalance_f;
        target.iBalQuantity = source.iBalQuantity;
        target.cDirection = source.cDirection;
    } else {
        target.iBalance += source.iBalance;
        target.iBalance_f += source.iBalance_f;
        target.iBalQuantity += source.iBalQuantity;
    }
}

void ClearPeriodSum(LedgerSumRec &record)
{
    record.iBalance = {};
    record.iBalance_f = {};
    record.iBalQuantity = 0;
}
