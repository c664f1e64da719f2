#pragma once

#include "reportsui/reportframe.h"
#include "reportsui/reportgrid.h"

#include <QPointer>

class QPushButton;

// The business detail ledger window: per query object and detail object
// the opening balance, the documents with the running balance and the
// subtotals; a stop button while it builds; drill-up to the balance
// table, out to a row's general-ledger voucher and its source document;
// one printout per query object (连打).
class FrmYSMXCX : public ReportFrame
{
    Q_OBJECT
public:
    explicit FrmYSMXCX(QWidget *parent = nullptr);

    QPushButton *cmdStop = nullptr;
    KdGrid *KdGrid2 = nullptr;       // hidden: the grid of one printout of 连打

    // "总账": the balance table of the same query, opened or brought back.
    void openBalanceTable();
    // "凭证": the general-ledger voucher of the current row.
    void showVoucher();
    // "单据": the source document of the current row.
    void showDocument();
    // "连打": one printout per query object, without the 总计 row.
    void PrintAllGroups();

protected:
    QList<ToolButton> toolButtons() const override;
    void setUpGrid() override;
    bool build(EngineContext &ctx, ReportSink &sink) override;
    int printTable() const override { return 2; }
    QString rightsCode() const override { return QStringLiteral("060202"); }
    void formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const override;
    long declareExportColumns(RTPrn &prn, KdGrid *grid) override;
    void command(const QString &key) override;
    void queryAgain() override;
    void drillDown() override;
    QStringList busyButtons() const override { return {QStringLiteral("TB_Sum")}; }
    QString colWidthKey() const override;
    void applyDefaultWidths(const QString &format) override;

private:
    bool sameDimension() const;
    QVector<ReportGrid::Heading> headings() const;

    QPointer<ReportFrame> m_balanceWindow;
};

// The source document of a ledger row in the document viewer: its type by
// the name in `typeCol`, its number in `numberCol` (the viewer reads the
// document's own direction, so `amountCols` is not needed). Nothing for a
// row without a number; "未找到符合条件的原始单据！" for one that is not there.
void OpenSourceDocument(const KdGrid *grid, int row, int typeCol, int numberCol, const QList<int> &amountCols,
                        QWidget *parent);

// The print grid of continuous printing: the layout of `source` (columns,
// fixed rows and columns, widths, alignments, heading texts) with the
// merged headings given, and no data rows.
void CopyGridForPrint(const KdGrid *source, KdGrid *print, const QVector<ReportGrid::Heading> &merged);
