#pragma once

#include <QDialog>

class KdEdit;
class QComboBox;
class QPushButton;
class frmVouch;

// Finds one document of the list by type, counterparty, currency,
// direction, number, date and amounts: the database's first match among
// every audit and reimbursement state, then that document's row in the
// list, which becomes the current and top row.
class frmLocate : public QDialog
{
    Q_OBJECT
public:
    explicit frmLocate(frmVouch *list);

    void cmdSure_Click();

private:
    bool refuse(QWidget *field, const QString &message, int style);
    void checkDwName(bool &cancel);
    void checkDate(bool &cancel);
    void formatAmount(KdEdit *field);

    frmVouch *m_list;
    QString cChosenDwCode;
    QComboBox *CboVouchName = nullptr;
    QComboBox *CboVouchType = nullptr;
    QComboBox *CboExchName = nullptr;
    QComboBox *CboDirection = nullptr;
    KdEdit *txtDwName = nullptr;
    KdEdit *txtVouchCode = nullptr;
    KdEdit *txtVouchDate = nullptr;
    KdEdit *txtWbAmount = nullptr;
    KdEdit *txtBaseAmount = nullptr;
    QPushButton *cmdSure = nullptr;
    QPushButton *cmdCancel = nullptr;
};
