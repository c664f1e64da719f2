#pragma once

#include "settlement/jsdstore.h"
#include "settlement/payselect.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QToolBar;
class SuperGrid;

// "选择付款--单据": the open payable documents of the chosen vendors, what
// to pay of each and the cash discount taken; Sure passes them to the
// payment dialog. One list at a time; it holds the conditions and the
// vendors' locks while it is open.
class frmSelectPay : public QWidget
{
    Q_OBJECT
public:
    explicit frmSelectPay(QWidget *parent = nullptr);
    ~frmSelectPay() override;

    // The open list, made (and shown) when asked and none is open.
    static frmSelectPay *instance(QWidget *parent, bool create);

    clsSelectPay MyCond;
    SelectPayList list;
    JsdLocks &vendorLocks() { return m_locks; }

    void FillVouch();
    void TBReDraw();
    void PrnSet(int mode);
    void ButtonClick(const QString &key);
    void OpenPayBills();
    void SetToolbarState();

    QToolBar *Toolbar1 = nullptr;
    QLabel *lblTitle = nullptr;
    SuperGrid *sGrid = nullptr;
    QLineEdit *txtSum = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void runButton(const QString &key);
    void showRows();
    void showAmounts();
    void showTotal();
    void cellCheck(QString &text, int &cancel, int row, int col);
    void dblClick(int row, int col);
    void sortBy(int col);

    JsdLocks m_locks{QStringLiteral("AP")};
    bool m_closed = false;
};
