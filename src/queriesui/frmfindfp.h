#pragma once

#include "queriesui/querydialog.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;

// "发票查询": the conditions of the invoice query. Its confirmation checks
// the fields, begins the query's task and fills the result list.
class FrmFindFP : public QueryDialog
{
    Q_OBJECT
public:
    explicit FrmFindFP(QWidget *parent = nullptr);

    // The confirmation; true when the list was filled and the dialog closed.
    bool ComdOK_Click();
    // Shows or hides the auxiliary conditions.
    void ComdDef_Click();
    // The conditions as the fields hold them after the checks.
    InvoiceConditions conditions() const;

private:
    bool checkFields();
    void pickSubject();

    QComboBox *CombType, *CombExch, *EdtZD, *EdtSH, *Combo1, *Combo2, *Combo3;
    QLineEdit *EdtID1, *EdtID2, *EdtDate1, *EdtDate2, *EdtJE1, *EdtJE2, *EdtYE1, *EdtYE2;
    QLineEdit *EdtDW, *Edit1, *EdtBM, *EdtYWY, *Edit2, *Edit3, *Edit5;
    QCheckBox *Check1, *Check2;
    QFrame *Frame1 = nullptr;       // "辅助条件"
};
