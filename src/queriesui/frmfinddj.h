#pragma once

#include "queriesui/querydialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// "应付单查询" ("应收单查询"): the conditions of the query of other payable
// (receivable) documents.
class FrmFindDJ : public QueryDialog
{
    Q_OBJECT
public:
    explicit FrmFindDJ(QWidget *parent = nullptr);

    bool ComdQR_Click();
    DocumentConditions conditions() const;
    // A person from the reference as the auditor's or the maker's entry;
    // no control of the dialog offers them.
    void PickCheckMan();
    void PickOperator();

private:
    void pickPerson(QComboBox *list);

    CommonFields m_f;
    QLineEdit *EdtFK = nullptr, *txtDigest = nullptr;
    QCheckBox *ChkShH = nullptr, *ChkJs = nullptr;
};
