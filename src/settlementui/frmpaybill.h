#pragma once

#include "settlement/payselect.h"

#include <QDialog>

class QPushButton;
class SuperGrid;
class frmSelectPay;

// "选择付款--付款单": one row per vendor with what it is paid; a settlement
// style for each (note number and subject optional), then "生成" writes and
// books one payment per vendor and reports the vendors refused.
class frmPayBill : public QDialog
{
    Q_OBJECT
public:
    frmPayBill(frmSelectPay &list, QWidget *parent = nullptr);

    void cmdSureClick();
    int vendorRows() const;

    SuperGrid *sGrid = nullptr;
    QPushButton *cmdSure = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void cellCheck(QString &text, int &cancel, int row, int col);

    frmSelectPay &m_list;
    QVector<VendorPayment> m_payments;
};
