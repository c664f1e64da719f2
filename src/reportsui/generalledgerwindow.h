#pragma once

#include "reportsui/reportframe.h"

// The business general ledger window: for one query object a line per
// month with its increase, decrease, balance and recovery rates, between
// the opening line 期初 and the total 合计. No drill-down.
class FrmYSAYZZ : public ReportFrame
{
    Q_OBJECT
public:
    explicit FrmYSAYZZ(QWidget *parent = nullptr);

protected:
    QList<ToolButton> toolButtons() const override;
    void setUpGrid() override;
    bool build(EngineContext &ctx, ReportSink &sink) override;
    int printTable() const override { return 1; }
    QString rightsCode() const override { return QStringLiteral("060201"); }
    void formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const override;
    long declareExportColumns(RTPrn &prn, KdGrid *grid) override;
    void command(const QString &key) override;
    void queryAgain() override;
    QString colWidthKey() const override;
};
