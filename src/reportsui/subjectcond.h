#pragma once

#include <QDialog>
#include <QPointer>

class CtlSelList;
class KdEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class SubjLedgerFrame;
class XmCombos;
struct EngineContext;

// The side's controlled subjects, "code name" in code order; the first
// chosen when there is any.
void FillSideCtrlSubjCombo(QComboBox *combo);
// The parents of the subjects listed in `source` (grade 2 and below), each
// once, "code name"; `target` stays empty when there is none.
void FillParentSubjCombo(const EngineContext &ctx, const QComboBox *source, QComboBox *target);
// A closing-balance bound as typed: its number, thousands separators
// allowed ("1,500" is 1500); "" for an empty field, "0" for a text that
// starts with no number.
QString BalanceBoundText(const QString &typed);

// The condition dialog of the subject ledgers (供应商往来科目余额表 /
// 明细账 on the payables side): the kind of table, the subject, the months,
// the query object, the closing range and direction, the detail object and
// the options. Its confirmation asks for the result window's right, checks
// the fields, hands the conditions over to the result window (SCXform),
// fills its query items, which fills the window, and closes.
class FrmYETJKH : public QDialog
{
    Q_OBJECT
public:
    explicit FrmYETJKH(SubjLedgerFrame *resultWindow, QWidget *parent = nullptr);

    QPointer<SubjLedgerFrame> SCXform;

    void selectKind(int kind);
    void Comdqr_Click();

    QListWidget *List1 = nullptr;
    QComboBox *Combkm = nullptr;
    QComboBox *Combyf1 = nullptr;
    QComboBox *Combyf2 = nullptr;
    QLabel *LblItem = nullptr;
    KdEdit *TxtItem = nullptr;
    QLabel *LabYe = nullptr;
    KdEdit *Txtye1 = nullptr;
    KdEdit *Txtye2 = nullptr;
    QLabel *LabFx = nullptr;
    QCheckBox *Chkfx1 = nullptr;
    QCheckBox *Chkfx2 = nullptr;
    QComboBox *CombItem1 = nullptr;
    QCheckBox *ChkJZPZ = nullptr;
    QCheckBox *ChkXYED = nullptr;
    QRadioButton *OptKH = nullptr;
    QRadioButton *OptCXXM = nullptr;
    QLabel *LabXM = nullptr;
    QComboBox *CombXM = nullptr;
    QRadioButton *OptJe = nullptr;
    QRadioButton *OptYe = nullptr;
    QPushButton *Comdqr = nullptr;
    QPushButton *Comdqx = nullptr;
    QPushButton *Comdkm = nullptr;
    QPushButton *ComdXM = nullptr;
    QGroupBox *FraKm = nullptr;
    CtlSelList *CtlSelList1 = nullptr;
    XmCombos *XmCombos1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool balanceWindow() const;
    int kind() const;
    void kindChanged();
    void subjectChanged();
    void itemClassChosen();
    void refer();
    void monthChosen(bool first);
    void detailObjectChanged();
    void optionChanged();
    bool refuse(QWidget *focus, const QString &message, bool endTask);
    QString queryObjectCode(const QString &text) const;
    QString objectColumn(const QString &ledgerColumn) const;

    QString m_task;
};
