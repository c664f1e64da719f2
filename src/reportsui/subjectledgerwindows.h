#pragma once

#include "reports/subjectbalance.h"
#include "reportsui/reportframe.h"

#include <QPointer>

class QPushButton;

// What the two subject ledger windows share: the condition dialog's
// hand-over (`sq`), the second query item (CombItem1, the counterparty or
// other object; CombItem is the subject), the second grid KdGrid2 shown
// in place of kdGrid1 for the three-column and the multi-column kinds,
// and the drill to the other window with the same settings.
class SubjLedgerFrame : public ReportFrame
{
    Q_OBJECT
public:
    SubjLedgerFrame(const QString &formName, QWidget *parent);

    SubjQuery sq;
    QLabel *LabItem1 = nullptr;
    QComboBox *CombItem1 = nullptr;
    KdGrid *KdGrid2 = nullptr;

    // The counterparty word of the side (供应商 / 客户) and the class word.
    static QString counterpartyWord();
    static QString classWord();
    // The heading of a ledger column's object: 科目, 供应商, 部门, ...
    static QString objectWord(const QString &column);
    // The subject code of CombItem ("" for 全部 or a hidden combo); false
    // (with the message) for an empty entry.
    bool subjectCode(QString &code);
    // The code of CombItem1: the entry's, or StrYyy where it gives none.
    QString secondCode(bool allIsEmpty) const;

    // Hands this window's settings to `other` and lets it fill itself.
    void handOver(SubjLedgerFrame *other, int firstMonth, int lastMonth);

    // Whether the window is showing its second grid.
    virtual bool usesSecondGrid() const = 0;

protected:
    KdGrid *activeGrid() const override;
    // Title, the shown query items and, where it shows, the period.
    void fillPrintCaption(const QString &itemText) override;
    void queryItemChosen() override;
    // The second query item was chosen.
    virtual void secondItemChosen();
    // The formats of the chosen subject, keeping the position where it can.
    void refillFormats();
    void showGrid();

    bool m_secondItemsFilling = false;
};

// 单位往来科目余额表: the balance tables of the counterparty control
// subjects (kdGrid1), or the three-column table of one subject and one
// counterparty by month (KdGrid2).
class FrmYEKMCX : public SubjLedgerFrame
{
    Q_OBJECT
public:
    explicit FrmYEKMCX(QWidget *parent = nullptr);

    bool bMX = true;    // detail-object columns
    bool bLJ = false;   // year-cumulative columns

    bool usesSecondGrid() const override { return sq.icx == 2; }
    void switchDetail();
    void switchCumulative();

protected:
    QList<ToolButton> toolButtons() const override;
    void setUpGrid() override;
    bool build(EngineContext &ctx, ReportSink &sink) override;
    int printTable() const override { return sq.icx == 2 ? 15 : 3; }
    QString rightsCode() const override { return QStringLiteral("060402"); }
    void formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const override;
    void applyDefaultWidths(const QString &format) override;
    long declareExportColumns(RTPrn &prn, KdGrid *grid) override;
    void command(const QString &key) override;
    void queryAgain() override;
    void drillDown() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void layOutHeadings();
};

// 单位往来科目明细账: the detail ledgers of the control subjects from the
// vouchers (kdGrid1), or the multi-column ledger (KdGrid2).
class FrmYEKMMXZ : public SubjLedgerFrame
{
    Q_OBJECT
public:
    explicit FrmYEKMMXZ(QWidget *parent = nullptr);

    QPushButton *cmdStop = nullptr;

    bool usesSecondGrid() const override { return sq.icx == 8; }
    // 凭证: the voucher of the current line.
    void showVoucher();

protected:
    QList<ToolButton> toolButtons() const override;
    void setUpGrid() override;
    bool build(EngineContext &ctx, ReportSink &sink) override;
    int printTable() const override { return sq.icx == 2 ? 16 : (sq.icx == 8 ? 17 : 4); }
    QString rightsCode() const override { return QStringLiteral("060401"); }
    void formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const override;
    long declareExportColumns(RTPrn &prn, KdGrid *grid) override;
    void command(const QString &key) override;
    void queryAgain() override;
    void drillDown() override;
    QStringList busyButtons() const override { return {QStringLiteral("TB_Sum")}; }
    void afterBuild() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void layOutHeadings();
    void initDlzGrid(const QStringList &captions);
};

// The subject ledgers' rights task of a window: side + 060402 / 060401.
QString SubjLedgerTask(bool balance);
