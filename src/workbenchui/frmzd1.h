#pragma once

#include "vouchers/zdcandidates.h"

#include <QMainWindow>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;
class SuperGrid;
class clsZDList;

// "供应商往来制单" ("客户往来制单"): the booked operations without a voucher
// that the condition dialog listed. The user groups rows by the mark in
// column 0 (one voucher per mark), picks the voucher category and date,
// and makes the vouchers in one run; a saved voucher's rows leave the list.
class frmZD1 : public QMainWindow
{
    Q_OBJECT
public:
    enum Column { ColMark, ColCategory, ColKind, ColProcStyle, ColCancelNo, ColTypeCode, ColTypeName, ColNumber,
                  ColDate, ColDw, ColDept, ColPerson, ColAmount, ColCoType, ColCoNumber, ColCount };

    explicit frmZD1(QWidget *parent = nullptr);
    ~frmZD1() override;

    // The one workbench; created hidden when asked for and missing.
    static frmZD1 *instance(bool create);

    // Lists the operations of the chosen kinds (VoucherKindCodes entries, at
    // most invoices and documents together) under the conditions.
    void fill(const QList<int> &entries, const ZdConditions &conditions);

    QString pStyle, pStyle1;
    QToolBar *Toolbar1 = nullptr;
    QComboBox *cboSign = nullptr;
    QLineEdit *txtDate = nullptr;
    QToolButton *cmdViewCal = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *Label1 = nullptr;
    SuperGrid *Grid = nullptr;

    void ButtonClick(const QString &key);
    int dataRows() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void appendRows(const QVector<ZdCandidate> &rows);
    void setMarks(const std::function<QString(int row)> &mark);
    void gridDblClick(int row);
    void categoryChosen();
    bool checkDate();
    void makeVouchers();
    bool buildRequests(const QDate &date, clsZDList &list);
    void removeGroup(const QString &group);
    void showDocuments();
    void showCount();
    void pickDate();

    // What the list was filled with, to read it again when a run finds it stale.
    QList<int> m_entries;
    ZdConditions m_conditions;
};
