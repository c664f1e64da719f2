#pragma once

#include <QDialog>

#include <functional>

class KdEdit;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The conditions of the alert query "报警查询条件": kind, days ahead and
// optional narrowing. Its confirm checks and normalises them, begins the
// rights task and runs a new alert that shows the list even when empty.
class frmAlertTJ : public QDialog
{
    Q_OBJECT
public:
    explicit frmAlertTJ(QWidget *parent = nullptr);

    static void open(QWidget *parent);
    // Closes the dialog kept for the list.
    static void closeOpen();

    void cmdOK_Click();

public slots:
    void reject() override;

private:
    void vouchNameChanged();
    void subjectLeft();
    void auditRules(QCheckBox *changed);
    // Replaces a field by the code of its text; false after the message.
    bool replaceByCode(KdEdit *field, const std::function<QString(const QString &)> &lookup, const QString &message);
    bool checkDate(KdEdit *field);
    bool checkAmount(KdEdit *field);
    void pickSubject();
    void pickItem();

    QSpinBox *txtAlertDays = nullptr;
    QComboBox *cboExchName = nullptr;
    KdEdit *txtDwCode1 = nullptr;
    KdEdit *txtDwCode2 = nullptr;
    QComboBox *CboVouchName = nullptr;
    QComboBox *cboVouchType = nullptr;
    KdEdit *txtVouchID1 = nullptr;
    KdEdit *txtVouchID2 = nullptr;
    KdEdit *txtVouchDate1 = nullptr;
    KdEdit *txtVouchDate2 = nullptr;
    KdEdit *txtRegDate1 = nullptr;
    KdEdit *txtRegDate2 = nullptr;
    KdEdit *txtJE1 = nullptr;
    KdEdit *txtJE2 = nullptr;
    KdEdit *txtYE1 = nullptr;
    KdEdit *txtYE2 = nullptr;
    KdEdit *txtDep = nullptr;
    KdEdit *txtPsn = nullptr;
    KdEdit *txtCode = nullptr;
    KdEdit *txtItem = nullptr;
    QCheckBox *chkChecked = nullptr;
    QCheckBox *chkNoCheck = nullptr;
    QCheckBox *chkYZD = nullptr;
    QCheckBox *chkWZD = nullptr;
    QRadioButton *optXy = nullptr;
    QRadioButton *opyZk = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    bool m_chaining = false;
};
