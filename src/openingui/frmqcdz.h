#pragma once

// "期初对账": the side's opening balances beside the general ledger's,
// subject by subject, with their differences. Read-only.

#include <QDialog>

class KdGrid;

class frmQCDZ : public QDialog
{
    Q_OBJECT
public:
    explicit frmQCDZ(QWidget *parent = nullptr);

    KdGrid *grid() const { return KdGrid1; }

private:
    void fill();

    KdGrid *KdGrid1 = nullptr;
};
