#pragma once

#include <QDialog>

class Frmysqkfx2;
class KdEdit;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The conditions of the arrears analysis: dimension and object, currency,
// cut-off date, arrears range, top or bottom count, the components and the
// extra columns. Its confirm checks them, begins the rights task and hands
// them to the result window; it stays loaded while that window is open.
// It reads the alarm levels and changes nothing.
class FrmYSQKFX1 : public QDialog
{
    Q_OBJECT
public:
    explicit FrmYSQKFX1(QWidget *parent = nullptr);

    static void open(QWidget *parent);

    void Commqr_Click();
    void Comdqx_Click();

public slots:
    void reject() override;

private:
    void dimensionChanged();
    void creditChanged();
    void alarmChanged();
    void componentChanged(QCheckBox *box);
    bool checkCutOff(const QString &emptyText);
    void hideOrClose();

    QComboBox *CombItem = nullptr;
    KdEdit *txtfxdx = nullptr;
    QComboBox *CombExch = nullptr;
    KdEdit *TxtJZRQ = nullptr;
    KdEdit *txtye1 = nullptr;
    KdEdit *txtye2 = nullptr;
    QSpinBox *txtdxgs = nullptr;
    QRadioButton *Optshx = nullptr;
    QRadioButton *OptJx = nullptr;
    QCheckBox *Chkbhwsd = nullptr;
    QCheckBox *Chkxsbfb = nullptr;
    QCheckBox *Chkxsbj = nullptr;
    QCheckBox *Chkxsyw = nullptr;
    QCheckBox *Chkxsxy = nullptr;
    QRadioButton *Optqb = nullptr;
    QRadioButton *Optcy = nullptr;
    QRadioButton *Optwce = nullptr;
    QCheckBox *chkHk = nullptr;
    QCheckBox *chkYsk = nullptr;
    QCheckBox *ChkSkd = nullptr;
    QPushButton *Commqr = nullptr;
    QPushButton *Comdqx = nullptr;
};
