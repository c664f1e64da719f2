#pragma once

#include "queriesui/querydialog.h"

class QCheckBox;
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

private:
    CommonFields m_f;
    QLineEdit *EdtFK = nullptr, *txtDigest = nullptr;
    QCheckBox *ChkShH = nullptr, *ChkJs = nullptr;
};
