#pragma once

#include "documents/vouchlistquery.h"

#include <QDialog>
#include <QVariantMap>

class KdEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

// The filter of the document list. Its OK checks the fields, hides the
// dialog and hands the filter to the list, opening the list on first use.
// Shown by the launcher, the dialog holds the side's document rights task
// until the list takes it over; cancelled with no list open, it ends it.
class frmVouchTJ : public QDialog
{
    Q_OBJECT
public:
    explicit frmVouchTJ(QWidget *parent = nullptr);

    // The fields' contents by control name, so the list can show them again.
    QVariantMap fields() const;
    void setFields(const QVariantMap &fields);

    // The filter of the fields; false after a message, with the focus on
    // the field at fault. Codes typed by name are replaced by their codes.
    bool checkFields(VouchListFilter &filter);

    void cmdOK_Click();
    void cmdCancel_Click();

public slots:
    void reject() override;

private:
    void CboVouchName_Click();
    void pairClicked(QCheckBox *unticked, QCheckBox *other);
    void refer(KdEdit *field, int kind);
    bool refuse(KdEdit *field, const QString &message);
    QString counterpartWord() const;

    QComboBox *CboVouchName = nullptr;
    QComboBox *CboVouchType = nullptr;
    QComboBox *CboExchName = nullptr;
    QComboBox *CboDirection = nullptr;
    KdEdit *txtDwCode1 = nullptr;
    KdEdit *txtDwCode2 = nullptr;
    KdEdit *txtDep = nullptr;
    KdEdit *txtPsn = nullptr;
    KdEdit *txtVouchID1 = nullptr;
    KdEdit *txtVouchID2 = nullptr;
    KdEdit *txtVouchDate1 = nullptr;
    KdEdit *txtVouchDate2 = nullptr;
    KdEdit *txtAmount_f1 = nullptr;
    KdEdit *txtAmount_f2 = nullptr;
    KdEdit *txtAmount1 = nullptr;
    KdEdit *txtAmount2 = nullptr;
    QCheckBox *chkNoCheck = nullptr;
    QCheckBox *chkChecked = nullptr;
    QCheckBox *chkSettled = nullptr;
    QCheckBox *chkNoSettle = nullptr;
    QCheckBox *chkPayment = nullptr;
    QGroupBox *settleFrame = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
};
