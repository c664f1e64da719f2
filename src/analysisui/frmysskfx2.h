#pragma once

#include "analysis/payaging.h"
#include "analysisui/analysisframe.h"

#include <QPointer>

class FrmYSSKFX1;

// The payment aging result window: the dialog writes its conditions, the
// output combo builds the columns, and each choice in the item combo
// computes anew with the conditions last confirmed.
class FrmYSSKFX2 : public AnalysisFrame
{
    Q_OBJECT
public:
    explicit FrmYSSKFX2(QWidget *parent = nullptr);
    ~FrmYSSKFX2() override;

    static FrmYSSKFX2 *openWindow();

    // What the dialog confirmed; strCX and bMX change with the item combo and TB_XX.
    PayAging::Conditions conditions;
    QString StrCXXM, StrMXXM, strCX;
    bool bFirst = false;
    bool bMX = true;
    bool BBflag = false;
    int iCols = 0;
    QPointer<FrmYSSKFX1> dialog;

    void setCurrency(const QString &text);
    void setOutput(const QString &text);
    void fillItems(const QString &code1, const QString &code2);

    void SetAgingColumns();
    void CombItem_Click();
    void compute();

protected:
    void onButton(const QString &key) override;
    int printTable() const override;
    int firstAmountColumn() const override;
    void closeEvent(QCloseEvent *event) override;

private:
    PayAging::Conditions current() const;
    void drill();

    QVector<PayAging::Column> m_columns;
    bool m_closed = false;
};
