#pragma once

#include "vouchers/voucherquery.h"

#include <QMainWindow>

class FlexGrid;
class QLabel;
class QToolBar;

// "供应商往来凭证查询" ("客户往来凭证查询"): the module's general-ledger
// vouchers as the query conditions chose them, to view, change, delete,
// reverse with a red voucher, or trace to their documents.
class frmPZCX1 : public QMainWindow
{
    Q_OBJECT
public:
    enum Column { ColRegDate, ColType, ColNumber, ColMaker, ColDate, ColVoucherNo, ColState, ColClue, ColCount };

    explicit frmPZCX1(QWidget *parent = nullptr);
    ~frmPZCX1() override;

    static frmPZCX1 *instance(bool create);

    // Fills the list from the conditions and shows it.
    void query(const VoucherQueryConditions &conditions);

    QToolBar *ToolbarPZ = nullptr;
    FlexGrid *SpGrid = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblNum = nullptr;

    void ButtonClick(const QString &key);
    void ModifyVoucher();
    void DeleteVoucher();
    void ReverseVoucher();

private:
    bool currentLine(QString &voucherId, QDate &date) const;
    void viewVoucher();
    void removeCurrentLine();
};
