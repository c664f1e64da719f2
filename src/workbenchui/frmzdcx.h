#pragma once

#include "queriesui/querydialog.h"
#include "vouchers/zdcandidates.h"

class QListWidget;
class QListWidgetItem;

// "供应商制单查询" ("客户制单查询"): which kinds of booked operations, and
// which of them, the voucher workbench lists for making vouchers.
class frmZdCX : public QueryDialog
{
    Q_OBJECT
public:
    explicit frmZdCX(QWidget *parent = nullptr);
    ~frmZdCX() override;

    QListWidget *List1 = nullptr;
    QComboBox *cmbBZ = nullptr;
    QLineEdit *edtDw = nullptr, *edtDept = nullptr, *edtPsn = nullptr, *EdtSStyle = nullptr;
    QLineEdit *edtNum1 = nullptr, *edtNum2 = nullptr, *edtDate1 = nullptr, *edtDate2 = nullptr;
    QLineEdit *edtAmount1 = nullptr, *edtAmount2 = nullptr;

    // Validates, lists the chosen kinds in the workbench and shows it;
    // false when a check refused (the dialog stays open).
    bool cmdOk_Click();
    QList<int> checkedEntries() const;

private:
    void itemChanged(QListWidgetItem *item);
    bool checkFields();
    bool amountTooLong(QLineEdit *field);
    ZdConditions conditions() const;

    bool m_checking = false;
    Qt::CheckState m_pressedState = Qt::Unchecked;
};
