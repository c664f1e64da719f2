#pragma once

#include <QDialog>
#include <QPointer>

class KdEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class ReportFrame;
struct EngineContext;

// The code of an object of a dimension typed by code or name ("" when
// none matches), as the condition dialogs look it up.
QString ItemCodeOf(const EngineContext &ctx, const QString &dimension, const QString &text);

// The condition dialog of the business balance table and the business
// detail ledger ("应付查询条件" / "应收查询条件"). Its confirmation checks the
// right of the result window's report, turns typed names into codes,
// checks the fields, writes the query into the result window (SCXform),
// fills its query-item combo (which builds it), shows it and closes.
// The balance table asks a closing-balance range, the detail ledger a
// digest in its place; for the general ledger (FrmYSAYTJ) it asks one
// query object, the currency and the months alone.
class FrmYSCXTJ : public QDialog
{
    Q_OBJECT
public:
    explicit FrmYSCXTJ(ReportFrame *resultWindow, QWidget *parent = nullptr);

    // The result window to fill; cleared when the dialog closes.
    QPointer<ReportFrame> SCXform;

    void CmdOK_Click();

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool balanceTable() const;
    bool &includeDispatch() const;
    bool &includeUnaudited() const;
    void kindChosen();
    void rangeTicked(QCheckBox *box, KdEdit *to);
    void refer(KdEdit *field, bool detail);
    bool refuse(QWidget *focus, const QString &message);
    QString codeOf(int kindIndex, bool detail, const QString &text);
    void monthChosen(bool first);

    QComboBox *CombItem = nullptr;
    KdEdit *TxtItem = nullptr;
    KdEdit *TxtItem1 = nullptr;
    QCheckBox *chkRange1 = nullptr;
    QComboBox *CombItem1 = nullptr;
    KdEdit *txtMX = nullptr;
    KdEdit *txtMX1 = nullptr;
    QCheckBox *chkRange2 = nullptr;
    QComboBox *CombExch = nullptr;
    QComboBox *CombMonth1 = nullptr;
    QComboBox *CombMonth2 = nullptr;
    QLabel *LabBalance = nullptr;
    KdEdit *TxtBalance1 = nullptr;
    KdEdit *TxtBalance2 = nullptr;
    QLabel *LabDigest = nullptr;
    KdEdit *txtDigest = nullptr;
    QCheckBox *ChkIncDL = nullptr;
    QCheckBox *ChkIncWSHFP = nullptr;
    QPushButton *CmdOK = nullptr;
    QPushButton *CmdCancel = nullptr;
    bool m_detail = false;
    bool m_general = false;
};
