#pragma once

#include <QDialog>

class FrmYsSkYc2;
class KdEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The conditions of the payment (receipt) forecast: forecast and detail
// objects with codes or ranges and class levels, count and order, currency,
// the two forecast dates, the kinds of amounts, unaudited documents and
// overdue amounts. Its confirm checks them, begins the rights task and
// hands them to the result window; it stays hidden while that window is
// open, and 取 消 unloads it.
class frmSkyc : public QDialog
{
    Q_OBJECT
public:
    explicit frmSkyc(QWidget *parent = nullptr);

    static void open(QWidget *parent);

    void ComdQR_Click();
    void ComdQX_Click();

public slots:
    void reject() override;

private:
    void objectChanged();
    void detailChanged();
    void detailRule();
    void SetCountEnabled();
    void levelClicked(bool from);
    void kindClicked(QCheckBox *box);
    void pastChanged();
    void pickObject(KdEdit *field, bool detail);
    // The code of a typed object; false after the message.
    bool lookUp(KdEdit *field, const QString &object, QString &code);
    // The overdue days and the number of objects within their ranges (only
    // the one given, or both); false after the refusal.
    bool checkCounts(QSpinBox *only);
    bool checkDate(KdEdit *field, const QString &empty, QString &date);

    QComboBox *cboFL = nullptr;
    KdEdit *txtFL1 = nullptr;
    QCheckBox *chkRange1 = nullptr;
    KdEdit *txtFL2 = nullptr;
    QLabel *lblLevel = nullptr;
    QComboBox *cboLevel1 = nullptr;
    QComboBox *cboLevel2 = nullptr;
    QLabel *lblNum = nullptr;
    QSpinBox *txtNum = nullptr;
    QComboBox *cboSort = nullptr;
    QRadioButton *Optshx = nullptr;
    QRadioButton *OptJx = nullptr;
    QComboBox *cboMX = nullptr;
    KdEdit *txtMX1 = nullptr;
    QCheckBox *chkRange2 = nullptr;
    KdEdit *txtMX2 = nullptr;
    QComboBox *cboExch = nullptr;
    KdEdit *txtDate1 = nullptr;
    KdEdit *txtDate2 = nullptr;
    QCheckBox *chkHk = nullptr;
    QCheckBox *chkYsk = nullptr;
    QCheckBox *chkPre = nullptr;
    QCheckBox *chkInc = nullptr;
    QCheckBox *chkPast = nullptr;
    QLabel *lblDays = nullptr;
    QSpinBox *txtDays = nullptr;
    QPushButton *ComdQR = nullptr;
    QPushButton *ComdQX = nullptr;
};
