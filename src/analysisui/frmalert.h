#pragma once

#include "analysis/alert.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class KdGrid;
class QComboBox;
class QFrame;
class QLabel;
class QToolBar;
class frmAlert;

// One set of alert conditions and the run that fills the alert list. A new
// object becomes the list's current one; the list keeps it for the
// counterparty choice until it closes.
class clsAlert
{
public:
    Alert::Conditions props;

    static std::shared_ptr<clsAlert> create();

    // Runs the alert and fills the list. Without bShowNull nothing stays on
    // screen when nothing is due. The caller has begun the rights task; it
    // is ended here when the run fails or shows nothing.
    void ShowMe(bool bShowNull);
};

// The alert of the main window's start: when the options ask for one, the
// documents due within the option's days, audited, with or without a
// voucher; nothing stays on screen when none is due.
void ShowStartupAlert();

// The alert list "报警单": the documents whose credit or discount period
// runs out, with printing, a narrower counterparty, the drill to the
// document and a new query through the conditions.
class frmAlert : public QWidget
{
    Q_OBJECT
public:
    explicit frmAlert(QWidget *parent = nullptr);
    ~frmAlert() override;

    // The open list, or a new one.
    static frmAlert *instance(bool create);

    std::shared_ptr<clsAlert> oAlert;
    bool bReQuery = false;

    void PrnSet(int printType);
    void InitAlertGrid();
    void CombItem_Click();
    void drill();
    void press(const QString &key);

    QToolBar *Toolbar1 = nullptr;
    QFrame *Picture1 = nullptr;
    QLabel *LblCaption = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *LblItem = nullptr;
    QComboBox *CombItem = nullptr;
    QLabel *LblExch = nullptr;
    QLabel *txtexch = nullptr;
    QLabel *LblRQ = nullptr;
    QLabel *TxtJZRQ = nullptr;
    KdGrid *kdGrid1 = nullptr;
    QFrame *Picture2 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onButton(const QString &key);
    bool m_closed = false;
};
