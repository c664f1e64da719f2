#pragma once

#include "analysis/arrears.h"
#include "analysisui/analysisframe.h"

#include <QPointer>

class FrmYSQKFX1;

// The arrears result window: the dialog hands over its confirmed
// conditions; each choice in the item combo and each detail toggle
// computes anew.
class Frmysqkfx2 : public AnalysisFrame
{
    Q_OBJECT
public:
    explicit Frmysqkfx2(QWidget *parent = nullptr);
    ~Frmysqkfx2() override;

    static Frmysqkfx2 *openWindow();

    Arrears::Conditions conditions;     // as the dialog confirmed them
    bool showRatios = false;            // Chkxsbfb
    bool mx = false;
    bool QH = false;
    QString cSelCode;
    QPointer<FrmYSQKFX1> dialog;

    void setCurrency(const QString &text);
    void setCutOff(const QString &text);
    // Fills the item combo with the dimension's objects and selects `code`
    // (or 全部), which computes.
    void fillItems(const QString &code);
    void CombItem_Click();
    void HeadRedraw();
    void CalcArrearsRows();

protected:
    void onButton(const QString &key) override;
    int printTable() const override { return 18; }
    int firstAmountColumn() const override { return 4; }
    void closeEvent(QCloseEvent *event) override;

private:
    QString dimensionCaption() const;
    void toggleRatioColumns();
    bool m_closed = false;
};
