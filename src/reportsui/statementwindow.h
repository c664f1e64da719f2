#pragma once

#include "reportsui/reportframe.h"

#include <QDialog>

class KdEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The statement of account of the counterparties: opening balance, the
// movements of the months with their documents, closing balance; one
// printout per counterparty (连打); a row's source document (单据).
class FrmYSDZD2 : public ReportFrame
{
    Q_OBJECT
public:
    explicit FrmYSDZD2(QWidget *parent = nullptr);

    bool iEndYe = true;            // 含已结清单据
    QString confirmation;          // 函证信息, printed under the heading
    QLabel *LabHZ = nullptr;       // shows it
    KdGrid *KdGrid2 = nullptr;     // hidden: the grid of one printout of 连打

    // "单据": the source document of the current row.
    void showDocument();
    // "连打": one statement per counterparty, each under its name.
    void PrintAllGroups();

protected:
    QList<ToolButton> toolButtons() const override;
    void setUpGrid() override;
    bool build(EngineContext &ctx, ReportSink &sink) override;
    int printTable() const override { return 5; }
    QString rightsCode() const override { return QStringLiteral("060203"); }
    void formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const override;
    long declareExportColumns(RTPrn &prn, KdGrid *grid) override;
    void fillPrintCaption(const QString &itemText) override;
    void command(const QString &key) override;
    void queryAgain() override;
    void drillDown() override { showDocument(); }
    void closeEvent(QCloseEvent *event) override;
};

// The condition dialog of the statement ("对账单查询条件"). It stays, hidden,
// between queries and keeps its entries; its window is FrmYSDZD2.
class FrmYSDZD1 : public QDialog
{
    Q_OBJECT
public:
    explicit FrmYSDZD1(QWidget *parent = nullptr);

    void cmdOk_Click();

    QComboBox *CombItem = nullptr;
    KdEdit *TxtItem = nullptr;
    KdEdit *TxtItem1 = nullptr;
    QCheckBox *chkRange1 = nullptr;
    QComboBox *CombExch = nullptr;
    QComboBox *CombMonth1 = nullptr;
    QComboBox *CombMonth2 = nullptr;
    QCheckBox *ChkYE = nullptr;
    QPlainTextEdit *TxtHZ = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool refuse(QWidget *focus, const QString &message);
};

// The menu entry 对账单 and the window's 查询: the one condition dialog, modal.
void ShowStatementCondition(QWidget *parent);
