#pragma once

#include <QDialog>

class FrmYSSKFX2;
class FlexGrid;
class KdEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The conditions of the payment aging: object and detail, currency, the
// registration dates of the settlements, the cut-off date, where the credit
// days come from, the output and the end date of the day count. Its confirm
// checks them, begins the rights task and fills the result window; it stays
// loaded while that window is open and shows its last entries again.
class FrmYSSKFX1 : public QDialog
{
    Q_OBJECT
public:
    explicit FrmYSSKFX1(QWidget *parent = nullptr);

    FrmYSSKFX2 *SCXform = nullptr;

    static void open(QWidget *parent);

    void ComdQR_Click();
    void ComdQX_Click();
    void ComdZL_Click();

public slots:
    void reject() override;

private:
    void fillIntervalGrid();
    void outputChanged();
    void rangeChanged();
    void pick(KdEdit *field);
    // The code of a typed code or name; false when the user stops.
    bool checkCode(KdEdit *field, QString &code);
    bool checkDate(KdEdit *field, const QString &empty, const QString &invalid, bool needed, QString &date);
    void hideOrClose();

    QComboBox *CombItem = nullptr;
    KdEdit *TxtItem = nullptr;
    QCheckBox *ChkRange1 = nullptr;
    KdEdit *TxtItem1 = nullptr;
    QComboBox *CombItem1 = nullptr;
    QComboBox *CombExch = nullptr;
    KdEdit *Txtstart = nullptr;
    KdEdit *TxtEnd = nullptr;
    KdEdit *TxtJZRQ = nullptr;
    QLabel *Label6 = nullptr;
    QSpinBox *UpDown1 = nullptr;
    QRadioButton *OptTJ1 = nullptr;
    QRadioButton *OptTJ2 = nullptr;
    QRadioButton *OptQJ1 = nullptr;
    QRadioButton *OptQJ2 = nullptr;
    QRadioButton *OptQJ3 = nullptr;
    QRadioButton *OptFX1 = nullptr;
    QRadioButton *OptFX2 = nullptr;
    FlexGrid *grdQJ = nullptr;
    QPushButton *ComdQR = nullptr;
    QPushButton *ComdQX = nullptr;
    QPushButton *ComdZL = nullptr;
    int m_intervals = 0;
};
