#pragma once

#include <QDialog>
#include <functional>

class FrmYSZLFX2;
class FlexGrid;
class KdEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// Twelve month intervals back from the year's last accounting month, the
// last one standing for every month before it.
void FillMonthIntervalGrid(FlexGrid *grid);

// The conditions of the aging analysis: object, detail, currency, cut-off
// date, kind and output. Its confirm checks them, begins the rights task,
// fills the result window and starts its first computation; it then stays
// loaded while the window is open, which reads some of its controls again
// at every computation.
class FrmYSZLFX1 : public QDialog
{
    Q_OBJECT
public:
    explicit FrmYSZLFX1(QWidget *parent = nullptr);

    FrmYSZLFX2 *SCXform = nullptr;

    // Shows the dialog modally, the one the open result window keeps or a new one.
    static void open(QWidget *parent);

    void ComdQR_Click();
    void ComdQX_Click();
    void ComdZL_Click();
    void cmdSuper_Click();

    // What the computation reads of the dialog.
    QString analysisObject() const;
    QString detailName() const;
    bool ownTerms() const;
    bool point() const;
    bool range() const;
    bool documents() const;

    // Opens the initial settings, on the aging-interval page when asked; set by the host.
    static std::function<void(bool intervals)> showSettings;

public slots:
    void reject() override;

private:
    void fillIntervalGrid();
    void kindChanged();
    void outputChanged();
    void objectChanged();
    void detailChanged();
    void rangeChanged();
    void pick(KdEdit *field);
    bool checkCode(KdEdit *field, QString &code);
    bool detailIsParty() const;
    void hideOrClose();

    QComboBox *CombItem = nullptr;
    KdEdit *TxtItem = nullptr;
    QCheckBox *chkRange1 = nullptr;
    KdEdit *TxtItem1 = nullptr;
    QComboBox *CombItem1 = nullptr;
    QComboBox *CombExch = nullptr;
    KdEdit *TxtJZRQ = nullptr;
    QLabel *LabFXYS = nullptr;
    QSpinBox *UpDown1 = nullptr;
    QRadioButton *OptFX1 = nullptr;
    QRadioButton *OptFX2 = nullptr;
    QRadioButton *OptFX3 = nullptr;
    QRadioButton *OptQJ1 = nullptr;
    QRadioButton *OptQJ2 = nullptr;
    QRadioButton *OptQJ3 = nullptr;
    QCheckBox *ChkSH = nullptr;
    QCheckBox *ChkXY = nullptr;
    QRadioButton *optPoint = nullptr;
    QRadioButton *optFinal = nullptr;
    QRadioButton *optDJRQ = nullptr;
    QRadioButton *optDQR = nullptr;
    QRadioButton *OptTJ1 = nullptr;
    QRadioButton *OptTJ2 = nullptr;
    FlexGrid *AccAgeGrid = nullptr;
    QPushButton *ComdQR = nullptr;
    QPushButton *ComdQX = nullptr;
    QPushButton *ComdZL = nullptr;
    QPushButton *cmdSuper = nullptr;
    QWidget *advanced = nullptr;
    int m_intervals = 0;
};
