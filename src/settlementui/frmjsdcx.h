#pragma once

#include "settlement/closebillview.h"

#include <QDialog>
#include <QHash>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolBar;
class QWidget;

// A settlement (receipt or payment) shown read-only, one at a time, with
// steps through a set of settlements and printing. Saves nothing.
class frmJSDcx : public QDialog
{
    Q_OBJECT
public:
    explicit frmJSDcx(QWidget *parent = nullptr);

    // Set by the opener before Form_Load.
    QString cRPFlag;            // "48" receipt, "49" payment
    QString cCurCustFor;        // number of the settlement shown first
    QString cDwCode;            // its counterparty; empty for any
    // The settlements the browse buttons step through; empty for the rows
    // of the settlement itself. The opener gives rows, never query text.
    QList<CloseBillKey> browseRows;

    // Reads the browse set and shows the settlement; false (and nothing
    // to show) when the browse set is empty.
    bool Form_Load();
    // Loads and shows the window modally; 0 without a settlement to show.
    int Show();
    // Shows another settlement: counterparty by code, name or abbreviation,
    // type by code or name. One not found leaves the fields as they were.
    void ShowCloseBill(const QString &cVouchID, const QString &dwCode, const QString &cVouchType);
    // 1 print, 2 preview, 3 export, 4 page set-up.
    void PrnSet(int prntype);
    void TBReDraw();

    QAction *button(const QString &key) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void ButtonClick(const QString &key);
    void SetCaptions(const QString &type);
    void Fill(const CloseBillView &v);
    void SetToolState();
    void Move(int position);

    QToolBar *Toolbar1 = nullptr;
    QFrame *Frame1 = nullptr;
    QFrame *Shape1 = nullptr, *Shape2 = nullptr, *Shape3 = nullptr;
    QLabel *lblTopic = nullptr, *lblCust = nullptr, *lblSumPrePay = nullptr;
    QHash<QString, QLineEdit *> m_fields;
    QComboBox *CboSStyle = nullptr, *CboCurClass = nullptr;
    QList<CloseBillKey> m_rows;     // the browse set
    int m_pos = 0;                  // its current row; m_rows.size() past the last
};
