#pragma once

#include "ledger/writeoffsession.h"
#include "settlement/advances.h"

#include <QDialog>

class QPushButton;
class SuperGrid;

// "预付款选择" ("预收款选择" for receipts): the counterparty's open advances
// of the settlement's type and currency, oldest first, with the amount of
// each to use in the write-off. OK replaces the prepayments used; Cancel
// leaves them as they were.
class frmPrePay : public QDialog
{
    Q_OBJECT
public:
    frmPrePay(const QString &dwCode, const QString &rpType, const QString &exchName, double rate,
              const PreBills &current, QWidget *parent = nullptr);

    // The prepayments chosen; valid after OK.
    const PreBills &PreList() const { return m_result; }

    void cmdSure();

    SuperGrid *sGrid = nullptr;
    QPushButton *cmdSureButton = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void cellCheck(QString &text, int &cancel, int row, int col);

    QString m_rpType;
    QString m_exchName;
    double m_rate = 1;
    QVector<OpenAdvance> m_advances;
    PreBills m_result;
};
