#pragma once

#include "common/helddocument.h"
#include "kit/money.h"
#include "settlement/payforsplit.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class SuperGrid;

// "付款分摊": divides a settlement among other counterparties of the side.
// Rows are checked as they are left; OK replaces the stored split (and the
// parent's mark) in one transaction, Leave writes nothing.
class frmPayFor : public QDialog
{
    Q_OBJECT
public:
    // The settlement as its lock was taken, its number, type, own
    // counterparty and amount.
    frmPayFor(const HeldDocument &settlement, const QString &rpType, const QString &jsdNum, const QString &ownCode,
              Money amount, QWidget *parent = nullptr);

    bool bSetSuccess = false;   // the split was stored
    int iRetPayFor = 0;         // 1 when part of the amount is paid for others

    void cmdAddClick();
    void cmdDelClick();
    void cmdSureClick();

    QLineEdit *txtAmount = nullptr;
    SuperGrid *sGrid = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdDel = nullptr;
    QPushButton *cmdSure = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    QVector<PayForGridRow> gridRows() const;
    void showTotal();
    void updateButtons();
    void cellCheck(QString &text, int &cancel, int row, int col);
    void rowLeave(int &cancel, int row, int &col);
    void refClick(QString &text, int row, int col);

    HeldDocument m_parent;
    QString m_ownCode;
    Money m_amount;
};
