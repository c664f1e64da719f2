#pragma once

#include "analysis/forecast.h"
#include "analysisui/analysisframe.h"

#include <QPointer>

class frmSkyc;

// The payment (receipt) forecast result window: the dialog hands over its
// conditions; the item combo, 详细 and 展开 compute anew.
class FrmYsSkYc2 : public AnalysisFrame
{
    Q_OBJECT
public:
    explicit FrmYsSkYc2(QWidget *parent = nullptr);
    ~FrmYsSkYc2() override;

    static FrmYsSkYc2 *openWindow();

    Forecast::Conditions conditions;
    QPointer<frmSkyc> dialog;

    void setLabels(const QString &object, const QString &currency, const QString &dates);
    void setOutputs(bool foreign);
    void fillItems();
    void LoadData();
    void SetSkycButtons();
    void HeadRedraw();

protected:
    void onButton(const QString &key) override;
    int printTable() const override { return 18; }
    int firstAmountColumn() const override { return 8; }
    QString dateCaption() const override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setOutputWidths();
    void drill();
    bool detailShown() const;
    bool m_closed = false;
};
