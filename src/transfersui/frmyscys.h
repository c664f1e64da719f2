#pragma once

// "预付冲应付" ("预收冲应收" on the receivables side): one counterparty's
// prepayments and open payables in two grids, amounts picked by hand and
// offset in one currency.

#include "transfers/autoprepay.h"
#include "transfers/prepayoffset.h"
#include "transfersui/offsetframe.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class SuperGrid;

class frmYscys : public QDialog
{
    Q_OBJECT
public:
    explicit frmYscys(QWidget *parent = nullptr);
    ~frmYscys() override;

    // Prepayment grid columns; the payable grid's follow under Pay*.
    // Plain ints: one expression picks a column of either grid.
    static constexpr int PreId = 0, PreDate = 1, PreSS = 2, PreAmount = 3, PreBalance = 4, PreOffset = 5,
                         PreDigest = 6, PreCols = 7;
    static constexpr int PayMain = 0, PayLine = 1, PayType = 2, PayId = 3, PayDate = 4, PayExpire = 5, PayInv = 6,
                         PayAmount = 7, PayBalance = 8, PayOffset = 9, PayDigest = 10, PayCols = 11;

    void findPrepayments();   // cmdFindPre
    void findPayables();      // cmdFindAR
    void selectAll(bool prepayments);
    void clearAll(bool prepayments);
    void assign();            // 分摊: the total spread over both grids
    // Orders the prepayment grid (index 1) or the payable grid (2) by the
    // column last right-clicked: amounts by value, empty cells first, other
    // columns as text; the total row stays last.
    Q_INVOKABLE void sort(int index, bool ascending);
    void ok();
    // 自动转账: every counterparty of the range offset up to the total.
    void automatic();
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool checkField(QLineEdit *field);
    void pressButton(QLineEdit *field);
    void currencyChosen(QComboBox *from, QComboBox *to);
    // Locks the counterparty of `field`; false with the refusal shown.
    bool lockCounterparty(QLineEdit *field);
    // What the automatic offset reads of the fields; false with the
    // refusal of the rate shown.
    bool autoRequest(AutoPrepay::Request &request);
    void showAutoOutcome(const AutoPrepay::Outcome &outcome);
    void fillGrid(SuperGrid *grid, bool prepayments, const QVector<PrepayOffset::OpenDoc> &docs);
    void emptyGrid(SuperGrid *grid, bool prepayments);
    void sumGrid(SuperGrid *grid, bool prepayments);
    // By product: the red lines of the row's document follow its blue ones.
    void netRedLines(int row);
    PrepayOffset::Search searchOf(bool prepayments) const;

    QLineEdit *Edit1 = nullptr;       // date
    QLineEdit *txtTotal = nullptr;
    QTabWidget *SSTab1 = nullptr;
    QLineEdit *m_dw1To = nullptr, *m_dw2To = nullptr;
    QLineEdit *m_dw1 = nullptr, *m_dept1 = nullptr, *m_dept1To = nullptr, *m_psn1 = nullptr, *m_psn1To = nullptr;
    QLineEdit *m_dw2 = nullptr, *m_dept2 = nullptr, *m_dept2To = nullptr, *m_psn2 = nullptr, *m_psn2To = nullptr;
    QComboBox *Combo1 = nullptr, *cmbMoney2 = nullptr, *cmbType = nullptr;
    QLineEdit *edtRate = nullptr, *edtRate2 = nullptr;
    SuperGrid *SuperGrid1 = nullptr, *SuperGrid2 = nullptr;
    QPushButton *cmdAllPre = nullptr, *cmdNoPre = nullptr, *cmdAllAR = nullptr, *cmdNoAR = nullptr;
    QPushButton *cmdOk = nullptr, *cmdCancel = nullptr;
    QToolButton *cmdDate = nullptr;
    QHash<QLineEdit *, QToolButton *> m_buttons;

    bool bNormalDir = true;
    bool m_payNormalDir = true;       // the direction the payable grid was filled in
    OffsetFrame::CounterpartyLock m_lock;
    QString lblCust1, lblMoney1, lblCust2, lblMoney2;
    QVector<PrepayOffset::OpenDoc> m_prepayDocs, m_payDocs;
    int m_sortCol = -1;
    QString m_task;
};
