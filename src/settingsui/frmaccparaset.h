#pragma once

// "账套参数设置": the side's account options and, while the side has no
// start date, its first start with the start month. Modal. The menu's
// handler holds the options task, which the dialog ends; shown at log-in
// (dynamic property "bStartUp") it holds none.

#include "settings/accoptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class frmAccParaSet : public QDialog
{
    Q_OBJECT
public:
    explicit frmAccParaSet(QWidget *parent = nullptr);
    ~frmAccParaSet() override;

    bool firstStart() const { return m_firstStart; }

    void confirm();
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void load();
    void fillStartMonths();
    void alertClicked();
    void remoteClicked();
    AccOptionsInput input() const;
    void endTask();

    QComboBox *m_vert = nullptr;       // Combo1
    QComboBox *m_basis = nullptr;      // Combo3
    QComboBox *m_prod = nullptr;       // Combo7
    QComboBox *m_imprest = nullptr;    // Combo2
    QComboBox *m_ctlMake = nullptr;    // Combo4
    QComboBox *m_make = nullptr;       // Combo10
    QComboBox *m_regDate = nullptr;    // Combo9
    QComboBox *m_exchge = nullptr;     // Combo6
    QComboBox *m_badDebt = nullptr;    // Combo5, receivables only
    QComboBox *m_expense = nullptr;    // Combo8, receivables with sales started
    QLabel *m_badDebtLabel = nullptr;  // Label5
    QLabel *m_expenseLabel = nullptr;  // Label8
    QStringList m_expenseCodes;
    QCheckBox *m_discount = nullptr;   // chkZK
    QCheckBox *m_allMade = nullptr;    // chkAllZD
    QCheckBox *m_alert = nullptr;      // chkAutoAlert
    QRadioButton *m_credit = nullptr;  // optXYBJ
    QRadioButton *m_discountAlert = nullptr;  // optZKBJ
    QLineEdit *m_alertDays = nullptr;  // txtAlertDays
    QSpinBox *m_upDown = nullptr;      // UpDown1
    QCheckBox *m_remote = nullptr;     // chkRemote
    QLineEdit *m_remoteId = nullptr;   // txtRemoteID
    QLabel *m_startLabel = nullptr;    // lblStart
    QComboBox *m_start = nullptr;      // cmbStart
    QList<int> m_startMonths;
    // The options as read when the dialog opened and as it showed them:
    // the save writes only what the user changed from them.
    AccPara m_stored;
    QString m_storedRemoteId;
    AccOptionsShown m_shown;
    bool m_firstStart = false;
    bool m_vendorsClassified = true;   // lblClass "yes"
    bool m_inventoryClassified = true; // lblINV "yes"
    bool m_taskEnded = false;
};
