#include "common/invoicelines.h"

const InvoiceLineColumns &InvoiceLineColumnsOf(bool receivables)
{
    static const InvoiceLineColumns purchase{"PurBillVouch", "PurBillVouchs", "PBVID", "ID", "iOriSum", "iSum", "iOriTotal", "iTotal"};
    static const InvoiceLineColumns sales{"SaleBillVouch", "SaleBillVouchs", "SBVID", "AutoID", "iSum", "iNatSum", "iExchSum", "iMoneySum"};
    return receivables ? sales : purchase;
}
