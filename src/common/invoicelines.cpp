/*
 * Maps a side to its invoice table and column names.
 */
#include "common/invoicelines.h"

const InvoiceLineColumns &InvoiceLineColumnsOf(bool receivables)
{
    static const InvoiceLineColumns purchase{"PurBillVouch", "PurBillVouchs", "PBVID", "iOriSum", "iSum", "iOriTotal", "iTotal", "ID"};
    static const InvoiceLineColumns sales{"SaleBillVouch", "SaleBillVouchs", "SBVID", "iSum", "iNatSum", "iExchSum", "iMoneySum", "AutoID"};
    // True selects the sales names, false the purchase ones.
    return receivables ? sales : purchase;
}
