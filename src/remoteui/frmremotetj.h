#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class farMail;
struct CloseBillConditions;

// "远程传输条件": which receipts and payments a new transfer mail offers
// and which base data travels with them. OK fills the transfer window's
// send list; Cancel, Esc or the title bar's close tell the mail control
// that nothing will be sent.
class frmRemoteTJ : public QDialog
{
    Q_OBJECT
public:
    explicit frmRemoteTJ(farMail *mail, QWidget *parent = nullptr);

    QListWidget *List1;
    QComboBox *cboVouchType, *cboExchName, *cboZDR, *cboHXR;
    QLineEdit *txtVouchID1, *txtVouchID2, *txtJE1, *txtJE2, *txtYE1, *txtYE2;
    QLineEdit *txtVouchDate1, *txtVouchDate2, *txtDwCode, *txtDep, *txtSSCode, *txtPsn;
    QCheckBox *chkCanceled, *chkNoCancel, *chkSended, *chkNoSend, *chkPrepay;
    QPushButton *cmdOK, *cmdCancel, *cmdAll, *cmdNone;

    // The conditions of the fields, after OK's checks normalised them.
    CloseBillConditions Conditions() const;
    void OK();

public slots:
    void reject() override;

private:
    void buildControls();
    void bindRules();
    bool checkFields();
    void setAllKinds(bool ticked);
    void fillSendList();

    farMail *m_mail;
};
