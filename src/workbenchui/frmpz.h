#pragma once

#include "queriesui/querydialog.h"
#include "vouchers/voucherquery.h"

// "凭证查询条件": which of the module's general-ledger vouchers the voucher
// list shows.
class frmPZ : public QueryDialog
{
    Q_OBJECT
public:
    explicit frmPZ(QWidget *parent = nullptr);
    ~frmPZ() override;

    QComboBox *cmbCType = nullptr, *cmbPType = nullptr, *cmbPz = nullptr;
    QLineEdit *edtcNum1 = nullptr, *edtcNum2 = nullptr, *edtDate1 = nullptr, *edtDate2 = nullptr;
    QLineEdit *edtPnum1 = nullptr, *edtPnum2 = nullptr, *edtDw = nullptr;

    // Checks the ranges, fills the list and shows it; false when refused.
    bool cmdOK_Click();

private:
    bool conditions(VoucherQueryConditions &c);
};
