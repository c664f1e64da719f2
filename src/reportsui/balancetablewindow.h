#pragma once

#include "reportsui/reportframe.h"

#include <QPointer>

// The business balance table window: per query object the opening balance,
// the period's increase and decrease and the closing balance, detail lines
// or one line per object (详细/汇总), drill-down into the detail ledger.
class FrmYSZZCX : public ReportFrame
{
    Q_OBJECT
public:
    explicit FrmYSZZCX(QWidget *parent = nullptr);

    // 详细 / 汇总: detail lines or one line per query object.
    void switchDetail();

protected:
    QList<ToolButton> toolButtons() const override;
    void setUpGrid() override;
    bool build(EngineContext &ctx, ReportSink &sink) override;
    int printTable() const override { return 1; }
    QString rightsCode() const override { return QStringLiteral("060201"); }
    void formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const override;
    long declareExportColumns(RTPrn &prn, KdGrid *grid) override;
    void command(const QString &key) override;
    void queryItemChosen() override;
    void queryAgain() override;
    void drillDown() override;

private:
    void updateDetailButton();

    QPointer<ReportFrame> m_detailWindow;
};
