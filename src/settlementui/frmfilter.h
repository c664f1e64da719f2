#pragma once

#include <QDialog>

class KdEdit;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QTabWidget;
class frmSelectPay;

// "选择付款--条件": the vendors and the conditions of payment selection.
// Its first opening opens the list behind it; confirming takes the vendors'
// locks, writes the conditions into the list and fills it.
class frmFilter : public QDialog
{
    Q_OBJECT
public:
    explicit frmFilter(QWidget *parent = nullptr);

    void cmdSureClick();

    QTabWidget *SSTab1 = nullptr;
    QListWidget *List1 = nullptr;
    QPushButton *cmdSelectAll = nullptr;
    QPushButton *cmdCancelAll = nullptr;
    KdEdit *txtPayDate = nullptr;
    KdEdit *txtVouchDate = nullptr;
    KdEdit *txtArriveDate = nullptr;
    QCheckBox *ChkZk = nullptr;
    QComboBox *CboExchName = nullptr;
    KdEdit *txtExchRate = nullptr;
    KdEdit *txtDept = nullptr;
    KdEdit *txtPsn = nullptr;
    KdEdit *txtDigest = nullptr;
    QPushButton *cmdSure = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void buildPages();
    void loadConditions();
    void currencyChosen();
    bool deptLeft();
    bool personLeft();
    // Frees the locks of unticked vendors and takes those of ticked ones.
    void takeVendors();
    void focusField(const QString &name);

    frmSelectPay *m_list = nullptr;
    QString m_deptCode;
    QString m_personCode;
};
